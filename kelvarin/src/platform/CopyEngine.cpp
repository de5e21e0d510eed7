#include "platform/CopyEngine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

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

bool copyRegular(const std::string& src, const std::string& dst, const struct stat& st) {
    int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (in < 0) return false;
    struct stat now {};
    if (::fstat(in, &now) != 0 || !S_ISREG(now.st_mode)) {
        ::close(in);
        return false;
    }
    int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = copyFileData(in, out, now.st_size);
    ok = ::fchmod(out, st.st_mode & 07777) == 0 && ok;
    timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
    ok = ::close(out) == 0 && ok;
    ::close(in);
    if (!ok) ::unlink(dst.c_str());
    return ok;
}

void setLinkTimes(const std::string& dst, const struct stat& st) {
    timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, dst.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Copies one item that is not a folder. Sockets count as done (skipped).
bool copyLeaf(const std::string& src, const std::string& dst, const struct stat& st) {
    if (S_ISREG(st.st_mode)) return copyRegular(src, dst, st);
    if (S_ISLNK(st.st_mode)) {
        auto target = readSymbolicLink(src);
        if (!target || ::symlink(target->c_str(), dst.c_str()) != 0) return false;
        setLinkTimes(dst, st);
        return true;
    }
    if (S_ISFIFO(st.st_mode)) {
        if (::mkfifo(dst.c_str(), st.st_mode & 07777) != 0) return false;
        ::chmod(dst.c_str(), st.st_mode & 07777);
        setLinkTimes(dst, st);
        return true;
    }
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        if (::mknod(dst.c_str(), st.st_mode, st.st_rdev) != 0) return false;
        setLinkTimes(dst, st);
        return true;
    }
    return S_ISSOCK(st.st_mode);
}

struct Frame {
    std::string src;
    std::string dst;
    struct stat st;
    std::vector<std::string> names;
    size_t index = 0;
};

void finishFolder(const Frame& f) {
    ::chmod(f.dst.c_str(), f.st.st_mode & 07777);
    timespec times[2] = {f.st.st_atim, f.st.st_mtim};
    ::utimensat(AT_FDCWD, f.dst.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Starts copying one item: leaves are copied at once, folders are created
// and returned as a frame to fill.
std::optional<Frame> begin(const std::string& src, const std::string& dst, const CopyVeto& veto,
                           bool& ok) {
    struct stat st {};
    if (::lstat(src.c_str(), &st) != 0) {
        ok = false;
        return std::nullopt;
    }
    if (veto && !veto(src, dst)) return std::nullopt;
    if (!S_ISDIR(st.st_mode)) {
        if (!copyLeaf(src, dst, st)) ok = false;
        return std::nullopt;
    }
    // Owner-writable until its contents are in; the real mode comes last.
    if (::mkdir(dst.c_str(), 0700) != 0) {
        ok = false;
        return std::nullopt;
    }
    auto names = listDirectory(src);
    if (!names) ok = false;
    return Frame{src, dst, st, names ? std::move(*names) : std::vector<std::string>{}, 0};
}

}  // namespace

bool copyItem(const std::string& source, const std::string& destination, const CopyVeto& veto) {
    struct stat existing {};
    if (source.empty() || destination.empty() || ::lstat(destination.c_str(), &existing) == 0)
        return false;
    bool ok = true;
    std::vector<Frame> stack;
    if (auto f = begin(source, destination, veto, ok)) stack.push_back(std::move(*f));
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.index >= top.names.size()) {
            finishFolder(top);
            stack.pop_back();
            continue;
        }
        const std::string& name = top.names[top.index++];
        std::string src = joinPath(top.src, name);
        std::string dst = joinPath(top.dst, name);
        if (auto f = begin(src, dst, veto, ok)) stack.push_back(std::move(*f));
    }
    return ok;
}

}  // namespace kelvarin::platform
