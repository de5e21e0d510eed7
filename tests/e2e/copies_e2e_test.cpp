#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "FakeMac.h"

using kelvarin::test::FakeMac;
using kelvarin::test::RunOptions;

namespace {

std::string utf16le(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

const std::string kKernelTask = "BSD process name corresponding to current thread: kernel_task\n";
const std::string kOtherKexts =
    "Kernel Extensions in backtrace:\n"
    "         com.apple.iokit.IOPCIFamily(2.9)[1F5E]@0xffffff7f80->0xffffff7f81\n\n";

// A Mac with product files in every place the copy steps look, plus items
// that must stay behind.
void seedProductFiles(FakeMac& mac) {
    const std::string sys = "/Library/Application Support/Vandrell";
    mac.write(sys + "/korvonix/settings.plist", "settings");
    mac.write(sys + "/korvonix/Cache/x", "scan cache");
    mac.write(sys + "/korvonix/Caches/y", "scan caches");
    mac.write(sys + "/korvonix/state/z", "state");
    mac.symlink(sys + "/rootlink", "/");
    ::mkfifo(mac.path(sys + "/korvonix/pipe").c_str(), 0644);
    mac.write("/Users/demo/Library/Application Support/Vandrell/korvonix/Cache/u", "user cache");
    mac.write("/Users/demo/Library/Application Support/Vandrell/user.txt", "user");

    mac.write("/Library/Logs/Vandrell/main.log", "main");
    mac.write("/Library/Logs/Vandrell/korvonix/Cache/log.txt", "cache log");
    ::mkfifo(mac.path("/Library/Logs/Vandrell/fifo").c_str(), 0644);
    mac.write("/Users/demo/Library/Logs/Vandrell/user.log", "user log");

    mac.write("/Library/Preferences/com.vandrell.x.plist", "x");
    mac.write("/Library/Preferences/COM.VANDRELL.y.plist", "y");
    mac.write("/Library/Preferences/com.other.z.plist", "z");
    mac.write("/Users/demo/Library/Preferences/com.vandrell.user.plist", "u");
    mac.write("/private/var/root/Library/Preferences/com.vandrell.root.plist", "r");
    mac.chmod("/private/var/root", 0700);  // as on macOS: closed to other users

    const std::string usr = "/Users/demo/Library/Logs/DiagnosticReports";
    mac.write(usr + "/VANDRELL Helper_2024-01-01.crash", "crash");
    mac.write(usr + "/Other_2024-01-01.crash", "vandrell VLUpdDaemon com.vandrell");

    const std::string rep = "/Library/Logs/DiagnosticReports";
    mac.write(rep + "/VLUpdDaemon_2024-01-01-100000_mac.crash", "crash");
    mac.write(rep + "/Safari_2024-01-01.crash", "vandrell");
    mac.write(rep + "/Kernel-kext.panic",
              "panic(cpu 0 caller 0x1): trap\nKernel Extensions in backtrace:\n"
              "         com.vandrell.Sarnet(1.0)[AB12]@0xffffff7f80->0xffffff7f81\n\n" +
                  kKernelTask);
    mac.write(rep + "/Kernel-process.panic",
              "panic(cpu 0 caller 0x1): trap\n" + kOtherKexts +
                  "BSD process name corresponding to current thread: VLLDaemon\n");
    mac.write(rep + "/Kernel-lastkext.panic",
              "panic(cpu 0 caller 0x1): trap\n" + kOtherKexts + kKernelTask +
                  "last loaded kext at 77: com.vandrell.Sarnet 1.0 (addr 0xffffff7f83)\n");
    mac.write(rep + "/Kernel-elsewhere.panic",
              "panic(cpu 0 caller 0x1): VLUpdDaemon watchdog\n" + kOtherKexts + kKernelTask);
    mac.write(rep + "/Kernel-case.Panic",
              "BSD process name corresponding to current thread: VLLDaemon\n");
    mac.write(rep + "/Kernel-utf16.panic",
              utf16le("panic(cpu 0): trap\r\n" + kOtherKexts +
                      "BSD process name corresponding to current thread: VLUpdDaemon\r\n"));
    mac.write(
        rep + "/Kernel-json.panic",
        "{\"bug_type\":\"210\"}\n{\"panicString\":\"panic(cpu 0): trap\\nKernel Extensions in "
        "backtrace:\\n   com.apple.x(1)\\n\\nBSD process name corresponding to current "
        "thread: VLUpdDaemon\\n\"}\n");
    ::mkfifo(mac.path(rep + "/Kernel-fifo.panic").c_str(), 0644);
}

// The archive read back, with names relative to its "apps" folder.
struct Archive : kelvarin::test::ArchiveView {
    bool has(const std::string& rel) const { return ArchiveView::has("apps/" + rel); }
    // Entries below an apps-relative folder, relative to it.
    std::vector<std::string> below(const std::string& rel) const {
        std::string prefix = top + "/apps/" + rel + "/";
        std::vector<std::string> out;
        for (const auto& e : entries)
            if (e.size() > prefix.size() && e.rfind(prefix, 0) == 0)
                out.push_back(e.substr(prefix.size()));
        return out;
    }
};

Archive collect(FakeMac& mac, const RunOptions& options) {
    auto r = mac.collect(options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return Archive{mac.archive(kelvarin::test::trimmed(r.out))};
}

// `unzip -Z` line of one entry (its first column is the item's mode).
std::string zipInfoLine(FakeMac& mac, const Archive& a, const std::string& rel) {
    auto r =
        kelvarin::test::runHost({"/usr/bin/unzip", "-Z", mac.path(a.path), a.top + "/apps/" + rel});
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line))
        if (line.find(a.top + "/apps/" + rel) != std::string::npos) return line;
    return "";
}

using Names = std::vector<std::string>;

}  // namespace

TEST(CopiesEndToEnd, UserRunCopiesProductFilesAndReports) {
    FakeMac mac;
    seedProductFiles(mac);
    Archive a = collect(mac, {.user = "demo", .timeoutSeconds = 180});
    ASSERT_FALSE(a.entries.empty());

    // Application support: the product veto keeps the scan caches out.
    EXPECT_TRUE(a.has("application_support/system/korvonix/settings.plist"));
    EXPECT_TRUE(a.has("application_support/system/korvonix/state/z"));
    EXPECT_FALSE(a.has("application_support/system/korvonix/Cache/"));
    EXPECT_FALSE(a.has("application_support/system/korvonix/Cache/x"));
    EXPECT_FALSE(a.has("application_support/system/korvonix/Caches/y"));
    EXPECT_TRUE(a.has("application_support/user/user.txt"));
    EXPECT_FALSE(a.has("application_support/user/korvonix/Cache/u"));
    // A link to "/" travels as a link, not as the whole disk.
    std::string link = zipInfoLine(mac, a, "application_support/system/rootlink");
    EXPECT_EQ(link.rfind("l", 0), 0u) << link;
    EXPECT_EQ(mac.zipRead(a.path, a.top + "/apps/application_support/system/rootlink"), "/");
    EXPECT_TRUE(a.below("application_support/system/rootlink").empty());

    // Logs are not vetoed.
    EXPECT_TRUE(a.has("applogs/system/main.log"));
    EXPECT_TRUE(a.has("applogs/system/korvonix/Cache/log.txt"));
    EXPECT_TRUE(a.has("applogs/user/user.log"));

    // Preferences: case-sensitive selection; root's folder cannot be listed.
    EXPECT_EQ(a.below("preferences/system"), Names{"com.vandrell.x.plist"});
    EXPECT_EQ(a.below("preferences/user"), Names{"com.vandrell.user.plist"});
    EXPECT_TRUE(a.has("preferences/"));
    EXPECT_FALSE(a.has("preferences/root/"));

    // Crash reports by name, panic reports by what their headers name.
    EXPECT_EQ(a.below("diagnostics/user"), Names{"VANDRELL Helper_2024-01-01.crash"});
    EXPECT_EQ(a.below("diagnostics/system"),
              (Names{"Kernel-json.panic", "Kernel-kext.panic", "Kernel-process.panic",
                     "Kernel-utf16.panic", "VLUpdDaemon_2024-01-01-100000_mac.crash"}));
    EXPECT_EQ(mac.zipRead(a.path, a.top + "/apps/diagnostics/system/Kernel-utf16.panic"),
              mac.read("/Library/Logs/DiagnosticReports/Kernel-utf16.panic"));

    std::string log = mac.zipRead(a.path, a.top + "/tool.log");
    for (const char* step : {"copyAppLogs()", "copyDiagnosticReports()", "copyApplicationSupport()",
                             "copyPreferences()"})
        EXPECT_NE(log.find(std::string("][info][") + step + "]\n"), std::string::npos) << step;
    // Nothing at the sources was touched.
    EXPECT_TRUE(mac.exists("/Library/Application Support/Vandrell/korvonix/Cache/x"));
    EXPECT_TRUE(mac.exists("/Library/Logs/DiagnosticReports/Kernel-lastkext.panic"));
}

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
    for (std::string folder :
         {"applogs", "application_support", "diagnostics/system", "diagnostics/user"}) {
        EXPECT_TRUE(a.has(folder + "/")) << folder;
        EXPECT_TRUE(a.below(folder).empty()) << folder;
    }
}

// Reports the customer already viewed or sent, which macOS moves into a
// "Retired" folder: read by the same selection, copied below "Retired".
TEST(CopiesEndToEnd, RetiredReportsOfBothFolders) {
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
        mac.write(rep + "/Retired/Kernel-2023-02-22-100000.panic", intel("VLLDaemon"));

        Archive a = collect(mac, {.user = runAs, .env = {"SUDO_USER=demo"}, .timeoutSeconds = 180});
        ASSERT_FALSE(a.entries.empty());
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
    EXPECT_TRUE(a.has("diagnostics/user/"));
    EXPECT_TRUE(a.below("diagnostics/user").empty());
    EXPECT_TRUE(a.below("diagnostics/system").empty());
}
