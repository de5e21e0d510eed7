// The thread that works with a user's rights inside a root process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "FakeMac.h"
#include "ScopedTempDir.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"
#include "platform/UserRights.h"

namespace platform = kelvarin::platform;
using kelvarin::test::runHost;

namespace {

platform::UserAccount nobody() {
    if (auto user = platform::userAccountByName("nobody")) return *user;
    platform::UserAccount user;
    user.uid = user.gid = 65534;
    user.name = "nobody";
    return user;
}

}  // namespace

// Files are opened and made with the user's rights, and the root process
// stays root's: the user may not signal it, not even the working thread.
TEST(UserRights, FileAccessIsTheUsersAndTheProcessStaysRoots) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    kelvarin::test::ScopedTempDir t("kelvarin-rights");
    ASSERT_EQ(::chmod(t.path.c_str(), 0777), 0);
    ASSERT_TRUE(platform::writeFileAtomically(t / "root-only", "secret", 0600));
    ASSERT_TRUE(platform::writeFileAtomically(t / "open", "anyone", 0644));
    const platform::UserAccount user = nobody();

    int rootOnlyErrno = 0;
    bool openRead = false;
    struct stat made {};
    uid_t ids[3] = {1, 1, 1};
    std::string killed;
    const bool ran = platform::withUserRights(user, [&] {
        platform::UniqueFd closed(::open((t / "root-only").c_str(), O_RDONLY | O_CLOEXEC));
        rootOnlyErrno = closed ? 0 : errno;
        openRead = platform::readFile(t / "open") == std::string("anyone");
        platform::writeFileAtomically(t / "made", "x", 0600);
        ::stat((t / "made").c_str(), &made);
        syscall(SYS_getresuid, &ids[0], &ids[1], &ids[2]);
        // The user signals this very thread, then the process.
        const std::string tid = std::to_string(syscall(SYS_gettid));
        const std::string pid = std::to_string(::getpid());
        for (const auto& target : {tid, pid}) {
            auto r = runHost({"/usr/bin/setpriv", "--reuid=" + std::to_string(user.uid),
                              "--regid=" + std::to_string(user.gid), "--clear-groups",
                              "/usr/bin/kill", "-s", "CONT", target});
            killed += target + ": " + std::to_string(r.exitCode) + " " + r.err + "\n";
        }
    });
    ASSERT_TRUE(ran);
    EXPECT_EQ(rootOnlyErrno, EACCES);
    EXPECT_TRUE(openRead);
    EXPECT_EQ(made.st_uid, user.uid);
    EXPECT_EQ(made.st_gid, user.gid);
    for (uid_t id : ids) EXPECT_EQ(id, 0u);
    // kill(2) refused both times: kill prints the error and ends with 1.
    EXPECT_EQ(killed.find(": 0 "), std::string::npos) << killed;
    size_t refusals = 0;
    for (size_t at = killed.find("Operation not permitted"); at != std::string::npos;
         at = killed.find("Operation not permitted", at + 1))
        ++refusals;
    EXPECT_EQ(refusals, 2u) << killed;
}
