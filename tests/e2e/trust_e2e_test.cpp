// A root run on behalf of a user reads what that user controls with that
// user's rights: traps the user planted must not let root-only data into
// the archive the user receives.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "FakeMac.h"
#include "platform/FileSystem.h"
#include "platform/Json.h"
#include "platform/Plist.h"
#include "platform/PrivateFolder.h"
#include "platform/Sha256.h"

using kelvarin::platform::PlistValue;
using kelvarin::test::FakeMac;
using kelvarin::test::trimmed;

namespace {

const std::string kHome = "/Users/demo";
const std::string kVault = "/private/var/root/vault";  // root only
const std::string kSecret = "ROOT-ONLY-SECRET";

std::string plist(PlistValue::Dict d) {
    return kelvarin::platform::toXmlPlist(PlistValue(std::move(d)));
}

// A root-only file in the vault; returns its Mac path.
std::string vaultFile(FakeMac& mac, const std::string& name, const std::string& contents) {
    const std::string p = kVault + "/" + name;
    mac.write(p, contents, 0600);
    return p;
}

void hardLink(FakeMac& mac, const std::string& target, const std::string& linkPath) {
    ASSERT_EQ(::link(mac.path(target).c_str(), mac.path(linkPath).c_str()), 0) << linkPath;
}

// Every item of the fixture but the temporary folder and the Desktop, with
// what identifies a change.
using Snapshot = std::map<std::string, std::string>;
void walk(const FakeMac& mac, const std::string& rel, Snapshot& out) {
    auto names = kelvarin::platform::listDirectory(mac.root() + rel);
    if (!names) return;
    for (const auto& name : *names) {
        const std::string r = rel + "/" + name;
        // Where the run works and where it leaves the archive.
        if (r == "/private/tmp" || r == kHome + "/Desktop" ||
            r == kelvarin::platform::kRootTemporaryDirectory)
            continue;
        struct stat st {};
        if (::lstat((mac.root() + r).c_str(), &st) != 0) continue;
        out[r] = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " " +
                 std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_nsec) + " " +
                 std::to_string(st.st_nlink);
        // The folders above root's working place gain it (made when missing).
        if (std::string(kelvarin::platform::kRootTemporaryDirectory).rfind(r + "/", 0) == 0) {
            walk(mac, r, out);
            out.erase(r);
            continue;
        }
        if (S_ISDIR(st.st_mode)) walk(mac, r, out);
    }
}
Snapshot snapshot(const FakeMac& mac) {
    Snapshot s;
    walk(mac, "", s);
    return s;
}

// Hard links to root-only files wherever the run reads the user's side,
// honest files beside them, and a set-user-ID tool in a copied folder.
void plantHardLinks(FakeMac& mac) {
    const std::string support = kHome + "/Library/Application Support/Vandrell";
    const std::string logs = kHome + "/Library/Logs/Vandrell";
    const std::string prefs = kHome + "/Library/Preferences";
    const std::string reports = kHome + "/Library/Logs/DiagnosticReports";
    mac.write(support + "/ok.txt", "honest support");
    mac.write(support + "/tool", "#!/bin/sh\n", 04755);
    mac.chown(support + "/tool", 501, 501);
    mac.chmod(support + "/tool", 04755);
    mac.write(logs + "/ok.log", "honest log");
    mac.write(prefs + "/com.vandrell.ok.plist", "honest prefs");
    mac.write(reports + "/VLUpdDaemon_ok.crash", "honest crash");
    const std::string secret = vaultFile(mac, "secret.txt", kSecret);
    hardLink(mac, secret, support + "/linked.txt");
    hardLink(mac, secret, logs + "/linked.log");
    hardLink(mac, secret, prefs + "/com.vandrell.linked.plist");
    hardLink(mac, secret, reports + "/VLUpdDaemon_linked.crash");
    // Readable by root's group: closed to the user unless the helper kept
    // the supplementary groups root holds under sudo.
    const std::string wheel = kVault + "/wheel.txt";
    mac.write(wheel, kSecret, 0640);
    mac.chmod(wheel, 0640);
    hardLink(mac, wheel, support + "/wheel.txt");
    // Browser and appearance settings read from the user's preferences.
    const std::string safari = vaultFile(mac, "safari.plist", plist({{"HomePage", kSecret}}));
    hardLink(mac, safari, prefs + "/com.apple.Safari.plist");
    const std::string global =
        vaultFile(mac, "global.plist", plist({{"AppleInterfaceStyle", kSecret}}));
    hardLink(mac, global, prefs + "/.GlobalPreferences.plist");
    // The world-writable folder of the VPN client's install information.
    mac.mkdir("/private/var/tmp", 01777);
    hardLink(mac, secret, "/private/var/tmp/vpn_install_info");
    // An adware folder the user really has.
    mac.mkdir(kHome + "/Library/Application Support/Genieo");
    // Where the Chrome extensions are listed.
    mac.mkdir("/Applications/Google Chrome.app");
    mac.mkdir("/Applications/Firefox.app");
}

// A link in the middle of every user-side path, to a root-only folder that
// holds what the run would take from there.
void plantFolderLinks(FakeMac& mac) {
    const std::string lib = kHome + "/Library";
    const std::string shadow = kVault + "/Library";
    mac.write(shadow + "/Application Support/Vandrell/stolen.txt", kSecret);
    mac.write(
        shadow + "/Application Support/Google/Chrome/Default/Extensions/abc/1.0/manifest.json",
        "{\"name\": \"" + kSecret + "\", \"version\": \"1\"}");
    mac.write(shadow + "/Application Support/Firefox/Profiles/p.default/extensions/" + kSecret,
              "x");
    mac.write(shadow + "/Logs/Vandrell/stolen.log", kSecret);
    mac.mkdir(shadow + "/Application Support/Genieo");
    mac.write(shadow + "/Logs/DiagnosticReports/VLUpdDaemon_stolen.crash", kSecret);
    mac.write(shadow + "/Preferences/com.vandrell.stolen.plist", kSecret);
    mac.write(shadow + "/Preferences/com.apple.Safari.plist", plist({{"HomePage", kSecret}}));
    mac.write(shadow + "/Preferences/.GlobalPreferences.plist",
              plist({{"AppleInterfaceStyle", kSecret}}));
    ASSERT_TRUE(kelvarin::platform::removeItem(mac.path(lib + "/Application Support")));
    ASSERT_TRUE(kelvarin::platform::removeItem(mac.path(lib + "/Logs")));
    ASSERT_TRUE(kelvarin::platform::removeItem(mac.path(lib + "/Preferences")));
    for (const char* sub : {"/Application Support", "/Logs", "/Preferences"})
        mac.symlink(lib + sub, shadow + sub);
    mac.mkdir("/Applications/Google Chrome.app");
    mac.mkdir("/Applications/Firefox.app");
}

struct Outcome {
    std::string archive;
    std::string everything;  // every entry's bytes, one after another
    kelvarin::test::ArchiveView view;
};

Outcome rootRun(FakeMac& mac) {
    auto r = mac.collect({.user = "root", .env = {"SUDO_USER=demo"}, .timeoutSeconds = 240});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    Outcome o;
    o.archive = trimmed(r.out);
    o.view = mac.archive(o.archive);
    o.everything = kelvarin::test::runHost({"/usr/bin/unzip", "-p", mac.path(o.archive)}).out;
    return o;
}

void expectOwnedByUser(FakeMac& mac, const std::string& macPath, mode_t mode) {
    struct stat st {};
    ASSERT_EQ(::lstat(mac.path(macPath).c_str(), &st), 0) << macPath;
    EXPECT_EQ(st.st_uid, 501u) << macPath;
    EXPECT_EQ(st.st_mode & 07777, mode) << macPath;
}

}  // namespace

TEST(TrustBoundary, RootRunForAUserTakesNothingRootOnlyThroughTheUsersTraps) {
    struct Case {
        const char* name;
        void (*plant)(FakeMac&);
        std::vector<std::string> honest;  // entries that must be there
        bool adwareReported;              // the Genieo folder in the user's home
    };
    const std::vector<Case> cases = {
        {"hard links",
         plantHardLinks,
         {"apps/application_support/user/ok.txt", "apps/applogs/user/ok.log",
          "apps/preferences/user/com.vandrell.ok.plist",
          "apps/diagnostics/user/VLUpdDaemon_ok.crash"},
         true},
        {"folder links",
         plantFolderLinks,
         {"apps/diagnostics/user/", "browsers/chrome.txt"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMac mac;
        mac.mkdir(kVault, 0700);
        mac.chmod("/private/var/root", 0700);
        c.plant(mac);
        // No Desktop: the run makes it, as the user.
        ASSERT_TRUE(kelvarin::platform::removeItem(mac.path(kHome + "/Desktop")));
        const Snapshot before = snapshot(mac);

        Outcome o = rootRun(mac);
        ASSERT_FALSE(o.view.top.empty());
        EXPECT_EQ(o.archive, kHome + "/Desktop/VLProfilerTool_Output.zip");
        EXPECT_EQ(o.everything.find(kSecret), std::string::npos);
        for (const auto& e : o.view.entries) EXPECT_EQ(e.find(kSecret), std::string::npos) << e;
        for (const auto& rel : c.honest) EXPECT_TRUE(o.view.has(rel)) << rel;
        const std::string malware = mac.zipRead(o.archive, o.view.top + "/system/malware.txt");
        EXPECT_EQ(
            malware.find("/Users/demo/Library/Application Support/Genieo/\n") != std::string::npos,
            c.adwareReported)
            << malware;
        expectOwnedByUser(mac, kHome + "/Desktop", 0700);
        expectOwnedByUser(mac, o.archive, 0600);

        // The home gains the Desktop; nothing else changes.
        const Snapshot after = snapshot(mac);
        for (const auto& [path, node] : after) {
            if (path == kHome) continue;
            auto it = before.find(path);
            if (it == before.end())
                ADD_FAILURE() << "created: " << path;
            else if (it->second != node)
                ADD_FAILURE() << "changed: " << path;
        }
        for (const auto& [path, node] : before)
            if (!after.count(path)) ADD_FAILURE() << "removed: " << path;
        EXPECT_TRUE(mac.list("/tmp").empty());
    }
}

TEST(TrustBoundary, CopiesDropSetIdBitsAndTheReportKeepsTheOriginalModes) {
    FakeMac mac;
    mac.mkdir(kVault, 0700);
    plantHardLinks(mac);
    mac.write("/Library/Application Support/Vandrell/systool", "#!/bin/sh\n", 06755);
    mac.chmod("/Library/Application Support/Vandrell/systool", 06755);
    Outcome o = rootRun(mac);
    ASSERT_FALSE(o.view.top.empty());
    for (const char* rel :
         {"apps/application_support/user/tool", "apps/application_support/system/systool"}) {
        auto r = kelvarin::test::runHost(
            {"/usr/bin/unzip", "-Z", mac.path(o.archive), o.view.top + "/" + rel});
        EXPECT_EQ(r.out.rfind("-rwxr-xr-x", 0), 0u) << rel << ": " << r.out;
    }
    const std::string permissions = mac.zipRead(o.archive, o.view.top + "/apps/permissions.txt");
    EXPECT_NE(permissions.find("6755    /Library/Application Support/Vandrell/systool\n"),
              std::string::npos)
        << permissions;
}

TEST(TrustBoundary, ArchiveNeverFollowsALinkPlantedAtItsName) {
    FakeMac mac;
    mac.mkdir(kVault, 0700);
    const std::string secret = vaultFile(mac, "secret.txt", kSecret);
    const std::string desktop = kHome + "/Desktop";
    // At the name and the next one: a dangling link into root's folder and
    // a link to a root-only file.
    mac.symlink(desktop + "/VLProfilerTool_Output.zip", kVault + "/planted.zip");
    mac.symlink(desktop + "/VLProfilerTool_Output_1.zip", secret);
    const Snapshot before = snapshot(mac);
    Outcome o = rootRun(mac);
    EXPECT_EQ(o.archive, desktop + "/VLProfilerTool_Output_2.zip");
    ASSERT_FALSE(o.view.top.empty());
    expectOwnedByUser(mac, o.archive, 0600);
    EXPECT_EQ(mac.read(secret), kSecret);
    EXPECT_FALSE(mac.exists(kVault + "/planted.zip"));
    EXPECT_EQ(snapshot(mac), before);
    // zip's temporary file never sat on the Desktop.
    EXPECT_EQ(mac.list(desktop).size(), 3u);
}

TEST(TrustBoundary, CustomArchiveNameMustBeOnePlainName) {
    FakeMac mac;
    for (const char* bad : {"../escape", "a/b", "..", "/tmp/x"}) {
        SCOPED_TRACE(bad);
        auto r =
            mac.run({FakeMac::harness(), "--no-collect", "--archive-name", bad},
                    {.user = "root", .env = {"SUDO_USER=demo", "ASAN_OPTIONS=detect_leaks=0"}});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string archive = trimmed(r.out);
        EXPECT_EQ(archive.rfind(kHome + "/Desktop/VLProfilerTool_Output", 0), 0u) << archive;
        auto view = mac.archive(archive);
        const std::string log = mac.zipRead(archive, view.top + "/tool.log");
        EXPECT_NE(log.find(std::string("][error][makeArchive(customArchiveName:)]Archive name ") +
                           bad + " is not a plain file name; the default name is used\n"),
                  std::string::npos)
            << log;
    }
    EXPECT_FALSE(mac.exists(kHome + "/escape.zip"));
    EXPECT_FALSE(mac.exists("/tmp/x.zip"));
}

TEST(TrustBoundary, LogsSwitchOffRemovesOnlyWhatARunPlaced) {
    FakeMac mac;
    mac.mkdir("/Users/Shared", 01777);
    auto names = kelvarin::platform::listDirectory(FakeMac::buildDir() + "/share/kelvarin/Logs");
    ASSERT_TRUE(names && names->size() >= 2);
    mac.mkdir(kVault, 0700);
    const std::string secret = vaultFile(mac, "secret.txt", kSecret);
    // A user's link at one name, the user's own file at the other.
    mac.symlink("/Users/Shared/" + (*names)[0], secret);
    mac.write("/Users/Shared/" + (*names)[1], "the user's", 0644);
    mac.chown("/Users/Shared/" + (*names)[1], 501, 501);
    auto r = mac.run({FakeMac::harness(), "--logs-only", "--logs", "off"},
                     {.user = "root", .env = {"SUDO_USER=demo", "ASAN_OPTIONS=detect_leaks=0"}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(kelvarin::platform::readSymbolicLink(mac.path("/Users/Shared/" + (*names)[0])),
              secret);
    EXPECT_EQ(mac.read("/Users/Shared/" + (*names)[1]), "the user's");
    struct stat st {};
    ASSERT_EQ(::stat(mac.path(secret).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

namespace {

const std::string kApp = FakeMac::inside("bin/VandrellProfiler");

// The step of run.json that `function` names (the first one).
nlohmann::json stepOf(const nlohmann::json& record, const std::string& function) {
    for (const auto& s : record["steps"])
        if (s["function"] == function) return s;
    return {};
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

// The caller's environment reaches no child, and a temporary folder the
// user controls is not where root works.
TEST(TrustBoundary, RootRunIgnoresTheCallersEnvironmentAndAUsersTemporaryFolder) {
    FakeMac mac;
    mac.mkdir(kHome + "/tmp", 0700);
    mac.chown(kHome + "/tmp", 501, 501);
    mac.write(kHome + "/evil.so", "not a library", 0644);
    mac.write(kHome + "/Library/Application Support/Vandrell/ok.txt", "honest");
    auto r = mac.collect({.user = "root",
                          .env = {"SUDO_USER=demo", "TMPDIR=" + kHome + "/tmp",
                                  "LD_PRELOAD=" + kHome + "/evil.so", "ZIPOPT=-P leaked"},
                          .timeoutSeconds = 240});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The loader complains once per process that got the variable: the
    // harness itself, and no child.
    EXPECT_EQ(count(r.err, "from LD_PRELOAD cannot be preloaded"), 1u) << r.err;
    EXPECT_TRUE(mac.list(kHome + "/tmp").empty());
    const std::string archive = trimmed(r.out);
    auto view = mac.archive(archive);
    ASSERT_FALSE(view.top.empty());
    // Not encrypted with the caller's archiver options: it reads back.
    EXPECT_EQ(view.read("apps/application_support/user/ok.txt"), "honest");
    EXPECT_NE(
        view.read("tool.log")
            .find(std::string("Working folder in ") + kelvarin::platform::kRootTemporaryDirectory +
                  "/ (" + kHome + "/tmp/ is not a folder of root's alone)"),
        std::string::npos)
        << view.read("tool.log");
}

// A user racing the run (polling every temporary folder it can see, and
// planting a link or a folder of its own at every name the archive step
// could use) gets nothing: no write, removal or mode change outside, no
// root-only byte in the archive, and the printed hash is the file's.
TEST(TrustBoundary, AUserRacingForTheStagingFolderGetsNothing) {
    FakeMac mac;
    mac.mkdir(kVault, 0700);
    mac.chmod("/private/var/root", 0700);
    const std::string secret = vaultFile(mac, "secret.txt", kSecret);
    mac.mkdir(kVault + "/dir", 0755);
    mac.write(kVault + "/dir/keep", kSecret, 0600);
    mac.write(kHome + "/racer.sh",
              "i=0\n"
              "while [ $i -lt 100000 ] && [ ! -e " +
                  kHome +
                  "/stop ]; do\n"
                  "  for d in /tmp/* /private/tmp/* /private/var/tmp/*; do\n"
                  "    [ -d \"$d\" ] || continue\n"
                  "    ln -s " +
                  kVault +
                  " \"$d.archive\" 2>/dev/null\n"
                  "    ln -s " +
                  kVault +
                  "/dir \"$d.archive.x\" 2>/dev/null\n"
                  "  done\n"
                  "  i=$((i+1))\n"
                  "done\n",
              0755);
    mac.chown(kHome + "/racer.sh", 501, 501);
    const Snapshot before = snapshot(mac);
    auto r = mac.run(
        {"/bin/sh", "-c",
         "setpriv --reuid=501 --regid=501 --clear-groups /bin/sh " + kHome + "/racer.sh & p=$!; " +
             kApp +
             " --headless; rc=$?; setpriv --reuid=501 --regid=501 --clear-groups "
             "touch " +
             kHome + "/stop; wait $p; exit $rc"},
        {.user = "root",
         .env = {"SUDO_USER=demo", "ASAN_OPTIONS=detect_leaks=0", "QT_QPA_PLATFORM=offscreen"},
         .timeoutSeconds = 240});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string archive = trimmed(r.out);
    auto sha = kelvarin::platform::sha256OfFile(mac.path(archive));
    ASSERT_TRUE(sha);
    EXPECT_NE(r.err.find("Archive SHA-256: " + *sha + "\n"), std::string::npos) << r.err;
    const std::string everything =
        kelvarin::test::runHost({"/usr/bin/unzip", "-p", mac.path(archive)}).out;
    EXPECT_FALSE(everything.empty());
    EXPECT_EQ(everything.find(kSecret), std::string::npos);
    Snapshot after = snapshot(mac);
    after.erase(kHome + "/stop");
    for (const auto& [path, node] : after) {
        if (path == kHome) continue;
        auto it = before.find(path);
        if (it == before.end())
            ADD_FAILURE() << "created: " << path;
        else if (it->second != node)
            ADD_FAILURE() << "changed: " << path;
    }
    for (const auto& [path, node] : before)
        if (!after.count(path)) ADD_FAILURE() << "removed: " << path;
}

// Sparse files of several GiB in every folder the run copies from the
// user's side: memory stays flat, the run's byte bound cuts each copy, the
// cut files are not archived and each cut is told once.
TEST(TrustBoundary, WhatComesFromTheUsersSideIsStreamedAndBounded) {
    FakeMac mac;
    const std::vector<std::string> big = {
        kHome + "/Library/Application Support/Vandrell/big.bin",
        kHome + "/Library/Logs/Vandrell/big.log",
        kHome + "/Library/Preferences/com.vandrell.big.plist",
        kHome + "/Library/Logs/DiagnosticReports/VLUpdDaemon_big.crash"};
    for (const auto& path : big) {
        mac.write(path, "", 0644);
        ASSERT_EQ(::truncate(mac.path(path).c_str(), off_t{3} << 30), 0) << path;
        mac.chown(path, 501, 501);
    }
    constexpr uint64_t kBound = uint64_t{64} << 20;
    const auto start = std::chrono::steady_clock::now();
    auto r = mac.collect({.user = "root",
                          .env = {"SUDO_USER=demo", "ASAN_OPTIONS=detect_leaks=0", "KH_PEAK_RSS=1"},
                          .timeoutSeconds = 400},
                         {"--jobs", "4", "--user-side-bytes", std::to_string(kBound)});
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_LT(took, std::chrono::seconds(200));
    // Instrumented builds carry their own overhead; 4 x 3 GiB held would
    // be far past this.
    const size_t at = r.err.find("peak RSS KiB: ");
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_LT(std::stoull(r.err.substr(at + 14)), 400ull << 10) << r.err;
    const std::string archive = trimmed(r.out);
    auto view = mac.archive(archive);
    ASSERT_FALSE(view.top.empty());
    for (const auto& e : view.entries) EXPECT_EQ(e.find("big"), std::string::npos) << e;
    const std::string log = view.read("tool.log");
    auto record = kelvarin::platform::parseJson(view.read("run.json"));
    ASSERT_TRUE(record);
    const std::string bound = "cut short by the run's bound of " + std::to_string(kBound) +
                              " bytes taken from the user's side";
    for (const char* step : {"copyApplicationSupport()", "copyAppLogs()", "copyPreferences()",
                             "copyDiagnosticReports()"}) {
        SCOPED_TRACE(step);
        auto s = stepOf(*record, step);
        EXPECT_EQ(s["outcome"], "failed") << s.dump();
        EXPECT_NE(s["detail"].get<std::string>().find(bound), std::string::npos) << s.dump();
    }
    for (const auto& path : big) EXPECT_EQ(count(log, "Copy of " + path + " " + bound), 1u) << log;
}

// What the user's own rights refuse is "denied", what is not there is
// "missing", as in the user's own run; the helper's runs are commands of
// their step, and the user's LaunchAgents are listed with the user's rights.
TEST(TrustBoundary, UserSideOutcomesAndCommandsAreTold) {
    FakeMac mac;
    mac.write(kHome + "/Library/Preferences/com.vandrell.x.plist", "x");
    mac.chown(kHome + "/Library/Preferences", 501, 501);
    mac.chmod(kHome + "/Library/Preferences", 0000);
    mac.write(kHome + "/Library/LaunchAgents/com.demo.agent.plist", "x");
    mac.chown(kHome + "/Library/LaunchAgents", 501, 501);
    mac.chmod(kHome + "/Library/LaunchAgents", 0700);
    Outcome o = rootRun(mac);
    ASSERT_FALSE(o.view.top.empty());
    auto record = kelvarin::platform::parseJson(o.view.read("run.json"));
    ASSERT_TRUE(record);
    auto prefs = stepOf(*record, "copyPreferences()");
    EXPECT_EQ(prefs["outcome"], "denied") << prefs.dump();
    EXPECT_EQ(stepOf(*record, "copyApplicationSupport()")["outcome"], "missing");
    ASSERT_FALSE(prefs["commands"].empty()) << prefs.dump();
    EXPECT_NE(prefs["commands"][0].dump().find("kelvarin-userside"), std::string::npos)
        << prefs.dump();
    const std::string listing = o.view.read("system/launchplists.txt");
    EXPECT_NE(listing.find("[/bin/ls -l " + kHome + "/Library/LaunchAgents/]\n"), std::string::npos)
        << listing;
    EXPECT_NE(listing.find("com.demo.agent.plist"), std::string::npos) << listing;
    auto plists = stepOf(*record, "dumpLaunchdPlists()");
    EXPECT_NE(plists["commands"].dump().find("kelvarin-userside"), std::string::npos)
        << plists.dump();
}

// Every place a root run could work in may be written by others (the
// temporary folder, and root's own home open to all or to its group, as an
// admin group's folder is): the run does not start, in the customer's
// language, and collects and writes nothing.
TEST(TrustBoundary, RootRunWithoutAFolderOfRootsAloneRefusesToStart) {
    struct Case {
        mode_t rootHome;
        const char* language;
        const char* says;
    } cases[] = {
        {0777, "C.UTF-8", "This run as root found no folder that only root can change"},
        {0770, "de_DE.UTF-8",
         "Dieser Lauf als root hat keinen Ordner gefunden, den nur root ändern kann"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        FakeMac mac;
        mac.chown("/private/var/root", 0, 80);
        mac.chmod("/private/var/root", c.rootHome);
        mac.write(kHome + "/Library/Application Support/Vandrell/ok.txt", "honest");
        const auto rootHome = mac.list("/private/var/root");
        const auto desktop = mac.list(kHome + "/Desktop");
        auto r = mac.run(
            {kApp, "--headless"},
            {.user = "root",
             .env = {"SUDO_USER=demo", "ASAN_OPTIONS=detect_leaks=0",
                     std::string("LANG=") + c.language, std::string("LC_ALL=") + c.language},
             .timeoutSeconds = 240});
        EXPECT_EQ(r.exitCode, 5) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(kelvarin::platform::kRootTemporaryDirectory), std::string::npos)
            << r.err;
        // No working folder, no log, no archive.
        EXPECT_EQ(mac.list("/private/var/root"), rootHome);
        EXPECT_TRUE(mac.list("/tmp").empty());
        EXPECT_EQ(mac.list(kHome + "/Desktop"), desktop);
    }
}
