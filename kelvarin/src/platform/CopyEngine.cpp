#include "platform/CopyEngine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "platform/CopyEngineDetail.h"
#include "platform/DirectoryEntries.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace kelvarin::platform {

namespace {

// A copy's mode: the permissions without set-user-ID and set-group-ID, so
// a root-owned copy never grants the original owner's (or root's) rights.
mode_t copyMode(mode_t mode) { return mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID); }

// Folders at most this deep keep their source and destination descriptors
// open, so that their items are reached relative to them; deeper ones fall
// back to whole paths. Bounds the descriptors a copy holds however deep the
// tree is.
constexpr size_t kMaxOpenLevels = 32;

// Where an item lives: relative to an open folder, or by its whole path
// (dirFd == AT_FDCWD) beyond the descriptor bound.
struct At {
    int dirFd;
    const char* name;
};

// 0 when copied, else the errno of the failure.
int copyRegular(At src, At dst, const struct stat& st) {
    UniqueFd in(retryOnInterrupt([&] {
        return ::openat(src.dirFd, src.name,
                        O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    }));
    if (!in) return errno;
    struct stat now {};
    if (::fstat(in.get(), &now) != 0) return errno;
    if (!S_ISREG(now.st_mode)) return EINVAL;
    UniqueFd out(retryOnInterrupt([&] {
        return ::openat(dst.dirFd, dst.name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        0600);
    }));
    if (!out) return errno;
    int error = detail::copyFileData(in.get(), out.get(), now.st_size);
    if (::fchmod(out.get(), copyMode(st.st_mode)) != 0 && error == 0) error = errno;
    timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out.get(), times);
    if (!out.close() && error == 0) error = errno;
    if (error != 0) ::unlinkat(dst.dirFd, dst.name, 0);
    return error;
}

void setLinkTimes(At dst, const struct stat& st) {
    timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(dst.dirFd, dst.name, times, AT_SYMLINK_NOFOLLOW);
}

// Copies one item that is not a folder: 0 when done (sockets are skipped
// and count as done), else the errno of the failure.
int copyLeaf(At src, At dst, const struct stat& st) {
    if (S_ISREG(st.st_mode)) return copyRegular(src, dst, st);
    if (S_ISLNK(st.st_mode)) {
        auto target = readSymbolicLinkAt(src.dirFd, src.name, static_cast<size_t>(st.st_size));
        if (!target) return errno != 0 ? errno : EIO;
        if (::symlinkat(target->c_str(), dst.dirFd, dst.name) != 0) return errno;
        setLinkTimes(dst, st);
        return 0;
    }
    if (S_ISFIFO(st.st_mode)) {
        if (::mkfifoat(dst.dirFd, dst.name, copyMode(st.st_mode)) != 0) return errno;
        ::fchmodat(dst.dirFd, dst.name, copyMode(st.st_mode), 0);
        setLinkTimes(dst, st);
        return 0;
    }
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        if (::mknodat(dst.dirFd, dst.name, (st.st_mode & S_IFMT) | copyMode(st.st_mode),
                      st.st_rdev) != 0)
            return errno;
        setLinkTimes(dst, st);
        return 0;
    }
    return S_ISSOCK(st.st_mode) ? 0 : EINVAL;
}

// Keeps the first failure of a copy; later ones do not replace it.
void recordFailure(Status& status, int error) {
    if (status.ok()) status = Error{error != 0 ? error : EIO};
}

struct Frame {
    UniqueFd srcFd;  // invalid beyond kMaxOpenLevels: whole paths are used
    UniqueFd dstFd;
    size_t srcPrefix = 0;  // length of "folder/" at the start of the path buffers
    size_t dstPrefix = 0;
    struct stat st {};
    std::vector<detail::DirEntry> entries;
    size_t index = 0;
};

// The path buffers of a walk: the current item's source and destination
// paths, rebuilt in place for each item, so no path is allocated per item.
struct Paths {
    std::string src;
    std::string dst;
};

// Ends a folder: its own mode and times come last, after its contents.
void finishFolder(Frame& f, Paths& p) {
    timespec times[2] = {f.st.st_atim, f.st.st_mtim};
    if (f.dstFd) {
        ::fchmod(f.dstFd.get(), copyMode(f.st.st_mode));
        ::futimens(f.dstFd.get(), times);
        f.dstFd.reset();
    } else {
        p.dst.resize(f.dstPrefix > 1 ? f.dstPrefix - 1 : f.dstPrefix);
        ::chmod(p.dst.c_str(), copyMode(f.st.st_mode));
        ::utimensat(AT_FDCWD, p.dst.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    f.srcFd.reset();
}

// Starts copying one item whose paths are in `p` (and, below the root,
// whose name is `name` in the open folders of `parent`): leaves are copied
// at once, folders are created and returned as a frame to fill.
std::optional<Frame> begin(Paths& p, const Frame* parent, const char* name, size_t depth,
                           const CopyVeto& veto, Status& status) {
    const bool relative = parent && parent->srcFd;
    At src = relative ? At{parent->srcFd.get(), name} : At{AT_FDCWD, p.src.c_str()};
    At dst = relative ? At{parent->dstFd.get(), name} : At{AT_FDCWD, p.dst.c_str()};
    struct stat st {};
    if (::fstatat(src.dirFd, src.name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        recordFailure(status, errno);
        return std::nullopt;
    }
    if (veto && !veto(p.src, p.dst)) return std::nullopt;
    if (!S_ISDIR(st.st_mode)) {
        if (int error = copyLeaf(src, dst, st); error != 0) recordFailure(status, error);
        return std::nullopt;
    }
    // Owner-writable until its contents are in; the real mode comes last.
    if (::mkdirat(dst.dirFd, dst.name, 0700) != 0) {
        recordFailure(status, errno);
        return std::nullopt;
    }
    Frame f;
    f.st = st;
    // Opened by the names just checked, before the buffers become prefixes.
    const int dirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd in(retryOnInterrupt([&] { return ::openat(src.dirFd, src.name, dirFlags); }));
    if (!in)
        recordFailure(status, errno);
    else if (!detail::readDirectoryEntries(in.get(), false, f.entries))
        recordFailure(status, errno);
    if (depth < kMaxOpenLevels && in) {
        UniqueFd out(retryOnInterrupt([&] { return ::openat(dst.dirFd, dst.name, dirFlags); }));
        // Without both descriptors this folder is walked by paths.
        if (out) {
            f.srcFd = std::move(in);
            f.dstFd = std::move(out);
        }
    }
    f.srcPrefix = (p.src = detail::entryPrefix(std::move(p.src))).size();
    f.dstPrefix = (p.dst = detail::entryPrefix(std::move(p.dst))).size();
    return f;
}

}  // namespace

Status copyItem(const std::string& source, const std::string& destination, const CopyVeto& veto) {
    if (source.empty() || destination.empty()) return Error{EINVAL};
    struct stat existing {};
    if (::lstat(destination.c_str(), &existing) == 0) return Error{EEXIST};
    Status status;
    Paths p{source, destination};
    std::vector<Frame> stack;
    if (auto f = begin(p, nullptr, nullptr, 0, veto, status)) stack.push_back(std::move(*f));
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.index >= top.entries.size()) {
            finishFolder(top, p);
            stack.pop_back();
            continue;
        }
        const std::string& name = top.entries[top.index++].name;
        p.src.resize(top.srcPrefix);
        p.src += name;
        p.dst.resize(top.dstPrefix);
        p.dst += name;
        if (auto f = begin(p, &top, name.c_str(), stack.size(), veto, status))
            stack.push_back(std::move(*f));
    }
    return status;
}

}  // namespace kelvarin::platform
