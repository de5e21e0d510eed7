#include "platform/CopyEngine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "platform/DirectoryEntries.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace kelvarin::platform {

namespace {

bool copyFileData(int in, int out, off_t size) {
    // copy_file_range lets the kernel move the data (reflinks where the file
    // system has them); plain read/write is the fallback.
    off_t left = size;
    bool rangeWorks = true;
    while (rangeWorks) {
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                errno == EPERM) {
                if (left != size) return false;  // partial copy already went through
                rangeWorks = false;
                break;
            }
            return false;
        }
        left -= n;
    }
    char buf[1 << 17];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        for (ssize_t off = 0; off < n;) {
            ssize_t w = ::write(out, buf + off, static_cast<size_t>(n - off));
            if (w < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            off += w;
        }
    }
}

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

bool copyRegular(At src, At dst, const struct stat& st) {
    int in =
        ::openat(src.dirFd, src.name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (in < 0) return false;
    struct stat now {};
    if (::fstat(in, &now) != 0 || !S_ISREG(now.st_mode)) {
        ::close(in);
        return false;
    }
    int out =
        ::openat(dst.dirFd, dst.name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = copyFileData(in, out, now.st_size);
    ok = ::fchmod(out, copyMode(st.st_mode)) == 0 && ok;
    timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
    ok = ::close(out) == 0 && ok;
    ::close(in);
    if (!ok) ::unlinkat(dst.dirFd, dst.name, 0);
    return ok;
}

void setLinkTimes(At dst, const struct stat& st) {
    timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(dst.dirFd, dst.name, times, AT_SYMLINK_NOFOLLOW);
}

// Copies one item that is not a folder. Sockets count as done (skipped).
bool copyLeaf(At src, At dst, const struct stat& st) {
    if (S_ISREG(st.st_mode)) return copyRegular(src, dst, st);
    if (S_ISLNK(st.st_mode)) {
        auto target = readSymbolicLinkAt(src.dirFd, src.name, static_cast<size_t>(st.st_size));
        if (!target || ::symlinkat(target->c_str(), dst.dirFd, dst.name) != 0) return false;
        setLinkTimes(dst, st);
        return true;
    }
    if (S_ISFIFO(st.st_mode)) {
        if (::mkfifoat(dst.dirFd, dst.name, copyMode(st.st_mode)) != 0) return false;
        ::fchmodat(dst.dirFd, dst.name, copyMode(st.st_mode), 0);
        setLinkTimes(dst, st);
        return true;
    }
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        if (::mknodat(dst.dirFd, dst.name, (st.st_mode & S_IFMT) | copyMode(st.st_mode),
                      st.st_rdev) != 0)
            return false;
        setLinkTimes(dst, st);
        return true;
    }
    return S_ISSOCK(st.st_mode);
}

struct Frame {
    int srcFd = -1;  // -1 beyond kMaxOpenLevels: whole paths are used
    int dstFd = -1;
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
    if (f.dstFd >= 0) {
        ::fchmod(f.dstFd, copyMode(f.st.st_mode));
        ::futimens(f.dstFd, times);
        ::close(f.dstFd);
    } else {
        p.dst.resize(f.dstPrefix > 1 ? f.dstPrefix - 1 : f.dstPrefix);
        ::chmod(p.dst.c_str(), copyMode(f.st.st_mode));
        ::utimensat(AT_FDCWD, p.dst.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    if (f.srcFd >= 0) ::close(f.srcFd);
}

// Starts copying one item whose paths are in `p` (and, below the root,
// whose name is `name` in the open folders of `parent`): leaves are copied
// at once, folders are created and returned as a frame to fill.
std::optional<Frame> begin(Paths& p, const Frame* parent, const char* name, size_t depth,
                           const CopyVeto& veto, bool& ok, int* error) {
    // The first failure's errno is the one worth telling.
    auto fail = [&ok, error](int e) {
        if (ok && error) *error = e;
        ok = false;
    };
    const bool relative = parent && parent->srcFd >= 0;
    At src = relative ? At{parent->srcFd, name} : At{AT_FDCWD, p.src.c_str()};
    At dst = relative ? At{parent->dstFd, name} : At{AT_FDCWD, p.dst.c_str()};
    struct stat st {};
    if (::fstatat(src.dirFd, src.name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        fail(errno);
        return std::nullopt;
    }
    if (veto && !veto(p.src, p.dst)) return std::nullopt;
    if (!S_ISDIR(st.st_mode)) {
        errno = 0;
        if (!copyLeaf(src, dst, st)) fail(errno ? errno : EIO);
        return std::nullopt;
    }
    // Owner-writable until its contents are in; the real mode comes last.
    if (::mkdirat(dst.dirFd, dst.name, 0700) != 0) {
        fail(errno);
        return std::nullopt;
    }
    Frame f;
    f.st = st;
    // Opened by the names just checked, before the buffers become prefixes.
    const int dirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int in = ::openat(src.dirFd, src.name, dirFlags);
    if (in < 0 || !detail::readDirectoryEntries(in, false, f.entries)) fail(errno ? errno : EIO);
    if (depth < kMaxOpenLevels && in >= 0) {
        f.srcFd = in;
        f.dstFd = ::openat(dst.dirFd, dst.name, dirFlags);
        if (f.dstFd < 0) {
            // Without both descriptors this folder is walked by paths.
            ::close(f.srcFd);
            f.srcFd = -1;
        }
    } else if (in >= 0) {
        ::close(in);
    }
    f.srcPrefix = (p.src = detail::entryPrefix(std::move(p.src))).size();
    f.dstPrefix = (p.dst = detail::entryPrefix(std::move(p.dst))).size();
    return f;
}

}  // namespace

bool copyItem(const std::string& source, const std::string& destination, const CopyVeto& veto,
              int* error) {
    if (error) *error = 0;
    struct stat existing {};
    if (source.empty() || destination.empty() || ::lstat(destination.c_str(), &existing) == 0) {
        if (error) *error = source.empty() || destination.empty() ? EINVAL : EEXIST;
        return false;
    }
    bool ok = true;
    Paths p{source, destination};
    std::vector<Frame> stack;
    if (auto f = begin(p, nullptr, nullptr, 0, veto, ok, error)) stack.push_back(std::move(*f));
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
        if (auto f = begin(p, &top, name.c_str(), stack.size(), veto, ok, error))
            stack.push_back(std::move(*f));
    }
    return ok;
}

}  // namespace kelvarin::platform
