#include "redaction/MapFile.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/FileSystem.h"

namespace kelvarin::redaction {

namespace {

// Only system calls after the fork: the parent may have other threads.
[[noreturn]] void writeInChild(const char* temp, const char* path, const char* text, size_t size,
                               uid_t uid, gid_t gid, const std::vector<gid_t>& groups) {
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid) != 0 ||
        ::setuid(uid) != 0 || ::setuid(0) == 0)
        ::_exit(2);
    int fd = ::open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) ::_exit(3);
    for (size_t done = 0; done < size;) {
        ssize_t n = ::write(fd, text + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            ::unlink(temp);
            ::_exit(4);
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temp, path) != 0) {
        ::unlink(temp);
        ::_exit(5);
    }
    ::_exit(0);
}

}  // namespace

bool writeMap(const std::string& path, const std::string& text,
              const platform::UserAccount* owner) {
    if (!owner || ::geteuid() != 0 || owner->uid == 0)
        return platform::writeFileAtomically(path, text, 0600).ok();
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    if (::getgrouplist(owner->name.c_str(), owner->gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<size_t>(count));
        if (::getgrouplist(owner->name.c_str(), owner->gid, groups.data(), &count) < 0)
            return false;
    }
    groups.resize(static_cast<size_t>(count));
    std::string temp = path + ".part-" + std::to_string(::getpid());
    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0)
        writeInChild(temp.c_str(), path.c_str(), text.data(), text.size(), owner->uid, owner->gid,
                     groups);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace kelvarin::redaction
