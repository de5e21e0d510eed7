// Reads of what a user controls, in a run that is not separated (the
// separated root run is tested end to end in the fake Mac).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "FakeMacTest.h"
#include "ScopedTempDir.h"
#include "core/RunContext.h"
#include "core/UserFiles.h"
#include "platform/FileSystem.h"

namespace platform = kelvarin::platform;
using kelvarin::UserFiles;

// From a folder anyone may write to, root takes only its own sole file
// itself; any other item needs the collected user's rights, which a run
// that works for no other user does not have: it is left, and said so.
TEST(UserFiles, FromASharedFolderRootTakesOnlyItsSoleFile) {
    KELVARIN_SKIP_UNLESS_ROOT();
    kelvarin::test::ScopedTempDir t("kelvarin-userfiles");
    ASSERT_EQ(::chmod(t.path.c_str(), 01777), 0);
    ASSERT_TRUE(platform::writeFileAtomically(t / "root.txt", "root's own", 0644));
    ASSERT_TRUE(platform::writeFileAtomically(t / "secret.txt", "secret", 0600));
    ASSERT_EQ(::link((t / "secret.txt").c_str(), (t / "linked.txt").c_str()), 0);
    ASSERT_TRUE(platform::writeFileAtomically(t / "users.txt", "user's", 0644));
    ASSERT_EQ(::chown((t / "users.txt").c_str(), 501, 501), 0);
    ASSERT_EQ(::symlink((t / "secret.txt").c_str(), (t / "symlink.txt").c_str()), 0);
    struct Case {
        const char* name;
        int error;  // 0: copied
    } cases[] = {
        {"root.txt", 0},         {"linked.txt", EIO},  // a hard link planted to a root-only file
        {"users.txt", EIO},    // the user's own: only the user's rights read it
        {"symlink.txt", EIO},  // never followed
        {"missing.txt", ENOENT},
    };
    // Root working for itself, however the test was started.
    const kelvarin::RunContext context(nullptr, kelvarin::CollectedUser{"root", "/var/root", {}});
    ASSERT_FALSE(UserFiles::separated(context));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = t / (std::string("copy-") + c.name);
        auto copied = UserFiles::copyFromSharedFolder(context, t / c.name, out);
        EXPECT_EQ(copied ? 0 : copied.error().code, c.error);
        EXPECT_EQ(platform::fileExists(out), c.error == 0);
    }
    EXPECT_EQ(*platform::readFile(t / "copy-root.txt"), "root's own");
}
