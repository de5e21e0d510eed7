/*
 * Measures the room on a volume, adds up the file sizes of a tree within a time budget, and probes
 * whether a path can be read. The tree walk hands its running total and deadline to the callback
 * through thread-local variables, so sizeOfTree has to reset both before each walk.
 */
#include "platform/DiskSpace.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

namespace kelvarin::platform {

std::optional<VolumeSpace> volumeSpace(const std::string& path) {
    struct statvfs vfs {};
    if (::statvfs(path.c_str(), &vfs) != 0) return std::nullopt;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return VolumeSpace{static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize,
                       static_cast<uint64_t>(st.st_dev)};
}

namespace {

// nftw has no user argument: one walk at a time per thread.
thread_local uint64_t tTotal = 0;
thread_local std::chrono::steady_clock::time_point tDeadline;

// FTW_STOP and FTW_CONTINUE have these meanings only under FTW_ACTIONRETVAL. The clock is checked
// after an entry is counted, so an expired budget still yields a partial total.
int addFile(const char*, const struct stat* st, int type, struct FTW*) {
    if (type == FTW_F) tTotal += static_cast<uint64_t>(st->st_size);
    return std::chrono::steady_clock::now() > tDeadline ? FTW_STOP : FTW_CONTINUE;
}

}  // namespace

uint64_t sizeOfTree(const std::string& path, std::chrono::milliseconds budget) {
    tTotal = 0;
    tDeadline = std::chrono::steady_clock::now() + budget;
    ::nftw(path.c_str(), addFile, 32, FTW_PHYS | FTW_ACTIONRETVAL);
    return tTotal;
}

ReadProbe probeRead(const std::string& path) {
    int fd;
    do {
        // O_NONBLOCK keeps a FIFO without a writer from blocking the probe.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    auto fromErrno = [](int e) {
        if (e == ENOENT || e == ENOTDIR) return ReadProbe::Missing;
        if (e == EACCES || e == EPERM) return ReadProbe::Denied;
        return ReadProbe::Failed;
    };
    if (fd < 0) return fromErrno(errno);
    char byte;
    ssize_t n;
    do {
        n = ::read(fd, &byte, 1);
    } while (n < 0 && errno == EINTR);
    // Saved now because close may overwrite errno.
    int e = errno;
    ::close(fd);
    return n >= 0 ? ReadProbe::Readable : fromErrno(e);
}

}  // namespace kelvarin::platform
