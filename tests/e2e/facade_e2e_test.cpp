/*
 * Runs the whole tool on a fake Mac and checks what its caller sees: exit code, printed archive
 * path, archive layout, log and what remains in /tmp. Most of the tests here pass --no-collect,
 * because they are about naming and delivering the archive and not about its content. A successful
 * run prints the archive's path, while a failed one returns a nonzero code and keeps its working
 * directory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FakeMac.h"

using kelvarin::test::FakeMac;
using kelvarin::test::RunOptions;
using kelvarin::test::trimmed;

namespace {

// Compares the ends of names, so a folder has to be given with its trailing slash. The size check
// comes first because e.size() - suffix.size() would wrap around for a shorter entry.
bool hasEntry(const std::vector<std::string>& entries, const std::string& suffix) {
    for (const auto& e : entries)
        if (e.size() >= suffix.size() &&
            e.compare(e.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
    return false;
}

}  // namespace

TEST(FacadeEndToEnd, RunAsUserWritesArchiveOnDesktopAndRemovesWorkingDirectory) {
    FakeMac mac;
    auto r = mac.collect({.user = "demo"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(trimmed(r.out), "/Users/demo/Desktop/VLProfilerTool_Output.zip");
    auto entries = mac.zipEntries("/Users/demo/Desktop/VLProfilerTool_Output.zip");
    ASSERT_FALSE(entries.empty());
    // One top folder, the unique name, holding tool.log and the three stages.
    std::string top = entries.front().substr(0, entries.front().find('/'));
    EXPECT_EQ(top.size(), 36u);
    // The slash belongs to the prefix, so a second top folder whose name merely starts the same
    // way would be noticed.
    for (const auto& e : entries) EXPECT_EQ(e.rfind(top + "/", 0), 0u) << e;
    EXPECT_TRUE(hasEntry(entries, top + "/tool.log"));
    EXPECT_TRUE(hasEntry(entries, top + "/system/"));
    EXPECT_TRUE(hasEntry(entries, top + "/browsers/"));
    EXPECT_TRUE(hasEntry(entries, top + "/apps/"));
    EXPECT_TRUE(mac.list("/tmp").empty()) << "working directory left behind";

    std::string log =
        mac.zipRead("/Users/demo/Desktop/VLProfilerTool_Output.zip", top + "/tool.log");
    EXPECT_NE(log.find("][info][init(rebranding:)]Kelvarin log\n"), std::string::npos) << log;
    EXPECT_NE(log.find("][info][init(rebranding:)]Launched as: 501\n"), std::string::npos) << log;
    for (const char* stage : {"Collect system information", "Collect browser information",
                              "Collect apps information", "Done"}) {
        EXPECT_NE(log.find(std::string("][info][collect()]") + stage + "\n"), std::string::npos)
            << stage;
    }
    // find() gives the position of the first match, so a smaller value means that the stage was
    // logged earlier.
    EXPECT_LT(log.find("Collect system information"), log.find("Collect browser information"));
    EXPECT_LT(log.find("Collect browser information"), log.find("Collect apps information"));
    // The bracket and the line end keep "Done" from matching inside some longer message.
    EXPECT_LT(log.find("Collect apps information"), log.find("]Done\n"));
}

TEST(FacadeEndToEnd, SudoRunDeliversToInvokingUsersDesktop) {
    FakeMac mac;
    auto r = mac.collect({.user = "root", .env = {"SUDO_USER=demo"}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(trimmed(r.out), "/Users/demo/Desktop/VLProfilerTool_Output.zip");
    auto entries = mac.zipEntries("/Users/demo/Desktop/VLProfilerTool_Output.zip");
    std::string top = entries.front().substr(0, entries.front().find('/'));
    std::string log =
        mac.zipRead("/Users/demo/Desktop/VLProfilerTool_Output.zip", top + "/tool.log");
    // The process runs as user id 0 although the archive goes to demo's desktop.
    EXPECT_NE(log.find("]Launched as: 0\n"), std::string::npos) << log;
}

TEST(FacadeEndToEnd, ArchiveNamesTakeTheFirstFreeSuffix) {
    FakeMac mac;
    mac.write("/Users/demo/Desktop/VLProfilerTool_Output.zip", "old");
    mac.write("/Users/demo/Desktop/VLProfilerTool_Output_1.zip", "old");
    auto r = mac.collect({.user = "demo"}, {"--no-collect"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The plain name and _1 are taken, so the first free name is _2, and the files already there
    // are not overwritten.
    EXPECT_EQ(trimmed(r.out), "/Users/demo/Desktop/VLProfilerTool_Output_2.zip");
    EXPECT_EQ(mac.read("/Users/demo/Desktop/VLProfilerTool_Output.zip"), "old");

    auto custom = mac.collect({.user = "demo"}, {"--no-collect", "--archive-name", "case42"});
    EXPECT_EQ(trimmed(custom.out), "/Users/demo/Desktop/case42.zip");
    // A custom name is numbered in the same way: case42.zip exists from the run before, so this
    // one becomes case42_1.zip.
    auto again = mac.collect({.user = "demo"}, {"--no-collect", "--archive-name", "case42"});
    EXPECT_EQ(trimmed(again.out), "/Users/demo/Desktop/case42_1.zip");

    auto empty = mac.collect({.user = "demo", .env = {"KH_PREFIX="}}, {"--no-collect"});
    EXPECT_EQ(trimmed(empty.out), "/Users/demo/Desktop/ProfilerTool_Output.zip");
}

TEST(FacadeEndToEnd, FailedArchiveKeepsTheCollectedData) {
    FakeMac mac;
    // Without write permission on the folder no archive can be created in it, which makes the last
    // stage fail.
    mac.chmod("/Users/demo/Desktop", 0555);
    auto r = mac.collect({.user = "demo"}, {"--no-collect"});
    EXPECT_NE(r.exitCode, 0);
    auto kept = mac.list("/tmp");
    // Asserted because kept[0] is used below and would be out of range for an empty list.
    ASSERT_EQ(kept.size(), 1u);
    std::string log = mac.read("/tmp/" + kept[0] + "/tool.log");
    EXPECT_NE(log.find("][error][makeArchive(customArchiveName:)]"), std::string::npos) << log;
    struct stat st {};
    ASSERT_EQ(::stat(mac.path("/tmp/" + kept[0]).c_str(), &st), 0);
    // The data that is left behind must stay closed to other accounts.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(FacadeEndToEnd, MissingDesktopIsCreatedForTheArchive) {
    // rmdir() removes empty folders only, which is enough as nothing has been written to this
    // desktop.
    FakeMac mac;
    ::rmdir(mac.path("/Users/demo/Desktop").c_str());
    auto r = mac.collect({.user = "demo"}, {"--no-collect"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(trimmed(r.out), "/Users/demo/Desktop/VLProfilerTool_Output.zip");
    EXPECT_TRUE(mac.exists("/Users/demo/Desktop/VLProfilerTool_Output.zip"));
}
