/*
 * Runs whole collections on a simulated Mac and checks the archive's "system" folder together with
 * the tool's log. A test plants databases, preferences and users in a FakeMac, then calls
 * collectSystem, which runs the tool and loads the reports and the log into a SystemRun for
 * comparison. The privacy and policy databases are built with the host's sqlite3 before the run.
 * Between them the tests cover an ordinary user, root through sudo, older systems, unusable
 * sources and a database with a pending write-ahead log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "FakeMac.h"
#include "platform/Plist.h"

using kelvarin::platform::PlistValue;
using kelvarin::test::FakeMac;
using kelvarin::test::runHost;
using kelvarin::test::RunOptions;

namespace {

// The same path serves the root runs as well: with SUDO_USER=demo the archive is still expected on
// demo's desktop.
const std::string kArchive = "/Users/demo/Desktop/VLProfilerTool_Output.zip";
const std::string kTcc = "/Library/Application Support/com.apple.TCC/TCC.db";
// Starts with a space because it follows the column name and comma, as in "select auth_value,
// client from access".
const std::string kFdaQuery = " client from access where service='kTCCServiceSystemPolicyAllFiles'";

// A privacy database shaped like the system's, with two full-disk-access
// grants and one grant of another service that must not show.
void writeTccDatabase(FakeMac& mac, mode_t mode = 0644) {
    mac.mkdir("/Library/Application Support/com.apple.TCC");
    auto r = runHost(
        {"/usr/bin/sqlite3", mac.path(kTcc),
         "create table access(service text, client text, auth_value integer, allowed integer);"
         "insert into access values('kTCCServiceSystemPolicyAllFiles','com.example.backup',2,1);"
         "insert into access values('kTCCServiceCamera','com.example.camera',2,1);"
         "insert into access "
         "values('kTCCServiceSystemPolicyAllFiles','/usr/local/bin/agent',0,0);"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Set last, once sqlite3 has finished writing. Mode 0600 makes the database unreadable for a
    // demo run but not for a root run.
    mac.chmod(kTcc, mode);
}

// Without this call the FakeMac counts as a current macOS; the version decides whether the privacy
// database is reported and which column is read.
void setProductVersion(FakeMac& mac, const std::string& version) {
    mac.plist("/System/Library/CoreServices/SystemVersion.plist",
              PlistValue::Dict{{"ProductVersion", version}});
}

// The files of "system" and the log of one collection run.
struct SystemRun {
    // Keyed by the path below "system/", for example "ps.txt". The map iterates in name order,
    // which the comparison of the full file list relies on.
    std::map<std::string, std::string> files;
    std::string log;
    bool has(const std::string& name) const { return files.count(name) != 0; }
    // An absent report yields a marker text instead of an exception, so a failed comparison names
    // the file that is missing.
    std::string at(const std::string& name) const {
        auto it = files.find(name);
        return it == files.end() ? "<missing " + name + ">" : it->second;
    }
};

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. If the archive has
// no entries, the result has no files and an empty log, and the caller's checks then fail.
SystemRun collectSystem(FakeMac& mac, const RunOptions& options) {
    SystemRun run;
    auto r = mac.collect(options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto entries = mac.zipEntries(kArchive);
    if (entries.empty()) return run;
    std::string top = entries.front().substr(0, entries.front().find('/'));
    run.log = mac.zipRead(kArchive, top + "/tool.log");
    const std::string prefix = top + "/system/";
    for (const auto& e : entries) {
        // Keeps files and drops folder entries: "T/system/" is no longer than the prefix, and
        // deeper folders end in a slash. rfind with position 0 tests whether the entry starts with
        // the prefix, so "T/system/ps.txt" is stored as "ps.txt".
        if (e.size() > prefix.size() && e.rfind(prefix, 0) == 0 && e.back() != '/')
            run.files[e.substr(prefix.size())] = mac.zipRead(kArchive, e);
    }
    return run;
}

// The search resumes one character after the last match, so overlapping occurrences are counted.
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

// A user run on a lived-in machine: every report, its header and its place.
TEST(SystemProfilerEndToEnd, UserRunWritesEveryReport) {
    FakeMac mac;
    // A stand-in ls that names its arguments keeps the listings exact.
    mac.tool("/bin/ls", "echo \"fake ls $*\"");
    writeTccDatabase(mac);
    mac.addUser("alice", 502);
    mac.addUser("_spotlight", 600);  // hidden by name
    mac.addUser("svc", 499);         // hidden by user id
    mac.plist("/Users/demo/Library/Preferences/.GlobalPreferences.plist",
              PlistValue::Dict{{"AppleInterfaceStyle", "Dark"}, {"AppleLocale", "en_US"}}, true);
    // On macOS /etc is a link to /private/etc, so the file is planted at its real place.
    mac.write("/private/etc/launchd.conf", "limit maxfiles 1024 unlimited\n");
    // Adware indicators, planted out of table order.
    mac.write("/Library/LaunchDaemons/Jack.plist", "x");
    mac.write("/Library/LaunchAgents/com.genieo.completer.update.plist", "x");
    mac.write("/Users/demo/Library/LaunchAgents/com.genieo.completer.update.plist", "x");
    mac.mkdir("/Applications/Uninstall Genieo");
    mac.mkdir("/Users/demo/Library/Application Support/Conduit");
    mac.mkdir("/Applications/Genieo.app");
    // Links count by what they point at: one to a folder, one dangling.
    mac.mkdir("/opt/vsearch");
    mac.symlink("/Library/Application Support/VSearch", "/opt/vsearch");
    mac.symlink("/usr/lib/libgenkit.dylib", "/nowhere/libgenkit.dylib");

    SystemRun run = collectSystem(mac, {.user = "demo"});

    // One file per report; the privacy database copy is gone, and the policy
    // database is root's only.
    std::vector<std::string> expected = {"SPApplicationsDataType.txt",
                                         "SPConfigurationProfileDataType.txt",
                                         "SPFirewallDataType.txt",
                                         "SPHardwareDataType.txt",
                                         "SPiBridgeDataType.txt",
                                         "SPInstallHistoryDataType.txt",
                                         "SPInternationalDataType.txt",
                                         "SPNetworkDataType.txt",
                                         "SPNetworkLocationDataType.txt",
                                         "SPStorageDataType.txt",
                                         "SPSoftwareDataType.txt",
                                         "fulldiskaccess.txt",
                                         "top.txt",
                                         "launchplists.txt",
                                         "users.txt",
                                         "launchd.conf",
                                         "malware.txt",
                                         "AppleInterfaceStyle.txt",
                                         "keychains.txt",
                                         "spctl.txt",
                                         "csrutil.txt",
                                         "tmutil.txt",
                                         "fdesetup.txt",
                                         "kextstat.txt",
                                         "systemextensionsctl.txt",
                                         "launchctl.txt",
                                         "ps.txt"};
    // The lists are compared whole, so an unexpected extra file, such as a leftover database copy,
    // fails the test just as a missing report does.
    std::vector<std::string> names;
    for (const auto& [name, _] : run.files) names.push_back(name);
    // Puts the list in the bytewise order of the map's keys, where "SPiBridge" comes after
    // "SPStorage" because lower case sorts after upper case.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);

    EXPECT_EQ(run.at("SPHardwareDataType.txt"),
              "[/usr/sbin/system_profiler SPHardwareDataType]\nfake system_profiler "
              "SPHardwareDataType\n");
    EXPECT_EQ(
        run.at("SPiBridgeDataType.txt"),
        "[/usr/sbin/system_profiler SPiBridgeDataType]\nfake system_profiler SPiBridgeDataType\n");

    const std::map<std::string, std::string> commandFiles = {
        {"keychains.txt", "[/bin/ls -lO /Library/Keychains/]\nfake ls -lO /Library/Keychains/\n"},
        {"spctl.txt", "[/usr/sbin/spctl -v --status]\nfake spctl -v --status\n"},
        {"csrutil.txt", "[/usr/bin/csrutil status]\nfake csrutil status\n"},
        {"tmutil.txt", "[/usr/bin/tmutil destinationinfo]\nfake tmutil destinationinfo\n"},
        {"fdesetup.txt", "[/usr/bin/fdesetup status]\nfake fdesetup status\n"},
        {"kextstat.txt", "[/usr/sbin/kextstat -s]\nfake kextstat -s\n"},
        {"systemextensionsctl.txt",
         "[/usr/bin/systemextensionsctl list]\nfake systemextensionsctl list\n"},
        {"launchctl.txt", "[/bin/launchctl print system]\nfake launchctl print system\n"},
    };
    for (const auto& [name, text] : commandFiles) EXPECT_EQ(run.at(name), text) << name;
    // ps.txt is not compared in full: it must begin with the command line, and its listing must
    // contain one known name.
    EXPECT_EQ(run.at("ps.txt").rfind("[/bin/ps aux]\n", 0), 0u) << run.at("ps.txt");
    EXPECT_NE(run.at("ps.txt").find("kelvarin-harness"), std::string::npos);

    // The cpu ranking takes two samples a second apart; the others one.
    const std::string cpuArgs = " -l 2 -s 1 -n 10 -ncols 20";
    const std::string topArgs = " -l 1 -n 10 -ncols 20";
    // The headings end in a space before the newline, which is part of the expected text, and each
    // of the three sections closes with an empty line.
    EXPECT_EQ(run.at("top.txt"),
              "Top processes sorted by cpu \n[/usr/bin/top -o cpu" + cpuArgs +
                  "]\nfake top -o cpu" + cpuArgs +
                  "\n\n"
                  "Top processes sorted by internal memory \n[/usr/bin/top -o mem" +
                  topArgs + "]\nfake top -o mem" + topArgs +
                  "\n\n"
                  "Top processes sorted by purgeable memory \n[/usr/bin/top -o purg" +
                  topArgs + "]\nfake top -o purg" + topArgs + "\n\n");

    // Demo's own agents folder is listed between the two system-wide ones. Each listing is
    // followed by two empty lines.
    EXPECT_EQ(run.at("launchplists.txt"),
              "[/bin/ls -l /Library/LaunchDaemons/]\nfake ls -l /Library/LaunchDaemons/\n\n\n"
              "[/bin/ls -l /Users/demo/Library/LaunchAgents/]\nfake ls -l "
              "/Users/demo/Library/LaunchAgents/\n\n\n"
              "[/bin/ls -l /Library/LaunchAgents/]\nfake ls -l /Library/LaunchAgents/\n\n\n");

    // Current macOS: the grant column is auth_value; other services stay out.
    const std::string fda = run.at("fulldiskaccess.txt");
    // The command names a copy of the database inside the collection's own folder, whose full path
    // is not fixed here, so the start and the end of the line are checked separately.
    EXPECT_EQ(fda.rfind("[/usr/bin/sqlite3 /", 0), 0u) << fda;
    // The 2 comes from auth_value; the other column would give 1. A client with the value 0 is
    // listed as well, so the report is not limited to granted access.
    EXPECT_NE(fda.find("/system/TCC.db select auth_value," + kFdaQuery +
                       "]\n"
                       "2|com.example.backup\n0|/usr/local/bin/agent\n\n"),
              std::string::npos)
        << fda;
    EXPECT_EQ(fda.find("camera"), std::string::npos);

    const std::string users = run.at("users.txt");
    auto demo = users.find("[501] [demo] [/Users/demo]\n");
    auto alice = users.find("[502] [alice] [/Users/alice]\n");
    EXPECT_NE(demo, std::string::npos) << users;
    EXPECT_NE(alice, std::string::npos) << users;
    EXPECT_LT(demo, alice) << "the user database's order";
    for (const char* hidden : {"_spotlight", "[svc]", "[root]", "[0]"})
        EXPECT_EQ(users.find(hidden), std::string::npos) << hidden << "\n" << users;
    ASSERT_GE(users.size(), 3u);
    // The bracket in the comparison rules out a second empty line. The size check before it
    // matters because size() - 3 would wrap round on a shorter text.
    EXPECT_EQ(users.substr(users.size() - 3), "]\n\n") << "one closing empty line\n" << users;

    EXPECT_EQ(run.at("launchd.conf"), "limit maxfiles 1024 unlimited\n");
    EXPECT_EQ(run.at("AppleInterfaceStyle.txt"), "Dark\n");

    // Entries appear in the table's order and spelling, which is why some folders end in a slash
    // and one folder stands under "Files:". The linked VSearch folder is shown under the link's
    // path, and the dangling libgenkit.dylib is left out.
    EXPECT_EQ(run.at("malware.txt"),
              "Files:\n"
              "/Applications/Uninstall Genieo/\n"
              "/Users/demo/Library/LaunchAgents/com.genieo.completer.update.plist\n"
              "/Library/LaunchAgents/com.genieo.completer.update.plist\n"
              "/Library/LaunchDaemons/Jack.plist\n"
              "\n"
              "Directories:\n"
              "/Library/Application Support/VSearch\n"
              "/Applications/Genieo.app\n"
              "/Users/demo/Library/Application Support/Conduit/\n");

    // The log: every step once, in collection order, each dump with its
    // command in list form; no failure.
    const std::vector<std::string> steps = {
        "[dumpSystemProfile()]\n",
        "[dumpSystemProfile()][\"/usr/sbin/system_profiler\", \"SPApplicationsDataType\"]\n",
        "[dumpSystemProfile()][\"/usr/sbin/system_profiler\", \"SPSoftwareDataType\"]\n",
        "[dumpFullDiskAccess()]\n",
        "[dumpTop()]\n",
        "[dumpLaunchdPlists()]\n",
        "[dumpUsers()]\n",
        "[dumpLaunchdConf()]\n",
        "[dumpMalware()]\n",
        "[dummpAppearanceStyle()]\n",
        "[dump(command:filename:)][\"/bin/ls\", \"-lO\", \"/Library/Keychains/\"]\n",
        "[dump(command:filename:)][\"/usr/sbin/spctl\", \"-v\", \"--status\"]\n",
        "[dump(command:filename:)][\"/bin/ps\", \"aux\"]\n",
        "[dumpKextPolicy()]\n",
    };
    // Each search starts where the previous step was found, so the steps must occur in this order,
    // though other entries may lie between them. The names are matched exactly as logged,
    // "dummpAppearanceStyle" included.
    size_t at = 0;
    for (const auto& step : steps) {
        size_t found = run.log.find("[info]" + step, at);
        ASSERT_NE(found, std::string::npos) << step << " after offset " << at << "\n" << run.log;
        at = found;
    }
    // Eleven is the number of SP*.txt reports listed above.
    EXPECT_EQ(count(run.log, "[dumpSystemProfile()][\"/usr/sbin/system_profiler\""), 11u);
    // Nine is the eight entries of commandFiles plus ps.txt.
    EXPECT_EQ(count(run.log, "[dump(command:filename:)]"), 9u);
    EXPECT_EQ(run.log.find("[error]"), std::string::npos) << run.log;
}

// Root (through sudo) on an older macOS: the policy table, the older grant
// column, and a clean machine.
TEST(SystemProfilerEndToEnd, RootRunOnOlderSystem) {
    FakeMac mac;
    setProductVersion(mac, "10.15");
    // Mode 0600 is no obstacle here because the collection runs as root.
    writeTccDatabase(mac, 0600);
    mac.mkdir("/private/var/db/SystemPolicyConfiguration");
    // The team_id column is filled but must not show, as the report selects three other columns.
    auto r = runHost({"/usr/bin/sqlite3",
                      mac.path("/private/var/db/SystemPolicyConfiguration/KextPolicy"),
                      "create table kext_policy(team_id text, bundle_id text, allowed integer, "
                      "developer_name text);"
                      "insert into kext_policy values('T1','com.vandrell.Sarnet',1,'Vandrell');"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A valid dictionary without AppleInterfaceStyle, which must be reported as "auto" rather than
    // left out.
    mac.plist("/Users/demo/Library/Preferences/.GlobalPreferences.plist",
              PlistValue::Dict{{"AppleLocale", "en_US"}});

    // SUDO_USER ties the root run to demo, whose preferences are read.
    SystemRun run = collectSystem(mac, {.user = "root", .env = {"SUDO_USER=demo"}});

    // Unlike the privacy database, this one is queried under its system path, /var/db, which macOS
    // links to /private/var/db where the fixture was created.
    EXPECT_EQ(run.at("kextpolicy.txt"),
              "[/usr/bin/sqlite3 /var/db/SystemPolicyConfiguration/KextPolicy "
              "select allowed, bundle_id, developer_name from "
              "kext_policy]\n1|com.vandrell.Sarnet|Vandrell\n");
    const std::string fda = run.at("fulldiskaccess.txt");
    // The same row that a current system reports as 2 appears as 1, which shows that 10.15 is read
    // through the allowed column.
    EXPECT_NE(fda.find("/system/TCC.db select allowed," + kFdaQuery +
                       "]\n"
                       "1|com.example.backup\n0|/usr/local/bin/agent\n\n"),
              std::string::npos)
        << fda;
    EXPECT_FALSE(run.has("TCC.db"));
    EXPECT_FALSE(run.has("launchd.conf"));
    EXPECT_EQ(run.at("AppleInterfaceStyle.txt"), "auto\n");
    // With no indicators found, both headings and the empty line between them remain.
    EXPECT_EQ(run.at("malware.txt"), "Files:\n\nDirectories:\n");
    EXPECT_EQ(count(run.log, "[info][dumpKextPolicy()]\n"), 1u) << run.log;
    // Nothing but the entry line for a missing launchd.conf.
    EXPECT_NE(run.log.find("[info][dumpLaunchdConf()]\n"), std::string::npos);
    EXPECT_EQ(run.log.find("[error]"), std::string::npos) << run.log;
}

// Reports that are left out when their source is unusable; the rest of the
// folder is written all the same.
TEST(SystemProfilerEndToEnd, UnusableSourcesLeaveTheirReportOut) {
    // The two flags at the end say whether each report must exist. Empty globalPreferences means
    // that no preferences file is written at all.
    struct Case {
        const char* name;
        const char* productVersion;  // nullptr: current macOS
        mode_t tccMode;
        std::string globalPreferences;
        bool fullDiskAccess;
        bool appearance;
    };
    // The last two cases mark the version limit: 10.12 gets no disk-access report although its
    // database is readable, while 10.13 does. The array in the last case is a valid property list
    // containing "Dark", so it is the missing dictionary that suppresses the appearance report.
    const std::vector<Case> cases = {
        {"unreadable privacy database", nullptr, 0600, "", false, false},
        {"before 10.13", "10.12", 0644, "not a property list", false, false},
        {"preferences not a dictionary", "10.13", 0644,
         kelvarin::platform::toXmlPlist(PlistValue::Array{"Dark"}), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each case keeps its version, database and preferences from leaking
        // into the next.
        FakeMac mac;
        if (c.productVersion) setProductVersion(mac, c.productVersion);
        writeTccDatabase(mac, c.tccMode);
        if (!c.globalPreferences.empty())
            mac.write("/Users/demo/Library/Preferences/.GlobalPreferences.plist",
                      c.globalPreferences);

        SystemRun run = collectSystem(mac, {.user = "demo"});

        EXPECT_EQ(run.has("fulldiskaccess.txt"), c.fullDiskAccess);
        EXPECT_EQ(run.has("AppleInterfaceStyle.txt"), c.appearance);
        EXPECT_FALSE(run.has("TCC.db"));
        // A demo run writes no policy report, yet the step is still logged, as checked below.
        EXPECT_FALSE(run.has("kextpolicy.txt"));
        EXPECT_TRUE(run.has("malware.txt"));
        EXPECT_TRUE(run.has("ps.txt"));
        EXPECT_NE(run.log.find("[info][dumpKextPolicy()]\n"), std::string::npos);
        // An unusable source is not an error for the log; the report is simply absent.
        EXPECT_EQ(run.log.find("[error]"), std::string::npos) << run.log;
    }
}

// The privacy database in write-ahead-log mode, as the privacy daemon keeps
// it: the newest grant lives only in the log that nobody has folded in yet.
TEST(SystemProfilerEndToEnd, FullDiskAccessReadsTheDatabaseLog) {
    FakeMac mac;
    mac.mkdir("/Library/Application Support/com.apple.TCC");
    // Closing this connection folds the log back in, so the first grant ends up in the database
    // file itself. The journal mode is stored in the file and still applies to the next
    // connection.
    auto r = runHost({"/usr/bin/sqlite3", mac.path(kTcc), "PRAGMA journal_mode=WAL;",
                      "create table access(service text, client text, auth_value integer);",
                      "insert into access "
                      "values('kTCCServiceSystemPolicyAllFiles','com.example.backup',2);"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Closing without a checkpoint leaves the grant in "TCC.db-wal" alone.
    r = runHost({"/usr/bin/sqlite3", mac.path(kTcc), ".dbconfig no_ckpt_on_close on",
                 "insert into access "
                 "values('kTCCServiceSystemPolicyAllFiles','com.vandrell.agent',2);"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(mac.exists(kTcc + "-wal"));
    ASSERT_TRUE(mac.exists(kTcc + "-shm"));
    // The fixture holds: the database file by itself lacks the product's grant.
    {
        // Opens the database file on its own, without the -wal beside it. If the second grant were
        // already visible here, the checks below would prove nothing about reading the log.
        FakeMac alone;
        alone.write("/TCC.db", mac.read(kTcc));
        auto q = runHost({"/usr/bin/sqlite3", alone.path("/TCC.db"), "select client from access"});
        ASSERT_EQ(q.out, "com.example.backup\n") << q.err;
    }
    // Taken before the runs, for comparison after each of them.
    const std::string wal = mac.read(kTcc + "-wal");

    for (const char* user : {"demo", "root"}) {
        SCOPED_TRACE(user);
        SystemRun run = collectSystem(mac, {.user = user, .env = {"SUDO_USER=demo"}});
        const std::string fda = run.at("fulldiskaccess.txt");
        // Both grants must appear, which requires the collection to use the log along with the
        // database file.
        EXPECT_NE(fda.find("/system/TCC.db select auth_value," + kFdaQuery +
                           "]\n2|com.example.backup\n2|com.vandrell.agent\n\n"),
                  std::string::npos)
            << fda;
        for (const char* copy : {"TCC.db", "TCC.db-wal", "TCC.db-shm"})
            EXPECT_FALSE(run.has(copy)) << copy;
        EXPECT_EQ(run.log.find("[error]"), std::string::npos) << run.log;
        // The live database and its log are untouched.
        EXPECT_EQ(mac.read(kTcc + "-wal"), wal);
        // Both users write to the same archive path, so it is removed to keep the second pass from
        // reading the first one's result.
        runHost({"/bin/rm", "-f", mac.path(kArchive)});
    }
}
