#include <cerrno>
#include <string>
#include <string_view>

#include "apps/AppsProfiler.h"
#include "apps/PanicReport.h"
#include "core/ConstantPaths.h"
#include "core/Logger.h"
#include "core/RunContext.h"
#include "core/RunRecord.h"
#include "core/Stages.h"
#include "core/UserFiles.h"
#include "core/Utils.h"
#include "platform/CopyEngine.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/Unicode.h"

namespace kelvarin {

using platform::joinPath;

namespace {

// `lowered` is already lower-cased; an empty keyword matches nothing.
bool containsKeyword(std::string_view lowered, const KeywordSet& keywords) {
    for (const auto& k : keywords) {
        if (!k.empty() && lowered.find(k) != std::string_view::npos) return true;
    }
    return false;
}

// ".panic", and in the bridge folder also the "panic-full-<date>.ips" files
// the bridge chip writes since macOS 12 (its other ".ips" files are not panics).
bool isPanicReportName(const std::string& name, bool bridge) {
    const std::string extension = platform::pathExtension(name);
    if (extension == "panic") return true;
    return bridge && extension == "ips" && name.rfind("panic-full-", 0) == 0;
}

// The report's bytes are let go before it is copied.
bool reportConcernsProduct(const std::string& path, const KeywordSet& keywords) {
    // Refuses FIFOs, devices and folders, and anything over the cap.
    const auto bytes = platform::readFile(path);
    return bytes && panicreport::concernsProduct(*bytes, keywords);
}

}  // namespace

void AppsProfiler::copyDiagnosticReports() {
    StepScope step(*context_, stages::kApps, "copyDiagnosticReports()");
    const std::string diag = joinPath(workingDirectory_, "diagnostics");
    Utils::createDir(diag);
    const std::string system = joinPath(diag, "system");
    const std::string user = joinPath(diag, "user");

    KeywordSet keywords;
    keywords.insert(platform::lowercased(oemData_.companyName));
    keywords.insert(platform::lowercased(oemData_.partnerID));
    for (const auto& product : appProfilers_) {
        for (const auto& k : product->processKeywords()) keywords.insert(platform::lowercased(k));
    }

    const std::string userReports = ConstantPaths::usrDiagnosticReports(*context_);
    const std::string systemReports = "/Library/Logs/DiagnosticReports";
    size_t copied = copyCrashReports(userReports, user, keywords, true);
    copied += copyCrashReports(systemReports, system, keywords, false);
    copied += copyPanicReports(systemReports, system, keywords);
    // macOS moves a report here once it was viewed or sent: the reports the
    // customer already looked at are often the ones support asks for.
    const std::string retired = "Retired";
    copied += copyCrashReports(joinPath(userReports, retired), joinPath(user, retired), keywords,
                               true, true);
    copied += copyCrashReports(joinPath(systemReports, retired), joinPath(system, retired),
                               keywords, false, true);
    copied += copyPanicReports(joinPath(systemReports, retired), joinPath(system, retired),
                               keywords, ReportFolder::retired);
    // A T2 Mac's bridge chip writes its own panics here; a kext of ours in
    // its backtrace is as much ours as in the Mac's own.
    const std::string bridge = "ProxiedDevice-Bridge";
    copied += copyPanicReports(joinPath(systemReports, bridge), joinPath(system, bridge), keywords,
                               ReportFolder::bridge);
    if (copied == 0) StepScope::report(StepOutcome::Empty, "no report names a product");
}

size_t AppsProfiler::copyCrashReports(const std::string& at, const std::string& to,
                                      const KeywordSet& matching, bool usersOwn, bool retired) {
    if (!retired) Utils::createDir(to);
    // Most machines have no "Retired" folder; through the user-side helper a
    // missing folder reads as a failure, so it is looked for first.
    if (retired && usersOwn && !UserFiles::isFolder(*context_, at)) return 0;
    auto entries = usersOwn ? UserFiles::list(*context_, at) : platform::listDirectory(at);
    if (!entries) {
        // A folder that is not there holds no reports: nothing was found.
        if (entries.error().code != ENOENT) StepScope::reportError(entries.error(), at);
        return 0;
    }
    std::vector<std::string> selected;
    for (const auto& name : *entries) {
        if (containsKeyword(platform::lowercased(name), matching)) selected.push_back(name);
    }
    if (selected.empty()) return 0;
    Utils::createDir(to);
    if (usersOwn) {
        UserFiles::copyEntries(*context_, at, selected, to);
        return selected.size();
    }
    size_t copied = 0;
    for (const auto& name : selected) {
        const std::string source = joinPath(at, name);
        if (auto done = platform::copyItem(source, joinPath(to, name)))
            ++copied;
        else
            StepScope::reportError(done.error(), source);
    }
    return copied;
}

size_t AppsProfiler::copyPanicReports(const std::string& at, const std::string& to,
                                      const KeywordSet& matching, ReportFolder folder) {
    if (folder == ReportFolder::top) Utils::createDir(to);
    auto entries = platform::listDirectory(at);
    if (!entries) {
        // The crash-report pass over the other folders has told a listing
        // failure; a Mac without the bridge chip has no bridge folder.
        if (folder == ReportFolder::bridge && entries.error().code != ENOENT)
            StepScope::reportError(entries.error(), at);
        return 0;
    }
    size_t copied = 0;
    for (const auto& name : *entries) {
        if (!isPanicReportName(name, folder == ReportFolder::bridge)) continue;
        const std::string source = joinPath(at, name);
        // The copy is the file as it is on disk, whatever was decoded to judge it.
        if (!reportConcernsProduct(source, matching)) continue;
        Utils::createDir(to);
        if (auto done = platform::copyItem(source, joinPath(to, name)))
            ++copied;
        else
            StepScope::reportError(done.error(), source);
    }
    return copied;
}

}  // namespace kelvarin
