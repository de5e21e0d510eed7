#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <set>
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
    // Not a terminal: one plain line per step in the customer's words, the
    // share done rising to 100% at the end only.
    EXPECT_EQ(r.err.find('\r'), std::string::npos);
    // The closing summary after them names steps as run.json does.
    const std::string progress = r.err.substr(0, r.err.find("\nSteps: "));
    EXPECT_EQ(progress.find("()"), std::string::npos) << "a function name shows: " << r.err;
    EXPECT_NE(r.err.find("% Writing the archive to your Desktop\n"), std::string::npos) << r.err;
    // "[0:12] 33% Reading ...": the time the run has taken, the share done.
    int last = 0, lines_ = 0;
    std::string finalLine;
    std::set<std::string> said;
    for (const auto& l : lines(r.err)) {
        int minutes = -1, seconds = -1, percent = -1;
        if (std::sscanf(l.c_str(), "[%d:%d] %d%% ", &minutes, &seconds, &percent) != 3) continue;
        EXPECT_GE(percent, last) << l;
        EXPECT_TRUE(percent < 100 || l.find("] 100% Done") != std::string::npos) << l;
        last = percent;
        finalLine = l.substr(l.find(']') + 2);
        // No repeats: steps at once taking turns in view say nothing.
        EXPECT_TRUE(said.insert(l.substr(l.find('%') + 2)).second) << "said twice: " << l;
        ++lines_;
    }
    EXPECT_EQ(finalLine, "100% Done");
    // One line a step starts and one it ends, no more.
    EXPECT_LT(lines_, 160) << r.err;
    EXPECT_NE(r.err.find("% Writing the archive to your Desktop: finished\n"), std::string::npos)
        << r.err;
}

TEST(AppHeadless, QuietPrintsNothingButThePath) {
    FakeMac mac;
    mac.mkdir("/Applications/Vandrell/Main.app/Contents");
    mac.tool("/usr/bin/codesign", "echo noise-on-stdout; echo \"codesign $*\" >&2");
    auto r = mac.run({FakeMac::inside("bin/VandrellProfiler"), "--headless", "--quiet"},
                     {.user = "demo", .env = kAsanEnv});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "/Users/demo/Desktop/VLProfilerTool_Output.zip\n");
    EXPECT_EQ(r.err, "");
}

// On a terminal the tools' uncaptured output is printed above the bar, each
// line on its own; the bar is redrawn below it.
TEST(AppHeadless, OnATerminalToolOutputStaysOffTheBar) {
    FakeMac mac;
    mac.mkdir("/Applications/Vandrell/Main.app/Contents");
    // Each dump captures one stream of the tool and leaves the other.
    mac.tool("/usr/sbin/spctl", "echo \"SPCTL $* said\"; echo \"SPCTL $* said\" >&2");
    // script(1) gives the run a terminal and copies what it shows.
    auto r = mac.run(
        {"/usr/bin/script", "-qec",
         FakeMac::inside("bin/VandrellProfiler") + " --headless 2>&1 >/dev/null", "/dev/null"},
        {.user = "demo", .env = kAsanEnv});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    std::string shown;
    // Each redraw begins with a carriage return: what remains of a line
    // after its last one is what the terminal shows.
    int toolLines = 0;
    for (auto l : lines(r.out)) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        std::string row = l.substr(l.rfind('\r') == std::string::npos ? 0 : l.rfind('\r') + 1);
        for (size_t at; (at = row.find("\x1b[K")) != std::string::npos;) row.erase(at, 3);
        bool bar = row.rfind("[", 0) == 0 && row.find("%") != std::string::npos;
        EXPECT_FALSE(bar && row.find("SPCTL") != std::string::npos) << row;
        if (row.find("SPCTL") != std::string::npos) {
            EXPECT_EQ(row.rfind("SPCTL -", 0), 0u) << row;
            EXPECT_EQ(row.substr(row.size() - 5), " said") << row;
            ++toolLines;
        }
        // The closing summary follows the bar's last state.
        if (bar) shown = row;
    }
    EXPECT_EQ(toolLines, 2) << "spctl's status and its check of Main.app: " << r.out;
    EXPECT_NE(shown.find("100%"), std::string::npos) << shown;
}

// A whole run through the application's collector with a recording
// observer: progress rises from near 0 to 1, reached at the end only, and
// every step the run reports has its text in both string tables.
TEST(AppProgress, EveryStepOfARunHasWordsInBothTablesAndTheBarRises) {
    FakeMac mac;
    mac.mkdir("/Applications/Vandrell/Main.app/Contents");
    auto r = mac.run({FakeMac::inside("bin/vandrell-app-progress-probe")},
                     {.user = "demo", .env = kAsanEnv});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    double before = 0;
    int events = 0, labels = 0;
    std::string lastStage;
    for (const auto& l : lines(r.out)) {
        std::vector<std::string> f;
        std::istringstream in(l);
        for (std::string field; std::getline(in, field, '\t');) f.push_back(field);
        if (f.size() >= 3 && f[0] == "event") {
            double fraction = std::stod(f[1]);
            if (events++ == 0) {
                EXPECT_LT(fraction, 0.05) << l;
            }
            EXPECT_GE(fraction, before) << l;
            EXPECT_TRUE(fraction < 1 || f[2] == "done") << l;
            before = fraction;
            lastStage = f[2];
        } else if (f.size() == 4 && f[0] == "label") {
            ++labels;
            EXPECT_NE(f[2], "-") << "no English text for " << f[1];
            EXPECT_NE(f[3], "-") << "no German text for " << f[1];
        }
    }
    EXPECT_EQ(before, 1);
    EXPECT_EQ(lastStage, "done");
    // 45 steps, and the system report names its types.
    EXPECT_GE(labels, 45) << r.out;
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
    // demo is the fake Mac's one person: the host's own accounts stay outside it.
    EXPECT_NE(r.err.find("\nPersonal data was hidden behind placeholders: 1 account, "),
              std::string::npos)
        << r.err;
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
