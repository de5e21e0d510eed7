/*
 * Runs the harness program on a fake Mac and checks two groups of options: the logs switch, which
 * puts the shipped files into /Users/Shared and takes them away again, and the include options,
 * which put a file or given text into the archive's extra folder. The first test takes its
 * expected names and contents from the build tree's Logs folder, so it follows whatever ships
 * there. The second reads the finished archive back and checks its entries first, then the errors
 * in its tool.log.
 */
#include <gtest/gtest.h>

#include "FakeMac.h"
#include "platform/FileSystem.h"

using kelvarin::test::FakeMac;
using kelvarin::test::trimmed;

namespace {

// Gives an empty list when the folder cannot be listed, so the size check in the test reports it.
// Sorted, so that names[0] is the same file on each run.
std::vector<std::string> shippedLogNames() {
    auto names = kelvarin::platform::listDirectory(FakeMac::buildDir() + "/share/kelvarin/Logs");
    std::vector<std::string> out = names ? *names : std::vector<std::string>{};
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(LogsSwitch, OnOffAndPartlyPresent) {
    auto names = shippedLogNames();
    // Two at least: names[0] is planted by hand and the loop over the copies starts at 1, so a
    // single file would leave no copy to check.
    ASSERT_GE(names.size(), 2u);
    FakeMac mac;
    auto show = [&] {
        return trimmed(
            mac.run({FakeMac::harness(), "--logs-only", "--logs", "show"}, {.user = "demo"}).out);
    };
    EXPECT_EQ(show(), "logs=off");

    // One file already there (with other contents) stays as it is; the rest is copied.
    mac.write("/Users/Shared/" + names[0], "mine");
    // 501 is the user ID of demo, the user the switch runs as.
    mac.chown("/Users/Shared/" + names[0], 501, 501);
    EXPECT_EQ(show(), "logs=on") << "any one file present reads as on";
    mac.run({FakeMac::harness(), "--logs-only", "--logs", "on"}, {.user = "demo"});
    EXPECT_EQ(mac.read("/Users/Shared/" + names[0]), "mine");
    for (size_t i = 1; i < names.size(); ++i) {
        EXPECT_EQ(mac.read("/Users/Shared/" + names[i]),
                  *kelvarin::platform::readFile(FakeMac::buildDir() + "/share/kelvarin/Logs/" +
                                                names[i]));
    }

    auto before = mac.list("/Users/Shared");
    mac.run({FakeMac::harness(), "--logs-only", "--logs", "off"}, {.user = "demo"});
    EXPECT_EQ(show(), "logs=off");
    // Empty means that switching off also took away the file planted as "mine", not just the
    // copies that switching on had made.
    EXPECT_TRUE(mac.list("/Users/Shared").empty());
    // Toggling twice from off brings the shared folder back to where it was.
    mac.run({FakeMac::harness(), "--logs-only", "--logs", "on", "--logs", "off"}, {.user = "demo"});
    EXPECT_TRUE(mac.list("/Users/Shared").empty());
    (void)before;
}

TEST(IncludeFile, CopiesAndContentsLandInExtraAndFailuresAreLogged) {
    FakeMac mac;
    mac.write("/Users/demo/notes.txt", "customer notes\n");
    auto r =
        mac.collect({.user = "demo"},
                    {"--no-collect", "--include", "notes.txt=/Users/demo/notes.txt", "--include",
                     "missing.txt=/Users/demo/nope.txt", "--include",
                     "../escape=/Users/demo/notes.txt", "--include-contents", "case.txt=case 42",
                     "--include-contents", "/etc/evil=x", "--include-contents", "a/b=x"});
    // Four of the six requests below fail, yet the run exits with 0: a failed include costs that
    // one item and a log line, not the archive.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string archive = trimmed(r.out);
    auto entries = mac.zipEntries(archive);
    // The run picks the name of the top folder, so it is read from the first entry: the part
    // before the first slash.
    std::string top = entries.front().substr(0, entries.front().find('/'));
    EXPECT_EQ(mac.zipRead(archive, top + "/extra/notes.txt"), "customer notes\n");
    EXPECT_EQ(mac.zipRead(archive, top + "/extra/case.txt"), "case 42");
    // A list of what may be there, not a search for bad names, so an entry made from a refused
    // name is caught however it is spelled.
    for (const auto& e : entries) {
        EXPECT_TRUE(e == top + "/" || e == top + "/tool.log" || e == top + "/run.json" ||
                    e == top + "/extra/" || e == top + "/extra/notes.txt" ||
                    e == top + "/extra/case.txt")
            << "unexpected entry " << e;
    }
    // Two places outside the archive's folder where a name starting with ../ could have landed.
    EXPECT_FALSE(mac.exists("/Users/demo/escape"));
    EXPECT_FALSE(mac.exists("/tmp/escape"));
    std::string log = mac.zipRead(archive, top + "/tool.log");
    // The missing source is logged with the full path of its target, the refused names below as
    // they were given. Each search stops after the colon and leaves the reason's wording open.
    EXPECT_NE(
        log.find("][error][includeFile(name:at:)]Failed including /Users/demo/nope.txt as /tmp/" +
                 top + "/extra/missing.txt: "),
        std::string::npos)
        << log;
    EXPECT_NE(
        log.find(
            "][error][includeFile(name:at:)]Failed including /Users/demo/notes.txt as ../escape: "),
        std::string::npos)
        << log;
    EXPECT_NE(
        log.find(
            "][error][includeFile(name:contents:)]Failed including file contents as /etc/evil: "),
        std::string::npos)
        << log;
    EXPECT_NE(
        log.find("][error][includeFile(name:contents:)]Failed including file contents as a/b: "),
        std::string::npos)
        << log;
}
