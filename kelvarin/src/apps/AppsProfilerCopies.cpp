#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/AppsProfiler.h"
#include "core/ConstantPaths.h"
#include "core/Logger.h"
#include "core/ReportFile.h"
#include "core/RunContext.h"
#include "core/RunRecord.h"
#include "core/Stages.h"
#include "core/UserFiles.h"
#include "core/Utils.h"
#include "platform/CopyEngine.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/Plist.h"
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

// Settings pushed by device management: the system-wide ones, and a
// folder per user named by the account.
constexpr const char* kManagedPreferences = "/Library/Managed Preferences";

// The collected user's short name, when it can name a folder of its own.
std::optional<std::string> collectedUserName(const RunContext& context) {
    const std::string& name = context.user.name;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return std::nullopt;
    return name;
}

// Root may read a folder as itself only when nobody but root can have put
// anything there: a real folder of root's, writable by root alone, in a
// parent of the same kind. Anything else is read with the user's rights.
bool writableByRootAlone(const std::string& folder) {
    for (const std::string& path : {folder, platform::parentPath(folder)}) {
        auto a = platform::attributesOfItem(path);
        if (!a || a->kind != platform::FileKind::Directory || a->uid != 0 ||
            (a->permissions & 022) != 0)
            return false;
    }
    return true;
}

// "<name>.txt" beside each copied property list: its values in the familiar
// braced form, so a binary list reads like the others. Only a plain file is
// read; a copied link is never followed.
void dumpPlistsAsText(const std::string& folder, const std::vector<std::string>& names) {
    for (const auto& name : names) {
        const std::string copy = joinPath(folder, name);
        auto a = platform::attributesOfItem(copy);
        if (!a || a->kind != platform::FileKind::Regular) continue;
        // A copied file of that name stays as it came.
        if (platform::attributesOfItem(copy + ".txt")) continue;
        auto plist = platform::readPlistFile(copy);
        ReportFile::writeWhole(copy + ".txt", plist ? plist->description() + "\n"
                                                    : std::string("Not a property list\n"));
    }
}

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
        {ConstantPaths::usrPreferences(*context_), joinPath(prefs, "user")},
    };
    const std::string& partnerID = oemData_.partnerID;
    for (const auto& [source, destination] : pairs) {
        const bool user = source == pairs[2].first;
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
    copyManagedPreferences(prefs);
}

void AppsProfiler::copyManagedPreferences(const std::string& prefs) {
    const std::string& partnerID = oemData_.partnerID;
    if (partnerID.empty()) return;
    std::vector<std::pair<std::string, std::string>> pairs = {
        {kManagedPreferences, joinPath({prefs, "managed", "system"})}};
    if (auto user = collectedUserName(*context_))
        pairs.emplace_back(joinPath(kManagedPreferences, *user),
                           joinPath({prefs, "managed", "user"}));
    for (const auto& [source, destination] : pairs) {
        // An unmanaged Mac has none of these folders; through the user-side
        // helper a missing one would read as a failure, so it is looked for
        // first (a look at the name only, never a read).
        if (!platform::attributesOfItem(source)) continue;
        const bool asUser = !writableByRootAlone(source) && platform::effectiveUserId() == 0;
        auto entries =
            asUser ? UserFiles::list(*context_, source) : platform::listDirectory(source);
        if (!entries) {
            if (entries.error().code != ENOENT) StepScope::reportError(entries.error(), source);
            continue;
        }
        std::vector<std::string> selected;
        for (const auto& name : *entries) {
            if (name.find(partnerID) != std::string::npos) selected.push_back(name);
        }
        if (selected.empty()) continue;
        platform::createDirectories(destination);
        if (asUser) {
            UserFiles::copyEntries(*context_, source, selected, destination);
        } else {
            for (const auto& name : selected) {
                const std::string from = joinPath(source, name);
                if (auto done = platform::copyItem(from, joinPath(destination, name)); !done)
                    StepScope::reportError(done.error(), from);
            }
        }
        dumpPlistsAsText(destination, selected);
    }
}

void AppsProfiler::copyAppLogs() {
    StepScope step(*context_, stages::kApps, "copyAppLogs()");
    const std::string& company = oemData_.companyName;
    const std::string systemLogs = joinPath("/Library/Logs", company);
    const std::string userLogs = joinPath({context_->user.home, "/Library/Logs/", company});
    const std::string dest = joinPath(workingDirectory_, "applogs");
    Utils::createDir(dest);
    ReportingCopies copies;
    copies.copy(systemLogs, joinPath(dest, "system"));
    copies.copy(userLogs, joinPath(dest, "user"), nullptr, context_.get());
}

}  // namespace kelvarin
