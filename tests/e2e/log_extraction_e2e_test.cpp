/*
 * Checks what a run takes from the system's own logs: an extract of system.log around the
 * product's lines, and the output of the log tool for the last hours. The first test plants a
 * small system.log and compares the extract exactly, then takes apart the command line at the top
 * of oslog.log. The second replaces the log tool with one that prints hundreds of megabytes and
 * compares size and hash on the host.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "FakeMac.h"

using kelvarin::test::FakeMac;

namespace {

const char* kArchive = "/Users/demo/Desktop/VLProfilerTool_Output.zip";

bool hasEntry(const std::vector<std::string>& entries, const std::string& name) {
    for (const auto& e : entries)
        if (e == name) return true;
    return false;
}

}  // namespace

TEST(LogExtractionEndToEnd, ExtractsTheProductLinesOfTheSystemLogsAndAsksForTheUnifiedLog) {
    FakeMac mac;
    std::string systemLog, expected;
    for (int i = 0; i < 120; ++i) {
        std::string line = "Mar  3 10:00:00 mac kernel[0]: event " + std::to_string(i);
        // A product daemon in other letter case, and the partner identifier.
        if (i == 60) line += " VLAGENTD started";
        if (i == 61) line += " loaded COM.VANDRELL.QUILLON";
        systemLog += line + "\n";
        if (i >= 11 && i <= 111) expected += line + "\n";
    }
    expected = "\n[..60 lines..]\n\n" + expected + "[..9 lines..]\n";
    mac.write("/private/var/log/system.log", systemLog);
    // install.log is missing: no extract of it.

    const long long before = static_cast<long long>(std::time(nullptr));
    // Run as root with SUDO_USER naming demo, as under sudo. The archive then lands on demo's
    // Desktop, where kArchive points.
    auto r = mac.collect({.user = "root", .env = {"SUDO_USER=demo"}});
    const long long after = static_cast<long long>(std::time(nullptr));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto entries = mac.zipEntries(kArchive);
    ASSERT_FALSE(entries.empty());
    std::string top = entries.front().substr(0, entries.front().find('/'));

    ASSERT_TRUE(hasEntry(entries, top + "/apps/system.log"));
    EXPECT_EQ(mac.zipRead(kArchive, top + "/apps/system.log"), expected);
    EXPECT_FALSE(hasEntry(entries, top + "/apps/install.log"));

    ASSERT_TRUE(hasEntry(entries, top + "/apps/oslog.log"));
    std::string oslog = mac.zipRead(kArchive, top + "/apps/oslog.log");
    const std::string head = "[/usr/bin/log show --color none --info --debug --start @";
    // Has to stop the test on failure, because the next step cuts off the length of head and
    // parses what follows.
    ASSERT_EQ(oslog.rfind(head, 0), 0u) << oslog;
    // Reads the digits after the @ and stops at the first character that is no digit.
    long long start = std::stoll(oslog.substr(head.size()));
    // The start lies six hours (21600 seconds) before some moment of the run, and the two clock
    // readings enclose that moment. With readings of 100000 and 100005 it may be 78400 to 78405.
    EXPECT_GE(start, before - 21600);
    EXPECT_LE(start, after - 21600);
    for (const char* keyword : {"Vandrell", "com.vandrell", "VLUpdDaemon", "KorvoGuard", "dravik"})
        EXPECT_NE(oslog.find(std::string(" -predicate process contains '") + keyword + "'"),
                  std::string::npos)
            << keyword << "\n"
            << oslog;
    // The bracket closes the command line, and the tool's output starts on the next line.
    EXPECT_NE(oslog.find("]\nfake log show --color none"), std::string::npos) << oslog;

    std::string log = mac.zipRead(kArchive, top + "/tool.log");
    // The install log's step writes its line too, although its file is missing and no extract is
    // made.
    for (const char* f : {"][info][extractOSLog()]\n", "][info][extractSystemLog()]\n",
                          "][info][extractInstallLog()]\n"})
        EXPECT_NE(log.find(f), std::string::npos) << f;
}

// Six hours of unified log on a busy machine run into gigabytes, newest
// entries last. The whole output must arrive (far past the 256 MiB that
// once was the cap), repaired where it is not UTF-8. Checked by size and
// hash with host tools, never loaded here.
TEST(LogExtractionEndToEnd, UnifiedLogLargerThanTheOldCapArrivesWholeAndRepaired) {
    FakeMac mac;
    const std::string lines = "7000000";  // of 48 bytes: about 320 MiB
    // printf turns \303\251 into an é in UTF-8 and \377 into the byte 0xFF, which never occurs in
    // UTF-8. The first and last lines differ from the rest, so losing either end changes the hash.
    mac.tool("/usr/bin/log",
             "line=$(printf 'Dec 16 12:00:00 mac vlagentd[42]: caf\\303\\251 \\377 entry')\n"
             "printf 'oldest\\n'\n"
             "yes \"$line\" | head -n " +
                 lines +
                 "\n"
                 "printf 'newest\\n'\n");
    auto r = mac.collect({.user = "root", .env = {"SUDO_USER=demo"}, .timeoutSeconds = 900});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto entries = mac.zipEntries(kArchive);
    ASSERT_FALSE(entries.empty());
    const std::string entry =
        entries.front().substr(0, entries.front().find('/')) + "/apps/oslog.log";
    ASSERT_TRUE(hasEntry(entries, entry));

    // The shell reports a pipeline by its last command, so yes being cut off by head is no failure
    // here, and an unzip that breaks off shows up in the size and hash instead.
    auto host = [&](const std::string& script) {
        auto out = kelvarin::test::runHost({"/bin/sh", "-c", script}, 600);
        EXPECT_EQ(out.exitCode, 0) << script << "\n" << out.err;
        return out.out;
    };
    const std::string archived = "unzip -p '" + mac.path(kArchive) + "' '" + entry + "'";
    const std::string head = "[/usr/bin/log show --color none --info --debug --start @";
    // Only the fixed part of the header is compared, since the start time after it changes with
    // each run.
    EXPECT_EQ(host(archived + " | head -c " + std::to_string(head.size())), head);
    // The body after the header line: the same script with the repair
    // done by hand (0xFF becomes U+FFFD).
    const std::string expected =
        "{ printf 'oldest\\n'; yes \"$(printf 'Dec 16 12:00:00 mac vlagentd[42]: "
        "caf\\303\\251 \\357\\277\\275 entry')\" | head -n " +
        lines + "; printf 'newest\\n'; }";
    const std::string want = host(expected + " | wc -c; " + expected + " | sha256sum");
    // tail -n +2 drops the header line, which the expected text does not have.
    const std::string got =
        host(archived + " | tail -n +2 | wc -c; " + archived + " | tail -n +2 | sha256sum");
    EXPECT_EQ(got, want);
    EXPECT_GT(std::stoll(got), 320ll << 20);
}
