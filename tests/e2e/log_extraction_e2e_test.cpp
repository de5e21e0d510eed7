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
    ASSERT_EQ(oslog.rfind(head, 0), 0u) << oslog;
    long long start = std::stoll(oslog.substr(head.size()));
    EXPECT_GE(start, before - 21600);
    EXPECT_LE(start, after - 21600);
    for (const char* keyword : {"Vandrell", "com.vandrell", "VLUpdDaemon", "KorvoGuard", "dravik"})
        EXPECT_NE(oslog.find(std::string(" -predicate process contains '") + keyword + "'"),
                  std::string::npos)
            << keyword << "\n"
            << oslog;
    EXPECT_NE(oslog.find("]\nfake log show --color none"), std::string::npos) << oslog;

    std::string log = mac.zipRead(kArchive, top + "/tool.log");
    for (const char* f : {"][info][extractOSLog()]\n", "][info][extractSystemLog()]\n",
                          "][info][extractInstallLog()]\n"})
        EXPECT_NE(log.find(f), std::string::npos) << f;
}
