/*
 * Runs whole collections on a fake Mac and compares the browser reports in the resulting archive
 * with text built in the test. Applications, preference files and profiles are laid out in a
 * FakeMac first, and only then does a collection run, either through BrowsersOutput or directly.
 * Safari and Firefox reports have a classic part and additions behind a fixed heading, and helpers
 * cut a report there so that the parts can be checked apart. Where lines follow directory order,
 * the expected text is built from a host listing of the same folder, because that order differs
 * between file systems.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FakeMac.h"
#include "platform/FileSystem.h"
#include "platform/Plist.h"

using kelvarin::platform::PlistValue;
using kelvarin::test::FakeMac;

namespace {

// These paths are written as the collected system sees them. Calls that work on the host directly,
// such as listDirectory, need mac.path() around them first.
const std::string kUserPrefs = "/Users/demo/Library/Preferences/com.apple.Safari.plist";
const std::string kGlobalPrefs = "/Users/demo/Library/Preferences/.GlobalPreferences.plist";
const std::string kSandboxPrefs =
    "/Users/demo/Library/Containers/com.apple.Safari/Data/Library/Preferences/"
    "com.apple.Safari.plist";
const std::string kChromeExtensions =
    "/Users/demo/Library/Application Support/Google/Chrome/Default/Extensions";
const std::string kFirefoxProfiles = "/Users/demo/Library/Application Support/Firefox/Profiles";

// What the stub pluginkit prints, behind the runner's command header.
const std::string kSafariExtensions =
    "Safari extensions:\n"
    "[/usr/bin/pluginkit -mAvvv -p com.apple.Safari.extension]\n"
    "fake pluginkit -mAvvv -p com.apple.Safari.extension\n"
    "\n";

// The additions follow the classic content after one blank line.
const std::string kSafariAdditions = "\nSafari preferences (sandbox container, then user):\n";

// The classic part of a Safari report: everything before its additions.
std::string safariPart(const std::string& report) {
    // A report without the heading gets a marker appended instead of being returned as it is.
    // Otherwise a report that lost its additions would still equal the expected classic text and
    // the test would pass.
    auto at = report.find(kSafariAdditions);
    return at == std::string::npos ? report + "<no additions>" : report.substr(0, at);
}

// Firefox's additions: the profiles that profiles.ini names.
const std::string kFirefoxAdditions = "\nFirefox profiles (profiles.ini):\n";
const std::string kFirefoxFolder = "/Users/demo/Library/Application Support/Firefox";

// The classic part of a Firefox report, and its additions.
std::string firefoxPart(const std::string& report) {
    auto at = report.find(kFirefoxAdditions);
    return at == std::string::npos ? report + "<no additions>" : report.substr(0, at);
}
std::string firefoxAdditions(const std::string& report) {
    // The heading itself is cut off, so the returned text begins with the first line after it. A
    // missing heading gives the marker, which differs from an empty result, where the heading is
    // there but nothing follows.
    auto at = report.find(kFirefoxAdditions);
    return at == std::string::npos ? "<no additions>"
                                   : report.substr(at + kFirefoxAdditions.size());
}

std::string xml(const PlistValue& v) { return kelvarin::platform::toXmlPlist(v); }
std::string bin(const PlistValue& v) { return kelvarin::platform::toBinaryPlist(v); }

void installApp(FakeMac& mac, const std::string& app, const std::string& version,
                bool binary = false) {
    // The build number 999 is a decoy. No expected report contains it, so a collector that took
    // CFBundleVersion in place of the short version string would fail the comparisons.
    mac.plist(app + "/Contents/Info.plist",
              PlistValue::Dict{{"CFBundleShortVersionString", version}, {"CFBundleVersion", "999"}},
              binary);
}

// One collect as the user "demo"; the browsers folder of its archive.
struct BrowsersOutput {
    // Only a reference is kept, and report() and log() read from the archive at each call, so the
    // FakeMac must outlive this object.
    FakeMac& mac;
    std::string archive;
    std::string top;
    std::vector<std::string> entries;

    // The checks here use EXPECT because ASSERT returns from the enclosing function with a value
    // expression that a constructor does not allow. The object is therefore completed even after a
    // failed run.
    explicit BrowsersOutput(FakeMac& m) : mac(m) {
        auto r = mac.collect({.user = "demo"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // The archive path is the first line of the output. Without a newline, find gives npos and
        // substr takes the whole output.
        archive = r.out.substr(0, r.out.find('\n'));
        entries = mac.zipEntries(archive);
        // The top folder is the part of the first entry before its first slash, so "abc/tool.log"
        // gives "abc". An archive without entries leaves it empty, as front() must not be called
        // on an empty vector.
        if (!entries.empty()) top = entries.front().substr(0, entries.front().find('/'));
    }
    // Report file names in the browsers folder.
    std::vector<std::string> reports() const {
        std::string prefix = top + "/browsers/";
        std::vector<std::string> out;
        // The size check drops the entry of the browsers folder itself, which equals the prefix.
        // The names keep the order of the archive and are not sorted here, so the tests that
        // compare whole lists also fix that order.
        for (const auto& e : entries)
            if (e.rfind(prefix, 0) == 0 && e.size() > prefix.size())
                out.push_back(e.substr(prefix.size()));
        return out;
    }
    std::string report(const std::string& name) const {
        return mac.zipRead(archive, top + "/browsers/" + name);
    }
    std::string log() const { return mac.zipRead(archive, top + "/tool.log"); }
};

}  // namespace

TEST(BrowsersEndToEnd, OnlySafariGivesOnlyTheSafariReport) {
    FakeMac mac;
    // The Info.plist is written in binary form here, while other tests use the default form, so
    // both encodings of the version are read.
    installApp(mac, "/Applications/Safari.app", "17.4.1", /*binary=*/true);
    mac.plist(kUserPrefs, PlistValue::Dict{{"SearchProviderIdentifier", "com.example.search"},
                                           {"HomePage", "https://start.example/"}});
    BrowsersOutput out(mac);
    // No Chrome or Firefox application is set up, so their reports must be absent, although their
    // steps still leave lines in the log.
    EXPECT_EQ(out.reports(), std::vector<std::string>{"safari.txt"});
    EXPECT_EQ(safariPart(out.report("safari.txt")),
              "Version: 17.4.1\n"
              "SearchEngine: com.example.search\n"
              "HomePage: https://start.example/\n" +
                  kSafariExtensions);

    // Each browser step opens with its own line, Safari first and Chrome last.
    std::string log = out.log();
    auto safari = log.find("][info][logSafari()]\n");
    auto firefox = log.find("][info][logFirefox()]\n");
    auto chrome = log.find("][info][logChrome()]\n");
    // Presence is asserted before order because npos is the largest size_t value: a missing
    // Firefox line would otherwise satisfy safari < firefox.
    ASSERT_NE(safari, std::string::npos) << log;
    ASSERT_NE(firefox, std::string::npos) << log;
    ASSERT_NE(chrome, std::string::npos) << log;
    EXPECT_LT(safari, firefox);
    EXPECT_LT(firefox, chrome);
    EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
}

// Unlike the other two browsers, Safari gets a report even when its application folder is missing.
// The version then reads unknown, the search engine and home page lines are left out, and the
// extension listing still follows.
TEST(BrowsersEndToEnd, SafariWithoutBundleOrPreferencesStillReports) {
    FakeMac mac;
    BrowsersOutput out(mac);
    EXPECT_EQ(out.reports(), std::vector<std::string>{"safari.txt"});
    EXPECT_EQ(safariPart(out.report("safari.txt")), "Version: unknown\n" + kSafariExtensions);
}

// The search engine and home page lines from the three preference files:
// every link of the global chain missing or mistyped in turn, and files that
// cannot be read or parsed ending both steps where they are met.
TEST(BrowsersEndToEnd, SafariSearchEngineAndHomePage) {
    // The global search engine sits three dictionaries deep: NSPreferredWebServices, then
    // NSWebServicesProviderWebSearch, then NSProviderIdentifier. The cases below break one link at
    // a time and expect the SearchEngine line to vanish while the home page stays.
    const PlistValue chain = PlistValue::Dict{
        {"NSPreferredWebServices",
         PlistValue::Dict{{"NSWebServicesProviderWebSearch",
                           PlistValue::Dict{{"NSProviderIdentifier", "com.global.search"}}}}}};
    // The user and sandbox home pages have different addresses, so the expected text shows which
    // file the value was taken from.
    const std::string userHome = xml(PlistValue::Dict{{"HomePage", "https://user.example/"}});
    const std::string sandboxHome = xml(PlistValue::Dict{{"HomePage", "https://sandbox.example/"}});

    struct Case {
        const char* name;
        std::optional<std::string> user;  // nullopt: no file
        // This mode applies only when user holds a value. The last case sets it to 0, which makes
        // a valid property list unreadable.
        mode_t userMode;
        std::optional<std::string> global;
        std::optional<std::string> sandbox;
        // It may be empty, in which case the extension listing follows the version line directly.
        std::string expected;  // lines between the version and the extensions
    };
    // The global file matters only when the user file names no provider. With an empty user
    // dictionary and no global file, the expected text is empty even though the sandbox file has a
    // home page: the failed read ends both steps. With com.user.search in the user file, the same
    // missing global file does no harm and the sandbox home page is reported. Types are also
    // treated differently: the number 42 as SearchProviderIdentifier is printed, while the number
    // 7 as NSProviderIdentifier is ignored.
    const std::vector<Case> cases = {
        {"provider of any type in user prefs wins",
         xml(PlistValue::Dict{{"SearchProviderIdentifier", 42},
                              {"HomePage", "https://user.example/"}}),
         0644, xml(chain), sandboxHome, "SearchEngine: 42\nHomePage: https://user.example/\n"},
        {"global chain complete (binary)", userHome, 0644, bin(chain), std::nullopt,
         "SearchEngine: com.global.search\nHomePage: https://user.example/\n"},
        {"no NSPreferredWebServices", userHome, 0644, xml(PlistValue::Dict{{"Other", "x"}}),
         std::nullopt, "HomePage: https://user.example/\n"},
        {"NSPreferredWebServices not a dictionary", userHome, 0644,
         xml(PlistValue::Dict{{"NSPreferredWebServices", "com.global.search"}}), std::nullopt,
         "HomePage: https://user.example/\n"},
        {"no NSWebServicesProviderWebSearch", userHome, 0644,
         xml(PlistValue::Dict{{"NSPreferredWebServices", PlistValue::Dict{{"Other", "x"}}}}),
         std::nullopt, "HomePage: https://user.example/\n"},
        {"NSWebServicesProviderWebSearch not a dictionary", userHome, 0644,
         xml(PlistValue::Dict{{"NSPreferredWebServices",
                               PlistValue::Dict{{"NSWebServicesProviderWebSearch",
                                                 PlistValue::Array{"com.global.search"}}}}}),
         std::nullopt, "HomePage: https://user.example/\n"},
        {"no NSProviderIdentifier", userHome, 0644,
         xml(PlistValue::Dict{
             {"NSPreferredWebServices", PlistValue::Dict{{"NSWebServicesProviderWebSearch",
                                                          PlistValue::Dict{{"Other", "x"}}}}}}),
         std::nullopt, "HomePage: https://user.example/\n"},
        {"NSProviderIdentifier not text", userHome, 0644,
         xml(PlistValue::Dict{{"NSPreferredWebServices",
                               PlistValue::Dict{{"NSWebServicesProviderWebSearch",
                                                 PlistValue::Dict{{"NSProviderIdentifier", 7}}}}}}),
         std::nullopt, "HomePage: https://user.example/\n"},
        {"global prefs missing ends before the home page", xml(PlistValue::Dict{}), 0644,
         std::nullopt, sandboxHome, ""},
        {"global prefs not a property list", userHome, 0644, std::string("not a plist"),
         sandboxHome, ""},
        {"user prefs top level not a dictionary", bin(PlistValue::Array{"HomePage", "x"}), 0644,
         xml(chain), sandboxHome,
         "SearchEngine: com.global.search\nHomePage: https://sandbox.example/\n"},
        {"home page from the sandbox container",
         xml(PlistValue::Dict{{"SearchProviderIdentifier", "com.user.search"}}), 0644, std::nullopt,
         bin(PlistValue::Dict{{"HomePage", "https://sandbox.example/"}}),
         "SearchEngine: com.user.search\nHomePage: https://sandbox.example/\n"},
        {"home page of another type",
         xml(PlistValue::Dict{{"SearchProviderIdentifier", "s"}, {"HomePage", 5}}), 0644,
         std::nullopt, std::nullopt, "SearchEngine: s\nHomePage: 5\n"},
        {"sandbox prefs missing keep the search engine",
         xml(PlistValue::Dict{{"SearchProviderIdentifier", "com.user.search"}}), 0644, xml(chain),
         std::nullopt, "SearchEngine: com.user.search\n"},
        {"sandbox prefs without a home page",
         xml(PlistValue::Dict{{"SearchProviderIdentifier", "s"}}), 0644, std::nullopt,
         xml(PlistValue::Dict{{"Other", "x"}}), "SearchEngine: s\n"},
        {"user prefs missing", std::nullopt, 0644, xml(chain), sandboxHome, ""},
        {"user prefs empty", std::string(), 0644, xml(chain), sandboxHome, ""},
        {"user prefs unreadable",
         xml(PlistValue::Dict{{"SearchProviderIdentifier", "com.user.search"},
                              {"HomePage", "https://u/"}}),
         0, xml(chain), sandboxHome, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a new FakeMac, so no preference file of an earlier case can supply a
        // value that this one leaves out.
        FakeMac mac;
        installApp(mac, "/Applications/Safari.app", "17.0");
        // The test is for a value, not for content: an empty string creates an empty file, which
        // is the "user prefs empty" case, while nullopt creates none.
        if (c.user) mac.write(kUserPrefs, *c.user, c.userMode);
        if (c.global) mac.write(kGlobalPrefs, *c.global);
        if (c.sandbox) mac.write(kSandboxPrefs, *c.sandbox);
        BrowsersOutput out(mac);
        EXPECT_EQ(safariPart(out.report("safari.txt")),
                  "Version: 17.0\n" + c.expected + kSafariExtensions);
    }
}

TEST(BrowsersEndToEnd, ChromeExtensionsWithTheirManifests) {
    FakeMac mac;
    installApp(mac, "/Applications/Google Chrome.app", "124.0.6367.91", /*binary=*/true);
    // Each manifest goes into a version folder below the extension's own folder, for example
    // good/1.0_0/manifest.json.
    auto manifest = [&](const std::string& id, const std::string& json) {
        mac.write(kChromeExtensions + "/" + id + "/1.0_0/manifest.json", json);
    };
    // Only this manifest has both a name and a version as text. Of the others, one is cut off, one
    // lacks the version, one has a number for it, and the last two are valid JSON whose top level
    // is not an object.
    manifest("good", R"({"name": "Good Ext", "version": "1.2.3", "manifest_version": 3})");
    manifest("broken", R"({"name": "Broken", "version": )");
    manifest("noversion", R"({"name": "No Version"})");
    manifest("numericversion", R"({"name": "Numeric", "version": 2})");
    manifest("array", R"(["name", "version"])");
    manifest("fragment", R"("just text")");
    // These entries stop earlier on the way to a manifest: one has no version folder, one has a
    // version folder without a manifest, and .DS_Store is a plain file.
    mac.mkdir(kChromeExtensions + "/noversions");
    mac.mkdir(kChromeExtensions + "/nomanifest/3.1_0");
    mac.write(kChromeExtensions + "/.DS_Store", "x");

    // Lines follow the file system's own order, hidden entries included.
    auto order = kelvarin::platform::listDirectory(mac.path(kChromeExtensions));
    // The listing is dereferenced below, so a failed one has to end the test here.
    ASSERT_TRUE(order);
    std::string expected = "Version: 124.0.6367.91\nChrome extensions:\n";
    // Every directory entry yields a line, whatever is wrong with it. An entry without a usable
    // manifest is its bare name, such as "broken", and the complete one becomes "good: Good Ext -
    // 1.2.3".
    for (const auto& id : *order)
        expected += id + (id == "good" ? ": Good Ext - 1.2.3" : "") + "\n";

    BrowsersOutput out(mac);
    EXPECT_EQ(out.reports(), (std::vector<std::string>{"chrome.txt", "safari.txt"}));
    EXPECT_EQ(out.report("chrome.txt"), expected);
    // Safari keeps its own version: no browser's version leaks into another.
    EXPECT_EQ(out.report("safari.txt").rfind("Version: unknown\n", 0), 0u);
}

// An application folder without an Info.plist is enough for a Chrome report. The missing
// extensions folder leaves only the heading, with no line about it.
TEST(BrowsersEndToEnd, ChromeWithoutExtensionsFolder) {
    FakeMac mac;
    mac.mkdir("/Applications/Google Chrome.app");
    BrowsersOutput out(mac);
    EXPECT_EQ(out.report("chrome.txt"), "Version: unknown\nChrome extensions:\n");
}

TEST(BrowsersEndToEnd, FirefoxProfilesAndTheirExtensionFolders) {
    FakeMac mac;
    installApp(mac, "/Applications/Firefox.app", "125.0.2");
    mac.mkdir(kFirefoxProfiles + "/abc.default");           // no extensions folder
    mac.mkdir(kFirefoxProfiles + "/def.empty/extensions");  // empty one
    mac.write(kFirefoxProfiles + "/ghi.full/extensions/uBlock0@example.org.xpi", "x");
    mac.write(kFirefoxProfiles + "/ghi.full/extensions/say\"hi\".xpi", "x");
    mac.mkdir(kFirefoxProfiles + "/x y.spaced/extensions");
    // An extensions entry that is a file, not a folder, gives the profile no section, just as if
    // there were none.
    mac.write(kFirefoxProfiles + "/jkl.file/extensions", "not a folder");
    mac.mkdir(kFirefoxProfiles + "/mno.linked");
    // The link points to a folder that does have extensions. The expected text has no section for
    // mno.linked, so a collector that followed the link would fail here.
    mac.symlink(kFirefoxProfiles + "/mno.linked/extensions",
                kFirefoxProfiles + "/ghi.full/extensions");
    // This file lies inside the profiles folder, where it is one more entry that is not a profile.
    // It is not the profiles.ini one level up, which the additions read.
    mac.write(kFirefoxProfiles + "/profiles.ini", "[General]\n");

    // Profile folders are reported as file URLs with spaces percent-encoded, so "Application
    // Support" becomes "Application%20Support" and "x y.spaced" becomes "x%20y.spaced".
    const std::string base = "file:///Users/demo/Library/Application%20Support/Firefox/Profiles/";
    auto extensionOrder =
        kelvarin::platform::listDirectory(mac.path(kFirefoxProfiles + "/ghi.full/extensions"));
    ASSERT_TRUE(extensionOrder);
    // The extension names form a bracketed list of quoted strings in directory order. A length
    // above 1 means that a name already follows the bracket, so a comma is due. The quotes inside
    // say"hi".xpi are escaped with backslashes.
    std::string full = "[";
    for (const auto& name : *extensionOrder) {
        if (full.size() > 1) full += ", ";
        full += name == "say\"hi\".xpi" ? R"("say\"hi\".xpi")" : "\"" + name + "\"";
    }
    full += "]";
    auto order = kelvarin::platform::listDirectory(mac.path(kFirefoxProfiles));
    ASSERT_TRUE(order);
    std::string expected = "Version: 125.0.2\n";
    // Just three entries have a real extensions folder and so get a section. An empty folder still
    // counts and gives "[]", whereas abc.default, jkl.file, mno.linked and profiles.ini add
    // nothing.
    for (const auto& profile : *order) {
        if (profile == "def.empty") expected += "Extensions in " + base + "def.empty/:\n[]\n";
        if (profile == "ghi.full")
            expected += "Extensions in " + base + "ghi.full/:\n" + full + "\n";
        if (profile == "x y.spaced") expected += "Extensions in " + base + "x%20y.spaced/:\n[]\n";
    }

    BrowsersOutput out(mac);
    EXPECT_EQ(out.reports(), (std::vector<std::string>{"firefox.txt", "safari.txt"}));
    // Only the classic part is compared, since the additions depend on the profiles.ini of the
    // Firefox folder, which this test does not create.
    EXPECT_EQ(firefoxPart(out.report("firefox.txt")), expected);
}

// Names on disk need not be UTF-8; the reports are text all the same, with
// the repair command output gets.
TEST(BrowsersEndToEnd, NamesThatAreNotUtf8AreRepairedInTheReports) {
    FakeMac mac;
    installApp(mac, "/Applications/Google Chrome.app", "124.0");
    installApp(mac, "/Applications/Firefox.app", "125.0");
    // The byte FF cannot occur in UTF-8. It alone is replaced by U+FFFD, whose encoding is EF BF
    // BD, and the letters on both sides stay.
    mac.mkdir(kChromeExtensions +
              "/ext\xFF"
              "id");
    // E9 would open a three-byte sequence, but the dot after it is no continuation byte. Only E9
    // is replaced, so the suffix .xpi survives.
    mac.write(kFirefoxProfiles + "/p.default/extensions/caf\xE9.xpi", "x");
    BrowsersOutput out(mac);
    EXPECT_EQ(out.report("chrome.txt"),
              "Version: 124.0\nChrome extensions:\next\xEF\xBF\xBD"
              "id\n");
    EXPECT_EQ(firefoxPart(out.report("firefox.txt")),
              "Version: 125.0\nExtensions in "
              "file:///Users/demo/Library/Application%20Support/Firefox/Profiles/p.default/:\n"
              "[\"caf\xEF\xBF\xBD.xpi\"]\n");
}

// The whole report is compared here, heading included. A missing profiles.ini is recorded as a
// line in the report, and the run still succeeds.
TEST(BrowsersEndToEnd, FirefoxWithoutProfilesFolder) {
    FakeMac mac;
    mac.mkdir("/Applications/Firefox.app");
    BrowsersOutput out(mac);
    EXPECT_EQ(out.report("firefox.txt"), "Version: unknown\n" + kFirefoxAdditions +
                                             "Not read: " + kFirefoxFolder + "/profiles.ini\n");
}

// profiles.ini names profiles inside the profiles folder and anywhere else
// (an absolute path); installs.ini names each installation's default. Every
// profile is read as the classic lines read one; one that is gone or closed
// to the user is one line.
TEST(BrowsersEndToEnd, FirefoxProfilesThatProfilesIniNames) {
    FakeMac mac;
    installApp(mac, "/Applications/Firefox.app", "126.0");
    mac.write(kFirefoxProfiles + "/rel.default-release/extensions/a@example.org.xpi", "x");
    mac.write("/Volumes/Work/Firefox Profile/extensions/b@example.org.xpi", "x");
    // This folder is an ordinary part of a profile but appears nowhere in the expected report,
    // which covers the extensions folder alone.
    mac.mkdir("/Volumes/Work/Firefox Profile/chrome");
    // This profile exists, unlike /Volumes/Gone/p, but cannot be reached by the user. Both are
    // expected to end in the same "(not readable)" line.
    mac.mkdir("/Volumes/Closed/p/extensions");
    mac.chmod("/Volumes/Closed", 0700);  // root's, closed to the user
    // The file uses CRLF line ends, and no carriage return may reach the report. The profile
    // sections are out of numeric order on purpose of the comparison below: lines must come in
    // file order, starting with Profile2. The Default of the Install section equals the Path of
    // Profile0 and so marks that profile. Profile4 claims not to be relative but gives a relative
    // path, which is printed unchanged with a note.
    mac.write(kFirefoxFolder + "/profiles.ini",
              "[Install308046B0AF4A39CB]\r\nDefault=Profiles/rel.default-release\r\n\r\n"
              "[Profile2]\r\nName=gone\r\nIsRelative=0\r\nPath=/Volumes/Gone/p\r\n\r\n"
              "[Profile1]\r\nName=work\r\nIsRelative=0\r\nPath=/Volumes/Work/Firefox Profile\r\n"
              "\r\n[Profile0]\r\nName=default-release\r\nIsRelative=1\r\n"
              "Path=Profiles/rel.default-release\r\n\r\n"
              "[Profile3]\r\nName=closed\r\nIsRelative=0\r\nPath=/Volumes/Closed/p\r\n\r\n"
              "[Profile4]\r\nName=odd\r\nIsRelative=0\r\nPath=relative/after/all\r\n\r\n"
              "[General]\r\nStartWithLastProfile=1\r\nVersion=2\r\n");
    // The default of another installation, at the absolute path.
    mac.write(kFirefoxFolder + "/installs.ini",
              "[46F492E0ACFF84D4]\nDefault=/Volumes/Work/Firefox Profile\nLocked=1\n");

    BrowsersOutput out(mac);
    const std::string report = out.report("firefox.txt");
    // The URL ends with a slash, as the folder URLs in the report do, so it serves both the
    // profile line and the heading of its extensions.
    const std::string rel =
        "file:///Users/demo/Library/Application%20Support/Firefox/Profiles/rel.default-release/";
    // The classic lines are untouched: the profiles folder, as before.
    EXPECT_EQ(firefoxPart(report),
              "Version: 126.0\nExtensions in " + rel + ":\n[\"a@example.org.xpi\"]\n");
    // Two profiles carry "(default)": work because installs.ini names its absolute path, and
    // default-release because of the Install section in profiles.ini. The latter appears in both
    // parts of the report, since the additions list every named profile and do not leave out those
    // already covered.
    EXPECT_EQ(firefoxAdditions(report),
              "Profile \"gone\": file:///Volumes/Gone/p/ (not readable)\n"
              "Profile \"work\" (default): file:///Volumes/Work/Firefox%20Profile/\n"
              "Extensions in file:///Volumes/Work/Firefox%20Profile/:\n[\"b@example.org.xpi\"]\n"
              "Profile \"default-release\" (default): " +
                  rel + "\nExtensions in " + rel + ":\n[\"a@example.org.xpi\"]\n" +
                  "Profile \"closed\": file:///Volumes/Closed/p/ (not readable)\n"
                  "Profile \"odd\": relative/after/all (not an absolute path)\n");
    // Profiles that are gone or closed are findings for the report, not errors in the log.
    EXPECT_EQ(out.log().find("[error]"), std::string::npos) << out.log();
}

// A current Safari: its preferences live in the sandbox container only, and
// a hijacker's web extension registers under an extension point of its own.
TEST(BrowsersEndToEnd, SafariContainerPreferencesAndWebExtensions) {
    FakeMac mac;
    installApp(mac, "/Applications/Safari.app", "17.4");
    // ShowFavoritesBar is there to be left out: the expected additions contain the search
    // provider, home page and new window and tab settings, but not this key.
    mac.plist(kSandboxPrefs,
              PlistValue::Dict{{"SearchProviderShortName", "Bing"},
                               {"SearchProviderIdentifier", "com.bing.www"},
                               {"HomePage", "https://start.hijack.example/?src=ext"},
                               {"NewWindowBehavior", 0},
                               {"NewTabBehavior", 1},
                               {"ShowFavoritesBar", true}},
              /*binary=*/true);
    // The first pattern matches only the call that asks for web extensions. Every other call falls
    // through to the same text the default stub prints, so the classic extension listing still
    // equals kSafariExtensions.
    mac.tool("/usr/bin/pluginkit",
             "case \"$*\" in\n"
             "  *web-extension*) echo '+    com.hijack.SearchHelper.Extension(1.0)' ;;\n"
             "  *) echo \"fake pluginkit $*\" ;;\n"
             "esac");
    // The report must be the same whether demo runs the tool or root does with SUDO_USER naming
    // demo. In the second round the preferences must still come from demo's home folder.
    for (const char* user : {"demo", "root"}) {
        SCOPED_TRACE(user);
        auto r = mac.collect({.user = user, .env = {"SUDO_USER=demo"}});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        auto archive = mac.archive(kelvarin::test::trimmed(r.out));
        // Each reported value carries its source file as a suffix, so the setting 0 becomes
        // "NewWindowBehavior: 0 (from ...)" with the sandbox path in it. A zero is printed like
        // any other value and not taken as unset.
        const std::string from = " (from " + kSandboxPrefs + ")\n";
        // The classic lines see no user preferences, so no search engine or
        // home page; everything a hijack changed shows in the additions.
        EXPECT_EQ(archive.read("browsers/safari.txt"),
                  "Version: 17.4\n" + kSafariExtensions + kSafariAdditions +
                      "SearchProviderShortName: Bing" + from +
                      "SearchProviderIdentifier: com.bing.www" + from +
                      "HomePage: https://start.hijack.example/?src=ext" + from +
                      "NewWindowBehavior: 0" + from + "NewTabBehavior: 1" + from +
                      "Not read: " + kUserPrefs +
                      "\n"
                      "\nSafari web extensions and content blockers:\n"
                      "[/usr/bin/pluginkit -mAvvv -p com.apple.Safari.web-extension]\n"
                      "+    com.hijack.SearchHelper.Extension(1.0)\n\n"
                      "[/usr/bin/pluginkit -mAvvv -p com.apple.Safari.content-blocker]\n"
                      "fake pluginkit -mAvvv -p com.apple.Safari.content-blocker\n\n");
        // Both rounds share one FakeMac, so the archive of the first is deleted before the second
        // runs. The command runs on the host and therefore needs the translated path.
        kelvarin::test::runHost({"/bin/rm", "-f", mac.path(archive.path)});
    }
}

// Both preference files: each value names the file it came from; a file
// that does not parse is named as not read.
TEST(BrowsersEndToEnd, SafariAdditionsNameTheFileOfEachValue) {
    FakeMac mac;
    // The sandbox file is present but no property list. It gets the same "Not read" line as a
    // missing file, and the values of the user file are still reported after it.
    mac.write(kSandboxPrefs, "not a property list");
    mac.plist(kUserPrefs,
              PlistValue::Dict{{"HomePage", "https://user.example/"}, {"NewTabBehavior", 4}});
    BrowsersOutput out(mac);
    const std::string report = out.report("safari.txt");
    // Everything from the heading to the end of the report is compared. If the heading is missing,
    // find gives npos and substr throws, which fails the test.
    EXPECT_EQ(report.substr(report.find(kSafariAdditions)),
              kSafariAdditions + "Not read: " + kSandboxPrefs + "\n" +
                  "HomePage: https://user.example/ (from " + kUserPrefs + ")\n" +
                  "NewTabBehavior: 4 (from " + kUserPrefs + ")\n" +
                  "\nSafari web extensions and content blockers:\n"
                  "[/usr/bin/pluginkit -mAvvv -p com.apple.Safari.web-extension]\n"
                  "fake pluginkit -mAvvv -p com.apple.Safari.web-extension\n\n"
                  "[/usr/bin/pluginkit -mAvvv -p com.apple.Safari.content-blocker]\n"
                  "fake pluginkit -mAvvv -p com.apple.Safari.content-blocker\n\n");
}

// Profiles besides "Default": one section each, named by folder and by the
// display name "Local State" gives it, with localised names resolved.
TEST(BrowsersEndToEnd, ChromeOtherProfilesWithLocalisedNames) {
    FakeMac mac;
    installApp(mac, "/Applications/Google Chrome.app", "124.0");
    const std::string data = "/Users/demo/Library/Application Support/Google/Chrome";
    // The classic section keeps a placeholder name as the manifest has it.
    mac.write(kChromeExtensions + "/defaultext/1.0_0/manifest.json",
              R"({"name": "__MSG_extName__", "version": "1.0", "default_locale": "en"})");
    mac.write(kChromeExtensions + "/defaultext/1.0_0/_locales/en/messages.json",
              R"({"extName": {"message": "Default Helper"}})");
    const std::string work = data + "/Profile 1/Extensions";
    // The message file for this locale begins with a byte order mark and spells the key APPNAME,
    // while the manifest asks for appName. The expected name Suchhilfe therefore needs the mark
    // skipped and the key matched without regard to case.
    mac.write(work + "/searchhelper/2.0_0/manifest.json",
              R"({"name": "__MSG_appName__", "version": "2.0", "default_locale": "de"})");
    mac.write(work + "/searchhelper/2.0_0/_locales/de/messages.json",
              "\xEF\xBB\xBF"
              R"({"APPNAME": {"message": "Suchhilfe", "description": "x"}})");
    // This entry matches the key exactly but belongs to another locale. Since default_locale is
    // de, "Search helper" must not appear.
    mac.write(work + "/searchhelper/2.0_0/_locales/en/messages.json",
              R"({"appName": {"message": "Search helper"}})");
    // No message file exists for this extension, so the placeholder itself is reported as the
    // name.
    mac.write(work + "/nomessages/1.0_0/manifest.json",
              R"({"name": "__MSG_missing__", "version": "1.0", "default_locale": "en"})");
    // The locale is a path that climbs out of the extension folder. The expected line keeps the
    // placeholder, as for a missing message.
    mac.write(work + "/escaping/1.0_0/manifest.json",
              R"({"name": "__MSG_x__", "version": "1.0", "default_locale": "../../.."})");
    mac.write(work + "/plain/3.1_0/manifest.json", R"({"name": "Plain", "version": "3.1"})");
    // An empty extensions folder still earns a section with just its heading. Local State has no
    // entry for this profile, so the "named" part is left out.
    mac.mkdir(data + "/Guest Profile/Extensions");
    // Crashpad has no Extensions folder, and in Profile 2 that name is a file. Neither gets a
    // section, so the numeric name that Local State gives Profile 2 is not printed.
    mac.mkdir(data + "/Crashpad/completed");
    mac.write(data + "/Profile 2/Extensions", "not a folder");
    mac.write(data + "/Local State",
              R"({"profile": {"info_cache": {"Default": {"name": "Person 1"},)"
              R"( "Profile 1": {"name": "Work", "avatar_icon": "x"}, "Profile 2": {"name": 5}}}})");

    auto order = kelvarin::platform::listDirectory(mac.path(work));
    ASSERT_TRUE(order);
    // The text of each line is known, but not the order, which is taken from the directory
    // listing. An unexpected folder name makes at() throw instead of adding an empty line.
    const std::map<std::string, std::string> lines = {
        {"searchhelper", "searchhelper: Suchhilfe - 2.0"},
        {"nomessages", "nomessages: __MSG_missing__ - 1.0"},
        {"escaping", "escaping: __MSG_x__ - 1.0"},
        {"plain", "plain: Plain - 3.1"}};
    std::string profile1;
    for (const auto& id : *order) profile1 += lines.at(id) + "\n";

    for (const char* user : {"demo", "root"}) {
        SCOPED_TRACE(user);
        auto r = mac.collect({.user = user, .env = {"SUDO_USER=demo"}});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        auto archive = mac.archive(kelvarin::test::trimmed(r.out));
        // The sections come in a fixed order, Guest Profile before Profile 1, while the extensions
        // within Profile 1 follow the directory. "Person 1", the display name of Default, does not
        // appear in the heading of the classic section.
        EXPECT_EQ(archive.read("browsers/chrome.txt"),
                  "Version: 124.0\nChrome extensions:\ndefaultext: __MSG_extName__ - 1.0\n"
                  "\nChrome extensions of profile \"Guest Profile\":\n"
                  "\nChrome extensions of profile \"Profile 1\" named \"Work\":\n" +
                      profile1);
        kelvarin::test::runHost({"/bin/rm", "-f", mac.path(archive.path)});
    }
}
