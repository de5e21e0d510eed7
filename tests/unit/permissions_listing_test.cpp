/*
 * Sets known permission bits on a small tree and compares the whole text that getPOSIXPermissions
 * returns for it, in which each item below the root is one line of octal bits, four blanks and the
 * path.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ScopedTempDir.h"
#include "TestEdition.h"
#include "apps/AppsProfiler.h"
#include "core/Logger.h"
#include "core/RunContext.h"
#include "platform/FileSystem.h"

using namespace kelvarin;

namespace {

using Edition = kelvarin::test::TestEdition;

}  // namespace

// The octal text of every kind of permission bits, from none to all twelve,
// and the byte order of the paths (upper case before lower, "a.b" before "a/").
TEST(PermissionsListing, OctalOfEveryBitPatternInPathOrder) {
    kelvarin::test::ScopedTempDir tmp("kelvarin-perms");
    const std::string& dir = tmp.path;
    auto profiler = AppsProfiler::create(
        dir + "/apps", OEMData(std::make_shared<Edition>()),
        std::make_shared<kelvarin::RunContext>(std::make_shared<Logger>(dir + "/tool.log")));
    const std::string root = dir + "/tree";
    platform::createDirectories(root + "/a");
    const struct {
        const char* name;
        mode_t mode;
        const char* text;
    } cases[] = {{"none", 0, "0"},          {"x", 01, "1"},         {"plain", 0644, "644"},
                 {"setuid", 04755, "4755"}, {"all", 07777, "7777"}, {"Upper", 02711, "2711"},
                 {"a.b", 0600, "600"},      {"a/in", 0440, "440"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(platform::writeFileAtomically(root + "/" + c.name, "x"));
        // The umask does not affect chmod, so the file ends up with exactly the bits of its row.
        ASSERT_EQ(::chmod((root + "/" + c.name).c_str(), c.mode), 0);
    }
    ASSERT_EQ(::chmod((root + "/a").c_str(), 0755), 0);
    // The root itself is not listed. A full stop is 0x2E and a slash 0x2F, so a.b sorts before
    // a/in, while a comes before both as their prefix.
    const std::string expected =
        "2711    " + root + "/Upper\n" + "755    " + root + "/a\n" + "600    " + root + "/a.b\n" +
        "440    " + root + "/a/in\n" + "7777    " + root + "/all\n" + "0    " + root + "/none\n" +
        "644    " + root + "/plain\n" + "4755    " + root + "/setuid\n" + "1    " + root + "/x\n";
    EXPECT_EQ(profiler->getPOSIXPermissions(root), expected);
    // A root that does not exist gives no listing at all, not an empty one.
    EXPECT_EQ(profiler->getPOSIXPermissions(root + "/missing"), std::nullopt);
}
