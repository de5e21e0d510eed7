#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/AppsProfiler.h"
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

namespace kelvarin {

using platform::joinPath;

void AppsProfiler::copyApplicationSupport() {
    StepScope step(*context_, stages::kApps, "copyApplicationSupport()");
    // Only this copy is vetoed: product profilers keep out files that must
    // not travel (scan caches and the like).
    const platform::CopyVeto veto = [this](const std::string& src, const std::string& dst) {
        return shouldCopyItem(src, dst);
    };
    const std::string dest = joinPath(workingDirectory_, "application_support");
    Utils::createDir(dest);
    platform::copyItem(sysAppSupCompanyFolder_, joinPath(dest, "system"), veto);
    // The user's side, with the user's rights.
    UserFiles::copy(*context_, usrAppSupCompanyFolder_, joinPath(dest, "user"), veto);
}

void AppsProfiler::copyPreferences() {
    StepScope step(*context_, stages::kApps, "copyPreferences()");
    const std::string prefs = joinPath(workingDirectory_, "preferences");
    Utils::createDir(prefs);
    const std::pair<std::string, std::string> pairs[] = {
        {"/private/var/root/Library/Preferences", joinPath(prefs, "root")},
        {"/Library/Preferences", joinPath(prefs, "system")},
        {ConstantPaths::usrPreferences(), joinPath(prefs, "user")},
    };
    const std::string& partnerID = oemData_.partnerID;
    for (const auto& [source, destination] : pairs) {
        const bool user = source == ConstantPaths::usrPreferences();
        std::optional<std::vector<std::string>> entries;
        if (user)
            entries = UserFiles::list(*context_, source);
        else if (auto names = platform::listDirectory(source))
            entries = std::move(*names);
        if (!entries) continue;
        if (!platform::isReachable(destination)) platform::createDirectories(destination);
        // An empty identifier would be found in every name and copy the
        // whole folder; it selects nothing instead.
        if (partnerID.empty()) continue;
        std::vector<std::string> selected;
        for (const auto& name : *entries) {
            if (name.find(partnerID) != std::string::npos) selected.push_back(name);
        }
        if (user) {
            UserFiles::copyEntries(*context_, source, selected, destination);
            continue;
        }
        for (const auto& name : selected) {
            platform::copyItem(joinPath(source, name), joinPath(destination, name));
        }
    }
}

void AppsProfiler::copyAppLogs() {
    StepScope step(*context_, stages::kApps, "copyAppLogs()");
    const std::string& company = oemData_.companyName;
    const std::string systemLogs = joinPath("/Library/Logs", company);
    const std::string userLogs = joinPath({Utils::getHomeDirectory(), "/Library/Logs/", company});
    const std::string dest = joinPath(workingDirectory_, "applogs");
    Utils::createDir(dest);
    platform::copyItem(systemLogs, joinPath(dest, "system"));
    UserFiles::copy(*context_, userLogs, joinPath(dest, "user"));
}

}  // namespace kelvarin
