/*
 * Answers file queries, lists and walks folders, reads with a size bound, replaces files and
 * links, and removes trees, on top of POSIX and Linux calls. The atomic writer and the link
 * replacement build the new item under a unique name beside the target and rename it into place.
 * Folders are read whole before their entries are worked on: removal then keeps one descriptor
 * open per level and acts relative to it, while enumeration closes each folder and goes on by
 * path. Many callers build their Error from errno, so readDirectoryEntries carries it past its own
 * cleanup.
 */
#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/DirectoryEntries.h"
#include "platform/FileDescriptor.h"
#include "platform/Path.h"
#include "platform/SystemInfo.h"

namespace kelvarin::platform {

namespace {

FileKind kindOf(mode_t m) {
    if (S_ISREG(m)) return FileKind::Regular;
    if (S_ISDIR(m)) return FileKind::Directory;
    if (S_ISLNK(m)) return FileKind::Symlink;
    if (S_ISFIFO(m)) return FileKind::Fifo;
    if (S_ISSOCK(m)) return FileKind::Socket;
    if (S_ISCHR(m)) return FileKind::CharDevice;
    if (S_ISBLK(m)) return FileKind::BlockDevice;
    return FileKind::Unknown;
}

}  // namespace

namespace detail {

FileKind kindOfEntry(int dirFd, const char* name, unsigned char dType) {
    switch (dType) {
        case DT_REG:
            return FileKind::Regular;
        case DT_DIR:
            return FileKind::Directory;
        case DT_LNK:
            return FileKind::Symlink;
        case DT_FIFO:
            return FileKind::Fifo;
        case DT_SOCK:
            return FileKind::Socket;
        case DT_CHR:
            return FileKind::CharDevice;
        case DT_BLK:
            return FileKind::BlockDevice;
        default:
            break;
    }
    struct stat st {};
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return FileKind::Unknown;
    return kindOf(st.st_mode);
}

bool readDirectoryEntries(int dirFd, bool resolveKinds, std::vector<DirEntry>& out) {
    // readdir owns the descriptor it reads from; a duplicate keeps ours open.
    UniqueFd dup(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
    // The duplicate shares its read position with dirFd, so the rewind below makes the listing
    // start at the top even if dirFd was read before.
    if (!dup) return false;
    DIR* dir = ::fdopendir(dup.get());
    // Until fdopendir succeeds the duplicate is still ours to close; afterwards closedir closes
    // it, hence the release.
    if (!dir) return false;
    dup.release();
    ::rewinddir(dir);
    errno = 0;
    while (dirent* e = ::readdir(dir)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
        DirEntry entry{n, FileKind::Unknown};
        if (resolveKinds) entry.kind = kindOfEntry(dirFd, n, e->d_type);
        out.push_back(std::move(entry));
        // Looking up a kind may have left errno set, which at the end of the listing would pass
        // for a read failure.
        errno = 0;
    }
    // readdir ends a listing with errno untouched; a failure on the way sets it.
    const int error = errno;
    ::closedir(dir);
    errno = error;
    return error == 0;
}

std::string entryPrefix(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // "/a//" becomes "/a/", and "//" becomes "/". An empty path would also become "/", so copyItem
    // and DirectoryEnumerator::open refuse one beforehand.
    if (path != "/") path.push_back('/');
    return path;
}

}  // namespace detail

// Uses lstat, so a link is described itself: a dangling link has attributes here although
// fileExists, which follows links, returns false for it.
std::optional<FileAttributes> attributesOfItem(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return std::nullopt;
    FileAttributes a;
    a.kind = kindOf(st.st_mode);
    a.mode = st.st_mode;
    a.permissions = static_cast<uint16_t>(st.st_mode & 07777);
    a.size = static_cast<uint64_t>(st.st_size);
    a.uid = st.st_uid;
    a.gid = st.st_gid;
    a.accessed = st.st_atim;
    a.modified = st.st_mtim;
    return a;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// isDir is written only when the result is true, so a caller must set it beforehand or check the
// result first. A link to a folder counts as a folder.
bool fileExists(const std::string& path, bool& isDir) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    isDir = S_ISDIR(st.st_mode);
    return true;
}

bool isDirectory(const std::string& path) {
    bool dir = false;
    return fileExists(path, dir) && dir;
}

bool isReachable(const std::string& path) { return fileExists(path); }

Result<std::vector<std::string>> listDirectory(const std::string& path) {
    if (path.empty()) return Error{ENOENT};
    UniqueFd fd(
        retryOnInterrupt([&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!fd) return Error::fromErrno();
    std::vector<detail::DirEntry> entries;
    if (!detail::readDirectoryEntries(fd.get(), false, entries)) return Error::fromErrno();
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (auto& e : entries) names.push_back(std::move(e.name));
    return names;
}

std::optional<std::string> readSymbolicLinkAt(int dirFd, const char* name, size_t sizeHint) {
    // One byte more than the hint lets an exact hint succeed at once: a 300-byte target with hint
    // 300 gets a 301-byte buffer, and 300 < 301 proves it is whole.
    std::string buf(std::max<size_t>(256, sizeHint + 1), '\0');
    for (;;) {
        ssize_t n = ::readlinkat(dirFd, name, buf.data(), buf.size());
        if (n < 0) return std::nullopt;
        // readlinkat cuts a long target without an error, so a completely filled buffer may hold
        // only part of it and is tried again at twice the size.
        if (static_cast<size_t>(n) < buf.size()) {
            buf.resize(static_cast<size_t>(n));
            return buf;
        }
        // Bounds the growth. From 256 bytes the buffer doubles up to 1 MiB, which still passes
        // this test, then to 2 MiB; if that fills too, the search ends.
        if (buf.size() > (1u << 20)) return std::nullopt;
        buf.resize(buf.size() * 2);
    }
}

std::optional<std::string> readSymbolicLink(const std::string& path) {
    return readSymbolicLinkAt(AT_FDCWD, path.c_str());
}

bool createDirectories(const std::string& path, mode_t mode) {
    if (path.empty()) return false;
    if (isDirectory(path)) return true;
    std::string parent = parentPath(path);
    // The recursion stops at a parent that exists, at ".", or at a path that is its own parent,
    // which would otherwise recurse without end.
    if (parent != path && parent != "." && !isDirectory(parent)) {
        if (!createDirectories(parent, mode)) return false;
    }
    if (::mkdir(path.c_str(), mode) == 0) return true;
    // Another process may have created the folder since the check above; that counts as success,
    // but a file under the name does not.
    return errno == EEXIST && isDirectory(path);
}

// Unlike createDirectories, an item already at the path is a failure, so true means that this call
// made the folder.
bool createPrivateDirectory(const std::string& path, mode_t mode) {
    if (::mkdir(path.c_str(), mode) != 0) return false;
    // mkdir honours the umask; the mode asked for is the mode wanted.
    return ::chmod(path.c_str(), mode) == 0;
}

bool renameItemNoReplace(const std::string& from, const std::string& to) {
    // renameat2 refuses an existing destination atomically; without it the
    // link-then-unlink fallback fails on EEXIST the same way (files only).
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Only these two errors mean that the kernel or the file system lacks the call or its flag.
    // Any other, such as EEXIST, is the real answer and must not reach the fallback.
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    return ::unlink(from.c_str()) == 0;
}

bool replaceSymbolicLink(const std::string& path, const std::string& target) {
    std::string name(1, '.');
    name.append(makeUniqueName()).append(".link");
    // The temporary link sits in the target's own folder because rename works only within one file
    // system. Renaming over the path means that readers find either the old link or the new one,
    // never a gap.
    std::string tmp = joinPath(parentPath(path), name);
    if (::symlink(target.c_str(), tmp.c_str()) != 0) return false;
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool replaceFileContents(const std::string& path, const std::string& from) {
    // Opened before the destination is truncated, so a source that cannot be read leaves the
    // destination as it was.
    auto reader = FileReader::open(from);
    if (!reader) return false;
    // Without O_CREAT the destination must exist already. Writing into the same file keeps its
    // owner, mode and hard links, which a rename over it would not.
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    std::string buf(1 << 20, '\0');
    bool good = true;
    for (;;) {
        long n = reader->read(buf.data(), buf.size());
        if (n < 0) good = false;
        if (n <= 0) break;
        if (!writeAll(fd, std::string_view(buf.data(), static_cast<size_t>(n)))) {
            good = false;
            break;
        }
    }
    // close comes first in the expression so that it runs even when the copy failed.
    return ::close(fd) == 0 && good;
}

namespace {

// Opens the folder `name` of the open folder `parent` without following a
// link. A folder of ours that we may not read (a copy kept its 0500 or
// 0000) is made readable first, by a mode change that refuses links too.
UniqueFd openFolderAt(int parent, const char* name) {
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd fd(retryOnInterrupt([&] { return ::openat(parent, name, flags); }));
    // Only EACCES leads on to the mode change. A file or a link at the name fails with another
    // error and returns at once.
    if (fd || errno != EACCES) return fd;
    struct stat st {};
    if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid() || ::fchmodat(parent, name, 0700, AT_SYMLINK_NOFOLLOW) != 0)
        return fd;
    return UniqueFd(retryOnInterrupt([&] { return ::openat(parent, name, flags); }));
}

}  // namespace

// The name must be a single component, since a slash or ".." would reach outside the open parent.
// An item that is already gone counts as removed.
bool removeItemAt(int parent, const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return false;
    if (::unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT) return true;
    // Linux answers EISDIR when unlink meets a folder, and POSIX names EPERM, so both lead on to
    // trying the item as a folder.
    if (errno != EISDIR && errno != EPERM) return false;
    // Every step works relative to a folder opened without following a
    // link: an entry swapped for a link meanwhile is removed as a link,
    // never entered.
    struct Level {
        UniqueFd fd;
        std::string name;
        std::vector<detail::DirEntry> entries;
        size_t next = 0;
    };
    // An explicit stack in place of recursion: the top level is emptied entry by entry, then
    // popped and removed through the level below it.
    std::vector<Level> stack;
    bool ok = true;
    auto enter = [&](int at, const std::string& entry) {
        UniqueFd fd = openFolderAt(at, entry.c_str());
        if (!fd) return false;
        Level level{std::move(fd), entry, {}, 0};
        if (!detail::readDirectoryEntries(level.fd.get(), false, level.entries)) ok = false;
        stack.push_back(std::move(level));
        return true;
    };
    // The item may have stopped being a folder since the first attempt, so a plain unlink is tried
    // once more.
    if (!enter(parent, name)) return ::unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT;
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next < level.entries.size()) {
            // Entering a folder pushes onto the stack and can move the levels, leaving `level`
            // dangling, so the name and the descriptor are taken out first.
            const std::string entry = level.entries[level.next++].name;
            const int at = level.fd.get();
            if (::unlinkat(at, entry.c_str(), 0) == 0 || errno == ENOENT) continue;
            if ((errno == EISDIR || errno == EPERM) && enter(at, entry)) continue;
            // A folder that cannot be opened can still be removed when it is empty. A failure is
            // noted and the walk goes on, so as much as possible is removed.
            if (::unlinkat(at, entry.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) ok = false;
            continue;
        }
        // Popping closes the folder's own descriptor and brings its parent to the top, which the
        // removal needs. The name is moved out first because it goes with the level.
        const std::string done = std::move(level.name);
        stack.pop_back();
        const int at = stack.empty() ? parent : stack.back().fd.get();
        if (::unlinkat(at, done.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) ok = false;
    }
    // Another process may have put a new item under the name meanwhile, so success also requires
    // that a last lookup fails.
    struct stat st {};
    return ok && ::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0;
}

bool removeItem(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
    const std::string name = lastPathComponent(path);
    // Links in the parent part of the path are followed as usual; only the last component is
    // handled without following.
    UniqueFd parent(::open(parentPath(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent) return false;
    return removeItemAt(parent.get(), name);
}

Result<UniqueFd> openForReading(const std::string& path, LinkAtEnd links) {
    // The kind of item is unknown until it is open: O_NONBLOCK keeps a FIFO from waiting for a
    // writer, and O_NOCTTY keeps a terminal from becoming the controlling one.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY |
                      (links == LinkAtEnd::Refuse ? O_NOFOLLOW : 0);
    UniqueFd fd(retryOnInterrupt([&] { return ::open(path.c_str(), flags); }));
    if (!fd) return Error::fromErrno();
    return fd;
}

Result<uint64_t> regularFileSize(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Error::fromErrno();
    if (!S_ISREG(st.st_mode)) return Error{EINVAL};
    return static_cast<uint64_t>(st.st_size);
}

Result<std::string> readBounded(int fd, uint64_t maxBytes) {
    auto size = regularFileSize(fd);
    if (!size) return size.error();
    // Refused before the reservation below, so an oversized file costs no memory.
    if (*size > maxBytes) return Error{EFBIG};
    detail::adviseSequentialRead(fd);
    std::string out;
    out.reserve(static_cast<size_t>(*size));
    char buf[1 << 16];
    // A file that grows while it is read still stops at the bound.
    for (;;) {
        // pread at out.size() starts from the beginning of the file wherever the descriptor
        // stands, and leaves its position unchanged.
        const ssize_t n = retryOnInterrupt(
            [&] { return ::pread(fd, buf, sizeof buf, static_cast<off_t>(out.size())); });
        if (n < 0) return Error::fromErrno();
        if (n == 0) return out;
        // With a bound of 100, a file of 90 bytes passes the first check; if it grows to 120
        // before the read, 0 + 120 exceeds 100 and the result is EFBIG.
        if (out.size() + static_cast<uint64_t>(n) > maxBytes) return Error{EFBIG};
        out.append(buf, static_cast<size_t>(n));
    }
}

std::optional<std::string> readFile(const std::string& path, uint64_t maxBytes) {
    auto fd = openForReading(path);
    if (!fd) return std::nullopt;
    return readBounded(fd->get(), maxBytes);
}

std::optional<FileReader> FileReader::open(const std::string& path) {
    auto fd = openForReading(path);
    if (!fd) return std::nullopt;
    auto size = regularFileSize(fd->get());
    if (!size) return std::nullopt;
    detail::adviseSequentialRead(fd->get());
    return FileReader(std::move(*fd), *size);
}

long FileReader::read(char* buffer, size_t size) {
    if (!fd_) return -1;
    return static_cast<long>(readSome(fd_.get(), buffer, size));
}

AtomicFileWriter::AtomicFileWriter(std::string path, mode_t mode)
    : path_(std::move(path)), mode_(mode) {
    // Appended piece by piece: GCC 12 misreads "." + std::string&& (-Wrestrict).
    std::string name = ".";
    // "dir/a.txt" gets a temporary such as "dir/.a.txt.<unique>.tmp": the same folder, so that the
    // final rename stays on one file system.
    name += lastPathComponent(path_);
    name += '.';
    name += makeUniqueName();
    name += ".tmp";
    tmp_ = joinPath(parentPath(path_), name);
    // O_EXCL makes a name already in use an error. The file stays private at 0600 until commit
    // sets the requested mode.
    fd_ = UniqueFd(retryOnInterrupt([&] {
        return ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    }));
    if (!fd_) error_ = Error::fromErrno().code;
}

AtomicFileWriter::~AtomicFileWriter() {
    // A descriptor still open means the writer was abandoned or commit refused, so the temporary
    // is dropped. Once commit has closed it, there is nothing left to do here.
    if (fd_) {
        fd_.reset();
        ::unlink(tmp_.c_str());
    }
}

bool AtomicFileWriter::write(std::string_view data) {
    if (!ok()) return false;
    if (!writeAll(fd_.get(), data)) {
        // The failure sticks: commit then refuses unless keepPartial asks for what was written so
        // far.
        failed_ = true;
        error_ = errno;
    }
    return !failed_;
}

bool AtomicFileWriter::commit(bool keepPartial) {
    if (!fd_.valid() || (failed_ && !keepPartial)) return false;
    // Keeps the first error, so with keepPartial an earlier write error is not replaced by a later
    // one.
    auto fail = [this] {
        if (error_ == 0) error_ = Error::fromErrno().code;
        return false;
    };
    // fchmod ignores the umask, so it is applied by hand: 0666 with umask 022 gives 0644. The
    // close below stands before "&& good" so that it runs even if this step failed.
    bool good = ::fchmod(fd_.get(), mode_ & ~currentUmask()) == 0 || fail();
    // After a failed write the close may report it again; what was
    // written is kept all the same.
    good = (fd_.close() || failed_ || fail()) && good;
    // A folder at the destination is never replaced: rename fails on it.
    if (good && ::rename(tmp_.c_str(), path_.c_str()) == 0) return true;
    // The rename error is recorded before unlink can change errno. When good is false, the failing
    // step has already recorded its own.
    if (good) fail();
    ::unlink(tmp_.c_str());
    return false;
}

Status writeFileAtomically(const std::string& path, std::string_view data, mode_t mode) {
    AtomicFileWriter w(path, mode);
    if (w.write(data) && w.commit()) return {};
    return Error{w.error() != 0 ? w.error() : EIO};
}

std::string temporaryDirectory() {
    const char* t = std::getenv("TMPDIR");
    // An unset, empty or relative TMPDIR falls back to /tmp. The string is therefore never empty
    // when back() is called, and the result ends in a slash.
    std::string dir = (t && *t == '/') ? t : "/tmp";
    if (dir.back() != '/') dir.push_back('/');
    return dir;
}

namespace {

// One folder of the enumeration, read whole so that no descriptor stays
// open; only the folder bit of each entry is kept.
bool readLevel(const std::string& path, bool isRoot, std::vector<std::string>& names,
               std::vector<bool>& isDir) {
    // Below the root an entry known to be a folder is never reached through
    // a link, even if it was swapped for one meanwhile.
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (isRoot ? 0 : O_NOFOLLOW);
    UniqueFd fd(retryOnInterrupt([&] { return ::open(path.c_str(), flags); }));
    if (!fd) return false;
    std::vector<detail::DirEntry> entries;
    if (!detail::readDirectoryEntries(fd.get(), true, entries)) return false;
    names.reserve(entries.size());
    isDir.reserve(entries.size());
    for (auto& e : entries) {
        // A link to a folder has the kind Symlink, so it is listed but not entered, and links
        // cannot lead the walk in circles.
        isDir.push_back(e.kind == FileKind::Directory);
        names.push_back(std::move(e.name));
    }
    return true;
}

}  // namespace

// An unreadable root is reported here as an Error; folders that fail further down are noted in
// firstError_ during the walk. The root itself may be a link to a folder.
Result<DirectoryEnumerator> DirectoryEnumerator::open(const std::string& root) {
    if (root.empty()) return Error{ENOENT};
    Level level;
    if (!readLevel(root, true, level.names, level.isDir)) return Error::fromErrno();
    level.prefix = detail::entryPrefix(root);
    DirectoryEnumerator e;
    e.stack_.push_back(std::move(level));
    return e;
}

// Walks depth first, each folder before its contents. A folder is entered only on the call after
// the one that returned it, which leaves time for skipLast_ to be set. If "/r" lists folder "b"
// holding "c", then file "d", the calls return "/r/b", "/r/b/c", "/r/d", then nullopt.
std::optional<std::string> DirectoryEnumerator::next() {
    if (lastIsDir_ && !skipLast_) {
        Level level;
        if (readLevel(last_, false, level.names, level.isDir)) {
            level.prefix = detail::entryPrefix(std::move(last_));
            stack_.push_back(std::move(level));
        } else if (!firstError_) {
            // An unreadable folder does not end the walk: the first such error is kept and the
            // enumeration goes on with the next entry.
            firstError_ = Error::fromErrno();
        }
    }
    // Both flags concern only the previous item; left set, they would enter or skip the wrong
    // folder on a later call.
    lastIsDir_ = false;
    skipLast_ = false;
    while (!stack_.empty()) {
        Level& top = stack_.back();
        if (top.index >= top.names.size()) {
            stack_.pop_back();
            continue;
        }
        size_t i = top.index++;
        std::string path;
        path.reserve(top.prefix.size() + top.names[i].size());
        path.append(top.prefix).append(top.names[i]);
        lastIsDir_ = top.isDir[i];
        // Only a folder's path is needed again, to enter it.
        if (lastIsDir_) last_ = path;
        return path;
    }
    return std::nullopt;
}

}  // namespace kelvarin::platform
