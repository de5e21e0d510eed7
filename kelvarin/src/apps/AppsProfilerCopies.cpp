#include <cerrno>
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
#include "platform/SystemInfo.h"

namespace kelvarin {

using platform::joinPath;

namespace {

// Copies of a step's sources whose failures the step's record tells: one
// the run may not read is denied; the step is missing only when none of its
// sources is there (a product without user logs is no fault).
class ReportingCopies {
  public:
    // `asUser`: a copy of the collected user's side, with the user's rights.
    void copy(const std::string& source, const std::string& destination,
              const platform::CopyVeto& veto = nullptr, const RunContext* asUser = nullptr) {
        auto copied = asUser ? UserFiles::copy(*asUser, source, destination, veto)
                             : platform::copyItem(source, destination, veto);
        if (copied) {
            found_ = true;
        } else if (copied.error().code == ENOENT) {
            if (absent_.empty()) absent_ = source;
        } else {
            found_ = true;
            StepScope::reportError(copied.error(), source);
        }
    }
    ~ReportingCopies() {
        if (!found_ && !absent_.empty()) StepScope::reportError(platform::Error{ENOENT}, absent_);
    }

  private:
    bool found_ = false;
    std::string absent_;
};

}  // namespace

void AppsProfiler::copyApplicationSupport() {
    StepScope step(*context_, stages::kApps, "copyApplicationSupport()");
    // Only this copy is vetoed: product profilers keep out files that must
    // not travel (scan caches and the like).
    const platform::CopyVeto veto = [this](const std::string& src, const std::string& dst) {
        return shouldCopyItem(src, dst);
    };
    const std::string dest = joinPath(workingDirectory_, "application_support");
    Utils::createDir(dest);
    ReportingCopies copies;
    copies.copy(sysAppSupCompanyFolder_, joinPath(dest, "system"), veto);
    // The user's side, with the user's rights.
    copies.copy(usrAppSupCompanyFolder_, joinPath(dest, "user"), veto, context_.get());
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
        auto entries = user ? UserFiles::list(*context_, source) : platform::listDirectory(source);
        if (!entries) {
            // Root's preferences are closed to a user's run by design.
            if (source != pairs[0].first || platform::effectiveUserId() == 0)
                StepScope::reportError(entries.error(), source);
            continue;
        }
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
    ReportingCopies copies;
    copies.copy(systemLogs, joinPath(dest, "system"));
    copies.copy(userLogs, joinPath(dest, "user"), nullptr, context_.get());
}

}  // namespace kelvarin
