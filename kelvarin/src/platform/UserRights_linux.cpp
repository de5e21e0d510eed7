#include <grp.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "platform/UserRights.h"

namespace kelvarin::platform {

bool withUserRights(const UserAccount& user, const std::function<void()>& work) {
    // The C library's setgroups/setresuid change every thread of the
    // process; the system calls themselves change only the caller's.
    std::vector<gid_t> groups(64);
    int count = static_cast<int>(groups.size());
    if (getgrouplist(user.name.c_str(), user.gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<size_t>(count));
        if (getgrouplist(user.name.c_str(), user.gid, groups.data(), &count) < 0) return false;
    }
    groups.resize(static_cast<size_t>(count));
    bool ran = false;
    std::thread worker([&] {
        if (syscall(SYS_setgroups, groups.size(), groups.data()) != 0) return;
        if (syscall(SYS_setresgid, user.gid, user.gid, user.gid) != 0) return;
        if (syscall(SYS_setresuid, user.uid, user.uid, user.uid) != 0) return;
        // Regaining root must fail, or the rights were not given up.
        if (user.uid != 0 && syscall(SYS_setresuid, 0, 0, 0) == 0) return;
        ran = true;
        work();
    });
    worker.join();
    return ran;
}

}  // namespace kelvarin::platform
