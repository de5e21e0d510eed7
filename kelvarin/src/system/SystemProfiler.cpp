#include "system/SystemProfiler.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ConstantPaths.h"
#include "core/Logger.h"
#include "core/ReportFile.h"
#include "core/RunContext.h"
#include "core/RunRecord.h"
#include "core/Stages.h"
#include "core/StepScheduler.h"
#include "core/UserFiles.h"
#include "core/Utils.h"
#include "platform/CopyEngine.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/Plist.h"
#include "platform/SystemInfo.h"
#include "platform/Unicode.h"
#include "platform/Users.h"

namespace kelvarin {

namespace {

const std::array<const char*, 11>& systemProfileDataTypes() {
    static const std::array<const char*, 11> types = {
        "SPApplicationsDataType",    "SPConfigurationProfileDataType",
        "SPFirewallDataType",        "SPHardwareDataType",
        "SPiBridgeDataType",         "SPInstallHistoryDataType",
        "SPInternationalDataType",   "SPNetworkDataType",
        "SPNetworkLocationDataType", "SPStorageDataType",
        "SPSoftwareDataType"};
    return types;
}

struct ToolDump {
    Command command;
    std::optional<std::string> filename;
};

const std::vector<ToolDump>& toolDumps() {
    static const std::vector<ToolDump> dumps = {
        {{"/bin/ls", "-lO", "/Library/Keychains/"}, "keychains.txt"},
        {{"/usr/sbin/spctl", "-v", "--status"}, std::nullopt},
        {{"/usr/bin/csrutil", "status"}, std::nullopt},
        {{"/usr/bin/tmutil", "destinationinfo"}, std::nullopt},
        {{"/usr/bin/fdesetup", "status"}, std::nullopt},
        {{"/usr/sbin/kextstat", "-s"}, std::nullopt},
        {{"/usr/bin/systemextensionsctl", "list"}, std::nullopt},
        {{"/bin/launchctl", "print", "system"}, std::nullopt},
        {{"/bin/ps", "aux"}, std::nullopt},
    };
    return dumps;
}

}  // namespace

SystemProfiler::SystemProfiler(std::string wd, std::shared_ptr<RunContext> runContext)
    : context(runContext ? std::move(runContext) : std::make_shared<RunContext>()),
      workingDirectory(std::move(wd)) {}

void SystemProfiler::collect() {
    StepScheduler steps(*context);
    plan(steps);
    steps.run();
}

void SystemProfiler::plan(StepScheduler& steps) {
    // Every step writes a file of its own into the folder: they only wait
    // for the folder.
    const size_t folder = steps.addFolder(workingDirectory, folderReady_);
    auto add = [&](std::string_view function, std::function<void()> work) {
        steps.add(
            stages::kSystem, function,
            [this, work = std::move(work)] {
                if (folderReady_) work();
            },
            folder);
    };
    add("dumpSystemProfile()", [this] { dumpSystemProfile(); });
    add("dumpFullDiskAccess()", [this] { dumpFullDiskAccess(); });
    add("dumpTop()", [this] { dumpTop(); });
    add("dumpLaunchdPlists()", [this] { dumpLaunchdPlists(); });
    add("dumpUsers()", [this] { dumpUsers(); });
    add("dumpLaunchdConf()", [this] { dumpLaunchdConf(); });
    add("dumpMalware()", [this] { dumpMalware(); });
    add("dummpAppearanceStyle()", [this] { dummpAppearanceStyle(); });
    for (const auto& row : toolDumps())
        steps.add(
            stages::kSystem, "dump(command:filename:)",
            [this, &row] {
                if (folderReady_) dump(row.command, row.filename);
            },
            folder, Utils::listForm(row.command));
    add("dumpKextPolicy()", [this] { dumpKextPolicy(); });
}

void SystemProfiler::dump(const Command& command, const std::optional<std::string>& filename) {
    StepScope step(*context, stages::kSystem, "dump(command:filename:)", Utils::listForm(command));
    // A command always names its program; an empty one has nothing to run.
    if (command.empty()) return;
    std::string name = filename ? *filename : platform::lastPathComponent(command.front() + ".txt");
    Utils::dump(*context, command, platform::joinPath(workingDirectory, name));
}

void SystemProfiler::dumpTop() {
    StepScope step(*context, stages::kSystem, "dumpTop()");
    static const std::array<std::pair<const char*, const char*>, 3> sections = {{
        {"cpu", "Top processes sorted by cpu \n"},
        {"mem", "Top processes sorted by internal memory \n"},
        {"purg", "Top processes sorted by purgeable memory \n"},
    }};
    ReportFile report(*context, platform::joinPath(workingDirectory, "top.txt"), "dumpTop()");
    for (const auto& [key, header] : sections) {
        report.write(header);
        Utils::runInto(*context, report,
                       {{"/usr/bin/top", "-o", key, "-l", "1", "-n", "10", "-ncols", "20"}},
                       std::nullopt, true, false);
        report.write("\n");
    }
    report.close();
}

void SystemProfiler::dumpKextPolicy() {
    StepScope step(*context, stages::kSystem, "dumpKextPolicy()");
    // The policy database is readable by root only.
    if (platform::effectiveUserId() != 0) {
        StepScope::report(StepOutcome::Skipped, "root only");
        return;
    }
    Utils::dump(*context,
                {"/usr/bin/sqlite3", "/var/db/SystemPolicyConfiguration/KextPolicy",
                 "select allowed, bundle_id, developer_name from kext_policy"},
                platform::joinPath(workingDirectory, "kextpolicy.txt"));
}

void SystemProfiler::dumpSystemProfile() {
    StepScope step(*context, stages::kSystem, "dumpSystemProfile()");
    // One file per data type; the slow types (applications, install
    // history) need not hold up the others.
    const auto& types = systemProfileDataTypes();
    StepScheduler::forEach(*context, types.size(), [&](size_t i) {
        Command command = {"/usr/sbin/system_profiler", types[i]};
        context->log->log("info", Utils::listForm(command), "dumpSystemProfile()");
        Utils::dump(*context, command,
                    platform::joinPath(workingDirectory, std::string(types[i]) + ".txt"));
    });
}

void SystemProfiler::dumpFullDiskAccess() {
    StepScope step(*context, stages::kSystem, "dumpFullDiskAccess()");
    // operatingSystemVersion() stands in for the OS version query: it reads the
    // machine's SystemVersion.plist and takes a current macOS when there is none.
    const platform::OsVersion os = platform::operatingSystemVersion();
    if (!os.atLeast(10, 13)) return;

    // sqlite3 works on a private copy so the live database is never opened.
    const std::string copy = platform::joinPath(workingDirectory, "TCC.db");
    if (platform::attributesOfItem(copy)) return;  // not ours: neither query nor remove it
    const std::string database = "/Library/Application Support/com.apple.TCC/TCC.db";
    if (auto copied = platform::copyItem(database, copy); !copied) {
        StepScope::reportError(copied.error(), database);
        // A partial copy must not end up in the archive.
        platform::removeItem(copy);
        return;
    }
    const std::string column = os.atLeast(11) ? "auth_value" : "allowed";
    ReportFile report(*context, platform::joinPath(workingDirectory, "fulldiskaccess.txt"),
                      "dumpFullDiskAccess()");
    Utils::runInto(*context, report,
                   {{"/usr/bin/sqlite3", copy,
                     "select " + column +
                         ", client from access where service='kTCCServiceSystemPolicyAllFiles'"}},
                   std::nullopt, true, false);
    report.write("\n");
    report.close();
    platform::removeItem(copy);
}

void SystemProfiler::dumpLaunchdPlists() {
    StepScope step(*context, stages::kSystem, "dumpLaunchdPlists()");
    ReportFile report(*context, platform::joinPath(workingDirectory, "launchplists.txt"),
                      "dumpLaunchdPlists()");
    for (const std::string& folder :
         {std::string("/Library/LaunchDaemons/"), ConstantPaths::usrLaunchAgents(),
          std::string("/Library/LaunchAgents/")}) {
        Utils::runInto(*context, report, {{"/bin/ls", "-l", folder}}, std::nullopt, true, false);
        report.write("\n\n");
    }
    report.close();
}

void SystemProfiler::dumpLaunchdConf() {
    StepScope step(*context, stages::kSystem, "dumpLaunchdConf()");
    const std::string conf = "/private/etc/launchd.conf";
    if (auto copied =
            platform::copyItem(conf, platform::joinPath(workingDirectory, "launchd.conf"));
        !copied)
        StepScope::reportError(copied.error(), conf);
}

void SystemProfiler::dumpUsers() {
    StepScope step(*context, stages::kSystem, "dumpUsers()");
    // The user database stands in for the identity authority's query of all
    // user identities; `hidden` applies the same rule the system lists use.
    auto accounts = platform::allUserAccounts();
    // A query that failed, even halfway, leaves no list rather than a short one.
    if (!accounts) return;
    std::string text;
    for (const auto& account : *accounts) {
        // Without a name there is nothing to look a home up by, nor to list.
        if (account.hidden || account.name.empty()) continue;
        std::string home = platform::homeDirectoryForUser(account.name).value_or("");
        // Appended piece by piece: GCC 12 misreads "[" + std::string&& (-Wrestrict).
        text += '[';
        text += std::to_string(account.uid);
        text += "] [";
        text += account.name;
        text += "] [";
        text += home;
        text += "]\n";
    }
    text += "\n";
    // Account names and homes are bytes of the user database.
    platform::repairUtf8InPlace(text);
    platform::writeFileAtomically(platform::joinPath(workingDirectory, "users.txt"), text);
}

void SystemProfiler::dumpMalware() {
    StepScope step(*context, stages::kSystem, "dumpMalware()");
    // Paths in the user's home are tested with the user's rights, in one go.
    const std::string home = platform::joinPath(ConstantPaths::homeDir(), "x");
    const std::string_view homePrefix(home.data(), home.size() - 1);
    std::vector<std::string> userPaths;
    for (const auto* list : {&ConstantPaths::malwareFiles(), &ConstantPaths::malwareDirectories()})
        for (const auto& path : *list)
            if (path.rfind(homePrefix, 0) == 0) userPaths.push_back(path);
    const std::vector<bool> userFound = UserFiles::exist(*context, userPaths);
    auto exists = [&](const std::string& path) {
        for (size_t i = 0; i < userPaths.size(); ++i)
            if (userPaths[i] == path) return bool(userFound[i]);
        return platform::fileExists(path);
    };
    std::string text = "Files:\n";
    for (const auto& path : ConstantPaths::malwareFiles())
        if (exists(path)) text += path + "\n";
    text += "\nDirectories:\n";
    for (const auto& path : ConstantPaths::malwareDirectories())
        if (exists(path)) text += path + "\n";
    platform::writeFileAtomically(platform::joinPath(workingDirectory, "malware.txt"), text);
}

void SystemProfiler::dummpAppearanceStyle() {
    StepScope step(*context, stages::kSystem, "dummpAppearanceStyle()");
    auto bytes = UserFiles::read(*context, ConstantPaths::usrGlobalPreferences());
    if (!bytes) return;
    auto prefs = platform::parsePlist(*bytes);
    if (!prefs || !prefs->isDict()) return;
    std::string style = prefs->stringFor("AppleInterfaceStyle").value_or("auto");
    platform::writeFileAtomically(platform::joinPath(workingDirectory, "AppleInterfaceStyle.txt"),
                                  style + "\n");
}

}  // namespace kelvarin
