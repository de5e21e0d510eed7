#include <grp.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "platform/UserRights.h"

namespace kelvarin::platform {

namespace {

// The file-system id a thread holds now: an invalid id changes nothing and
// the call answers with the current one.
long currentFsId(long call) { return syscall(call, -1); }

}  // namespace

bool withUserRights(const UserAccount& user, const std::function<void()>& work) {
    std::vector<gid_t> groups(64);
    int count = static_cast<int>(groups.size());
    if (getgrouplist(user.name.c_str(), user.gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<size_t>(count));
        if (getgrouplist(user.name.c_str(), user.gid, groups.data(), &count) < 0) return false;
    }
    groups.resize(static_cast<size_t>(count));
    std::sort(groups.begin(), groups.end());
    bool ran = false;
    std::thread worker([&] {
        // The kernel judges file access by the file-system ids and the
        // supplementary groups; a change of the file-system uid away from 0
        // also drops the capabilities that pass file permissions. Real and
        // effective ids stay root's, so the user may signal neither this
        // thread nor the process (a thread holding the user's uid could be
        // stopped or killed by the user, and the whole process with it).
        // The raw system calls change the calling thread alone; the C
        // library's setgroups would change every thread.
        if (syscall(SYS_setgroups, groups.size(), groups.data()) != 0) return;
        syscall(SYS_setfsgid, user.gid);
        syscall(SYS_setfsuid, user.uid);
        // Checked: the calls answer with the old id, not with success.
        if (currentFsId(SYS_setfsgid) != static_cast<long>(user.gid) ||
            currentFsId(SYS_setfsuid) != static_cast<long>(user.uid))
            return;
        std::vector<gid_t> held(groups.size() + 1);
        const long n = syscall(SYS_getgroups, held.size(), held.data());
        if (n < 0) return;
        held.resize(static_cast<size_t>(n));
        std::sort(held.begin(), held.end());
        if (held != groups) return;
        ran = true;
        work();
        // The thread ends here, and its ids with it.
    });
    worker.join();
    return ran;
}

}  // namespace kelvarin::platform
