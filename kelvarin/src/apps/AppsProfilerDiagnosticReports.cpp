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

    copyCrashReports(ConstantPaths::usrDiagnosticReports(), user, keywords, true);
    copyCrashReports("/Library/Logs/DiagnosticReports", system, keywords, false);
    copyPanicReports("/Library/Logs/DiagnosticReports", system, keywords);
}

void AppsProfiler::copyCrashReports(const std::string& at, const std::string& to,
                                    const KeywordSet& matching, bool usersOwn) {
    Utils::createDir(to);
    auto entries = usersOwn ? UserFiles::list(*context_, at) : platform::listDirectory(at);
    if (!entries) return;
    std::vector<std::string> selected;
    for (const auto& name : *entries) {
        if (containsKeyword(platform::lowercased(name), matching)) selected.push_back(name);
    }
    if (usersOwn) {
        UserFiles::copyEntries(*context_, at, selected, to);
        return;
    }
    for (const auto& name : selected) platform::copyItem(joinPath(at, name), joinPath(to, name));
}

void AppsProfiler::copyPanicReports(const std::string& at, const std::string& to,
                                    const KeywordSet& matching) {
    Utils::createDir(to);
    auto entries = platform::listDirectory(at);
    if (!entries) return;
    for (const auto& name : *entries) {
        if (platform::pathExtension(name) != "panic") continue;
        const std::string source = joinPath(at, name);
        // The copy is the file as it is on disk, whatever was decoded to judge it.
        if (!reportConcernsProduct(source, matching)) continue;
        platform::copyItem(source, joinPath(to, name));
    }
}

}  // namespace kelvarin
