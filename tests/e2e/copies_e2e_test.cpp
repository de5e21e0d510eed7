/*
 * Runs the collector on a fake Mac's file tree and checks which application files, logs,
 * preferences, crash reports and panic reports end up below the archive's apps folder. A test
 * seeds the tree first, then calls collect(), which turns the path printed by the run into an
 * Archive. Selection is checked with has() and below(), which take names relative to apps, and
 * content is checked by reading single entries. Since below() is compared with whole lists, one
 * file too many fails a test just as a missing one does.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "FakeMac.h"
#include "ZipNames.h"
#include "platform/Plist.h"

using kelvarin::test::FakeMac;
using kelvarin::test::RunOptions;

namespace {

// Writes the byte order mark FF FE, then each character as two bytes with the low one first, so
// "a" becomes FF FE 61 00. That is correct for ASCII only; the bytes of a longer UTF-8 character
// would each become a unit of their own.
std::string utf16le(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        // The zero is added as a char because appending the string literal "\0" would add nothing.
        out += '\0';
    }
    return out;
}

// Names the kernel's own process, so a panic report with this line needs some other reason to be
// selected.
const std::string kKernelTask = "BSD process name corresponding to current thread: kernel_task\n";
// A backtrace that lists an Apple extension only. The empty line at the end separates the list
// from whatever a report puts after it.
const std::string kOtherKexts =
    "Kernel Extensions in backtrace:\n"
    "         com.apple.iokit.IOPCIFamily(2.9)[1F5E]@0xffffff7f80->0xffffff7f81\n\n";

// A Mac with product files in every place the copy steps look, plus items
// that must stay behind.
void seedProductFiles(FakeMac& mac) {
    const std::string sys = "/Library/Application Support/Vandrell";
    mac.write(sys + "/korvonix/settings.plist", "settings");
    // Cache and Caches are both kept out of application support, while the state folder beside
    // them is copied, so the exclusion must not swallow the whole korvonix folder.
    mac.write(sys + "/korvonix/Cache/x", "scan cache");
    mac.write(sys + "/korvonix/Caches/y", "scan caches");
    mac.write(sys + "/korvonix/state/z", "state");
    // The link and the pipe are traps for a plain recursive copy: following the link would descend
    // into the root of the disk, and opening a pipe for reading blocks for as long as nobody has
    // it open for writing.
    mac.symlink(sys + "/rootlink", "/");
    ::mkfifo(mac.path(sys + "/korvonix/pipe").c_str(), 0644);
    mac.write("/Users/demo/Library/Application Support/Vandrell/korvonix/Cache/u", "user cache");
    mac.write("/Users/demo/Library/Application Support/Vandrell/user.txt", "user");

    mac.write("/Library/Logs/Vandrell/main.log", "main");
    mac.write("/Library/Logs/Vandrell/korvonix/Cache/log.txt", "cache log");
    ::mkfifo(mac.path("/Library/Logs/Vandrell/fifo").c_str(), 0644);
    mac.write("/Users/demo/Library/Logs/Vandrell/user.log", "user log");

    mac.write("/Library/Preferences/com.vandrell.x.plist", "x");
    // Differs from an accepted name in case alone, which is enough to leave it behind.
    mac.write("/Library/Preferences/COM.VANDRELL.y.plist", "y");
    mac.write("/Library/Preferences/com.other.z.plist", "z");
    mac.write("/Users/demo/Library/Preferences/com.vandrell.user.plist", "u");
    mac.write("/private/var/root/Library/Preferences/com.vandrell.root.plist", "r");
    mac.chmod("/private/var/root", 0700);  // as on macOS: closed to other users

    const std::string usr = "/Users/demo/Library/Logs/DiagnosticReports";
    // Capitals do not keep this crash report out, unlike the preference file in capitals above.
    mac.write(usr + "/VANDRELL Helper_2024-01-01.crash", "crash");
    // The product names are in the body only. Crash reports are chosen by file name, so this one
    // stays behind, as does the Safari report below.
    mac.write(usr + "/Other_2024-01-01.crash", "vandrell VLUpdDaemon com.vandrell");

    const std::string rep = "/Library/Logs/DiagnosticReports";
    mac.write(rep + "/VLUpdDaemon_2024-01-01-100000_mac.crash", "crash");
    mac.write(rep + "/Safari_2024-01-01.crash", "vandrell");
    // The process is kernel_task, so the product's extension in the backtrace is the only reason
    // to take this report.
    mac.write(rep + "/Kernel-kext.panic",
              "panic(cpu 0 caller 0x1): trap\nKernel Extensions in backtrace:\n"
              "         com.vandrell.Sarnet(1.0)[AB12]@0xffffff7f80->0xffffff7f81\n\n" +
                  kKernelTask);
    // The reverse case: the backtrace has nothing of the product, and the process line alone
    // selects the report.
    mac.write(rep + "/Kernel-process.panic",
              "panic(cpu 0 caller 0x1): trap\n" + kOtherKexts +
                  "BSD process name corresponding to current thread: VLLDaemon\n");
    // Here the product is named only as the last loaded extension, which does not show that it
    // took part in the panic, so the report is not selected.
    mac.write(rep + "/Kernel-lastkext.panic",
              "panic(cpu 0 caller 0x1): trap\n" + kOtherKexts + kKernelTask +
                  "last loaded kext at 77: com.vandrell.Sarnet 1.0 (addr 0xffffff7f83)\n");
    // The daemon is named only in the panic message on the first line, which does not count as a
    // match.
    mac.write(rep + "/Kernel-elsewhere.panic",
              "panic(cpu 0 caller 0x1): VLUpdDaemon watchdog\n" + kOtherKexts + kKernelTask);
    // The process line would select this report, but the extension is spelled with a capital P and
    // so does not pass as .panic.
    mac.write(rep + "/Kernel-case.Panic",
              "BSD process name corresponding to current thread: VLLDaemon\n");
    // Can be selected only if the text is decoded before the process name is looked up. The
    // carriage return after VLUpdDaemon must not spoil the match either.
    mac.write(rep + "/Kernel-utf16.panic",
              utf16le("panic(cpu 0): trap\r\n" + kOtherKexts +
                      "BSD process name corresponding to current thread: VLUpdDaemon\r\n"));
    // A heading object comes first, then an object that carries the panic text as one JSON string.
    // The line breaks inside that string are backslash-n escapes, so the process line is not a
    // line of the file itself.
    mac.write(
        rep + "/Kernel-json.panic",
        "{\"bug_type\":\"210\"}\n{\"panicString\":\"panic(cpu 0): trap\\nKernel Extensions in "
        "backtrace:\\n   com.apple.x(1)\\n\\nBSD process name corresponding to current "
        "thread: VLUpdDaemon\\n\"}\n");
    ::mkfifo(mac.path(rep + "/Kernel-fifo.panic").c_str(), 0644);
}

// The archive read back, with names relative to its "apps" folder.
struct Archive : kelvarin::test::ArchiveView {
    // Hides the base class's has() and puts apps/ in front of the name. Folder entries end in a
    // slash, so a folder is asked for as "applogs/" and a file without the slash.
    bool has(const std::string& rel) const { return ArchiveView::has("apps/" + rel); }
    // Entries below an apps-relative folder, relative to it.
    std::vector<std::string> below(const std::string& rel) const {
        std::string prefix = top + "/apps/" + rel + "/";
        std::vector<std::string> out;
        // The strict size comparison drops the folder's own entry, which equals the prefix, so a
        // folder with nothing in it gives an empty list. With rel "preferences/system", the entry
        // top/apps/preferences/system/com.vandrell.x.plist comes out as com.vandrell.x.plist. The
        // order of entries is kept, so lists compared with the result must have that order too.
        for (const auto& e : entries)
            if (e.size() > prefix.size() && e.rfind(prefix, 0) == 0)
                out.push_back(e.substr(prefix.size()));
        return out;
    }
};

// Runs the tool and opens the archive whose path it printed; the output is trimmed because the
// path ends in a line break. The exit code gets an EXPECT since gtest's fatal assertions cannot be
// used in a function that returns a value. A failed run therefore still returns an Archive, and it
// is the caller's ASSERT on entries that ends the test.
Archive collect(FakeMac& mac, const RunOptions& options) {
    auto r = mac.collect(options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return Archive{mac.archive(kelvarin::test::trimmed(r.out))};
}

// `unzip -Z` line of one entry (its first column is the item's mode).
std::string zipInfoLine(FakeMac& mac, const Archive& a, const std::string& rel) {
    // unzip runs on the host, so the archive's path goes through mac.path(), while the entry name
    // is given as stored in the archive.
    auto r =
        kelvarin::test::runHost({"/usr/bin/unzip", "-Z", mac.path(a.path), a.top + "/apps/" + rel});
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line))
        if (line.find(a.top + "/apps/" + rel) != std::string::npos) return line;
    // Callers expect the line to begin with a mode letter, so an entry that was not found fails
    // their check.
    return "";
}

using Names = std::vector<std::string>;

}  // namespace

// Covers all four copy steps in one run with an ordinary user's rights, which decide what becomes
// of root's preferences.
TEST(CopiesEndToEnd, UserRunCopiesProductFilesAndReports) {
    FakeMac mac;
    seedProductFiles(mac);
    Archive a = collect(mac, {.user = "demo", .timeoutSeconds = 180});
    ASSERT_FALSE(a.entries.empty());

    // Application support: the product veto keeps the scan caches out.
    EXPECT_TRUE(a.has("application_support/system/korvonix/settings.plist"));
    EXPECT_TRUE(a.has("application_support/system/korvonix/state/z"));
    // The folder entry is absent too, so an excluded folder does not leave an empty shell behind.
    EXPECT_FALSE(a.has("application_support/system/korvonix/Cache/"));
    EXPECT_FALSE(a.has("application_support/system/korvonix/Cache/x"));
    EXPECT_FALSE(a.has("application_support/system/korvonix/Caches/y"));
    EXPECT_TRUE(a.has("application_support/user/user.txt"));
    // The exclusion applies below the user's own folder as well as the system-wide one.
    EXPECT_FALSE(a.has("application_support/user/korvonix/Cache/u"));
    // A link to "/" travels as a link, not as the whole disk.
    std::string link = zipInfoLine(mac, a, "application_support/system/rootlink");
    // rfind() with position 0 tests how the string starts, and a mode that starts with l marks a
    // symbolic link.
    EXPECT_EQ(link.rfind("l", 0), 0u) << link;
    // A zip archive stores a symbolic link's target as the entry's content, so reading the entry
    // gives the path itself.
    EXPECT_EQ(mac.zipRead(a.path, a.top + "/apps/application_support/system/rootlink"), "/");
    EXPECT_TRUE(a.below("application_support/system/rootlink").empty());

    // Logs are not vetoed.
    EXPECT_TRUE(a.has("applogs/system/main.log"));
    EXPECT_TRUE(a.has("applogs/system/korvonix/Cache/log.txt"));
    EXPECT_TRUE(a.has("applogs/user/user.log"));

    // Preferences: case-sensitive selection; root's folder cannot be listed.
    EXPECT_EQ(a.below("preferences/system"), Names{"com.vandrell.x.plist"});
    EXPECT_EQ(a.below("preferences/user"), Names{"com.vandrell.user.plist"});
    // The parent folder is there, so the absence of root's folder concerns that one source and not
    // the whole preferences step.
    EXPECT_TRUE(a.has("preferences/"));
    EXPECT_FALSE(a.has("preferences/root/"));

    // Crash reports by name, panic reports by what their headers name.
    EXPECT_EQ(a.below("diagnostics/user"), Names{"VANDRELL Helper_2024-01-01.crash"});
    // Kernel-fifo.panic has the right extension but is a pipe, so it is expected to be missing,
    // and the run must finish without waiting on it.
    EXPECT_EQ(a.below("diagnostics/system"),
              (Names{"Kernel-json.panic", "Kernel-kext.panic", "Kernel-process.panic",
                     "Kernel-utf16.panic", "VLUpdDaemon_2024-01-01-100000_mac.crash"}));
    // Decoding serves the selection only; the archived copy must still hold the UTF-16 bytes of
    // the source.
    EXPECT_EQ(mac.zipRead(a.path, a.top + "/apps/diagnostics/system/Kernel-utf16.panic"),
              mac.read("/Library/Logs/DiagnosticReports/Kernel-utf16.panic"));

    std::string log = mac.zipRead(a.path, a.top + "/tool.log");
    // Each step writes a line with an empty message, such as "][info][copyAppLogs()]" followed
    // directly by the line end, and that line shows that the step was reached.
    for (const char* step : {"copyAppLogs()", "copyDiagnosticReports()", "copyApplicationSupport()",
                             "copyPreferences()"})
        EXPECT_NE(log.find(std::string("][info][") + step + "]\n"), std::string::npos) << step;
    // Nothing at the sources was touched.
    EXPECT_TRUE(mac.exists("/Library/Application Support/Vandrell/korvonix/Cache/x"));
    EXPECT_TRUE(mac.exists("/Library/Logs/DiagnosticReports/Kernel-lastkext.panic"));
}

// Root can list the folder with mode 0700, so preferences/root appears here. SUDO_USER makes
// "user" stand for demo, which is why the user's list is the same as in the ordinary run.
TEST(CopiesEndToEnd, RootRunCopiesRootPreferences) {
    FakeMac mac;
    seedProductFiles(mac);
    Archive a = collect(mac, {.user = "root", .env = {"SUDO_USER=demo"}, .timeoutSeconds = 180});
    ASSERT_FALSE(a.entries.empty());
    EXPECT_EQ(a.below("preferences/root"), Names{"com.vandrell.root.plist"});
    EXPECT_EQ(a.below("preferences/system"), Names{"com.vandrell.x.plist"});
    EXPECT_EQ(a.below("preferences/user"), Names{"com.vandrell.user.plist"});
}

TEST(CopiesEndToEnd, EmptyPartnerIdentifierSelectsNoPreferences) {
    FakeMac mac;
    seedProductFiles(mac);
    Archive a = collect(mac, {.user = "demo", .env = {"KH_PARTNER_ID="}, .timeoutSeconds = 180});
    ASSERT_FALSE(a.entries.empty());
    // The folders are present although no file was selected, so the empty lists below mean that
    // nothing matched and not that the step was skipped.
    EXPECT_TRUE(a.has("preferences/system/"));
    EXPECT_TRUE(a.has("preferences/user/"));
    EXPECT_TRUE(a.below("preferences/system").empty());
    EXPECT_TRUE(a.below("preferences/user").empty());
    EXPECT_FALSE(a.has("preferences/root/"));
}

TEST(CopiesEndToEnd, NoProductFilesLeavesEmptyFolders) {
    FakeMac mac;
    Archive a = collect(mac, {.user = "demo", .timeoutSeconds = 180});
    ASSERT_FALSE(a.entries.empty());
    // applogs and application_support must be wholly empty, without even a system or user folder.
    // The two diagnostics folders are made in any case, so below("diagnostics") would not be empty
    // and each is checked by itself.
    for (std::string folder :
         {"applogs", "application_support", "diagnostics/system", "diagnostics/user"}) {
        EXPECT_TRUE(a.has(folder + "/")) << folder;
        EXPECT_TRUE(a.below(folder).empty()) << folder;
    }
}

// Reports the customer already viewed or sent, which macOS moves into a
// "Retired" folder: read by the same selection, copied below "Retired".
TEST(CopiesEndToEnd, RetiredReportsOfBothFolders) {
    // Both passes collect for demo, once directly and once through SUDO_USER, so they must give
    // the same lists.
    for (const char* runAs : {"demo", "root"}) {
        SCOPED_TRACE(runAs);
        FakeMac mac;
        const std::string usr = "/Users/demo/Library/Logs/DiagnosticReports";
        const std::string rep = "/Library/Logs/DiagnosticReports";
        mac.write(usr + "/VANDRELL Helper_2024-01-01.crash", "crash");
        mac.write(usr + "/Retired/VLUpdDaemon_2023-11-02-091500_mac.crash", "crash");
        mac.write(usr + "/Retired/Other_2023-11-02.crash", "vandrell");
        mac.write(rep + "/Retired/VLLDaemon_2023-10-01-080000_mac.crash", "crash");
        // An Intel Mac's report of the product's process, and one of a
        // kernel thread with the product's extension merely loaded.
        const std::string heading =
            R"j({"bug_type":"210","timestamp":"2023-02-20 10:00:00.00 +0100","macos_version":"Mac OS X 13.2.1 (22D68)"})j";
        // Builds a heading line and a second object with the panic text. In the raw literals \n
        // stays a backslash and an n, as JSON needs; the ordinary "\n" after each object is a real
        // line break. The product's extension is among the loaded kexts in each report built here,
        // so the process name alone decides.
        auto intel = [&](const std::string& process) {
            return heading + "\n" +
                   R"j({"macOSProcessedStackshotData":"AAAA","macOSPanicString":"panic(cpu 2 caller 0xffffff80176c1a3d): Kernel trap\n)j"
                   "Panicked task 0xffffff948b2f9b30: 4 threads: pid 512: " +
                   process +
                   R"j(\nBacktrace (CPU 2), panicked thread: 0xffffff94a5e7c540\n)j"
                   "Process name corresponding to current thread (0xffffff948b2f9b30): " +
                   process + R"j(\nloaded kexts:\ncom.vandrell.Sarnet\t1.0\n"})j" + "\n";
        };
        mac.write(rep + "/Retired/Kernel-2023-02-20-100000.panic", intel("VLLDaemon"));
        mac.write(rep + "/Retired/Kernel-2023-02-21-100000.panic", intel("kernel_task"));
        // A match that follows a rejected report shows that the selection goes on to later files.
        mac.write(rep + "/Retired/Kernel-2023-02-22-100000.panic", intel("VLLDaemon"));

        Archive a = collect(mac, {.user = runAs, .env = {"SUDO_USER=demo"}, .timeoutSeconds = 180});
        ASSERT_FALSE(a.entries.empty());
        // below() also returns folder entries, hence the bare "Retired/", which sorts before
        // VANDRELL.
        EXPECT_EQ(a.below("diagnostics/user"),
                  (Names{"Retired/", "Retired/VLUpdDaemon_2023-11-02-091500_mac.crash",
                         "VANDRELL Helper_2024-01-01.crash"}));
        EXPECT_EQ(a.below("diagnostics/system"),
                  (Names{"Retired/", "Retired/Kernel-2023-02-20-100000.panic",
                         "Retired/Kernel-2023-02-22-100000.panic",
                         "Retired/VLLDaemon_2023-10-01-080000_mac.crash"}));
        EXPECT_EQ(
            mac.zipRead(a.path,
                        a.top + "/apps/diagnostics/system/Retired/Kernel-2023-02-20-100000.panic"),
            intel("VLLDaemon"));
        const std::string log = mac.zipRead(a.path, a.top + "/tool.log");
        EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
        EXPECT_TRUE(mac.exists(usr + "/Retired/VLUpdDaemon_2023-11-02-091500_mac.crash"));
    }
}

// A "Retired" folder without product reports adds no folder to the archive.
TEST(CopiesEndToEnd, RetiredFolderWithoutProductReports) {
    FakeMac mac;
    mac.write("/Users/demo/Library/Logs/DiagnosticReports/Retired/Other.crash", "x");
    mac.write("/Library/Logs/DiagnosticReports/Retired/Kernel.panic",
              "panic(cpu 0 caller 0x1): trap\n" + kOtherKexts + kKernelTask);
    Archive a = collect(mac, {.user = "demo", .timeoutSeconds = 180});
    ASSERT_FALSE(a.entries.empty());
    // A bare "Retired/" entry would appear in below(), so the empty lists rule out an empty folder
    // as well as stray files.
    EXPECT_TRUE(a.has("diagnostics/user/"));
    EXPECT_TRUE(a.below("diagnostics/user").empty());
    EXPECT_TRUE(a.below("diagnostics/system").empty());
}

// Settings pushed by device management: the products' domains of the
// system-wide folder and of the collected user's folder, each copied below
// "preferences/managed" with a text dump beside it; other domains and other
// users' folders stay behind. A Mac without them is no error.
TEST(CopiesEndToEnd, ManagedPreferencesOfTheProductsDomains) {
    using kelvarin::platform::PlistValue;
    for (const char* runAs : {"demo", "root"}) {
        SCOPED_TRACE(runAs);
        FakeMac mac;
        // A second account gives the collector a managed folder that it must pass over, since the
        // data is gathered for demo in both passes.
        mac.addUser("other", 502);
        const std::string managed = "/Library/Managed Preferences";
        // A binary property list cannot be read comfortably as text, so this file shows that the
        // dump is decoded from it and that the copy stays binary.
        mac.plist(managed + "/com.vandrell.korvo.plist",
                  PlistValue::Dict{{"RealTimeScan", false}, {"Server", "mdm.example"}},
                  /*binary=*/true);
        mac.plist(managed + "/com.apple.SoftwareUpdate.plist", PlistValue::Dict{{"x", 1}});
        mac.plist(managed + "/demo/com.vandrell.agent.plist", PlistValue::Dict{{"Tenant", "acme"}});
        mac.plist(managed + "/other/com.vandrell.agent.plist", PlistValue::Dict{{"Tenant", "no"}});
        // Has a matching name but cannot be parsed. It is copied all the same, its dump holds a
        // fixed message, and the log must show no error for it.
        mac.write(managed + "/demo/com.vandrell.broken.plist", "not a plist");

        Archive a = collect(mac, {.user = runAs, .env = {"SUDO_USER=demo"}, .timeoutSeconds = 180});
        ASSERT_FALSE(a.entries.empty());
        // The source folder demo is stored as "user" and the top folder as "system". As the list
        // is complete, it also shows that neither the other account's folder nor Apple's domain
        // was taken.
        EXPECT_EQ(a.below("preferences/managed"),
                  (Names{"system/", "system/com.vandrell.korvo.plist",
                         "system/com.vandrell.korvo.plist.txt", "user/",
                         "user/com.vandrell.agent.plist", "user/com.vandrell.agent.plist.txt",
                         "user/com.vandrell.broken.plist", "user/com.vandrell.broken.plist.txt"}));
        const std::string prefs = a.top + "/apps/preferences/managed/";
        EXPECT_EQ(mac.zipRead(a.path, prefs + "system/com.vandrell.korvo.plist"),
                  mac.read(managed + "/com.vandrell.korvo.plist"));
        const std::string korvo =
            mac.zipRead(a.path, prefs + "system/com.vandrell.korvo.plist.txt");
        EXPECT_NE(korvo.find("RealTimeScan"), std::string::npos) << korvo;
        EXPECT_NE(korvo.find("mdm.example"), std::string::npos) << korvo;
        EXPECT_NE(mac.zipRead(a.path, prefs + "user/com.vandrell.agent.plist.txt").find("acme"),
                  std::string::npos);
        EXPECT_EQ(mac.zipRead(a.path, prefs + "user/com.vandrell.broken.plist.txt"),
                  "Not a property list\n");
        // The local preferences are where they were.
        EXPECT_TRUE(a.has("preferences/system/"));
        const std::string log = mac.zipRead(a.path, a.top + "/tool.log");
        EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
    }
    FakeMac unmanaged;
    Archive a =
        collect(unmanaged, {.user = "root", .env = {"SUDO_USER=demo"}, .timeoutSeconds = 180});
    // With no managed settings even the folder is left out, unlike preferences/system and
    // preferences/user, which are present when nothing in them matches.
    EXPECT_FALSE(a.has("preferences/managed/"));
    EXPECT_EQ(unmanaged.zipRead(a.path, a.top + "/tool.log").find("[error]"), std::string::npos);
}

// A per-user managed folder that the user can write to is read with the
// user's rights in a root run: a hard link to a root-only file copies
// nothing of it, and a link is kept a link, never followed for its dump.
TEST(CopiesEndToEnd, ManagedPreferencesTheUserControls) {
    FakeMac mac;
    const std::string user = "/Library/Managed Preferences/demo";
    const std::string secret = "/private/var/root/com.vandrell.secret.plist";
    mac.plist(secret, kelvarin::platform::PlistValue::Dict{{"Secret", "root-only-value"}});
    mac.chmod(secret, 0600);
    mac.chmod("/private/var/root", 0700);
    mac.mkdir(user);
    // User id 501 is demo, and owning the folder is what lets that user put links into it.
    mac.chown(user, 501, 20);
    // A hard link is the same file under a second name, so it keeps the owner and mode 0600 of the
    // original: root could read it here, demo cannot. The result is asserted because without the
    // link the checks below would pass without testing anything.
    ASSERT_EQ(::link(mac.path(secret).c_str(), mac.path(user + "/com.vandrell.hard.plist").c_str()),
              0);
    // The link's name fits the product's domain, so the selection does take it up and has to
    // decide how to copy it.
    mac.symlink(user + "/com.vandrell.soft.plist", secret);

    Archive a = collect(mac, {.user = "root", .env = {"SUDO_USER=demo"}, .timeoutSeconds = 180});
    ASSERT_FALSE(a.entries.empty());
    // unzip -p writes the content of all entries as one stream, so a single search covers the
    // copies, the dumps and the log together.
    const std::string everything =
        kelvarin::test::runHost({"/usr/bin/unzip", "-p", mac.path(a.path)}).out;
    EXPECT_EQ(everything.find("root-only-value"), std::string::npos);
    // The hard link must not even leave an empty file behind.
    EXPECT_FALSE(a.has("preferences/managed/user/com.vandrell.hard.plist"));
    std::string link = zipInfoLine(mac, a, "preferences/managed/user/com.vandrell.soft.plist");
    EXPECT_EQ(link.rfind("l", 0), 0u) << link;
    EXPECT_FALSE(a.has("preferences/managed/user/com.vandrell.soft.plist.txt"));
}

// A T2 Mac's bridge panics ("panic-full-*.ips", older ".panic") are judged as
// the Mac's own and kept below "ProxiedDevice-Bridge"; other files there
// are not panics, and the top folder's ".ips" files are still taken by name
// only.
TEST(CopiesEndToEnd, BridgePanicsOfT2Macs) {
    FakeMac mac;
    const std::string rep = "/Library/Logs/DiagnosticReports";
    const std::string bridge = rep + "/ProxiedDevice-Bridge";
    const std::string heading =
        R"j({"bug_type":"210","timestamp":"2024-03-01 09:12:00.00 +0100","os_version":"Bridge OS 8.3 (21P3050)"})j";
    // Builds a report with a chosen backtrace extension and process. The product's extension is
    // listed under loaded kexts whatever the arguments, so that list must not select a report;
    // with an Apple driver in the backtrace and kernel_task as the process, the report stays
    // behind.
    auto ips = [&](const std::string& kext, const std::string& process) {
        return heading + "\n" +
               R"j({"build":"Bridge OS 8.3 (21P3050)","product":"iBridge2,14","panicString":"panic(cpu 0 caller 0xfffffff0077a5f4c): watchdog\n)j"
               R"j(Panicked task 0xffffffe19a1b4b68: 212 pages, 7 threads: pid 0: )j" +
               process + R"j(\nKernel Extensions in backtrace:\n   )j" + kext +
               R"j((1.0)[AB12]@0xfffffff007000000->0xfffffff007003fff\n\nloaded kexts:\ncom.vandrell.Sarnet\t1.0\n"})j" +
               "\n";
    };
    mac.write(bridge + "/panic-full-2024-03-01-091200.0002.ips",
              ips("com.vandrell.Sarnet", "kernel_task"));
    mac.write(bridge + "/panic-full-2024-03-02-091200.0002.ips",
              ips("com.apple.driver.AppleSEPManager", "kernel_task"));
    mac.write(bridge + "/Kernel-2019-05-01.panic",
              "panic(cpu 0 caller 0x1): trap\n" + kOtherKexts +
                  "BSD process name corresponding to current thread: VLLDaemon\n");
    mac.write(bridge + "/Kernel-2019-05-02.panic",
              "panic(cpu 0 caller 0x1): trap\n" + kOtherKexts + kKernelTask);
    // Both the content and the daemon's name would speak for this file, but in the bridge folder
    // an .ips file has to be named panic-full to count as a panic.
    mac.write(bridge + "/ExcUserFault_VLLDaemon-2024.ips", ips("com.vandrell.Sarnet", "x"));
    // The same content as the accepted bridge report, placed in the top folder. Its name does not
    // mention the product, so it is not taken there.
    mac.write(rep + "/panic-full-2024-03-03-091200.0002.ips",
              ips("com.vandrell.Sarnet", "kernel_task"));

    Archive a = collect(mac, {.user = "root", .env = {"SUDO_USER=demo"}, .timeoutSeconds = 180});
    ASSERT_FALSE(a.entries.empty());
    EXPECT_EQ(a.below("diagnostics/system"),
              (Names{"ProxiedDevice-Bridge/", "ProxiedDevice-Bridge/Kernel-2019-05-01.panic",
                     "ProxiedDevice-Bridge/panic-full-2024-03-01-091200.0002.ips"}));
    EXPECT_EQ(mac.zipRead(a.path, a.top + "/apps/diagnostics/system/ProxiedDevice-Bridge/"
                                          "panic-full-2024-03-01-091200.0002.ips"),
              ips("com.vandrell.Sarnet", "kernel_task"));
    const std::string log = mac.zipRead(a.path, a.top + "/tool.log");
    EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
}

// Names beyond ASCII (a product file, a crash report, a managed domain) are
// stored as UTF-8 and marked so: a reader that goes by the flag, as Windows
// tools do, reads the same text back.
TEST(CopiesEndToEnd, NamesBeyondAsciiAreMarkedUtf8) {
    FakeMac mac;
    // The literal is split after \xBC because a hex escape takes in all hex digits that follow,
    // and the f of "fung" is one.
    const std::string umlaut =
        "Pr\xC3\xBC"
        "fung";                                          // Prüfung
    const std::string cjk = "\xE6\x97\xA5\xE6\x9C\xAC";  // 日本
    mac.write("/Library/Application Support/Vandrell/" + umlaut + "/" + cjk + ".log", "log");
    mac.write("/Library/Logs/DiagnosticReports/VLUpdDaemon " + umlaut + "_" + cjk + ".crash",
              "crash");
    mac.plist("/Library/Managed Preferences/com.vandrell." + umlaut + ".plist",
              kelvarin::platform::PlistValue::Dict{{"k", "v"}});

    Archive a = collect(mac, {.user = "root", .env = {"SUDO_USER=demo"}, .timeoutSeconds = 180});
    ASSERT_FALSE(a.entries.empty());
    // The order matters only for the first name, whose content is read back at the end of the
    // test.
    const std::vector<std::string> names = {
        "application_support/system/" + umlaut + "/" + cjk + ".log",
        "diagnostics/system/VLUpdDaemon " + umlaut + "_" + cjk + ".crash",
        "preferences/managed/system/com.vandrell." + umlaut + ".plist"};
    // has() finds a name but does not tell whether its entry is marked as UTF-8, so the archive is
    // read a second time and hasMarked() checks that.
    auto read = kelvarin::test::zipNamesByPython(mac.path(a.path));
    EXPECT_EQ(read.check, "ok");
    for (const auto& rel : names) {
        EXPECT_TRUE(a.has(rel)) << rel;
        EXPECT_TRUE(read.hasMarked(a.top + "/apps/" + rel)) << rel << "\n" << read.listing();
    }
    EXPECT_EQ(mac.zipRead(a.path, a.top + "/apps/" + names[0]), "log");
}
