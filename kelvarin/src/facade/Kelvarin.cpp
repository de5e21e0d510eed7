#include "kelvarin/Kelvarin.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "apps/AppsProfiler.h"
#include "browsers/BrowserProfiler.h"
#include "core/ConstantPaths.h"
#include "core/Logger.h"
#include "core/OEMData.h"
#include "core/RunContext.h"
#include "core/RunRecord.h"
#include "core/Stages.h"
#include "core/StepScheduler.h"
#include "core/UserFiles.h"
#include "core/Utils.h"
#include "facade/ArchiveStep.h"
#include "facade/PreflightCheck.h"
#include "facade/ProgressTracker.h"
#include "facade/RunRecordWriter.h"
#include "facade/StepWeights.h"
#include "platform/Bundle.h"
#include "platform/CopyEngine.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/PrivateFolder.h"
#include "platform/SystemInfo.h"
#include "platform/Unicode.h"
#include "platform/UserSide.h"
#include "platform/Users.h"
#include "redaction/KnownValues.h"
#include "redaction/MapFile.h"
#include "redaction/RedactionPass.h"
#include "redaction/Redactor.h"
#include "sealing/ArchiveSealer.h"
#include "system/SystemProfiler.h"

namespace kelvarin {

namespace {

const char* kShared = "/Users/Shared";

}  // namespace

// A nested type takes the exported class's visibility: the private part
// says otherwise, so none of it becomes a symbol of the library.
struct __attribute__((visibility("hidden"))) Kelvarin::Impl : ArchivedRun {
    // Where the working folders lie; a root run that found no folder of
    // root's alone has none it trusts, and then collects and writes nothing.
    platform::TemporaryPlace place;
    std::string workingDirectory;
    std::string extra;
    std::shared_ptr<Logger> log;
    std::shared_ptr<RunContext> context;
    // Guards `context` against cancel() from another thread.
    std::mutex contextMutex;
    std::atomic<bool> cancelPending{false};
    std::chrono::milliseconds commandTimeout = RunContext::kDefaultCommandTimeout;
    unsigned jobs = Kelvarin::kDefaultJobs;
    uint64_t userSideByteBound = Kelvarin::kDefaultUserSideByteBound;
    std::optional<std::chrono::seconds> timeLimit;
    bool cancelled = false;
    std::shared_ptr<const Rebranding> rebranding;
    OEMData oemData;
    mutable std::once_flag logNamesOnce;
    mutable std::vector<std::string> logNames;
    ProgressTracker progress;
    bool runConsumed = false;
    bool archiveWritten = false;
    RunSummary summary;
    std::string programVersion;
    bool used = false;  // something was collected or included since startRun()
    bool redaction = false;
    RedactionReport redactionReport;
    std::vector<std::string> editionKeys;
    std::vector<std::string> encryptionKeys;
    std::string fileToSend;
    // The checks before the next run; kept until its record is written.
    std::optional<PreflightReport> preflight;
    std::optional<FinishedArchive> finished;

    explicit Impl(std::shared_ptr<const Rebranding> r) : rebranding(r), oemData(r) {
        // The edition's support keys ship among the host's resources.
        auto resources = platform::mainBundleResourceDirectory();
        if (rebranding && resources) {
            for (const auto& name : rebranding->supportKeyResources()) {
                if (platform::isPlainFileName(name))
                    editionKeys.push_back(platform::joinPath(*resources, name));
            }
        }
        encryptionKeys = editionKeys;
    }

    std::string untrustedPlace() const { return place.trusted ? std::string() : place.path; }

    // A fresh working directory and log for one run.
    void startRun() {
        // A root run works only in a folder nobody else can write to.
        place = platform::temporaryPlaceForRun();
        if (platform::effectiveUserId() != 0) platform::createDirectories(place.path);
        // Private to its owner (it holds preferences, privacy grants and
        // logs) and created exclusively: a name already there is never
        // taken over. Without a trusted place there is none, and no log.
        workingDirectory.clear();
        for (int attempt = 0; place.trusted && attempt < 16; ++attempt) {
            workingDirectory = platform::joinPath(place.path, platform::makeUniqueName());
            if (platform::createPrivateDirectory(workingDirectory, 0700)) break;
        }
        extra = platform::joinPath(workingDirectory, "extra");
        log = std::make_shared<Logger>(
            place.trusted ? platform::joinPath(workingDirectory, "tool.log") : std::string());
        auto fresh = std::make_shared<RunContext>(log);
        fresh->record = std::make_shared<RunRecord>();
        fresh->observer = [this](const StepEvent& e) { progress.onStep(e); };
        {
            std::lock_guard<std::mutex> lock(contextMutex);
            context = std::move(fresh);
        }
        cancelled = false;
        runConsumed = false;
        archiveWritten = false;
        summary = {};
        used = false;

        std::string version;
        if (auto info = platform::mainBundleInfoDictionary()) {
            if (const auto* v = info->get(Utils::BundleVersionKey())) version = v->description();
        }
        programVersion = version;
        log->log("info", "Kelvarin log", "init(rebranding:)");
        log->log("info", "Version: " + version, "init(rebranding:)");
        log->log("info", "Launched as: " + std::to_string(platform::effectiveUserId()),
                 "init(rebranding:)");
        if (!place.refused.empty()) {
            log->log("info",
                     "Working folder in " + place.path + " (" + place.refused +
                         " is not a folder of root's alone)",
                     "init(rebranding:)");
        }
    }

    RunFacts facts() const {
        RunFacts f;
        f.programVersion = programVersion;
        f.frameworkVersion = KELVARIN_VERSION;
        if (rebranding) {
            f.partnerPrefix = rebranding->partnerPrefix();
            f.companyName = rebranding->companyName();
        }
        f.effectiveUid = platform::effectiveUserId();
        if (auto self = platform::userAccountById(f.effectiveUid)) f.effectiveUser = self->name;
        f.collectedUser = context->user.name;
        f.collectedHome = context->user.home;
        f.commandTimeout = commandTimeout;
        return f;
    }

    // What each kind of personal value could be learned from the machine.
    redaction::Readable readable{};
    // The report's counts as the redactor has them now.
    void countHidden(const redaction::Redactor& r) {
        redactionReport.counts.clear();
        for (size_t k = 0; k < redaction::kKindCount; ++k) {
            const auto& c = r.counts()[k];
            redactionReport.counts.push_back({redaction::kindName(static_cast<redaction::Kind>(k)),
                                              c.values, c.occurrences, readable[k]});
        }
    }

    // Hides personal data in the working folder. The redactor that did it
    // (the run record goes through it too); null when that could not be done
    // safely.
    std::unique_ptr<redaction::Redactor> redactWorkingDirectory();
    std::unique_ptr<redaction::Redactor> redact() override { return redactWorkingDirectory(); }

    void hidden(const redaction::Redactor& redactor) override {
        countHidden(redactor);
        for (const auto& m : redactor.mapping())
            redactionReport.mapping.push_back(
                {redaction::kindName(m.kind), m.placeholder, m.value});
    }

    // Tells what was hidden in tool.log, once: the same counts as the
    // summary's and run.json's, which include what the record itself held.
    bool hiddenTold = false;
    void tellHidden(const redaction::Redactor& redactor) {
        if (hiddenTold) return;
        hiddenTold = true;
        countHidden(redactor);
        std::string hidden;
        for (const auto& c : redactionReport.counts) {
            hidden += (hidden.empty() ? "" : ", ") + c.kind + " ";
            if (!c.readable)
                hidden += "could not be read";
            else
                hidden += std::to_string(c.values) + " (" + std::to_string(c.occurrences) +
                          (c.occurrences == 1 ? " place)" : " places)");
        }
        log->log("info", "Hidden personal data: " + (hidden.empty() ? std::string("none") : hidden),
                 "redactWorkingDirectory()");
    }

    // Writes "run.json" into the working folder, through `hide` when the
    // run's personal data is hidden.
    void recordRun(redaction::Redactor* hide, const std::string& archiveFailure,
                   bool reportFailure) override {
        RunFacts f = facts();
        if (redaction) f.redaction = &redactionReport;
        if (hide) f.afterHiding = [this, hide] { tellHidden(*hide); };
        if (preflight) f.preflight = &*preflight;
        f.archiveFailure = archiveFailure;
        switch (writeRunRecord(workingDirectory, f, *context->record, hide)) {
            case RecordWrite::Written:
                return;
            case RecordWrite::HoldsPersonal:
                // Left out like any other file that could not be cleaned.
                if (!std::any_of(redactionReport.leftOut.begin(), redactionReport.leftOut.end(),
                                 [](const auto& item) { return item.path == kRunRecordName; }))
                    redactionReport.leftOut.push_back(
                        {kRunRecordName, "still holds a personal value", true});
                log->log("info",
                         std::string("Left out of the archive: ") + kRunRecordName +
                             " (still holds a personal value)",
                         "makeArchive(customArchiveName:)");
                return;
            case RecordWrite::Failed:
                if (!reportFailure) return;
                StepScope::report(StepOutcome::Failed,
                                  std::string("run.json could not be written"));
                log->log("error",
                         "Failed writing " + platform::joinPath(workingDirectory, kRunRecordName),
                         "makeArchive(customArchiveName:)");
                return;
        }
    }

    void ensureRun() {
        if (runConsumed) startRun();
    }

    const std::vector<std::string>& names() const {
        std::call_once(logNamesOnce, [this] {
            if (auto res = platform::frameworkResourceDirectory()) {
                if (auto list = platform::listDirectory(platform::joinPath(*res, "Logs")))
                    logNames = std::move(*list);
            }
        });
        return logNames;
    }
};

Kelvarin::Kelvarin(std::shared_ptr<const Rebranding> rebranding)
    : d(std::make_unique<Impl>(std::move(rebranding))) {
    d->startRun();
}

Kelvarin::~Kelvarin() {
    // A working directory that never saw a run holds only its log: leave no
    // such litter in the temporary folder.
    if (!d->runConsumed && !d->used && d->place.trusted) platform::removeItem(d->workingDirectory);
}

void Kelvarin::collect() {
    d->ensureRun();
    if (!d->place.trusted) return;
    d->used = true;
    RunContext& context = *d->context;
    // The record's times count from here, not from when the facade (and
    // its working folder) came to be: a window may wait long for a click.
    if (context.record && context.record->steps().empty())
        context.record = std::make_shared<RunRecord>();
    context.commandTimeout = d->commandTimeout;
    context.jobs = d->jobs;
    context.userSideByteBound = d->userSideByteBound;
    if (d->cancelPending.load()) context.cancelled = true;
    d->progress.beginRun();

    // The three stages in log order; their steps run up to `jobs` at once
    // and "tool.log" still reads as if they ran in turn.
    StepScheduler steps(context, StepWeights::usualDuration);
    auto line = [&](std::string_view message) {
        steps.add({}, "collect()", [this, message] { d->log->log("info", message, "collect()"); });
    };
    auto folder = [&](std::string_view stage) {
        return platform::joinPath(d->workingDirectory, std::string(stage));
    };
    line(stages::kSystemOpening);
    SystemProfiler system(folder(stages::kSystem), d->context);
    system.plan(steps);
    line(stages::kBrowsersOpening);
    BrowserProfiler browsers(folder(stages::kBrowsers), d->context);
    browsers.plan(steps);
    line(stages::kAppsOpening);
    auto apps = AppsProfiler::create(folder(stages::kApps), d->oemData, d->context);
    apps->plan(steps);
    line("Done");

    // The whole-run bound: when it expires the run stops as if cancelled.
    std::mutex boundMutex;
    std::condition_variable boundChanged;
    bool finished = false;
    bool expired = false;
    std::thread bound;
    if (d->timeLimit) {
        bound = std::thread([&, limit = *d->timeLimit] {
            std::unique_lock<std::mutex> lock(boundMutex);
            if (!boundChanged.wait_for(lock, limit, [&] { return finished; })) {
                expired = true;
                d->progress.holdShare();
                context.cancelled = true;
            }
        });
    }
    steps.run();
    if (bound.joinable()) {
        {
            std::lock_guard<std::mutex> lock(boundMutex);
            finished = true;
        }
        boundChanged.notify_all();
        bound.join();
    }
    d->cancelled = context.isCancelled();
    if (expired) {
        d->log->log("error",
                    "The run's time limit of " + std::to_string(d->timeLimit->count()) +
                        " s expired; the archive holds what was collected",
                    "collect()");
    } else if (d->cancelled) {
        d->log->log("error", "The run was stopped; the archive holds what was collected",
                    "collect()");
    }
}

std::string Kelvarin::makeArchive(const std::optional<std::string>& customArchiveName) {
    d->ensureRun();
    d->context->commandTimeout = d->commandTimeout;
    d->redactionReport = {};
    d->hiddenTold = false;
    d->fileToSend.clear();
    d->finished.reset();
    ArchiveSettings settings;
    settings.workingDirectory = d->workingDirectory;
    settings.desktop = platform::joinPath(ConstantPaths::homeDir(*d->context), "Desktop");
    settings.defaultStem =
        platform::uppercased(d->rebranding ? d->rebranding->partnerPrefix() : "") +
        "ProfilerTool_Output";
    settings.customName = customArchiveName;
    settings.redact = d->redaction;
    settings.encryptionKeys = d->encryptionKeys;
    settings.commandTimeout = d->commandTimeout;
    settings.stopped = d->cancelled;
    settings.untrustedPlace = d->untrustedPlace();
    ArchiveOutcome outcome = ArchiveStep(*d->context, *d, std::move(settings)).run();
    d->archiveWritten = outcome.archive.has_value();
    if (outcome.archive) d->fileToSend = outcome.archive->path;
    d->finished = std::move(outcome.archive);
    d->summary = std::move(outcome.summary);
    d->runConsumed = true;
    // A run whose personal data could not be hidden, or that had no place
    // to work in, made no archive.
    if (d->place.trusted &&
        (!outcome.error || outcome.error->kind != RunSummary::ArchiveFailure::Redaction))
        d->cancelPending = false;
    d->preflight.reset();
    d->progress.finish(d->cancelled);
    return outcome.path;
}

std::unique_ptr<redaction::Redactor> Kelvarin::Impl::redactWorkingDirectory() {
    const char* fn = "redactWorkingDirectory()";
    RedactionReport& report = redactionReport;
    report.performed = true;
    auto redactor = std::make_unique<redaction::Redactor>();
    redaction::Redactor& r = *redactor;
    redaction::Machine machine = redaction::thisMachine(commandTimeout);
    // The collected user's report folder is read with that user's rights;
    // a missing folder is looked for first, so it is no failed read.
    const RunContext& ctx = *context;
    machine.listAsUser = [&ctx](const std::string& dir) -> std::optional<std::vector<std::string>> {
        if (!UserFiles::exist(ctx, {dir}).front()) return std::nullopt;
        auto names = UserFiles::list(ctx, dir);
        if (!names) return std::nullopt;
        return *names;
    };
    machine.userReportFolders = {ConstantPaths::usrDiagnosticReports(ctx)};
    readable =
        redaction::learnKnownValues(r, machine, platform::joinPath(workingDirectory, "system"));
    if (!r.prepare()) {
        report.failed = true;
        log->log("error", "Personal data could not be hidden; no archive is written", fn);
        return nullptr;
    }
    redaction::RedactionPass pass(r, workingDirectory,
                                  platform::joinPath(workingDirectory, "tool.log"));
    pass.run();
    if (pass.checkFailed()) {
        report.failed = true;
        log->log("error", "Personal data could not be checked; no archive is written", fn);
        return nullptr;
    }

    countHidden(r);
    for (const auto& item : pass.leftOut())
        report.leftOut.push_back({item.path, item.reason, item.failure});
    report.maskedPlaces = r.maskedByCheck();
    report.maskedFiles = pass.maskedFiles();
    if (report.maskedPlaces > 0)
        log->log("info",
                 "The final check hid " + std::to_string(report.maskedPlaces) +
                     " more place(s) in " + std::to_string(report.maskedFiles) + " file(s)",
                 fn);

    // The record of the run names only placeholders and redacted paths; what
    // was hidden is told once run.json went through the redactor too.
    for (const auto& item : report.leftOut)
        log->log("info", "Left out of the archive: " + item.path + " (" + item.reason + ")", fn);
    return redactor;
}

void Kelvarin::includeFile(const std::string& name, const std::filesystem::path& at) {
    d->ensureRun();
    if (!d->place.trusted) return;
    d->used = true;
    const char* fn = "includeFile(name:at:)";
    platform::createDirectories(d->extra);
    if (!platform::isPlainFileName(name)) {
        d->log->log("error",
                    "Failed including " + at.string() + " as " + name + ": not a plain file name",
                    fn);
        return;
    }
    std::string destination = platform::joinPath(d->extra, name);
    std::string source = at.string();
    auto copied = platform::copyItem(source, destination);
    if (copied) return;
    d->log->log(
        "error",
        "Failed including " + source + " as " + destination + ": " + copied.error().message(), fn);
}

void Kelvarin::includeFile(const std::string& name, const std::string& contents) {
    d->ensureRun();
    if (!d->place.trusted) return;
    d->used = true;
    const char* fn = "includeFile(name:contents:)";
    platform::createDirectories(d->extra);
    std::string destination = platform::joinPath(d->extra, name);
    if (!platform::isPlainFileName(name)) {
        d->log->log("error",
                    "Failed including file contents as " + name + ": not a plain file name", fn);
        return;
    }
    auto written = platform::writeFileAtomically(destination, contents);
    if (written) return;
    d->log->log("error",
                "Failed including file contents as " + platform::fileUrlString(destination, false) +
                    ": " + written.error().message(),
                fn);
}

bool Kelvarin::logs() const {
    for (const auto& name : d->names()) {
        if (platform::fileExists(platform::joinPath(kShared, name))) return true;
    }
    return false;
}

void Kelvarin::setLogs(bool on) {
    const auto& names = d->names();
    if (on) {
        auto res = platform::frameworkResourceDirectory();
        if (!res) return;
        for (const auto& name : names) {
            platform::copyItem(platform::joinPath({*res, "Logs", name}),
                               platform::joinPath(kShared, name));
        }
    } else {
        // Only what a run placed (a file of this user's), relative to the
        // opened folder: a link swapped in must not redirect the removal.
        for (const auto& name : names) platform::removeOwnFileIn(kShared, name);
    }
}

std::string Kelvarin::logKextInfo() {
    RunContext oneOff;
    return Utils::run(oneOff,
                      {{"/usr/bin/sqlite3", "/var/db/SystemPolicyConfiguration/KextPolicy",
                        "select allowed, bundle_id, developer_name from kext_policy"}},
                      std::nullopt, true, false);
}

void Kelvarin::setProgressObserver(ProgressObserver observer) {
    d->progress.setObserver(std::move(observer));
}

bool Kelvarin::archiveWritten() const { return d->archiveWritten; }

RunSummary Kelvarin::runSummary() const { return d->summary; }

std::string Kelvarin::workingDirectory() const { return d->workingDirectory; }

PreflightReport Kelvarin::preflight() {
    PreflightReport p = checkBeforeRun({d->place.path, ConstantPaths::homeDir(*d->context),
                                        d->oemData.companyName, d->untrustedPlace()});
    d->preflight = p;
    return p;
}

void Kelvarin::setPreflightChoices(bool wentOnWithoutAccess, bool ignoredSpace) {
    if (!d->preflight) return;
    d->preflight->wentOnWithoutAccess = wentOnWithoutAccess;
    d->preflight->ignoredSpace = ignoredSpace;
}

void Kelvarin::setRedaction(bool on) { d->redaction = on; }

bool Kelvarin::redaction() const { return d->redaction; }

const RedactionReport& Kelvarin::redactionReport() const { return d->redactionReport; }

bool Kelvarin::writeRedactionMap(const std::string& path) const {
    std::string text;
    for (const auto& m : d->redactionReport.mapping)
        text += m.placeholder + "\t" + m.kind + "\t" + m.value + "\n";
    // The map is the collected user's: root on the user's behalf has the
    // user-side helper write it with the user's rights.
    std::optional<platform::UserSide> asUser;
    if (const auto& account = d->context->user.account) {
        auto helper = platform::UserSide::helperPath();
        if (!helper) return false;
        asUser.emplace(*account, *helper);
    }
    return redaction::writeMap(path, text, asUser ? &*asUser : nullptr, d->commandTimeout);
}

std::vector<std::string> Kelvarin::editionKeyFiles() const { return d->editionKeys; }

void Kelvarin::setEncryptionKeys(std::vector<std::string> keyFiles) {
    d->encryptionKeys = std::move(keyFiles);
}

const std::vector<std::string>& Kelvarin::encryptionKeys() const { return d->encryptionKeys; }

std::string Kelvarin::encryptionKeyProblem() const {
    if (d->encryptionKeys.empty()) return "";
    return ArchiveSealer(d->encryptionKeys).check();
}

std::string Kelvarin::fileToSend() const { return d->fileToSend; }

std::optional<FinishedArchive> Kelvarin::finishedArchive() const { return d->finished; }

void Kelvarin::setCommandTimeout(std::chrono::seconds timeout) {
    d->commandTimeout = std::max<std::chrono::milliseconds>(std::chrono::milliseconds(1), timeout);
}

std::chrono::seconds Kelvarin::commandTimeout() const {
    return std::chrono::duration_cast<std::chrono::seconds>(d->commandTimeout);
}

void Kelvarin::setJobs(unsigned jobs) { d->jobs = std::max(1u, jobs); }

unsigned Kelvarin::jobs() const { return d->jobs; }

void Kelvarin::setUserSideByteBound(uint64_t bytes) { d->userSideByteBound = bytes; }

uint64_t Kelvarin::userSideByteBound() const { return d->userSideByteBound; }

void Kelvarin::setTimeLimit(std::optional<std::chrono::seconds> limit) {
    d->timeLimit = limit && limit->count() > 0 ? limit : std::nullopt;
}

std::optional<std::chrono::seconds> Kelvarin::timeLimit() const { return d->timeLimit; }

void Kelvarin::cancel() {
    d->cancelPending = true;
    d->progress.holdShare();
    std::lock_guard<std::mutex> lock(d->contextMutex);
    if (d->context) d->context->cancelled = true;
}

bool Kelvarin::wasCancelled() const { return d->cancelled; }

std::chrono::seconds Kelvarin::defaultCommandTimeout() {
    return std::chrono::duration_cast<std::chrono::seconds>(RunContext::kDefaultCommandTimeout);
}

}  // namespace kelvarin
