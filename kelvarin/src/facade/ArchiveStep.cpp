#include "facade/ArchiveStep.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "core/RunContext.h"
#include "core/RunRecord.h"
#include "core/Stages.h"
#include "core/UserFiles.h"
#include "core/Utils.h"
#include "core/ZipEntryNames.h"
#include "facade/RunRecordWriter.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/PrivateFolder.h"
#include "platform/Sha256.h"
#include "platform/UserSide.h"
#include "redaction/Redactor.h"
#include "sealing/ArchiveSealer.h"

namespace kelvarin {

namespace {

const char* const kFunction = "makeArchive(customArchiveName:)";
const char* const kArchiver = KELVARIN_ZIP_PATH;
// The least time zip is given: the default command bound.
constexpr std::chrono::milliseconds kArchiveMinimumTimeout = std::chrono::minutes(10);

ArchiveError archiverError(std::string detail) {
    return {RunSummary::ArchiveFailure::Archiver, std::move(detail), {}};
}

// zip, in the staging folder: the archive it wrote, opened there.
Staged<platform::UniqueFd> pack(const RunContext& context, const platform::PrivateFolder& staging,
                                const std::string& workingDirectory, const std::string& zipName,
                                std::chrono::milliseconds commandTimeout) {
    // -y stores links as links: a link in a copied product folder must not
    // pull its target's files into the archive. A short bound chosen for
    // hung system tools must not cut off the archive of a large collection,
    // so zip gets at least the default bound. zip names every file it adds;
    // nobody reads that. Its own temporary file stays in the staging folder
    // too ("-b").
    auto outcome = Utils::runDiscardingOutput(
        context,
        {{kArchiver, "-r", "-y", "-b", staging.path(), staging.pathOf(zipName),
          platform::lastPathComponent(workingDirectory)}},
        platform::parentPath(workingDirectory), std::max(commandTimeout, kArchiveMinimumTimeout),
        /*cancellable=*/false);
    const std::string archiver = kArchiver;
    if (!outcome.started) return archiverError(archiver + " could not be started");
    if (outcome.timedOut) return archiverError(archiver + " did not finish in time");
    if (outcome.exitCode != 0)
        return archiverError(archiver + " ended with exit status " +
                             std::to_string(outcome.exitCode));
    // The archiver marks names as UTF-8 only where one locale of its
    // choosing is installed; support's unzip on Windows needs the mark.
    if (auto marked = markUtf8EntryNames(staging.pathOf(zipName)); !marked)
        context.error(
            "The archive's names could not be marked as UTF-8: " + marked.error().message(),
            kFunction);
    auto archive = staging.openFile(zipName);
    if (!archive) return archiverError(archiver + " wrote no archive");
    return std::move(*archive);
}

// Of a finished file in the private staging folder, which nobody writes any
// more: its whole length, read on one thread while hashed on another.
Staged<std::string> hash(const platform::Result<platform::UniqueFd>& file) {
    auto unreadable = [](platform::Error e) {
        return archiverError("it could not be read: " + e.message());
    };
    if (!file) return unreadable(file.error());
    struct stat st {};
    if (::fstat(file->get(), &st) != 0) return unreadable(platform::Error::fromErrno());
    if (!S_ISREG(st.st_mode)) return unreadable(platform::Error{EINVAL});
    auto sha = platform::sha256OfRange(file->get(), static_cast<uint64_t>(st.st_size));
    if (!sha) return unreadable(sha.error());
    return *sha;
}

// Sealed beside the zip in the staging folder: the plain zip never reaches
// the Desktop.
Staged<ArchiveSealer::Outcome> seal(const std::vector<std::string>& keys, const std::string& zip) {
    ArchiveSealer::Outcome sealed = ArchiveSealer(keys).seal(zip);
    if (sealed.sealed) return sealed;
    // The summary's sentence says it was the encryption; the log line says
    // it in its own words.
    return ArchiveError{RunSummary::ArchiveFailure::Sealing,
                        "it could not be encrypted: " + sealed.why, sealed.why};
}

// On the Desktop under a name created exclusively, by the collected user.
Staged<std::string> save(const RunContext& context, const std::string& file,
                         const std::string& desktop, const std::string& stem,
                         const std::string& extension) {
    auto saved = UserFiles::saveArchive(context, file, desktop, stem, extension);
    if (saved) return *saved;
    std::string detail = "it could not be saved in " + desktop;
    // The helper's failure has no system reason to tell.
    if (!UserFiles::separated(context)) detail += ": " + saved.error().message();
    return ArchiveError{RunSummary::ArchiveFailure::Save, detail, {}};
}

}  // namespace

// What the step hands over once the archive is saved.
struct ArchiveStep::Handed {
    FinishedArchive archive;
    std::string innerZipSha256;
    std::vector<std::string> sealedFor;
};

ArchiveStep::ArchiveStep(RunContext& context, ArchivedRun& run, ArchiveSettings settings)
    : context_(context), run_(run), settings_(std::move(settings)) {}

ArchiveOutcome ArchiveStep::run() {
    StepScope step(context_, stages::kArchive, kFunction);
    const std::string stem = name();
    if (!settings_.untrustedPlace.empty()) return noTrustedPlace(stem);
    ArchiveOutcome outcome;
    std::unique_ptr<redaction::Redactor> redactor;
    if (settings_.redact && !(redactor = run_.redact())) {
        outcome = redactionFailed(stem);
    } else {
        outcome = archive(stem, redactor.get());
    }
    outcome.summary = summary(outcome);
    return outcome;
}

// Another host's name must not place the archive anywhere else.
std::string ArchiveStep::name() const {
    if (!settings_.customName) return settings_.defaultStem;
    if (platform::isPlainFileName(*settings_.customName)) return *settings_.customName;
    context_.error("Archive name " + *settings_.customName +
                       " is not a plain file name; the default name is used",
                   kFunction);
    return settings_.defaultStem;
}

std::string ArchiveStep::extension() const {
    return sealing() ? platform::kSealedZipExtension : platform::kZipExtension;
}

// Nothing was collected, and nothing is written in a folder that someone
// else could change; there is no record to summarise either.
ArchiveOutcome ArchiveStep::noTrustedPlace(const std::string& stem) const {
    ArchiveOutcome outcome;
    outcome.path = platform::joinPath(settings_.desktop, stem + extension());
    outcome.error = ArchiveError{
        RunSummary::ArchiveFailure::Archiver,
        "no folder of root's alone to work in (" + settings_.untrustedPlace + " is not one)",
        {}};
    outcome.summary.archiveFailure = outcome.error->kind;
    outcome.summary.archiveFailureDetail = outcome.error->detail;
    outcome.summary.desktop = settings_.desktop;
    return outcome;
}

// Fails closed: nothing unredacted leaves the working folder. The kept
// folder's record is for this machine only and stays as it is.
ArchiveOutcome ArchiveStep::redactionFailed(const std::string& stem) {
    const std::string why = "personal data could not be hidden";
    StepScope::report(StepOutcome::Failed, why);
    run_.recordRun(nullptr, why, false);
    ArchiveOutcome outcome;
    outcome.path = platform::joinPath(settings_.desktop, stem + extension());
    outcome.error = ArchiveError{RunSummary::ArchiveFailure::Redaction, why, {}};
    return outcome;
}

// The name the archive is expected under; it is told when the archive could
// not be written. Root on another user's behalf looks at nothing in that
// user's home itself (the helper picks the free name).
std::string ArchiveStep::expectedPath(const std::string& stem) const {
    const std::string& desktop = settings_.desktop;
    if (UserFiles::separated(context_)) return platform::joinPath(desktop, stem + extension());
    // A Mac always has a Desktop; elsewhere a missing one would lose the run.
    if (!platform::attributesOfItem(desktop)) platform::createDirectories(desktop, 0700);
    std::string free = stem;
    for (int n = 1; platform::archiveStemTaken(desktop, free); ++n)
        free = stem + "_" + std::to_string(n);
    return platform::joinPath(desktop, free + extension());
}

ArchiveOutcome ArchiveStep::archive(const std::string& stem, redaction::Redactor* redactor) {
    ArchiveOutcome outcome;
    outcome.path = expectedPath(stem);
    Staged<Handed> handed = stageAndSave(stem, redactor);
    if (handed) {
        outcome.path = handed->archive.path;
        outcome.archive = std::move(handed->archive);
        outcome.innerZipSha256 = std::move(handed->innerZipSha256);
        outcome.sealedFor = std::move(handed->sealedFor);
        platform::removeItem(settings_.workingDirectory);
        return outcome;
    }
    const ArchiveError& error = handed.error();
    context_.error("Archive " + outcome.path + " was not written (" + error.detail +
                       "); the collected data stays in " + settings_.workingDirectory,
                   kFunction);
    StepScope::report(StepOutcome::Failed, "the archive was not written: " + error.detail);
    // The kept folder's record then also tells how the archiver ended.
    run_.recordRun(redactor, error.detail, false);
    outcome.error = error;
    return outcome;
}

// zip writes into a private folder made beside the working folder, in the
// folder nobody else may write to; the finished archive is hashed from
// there and then saved. The folder goes with everything in it when this
// returns, whatever happened.
Staged<ArchiveStep::Handed> ArchiveStep::stageAndSave(const std::string& stem,
                                                      redaction::Redactor* redactor) {
    const std::string parent = platform::parentPath(settings_.workingDirectory);
    auto staging = platform::PrivateFolder::create(
        parent, platform::lastPathComponent(settings_.workingDirectory) + ".archive.",
        settings_.freshName);
    // The record goes in before the archiver starts, so a kept folder has it
    // too; the archive step's own command is not in it.
    run_.recordRun(redactor, "", true);
    // The mapping is complete only now: the record may have met values of
    // its own (a pattern in a command's argument).
    if (redactor) run_.hidden(*redactor);
    if (!staging) {
        auto error = archiverError("its staging folder could not be created in " + parent + ": " +
                                   staging.error().message());
        context_.error("The archive's " + error.detail, kFunction);
        return error;
    }
    return packHashSealSave(*staging, stem);
}

Staged<ArchiveStep::Handed> ArchiveStep::packHashSealSave(const platform::PrivateFolder& staging,
                                                          const std::string& stem) {
    const std::string zipName = stem + ".zip";
    auto zip =
        pack(context_, staging, settings_.workingDirectory, zipName, settings_.commandTimeout);
    if (!zip) return zip.error();
    // The hashes are of the files handed over, read through descriptors
    // opened in the private folder.
    auto zipSha = hash(std::move(*zip));
    if (!zipSha) return zipSha.error();
    Handed handed;
    std::string file = staging.pathOf(zipName);
    std::string sha = *zipSha;
    if (sealing()) {
        auto sealed = seal(settings_.encryptionKeys, file);
        if (!sealed) return sealed.error();
        auto sealedSha = hash(staging.openFile(platform::lastPathComponent(sealed->path)));
        if (!sealedSha) return sealedSha.error();
        file = sealed->path;
        sha = *sealedSha;
        handed.innerZipSha256 = *zipSha;
        handed.sealedFor = std::move(sealed->recipients);
    }
    auto saved = save(context_, file, settings_.desktop, stem, extension());
    if (!saved) return saved.error();
    handed.archive = {*saved, sha};
    return handed;
}

RunSummary ArchiveStep::summary(const ArchiveOutcome& outcome) const {
    RunSummary s = summarize(*context_.record);
    if (outcome.archive) s.archiveSha256 = outcome.archive->sha256;
    s.innerZipSha256 = outcome.innerZipSha256;
    s.sealedFor = outcome.sealedFor;
    if (outcome.error) {
        s.archiveFailure = outcome.error->kind;
        s.archiveFailureDetail = outcome.error->summaryDetail.empty()
                                     ? outcome.error->detail
                                     : outcome.error->summaryDetail;
    }
    s.desktop = settings_.desktop;
    s.stopped = s.stopped || settings_.stopped;
    return s;
}

}  // namespace kelvarin
