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
    auto add = [&](std::string_view function, std::function<void()> work,
                   std::string message = {}) {
        steps.add(
            stages::kSystem, function,
            [this, work = std::move(work)] {
                if (folderReady_) work();
            },
            folder, StepTraits::withMessage(std::move(message)));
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
        add(
            "dump(command:filename:)", [this, &row] { dump(row.command, row.filename); },
            Utils::listForm(row.command));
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
    // top(1) reports no valid %CPU in its first sample, so the cpu ranking
    // takes two samples a second apart (the output keeps both).
    struct Section {
        const char* key;
        const char* header;
        std::vector<std::string> samples;
    };
    static const std::array<Section, 3> sections = {{
        {"cpu", "Top processes sorted by cpu \n", {"-l", "2", "-s", "1"}},
        {"mem", "Top processes sorted by internal memory \n", {"-l", "1"}},
        {"purg", "Top processes sorted by purgeable memory \n", {"-l", "1"}},
    }};
    ReportFile report(*context, platform::joinPath(workingDirectory, "top.txt"), "dumpTop()");
    for (const auto& [key, header, samples] : sections) {
        report.write(header);
        Command command = {"/usr/bin/top", "-o", key};
        command.insert(command.end(), samples.begin(), samples.end());
        command.insert(command.end(), {"-n", "10", "-ncols", "20"});
        Utils::runInto(*context, report, {command}, std::nullopt, true, false);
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
    // The database runs in write-ahead-log mode and the privacy daemon keeps
    // it open, so recent grants live only in the log: its companions are
    // copied beside it, and sqlite3 reads the log when it opens the copy.
    const std::string database = "/Library/Application Support/com.apple.TCC/TCC.db";
    const std::string copy = platform::joinPath(workingDirectory, "TCC.db");
    const std::vector<std::string> companions = {"-wal", "-shm"};
    for (const std::string& suffix : {std::string(), std::string("-wal"), std::string("-shm")})
        if (platform::attributesOfItem(copy + suffix))
            return;  // not ours: neither query nor remove it
    if (auto copied = platform::copyItem(database, copy); !copied) {
        StepScope::reportError(copied.error(), database);
        // A partial copy must not end up in the archive.
        platform::removeItem(copy);
        return;
    }
    for (const auto& suffix : companions) {
        if (!platform::attributesOfItem(database + suffix)) continue;
        if (auto copied = platform::copyItem(database + suffix, copy + suffix); !copied) {
            StepScope::reportError(copied.error(), database + suffix);
            platform::removeItem(copy + suffix);
        }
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
    // sqlite3 may have folded the log in and removed the companions itself.
    platform::removeItem(copy);
    for (const auto& suffix : companions) platform::removeItem(copy + suffix);
}

void SystemProfiler::dumpLaunchdPlists() {
    StepScope step(*context, stages::kSystem, "dumpLaunchdPlists()");
    ReportFile report(*context, platform::joinPath(workingDirectory, "launchplists.txt"),
                      "dumpLaunchdPlists()");
    const std::string userAgents = ConstantPaths::usrLaunchAgents(*context);
    for (const std::string& folder : {std::string("/Library/LaunchDaemons/"), userAgents,
                                      std::string("/Library/LaunchAgents/")}) {
        const std::vector<Command> ls = {{"/bin/ls", "-l", folder}};
        if (folder == userAgents && UserFiles::separated(*context)) {
            // Below the user's home: listed with the user's rights.
            if (auto helper = UserFiles::helperCommand(*context, {"ls", folder})) {
                const std::vector<Command> asUser = {*helper};
                Utils::runInto(*context, report, ls, std::nullopt, true, false, Utils::Slot::Tool,
                               &asUser);
            } else {
                report.write("[/bin/ls -l " + folder + "]\n");
            }
        } else {
            Utils::runInto(*context, report, ls, std::nullopt, true, false);
        }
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
    if (!accounts) {
        StepScope::reportError(accounts.error(), "the user database");
        return;
    }
    std::string text;
    for (const auto& account : *accounts) {
        // Without a name there is nothing to look a home up by, nor to list.
        if (account.hidden || account.name.empty()) continue;
        auto found = platform::homeDirectoryForUser(account.name);
        // An account without a home lists an empty one; a database that
        // failed to answer is worth telling.
        if (!found && !found.error().missing())
            StepScope::reportError(found.error(), "the home of " + account.name);
        std::string home = found.value_or("");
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
    ReportFile::writeWhole(platform::joinPath(workingDirectory, "users.txt"), text);
}

void SystemProfiler::dumpMalware() {
    StepScope step(*context, stages::kSystem, "dumpMalware()");
    // Paths in the user's home are tested with the user's rights, in one go.
    const std::string home = platform::joinPath(ConstantPaths::homeDir(*context), "x");
    const std::string_view homePrefix(home.data(), home.size() - 1);
    const std::vector<std::string> files = ConstantPaths::malwareFiles(*context);
    const std::vector<std::string> directories = ConstantPaths::malwareDirectories(*context);
    std::vector<std::string> userPaths;
    for (const auto* list : {&files, &directories})
        for (const auto& path : *list)
            if (path.rfind(homePrefix, 0) == 0) userPaths.push_back(path);
    const std::vector<bool> userFound = UserFiles::exist(*context, userPaths);
    auto exists = [&](const std::string& path) {
        for (size_t i = 0; i < userPaths.size(); ++i)
            if (userPaths[i] == path) return bool(userFound[i]);
        return platform::fileExists(path);
    };
    std::string text = "Files:\n";
    for (const auto& path : files)
        if (exists(path)) text += path + "\n";
    text += "\nDirectories:\n";
    for (const auto& path : directories)
        if (exists(path)) text += path + "\n";
    ReportFile::writeWhole(platform::joinPath(workingDirectory, "malware.txt"), text);
}

void SystemProfiler::dummpAppearanceStyle() {
    StepScope step(*context, stages::kSystem, "dummpAppearanceStyle()");
    auto bytes = UserFiles::read(*context, ConstantPaths::usrGlobalPreferences(*context));
    if (!bytes) return;
    auto prefs = platform::parsePlist(*bytes);
    if (!prefs || !prefs->isDict()) return;
    std::string style = prefs->stringFor("AppleInterfaceStyle").value_or("auto");
    ReportFile::writeWhole(platform::joinPath(workingDirectory, "AppleInterfaceStyle.txt"),
                           style + "\n");
}

}  // namespace kelvarin
