#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <sstream>

#include "FakeMac.h"

using kelvarin::test::FakeMac;

namespace {

const std::vector<std::string> kAsanEnv = {"ASAN_OPTIONS=detect_leaks=0"};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

}  // namespace

TEST(AppHeadless, CollectsAsTheUserAndPrintsOnlyTheArchivePath) {
    FakeMac mac;
    auto r = mac.run({FakeMac::inside("bin/VandrellProfiler"), "--headless"},
                     {.user = "demo", .env = kAsanEnv});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "/Users/demo/Desktop/VLProfilerTool_Output.zip\n");
    auto entries = mac.zipEntries("/Users/demo/Desktop/VLProfilerTool_Output.zip");
    ASSERT_FALSE(entries.empty());
    std::string top = entries.front().substr(0, entries.front().find('/'));
    std::string log =
        mac.zipRead("/Users/demo/Desktop/VLProfilerTool_Output.zip", top + "/tool.log");
    // The version comes from the Info.plist shipped beside the program.
    EXPECT_NE(log.find("]Version: 1.0.0\n"), std::string::npos) << log;
    // Not a terminal: plain progress lines, ending with the archive step.
    EXPECT_NE(r.err.find("archive: "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\r'), std::string::npos);
    // Every step of a run is counted once: the counts rise one by one up to
    // the archive step, and only the end reports all of them done.
    int last = 0;
    std::string finalLine;
    for (const auto& l : lines(r.err)) {
        int done = 0, total = 0;
        if (std::sscanf(l.c_str(), "%d/%d ", &done, &total) != 2) continue;
        EXPECT_EQ(total, 45) << l;
        EXPECT_TRUE(done == last || done == last + 1 || l.find(" done") != std::string::npos) << l;
        last = done;
        finalLine = l;
    }
    EXPECT_NE(r.err.find("44/45 archive: makeArchive(customArchiveName:)"), std::string::npos)
        << r.err;
    EXPECT_EQ(finalLine.rfind("45/45 done", 0), 0u) << finalLine;
}

TEST(AppHeadless, ToolsPrintingOnTheUncapturedStreamDoNotReachStandardOutput) {
    FakeMac mac;
    mac.mkdir("/Applications/Vandrell/Main.app/Contents");
    // Signature dumps capture standard error; what codesign prints on
    // standard output must not end up beside the archive path.
    mac.tool("/usr/bin/codesign", "echo noise-on-stdout; echo \"codesign $*\" >&2");
    auto r = mac.run({FakeMac::inside("bin/VandrellProfiler"), "--headless"},
                     {.user = "demo", .env = kAsanEnv});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "/Users/demo/Desktop/VLProfilerTool_Output.zip\n");
    EXPECT_NE(r.err.find("noise-on-stdout"), std::string::npos);
}

TEST(AppHeadless, NamedArchiveAndRefusedNames) {
    FakeMac mac;
    auto r = mac.run({FakeMac::inside("bin/VandrellProfiler"), "--headless", "--archive-name",
                      "case42", "--command-timeout", "30"},
                     {.user = "demo", .env = kAsanEnv});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "/Users/demo/Desktop/case42.zip\n");

    for (const char* bad : {"../escape", ".."}) {
        auto refused =
            mac.run({FakeMac::inside("bin/VandrellProfiler"), "--headless", "--archive-name", bad},
                    {.user = "demo", .env = kAsanEnv});
        EXPECT_EQ(refused.exitCode, 2) << bad;
        EXPECT_EQ(refused.out, "");
    }
    EXPECT_TRUE(mac.list("/tmp").empty()) << "a refused run left a working directory";
    EXPECT_FALSE(mac.exists("/Users/demo/escape.zip"));
}

TEST(AppHeadless, ADesktopThatCannotBeWrittenFailsAndKeepsTheData) {
    FakeMac mac;
    mac.chmod("/Users/demo/Desktop", 0555);
    auto r = mac.run({FakeMac::inside("bin/VandrellProfiler"), "--headless"},
                     {.user = "demo", .env = kAsanEnv});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    auto kept = mac.list("/tmp");
    ASSERT_EQ(kept.size(), 1u) << r.err;
    EXPECT_NE(r.err.find("/tmp/" + kept.front()), std::string::npos) << r.err;
    EXPECT_TRUE(mac.exists("/tmp/" + kept.front() + "/tool.log"));
}

TEST(AppHeadless, RedactWritesTheMapApartAndSumsUpOnStandardError) {
    FakeMac mac;
    auto r = mac.run({FakeMac::inside("bin/VandrellProfiler"), "--headless", "--redact",
                      "--redaction-map", "/Users/demo/map.tsv"},
                     {.user = "demo", .env = kAsanEnv});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "/Users/demo/Desktop/VLProfilerTool_Output.zip\n");
    EXPECT_NE(r.err.find("Hidden personal data: account "), std::string::npos) << r.err;
    std::string map = mac.read("/Users/demo/map.tsv");
    EXPECT_NE(map.find("\taccount\tdemo\n"), std::string::npos) << map;
    struct stat st {};
    ASSERT_EQ(::stat(mac.path("/Users/demo/map.tsv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    auto archive = mac.archive("/Users/demo/Desktop/VLProfilerTool_Output.zip");
    EXPECT_EQ(archive.read("tool.log").find("/Users/demo"), std::string::npos);

    // The map needs --redact; both need --headless.
    auto noRedact = mac.run({FakeMac::inside("bin/VandrellProfiler"), "--headless",
                             "--redaction-map", "/Users/demo/m2"},
                            {.user = "demo", .env = kAsanEnv});
    EXPECT_EQ(noRedact.exitCode, 2);
    EXPECT_FALSE(mac.exists("/Users/demo/m2"));
    auto windowed = mac.run({FakeMac::inside("bin/VandrellProfiler"), "--redact"},
                            {.user = "demo", .env = kAsanEnv});
    EXPECT_EQ(windowed.exitCode, 2) << windowed.err;
}

TEST(AppHeadless, HelpAndVersionNeedNoDisplay) {
    FakeMac mac;
    auto version =
        mac.run({FakeMac::inside("bin/VandrellProfiler"), "--version"}, {.env = kAsanEnv});
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out, "VandrellProfiler 1.0.0\n");
    auto help = mac.run({FakeMac::inside("bin/VandrellProfiler"), "--help"}, {.env = kAsanEnv});
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_NE(help.out.find("--headless"), std::string::npos);
}

TEST(AppLogsSwitch, TitleFollowsTheSharedFolderAndTwoTogglesRestoreIt) {
    struct Case {
        bool onAtStart;
        std::vector<std::string> expected;
    };
    const std::string files = "agent_debug_logging.plist,korvonix_debug_logging.plist";
    const Case cases[] = {
        {false,
         {"launch Enable logs | ", "toggle Disable logs | " + files, "toggle Enable logs | "}},
        {true,
         {"launch Disable logs | " + files, "toggle Enable logs | ",
          "toggle Disable logs | " + files}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.onAtStart);
        FakeMac mac;
        mac.chmod("/Users/Shared", 01777);
        if (c.onAtStart) {
            // Switched on earlier by the same user: theirs to remove in the sticky folder.
            for (const char* name : {"agent_debug_logging.plist", "korvonix_debug_logging.plist"}) {
                mac.write(std::string("/Users/Shared/") + name, "on");
                mac.chown(std::string("/Users/Shared/") + name, 501, 20);
            }
        }
        auto r = mac.run({FakeMac::inside("bin/vandrell-app-logs-probe")},
                         {.user = "demo", .env = kAsanEnv});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(lines(r.out), c.expected);
    }
}
