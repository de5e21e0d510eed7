// A root run on behalf of a user reads what that user controls with that
// user's rights: traps the user planted must not let root-only data into
// the archive the user receives.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "FakeMac.h"
#include "platform/FileSystem.h"
#include "platform/Plist.h"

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
        if (r == "/private/tmp" || r == kHome + "/Desktop") continue;
        struct stat st {};
        if (::lstat((mac.root() + r).c_str(), &st) != 0) continue;
        out[r] = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " " +
                 std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_nsec) + " " +
                 std::to_string(st.st_nlink);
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
