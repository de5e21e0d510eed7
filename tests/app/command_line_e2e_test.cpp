// One executable for the window and the modes without one: those need no
// display nor platform plugin; the window without a display says so; every
// path ends with the exit status of the table --help prints, and says why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeMac.h"

using kelvarin::test::FakeMac;

namespace {

// No display in the fake Mac (its environment starts empty), and the
// test's own offscreen platform taken away.
std::vector<std::string> noDisplay(std::vector<std::string> more = {}) {
    std::vector<std::string> env{"ASAN_OPTIONS=detect_leaks=0", "QT_QPA_PLATFORM="};
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

const std::string kProgram = FakeMac::inside("bin/VandrellProfiler");

}  // namespace

// Without a display and with no platform plugin to be found, a headless
// run collects; the window, started the same way, cannot show (below), so
// the run never needed what a window needs.
TEST(CommandLine, AHeadlessRunNeedsNoDisplayNorPlatformPlugin) {
    FakeMac mac;
    auto r = mac.run({kProgram, "--headless"},
                     {.user = "demo",
                      .env = noDisplay({"QT_PLUGIN_PATH=/nonexistent",
                                        "QT_QPA_PLATFORM_PLUGIN_PATH=/nonexistent"})});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "/Users/demo/Desktop/VLProfilerTool_Output.zip\n");
    EXPECT_TRUE(mac.exists("/Users/demo/Desktop/VLProfilerTool_Output.zip"));
    auto window = mac.run({kProgram}, {.user = "demo",
                                       .env = noDisplay({"QT_PLUGIN_PATH=/nonexistent",
                                                         "QT_QPA_PLATFORM_PLUGIN_PATH=/"
                                                         "nonexistent"})});
    EXPECT_EQ(window.exitCode, 2) << window.err;
}

TEST(CommandLine, TheWindowWithoutADisplaySaysUseHeadlessInTheCustomersLanguage) {
    FakeMac mac;
    struct Case {
        const char* lang;
        const char* line;
    };
    for (const Case& c :
         {Case{"LANG=C.UTF-8",
               "There is no display to show the window on; use --headless to collect without a "
               "window.\n"},
          Case{"LANG=de_DE.UTF-8",
               "Es gibt keinen Bildschirm, auf dem das Fenster erscheinen kann; sammeln Sie mit "
               "--headless ohne Fenster.\n"}}) {
        SCOPED_TRACE(c.lang);
        auto r = mac.run({kProgram}, {.user = "demo", .env = noDisplay({c.lang})});
        // Not an abort (134): the usage status, one line, nothing collected.
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, c.line);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(mac.exists("/Users/demo/Desktop/VLProfilerTool_Output.zip"));
    }
}

// Each path that ends before collecting: its status and its one line.
TEST(CommandLine, EveryEarlyEndHasTheStatusOfTheTableAndSaysWhy) {
    FakeMac mac;
    struct Case {
        std::vector<std::string> args;
        const char* env;  // the language, or the window's platform
        int status;
        const char* says;
    };
    for (const Case& c : {
             Case{{"--headless", "--bogus"}, "LANG=C.UTF-8", 2, "bogus"},
             Case{{"--headless", "--jobs", "0"},
                  "LANG=C.UTF-8",
                  2,
                  "--jobs needs a whole number from 1 to 64 (see --help)\n"},
             Case{{"--headless", "--jobs", "0"},
                  "LANG=de_DE.UTF-8",
                  2,
                  "--jobs braucht eine ganze Zahl von 1 bis 64 (siehe --help)\n"},
             Case{{"--headless", "--time-limit", "x"},
                  "LANG=de_DE.UTF-8",
                  2,
                  "--time-limit braucht eine positive Zahl von Sekunden (siehe --help)\n"},
             Case{{"--quiet"},
                  "QT_QPA_PLATFORM=offscreen",
                  2,
                  "--quiet applies to --headless only (see --help)\n"},
             Case{{"--headless", "stray"},
                  "LANG=C.UTF-8",
                  2,
                  "unexpected argument \"stray\" (see --help)\n"},
             Case{{"--headless", "--archive-name", "../x"},
                  "LANG=de_DE.UTF-8",
                  2,
                  "ungültiger Archivname „../x“"},
             // The upload's usage errors and a refused file with its
             // reason, in the customer's language.
             Case{{"--headless", "--bogus"},
                  "LANG=de_DE.UTF-8",
                  2,
                  "unbekannte Option --bogus (siehe --help)\n"},
             Case{{"--headless", "--upload", "http://127.0.0.1:9/files"},
                  "LANG=de_DE.UTF-8",
                  2,
                  "die Upload-Adresse muss mit https:// beginnen (siehe --help)\n"},
             Case{{"--headless", "--proxy", "http://127.0.0.1:3128"},
                  "LANG=de_DE.UTF-8",
                  2,
                  "--proxy braucht --upload oder --send (siehe --help)\n"},
             Case{{"--headless", "--upload", "https://127.0.0.1:9/files", "--upload-ca",
                   "/Users/demo/none.pem"},
                  "LANG=de_DE.UTF-8",
                  2,
                  "die CA-Datei /Users/demo/none.pem wurde nicht verwendet: sie existiert nicht "
                  "(siehe --help)\n"},
             Case{{"--headless", "--upload", "https://127.0.0.1:9/files", "--upload-ca",
                   "/Users/demo/none.pem"},
                  "LANG=C.UTF-8",
                  2,
                  "the CA file /Users/demo/none.pem was not taken: it does not exist (see "
                  "--help)\n"},
             Case{{"--send", "/Users/demo/none.zip", "--upload", "https://127.0.0.1:9/files"},
                  "LANG=de_DE.UTF-8",
                  2,
                  "Unter /Users/demo/none.zip gibt es kein Archiv; es wurde nichts gesendet.\n"},
             // An archive that is not there is a wrong command line: its
             // path is not printed as if it stayed unsent.
             Case{{"--send", "/Users/demo/none.zip", "--upload", "https://127.0.0.1:9/files"},
                  "LANG=C.UTF-8",
                  2,
                  "There is no archive at /Users/demo/none.zip; nothing was sent.\n"},
         }) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back() + " " + c.env);
        std::vector<std::string> command{kProgram};
        command.insert(command.end(), c.args.begin(), c.args.end());
        auto r =
            mac.run(command, {.user = "demo", .env = noDisplay({c.env, "VANDRELL_UPLOAD_CODE=c"})});
        EXPECT_EQ(r.exitCode, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(mac.exists("/Users/demo/Desktop/VLProfilerTool_Output.zip"));
}

TEST(CommandLine, HelpPrintsTheExitStatuses) {
    FakeMac mac;
    for (const char* lang : {"LANG=C.UTF-8", "LANG=de_DE.UTF-8"}) {
        auto r = mac.run({kProgram, "--help"}, {.user = "demo", .env = noDisplay({lang})});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("--headless"), std::string::npos);
        for (const char* status :
             {"\n  0  ", "\n  1  ", "\n  2  ", "\n  3  ", "\n  4  ", "\n  5  ", "\n  128+N  "})
            EXPECT_NE(r.out.find(status), std::string::npos) << lang << status << r.out;
    }
    // The options' own words are in the customer's language too.
    auto de =
        mac.run({kProgram, "--help"}, {.user = "demo", .env = noDisplay({"LANG=de_DE.UTF-8"})});
    for (const char* words : {"Zeigt diese Hilfe", "Führt eine Sammlung ohne Fenster aus",
                              "Sendet ein vorhandenes ARCHIVE an den Support"})
        EXPECT_NE(de.out.find(words), std::string::npos) << words << de.out;
    for (const char* english : {"Show this help", "Run one collection", "Send an existing"})
        EXPECT_EQ(de.out.find(english), std::string::npos) << english << de.out;
}
