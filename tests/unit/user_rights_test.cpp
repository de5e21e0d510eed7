// The thread that works with a user's rights inside a root process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <thread>

#include "FakeMac.h"
#include "FakeMacTest.h"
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
    KELVARIN_SKIP_UNLESS_ROOT();
    kelvarin::test::ScopedTempDir t("kelvarin-rights");
    ASSERT_EQ(::chmod(t.path.c_str(), 0777), 0);
    ASSERT_TRUE(platform::writeFileAtomically(t / "root-only", "secret", 0600));
    ASSERT_TRUE(platform::writeFileAtomically(t / "open", "anyone", 0644));
    const platform::UserAccount user = nobody();

    int rootOnlyErrno = 0;
    bool openRead = false;
    struct stat made {};
    uid_t ids[3] = {1, 1, 1};
    std::promise<long> working;
    std::promise<void> checked;
    bool ran = false;
    std::thread root([&] {
        ran = platform::withUserRights(user, [&] {
            platform::UniqueFd closed(::open((t / "root-only").c_str(), O_RDONLY | O_CLOEXEC));
            rootOnlyErrno = closed ? 0 : errno;
            openRead = platform::readFile(t / "open") == std::string("anyone");
            platform::writeFileAtomically(t / "made", "x", 0600);
            ::stat((t / "made").c_str(), &made);
            syscall(SYS_getresuid, &ids[0], &ids[1], &ids[2]);
            working.set_value(syscall(SYS_gettid));
            checked.get_future().wait();
        });
    });
    // While the rights are held, the user asks to signal the working thread,
    // then the process (the null signal: only the permission is checked;
    // SIGCONT would pass within one session whatever the ids).
    auto started = working.get_future();
    std::string killed;
    if (started.wait_for(std::chrono::seconds(60)) == std::future_status::ready) {
        for (const auto& target : {std::to_string(started.get()), std::to_string(::getpid())}) {
            auto r = runHost({"/usr/bin/setpriv", "--reuid=" + std::to_string(user.uid),
                              "--regid=" + std::to_string(user.gid), "--clear-groups",
                              "/usr/bin/kill", "-0", target});
            killed += target + ": " + std::to_string(r.exitCode) + " " + r.err + "\n";
        }
        checked.set_value();
    }
    root.join();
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
