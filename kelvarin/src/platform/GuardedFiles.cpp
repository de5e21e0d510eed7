/*
 * Copies descriptor contents into newly created files, and removes files by name, without trusting
 * what already lies at a path. The three copy loops share one shape: create the destination with
 * O_EXCL and mode 0600, move blocks of up to 64 KiB, and unlink what was created if a step fails.
 * They differ in where the bytes land: beside the target and then renamed over it, under the first
 * free numbered name, or at the exact path given. No state is kept between calls.
 */
#include "platform/GuardedFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileDescriptor.h"
#include "platform/Path.h"
#include "platform/SystemInfo.h"

namespace kelvarin::platform {

bool replaceFileFrom(int in, const std::string& path) {
    std::string name = lastPathComponent(path);
    if (name.empty() || name == "." || name == "..") return false;
    const std::string temp =
        joinPath(parentPath(path), "." + name + "." + makeUniqueName() + ".part");
    UniqueFd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out) return false;
    char buf[1 << 16];
    ssize_t n = 0;
    bool ok = true;
    // Ends with n at 0 when the input is exhausted and below 0 on a read error; only 0 may lead on
    // to the rename, or a truncated copy would replace the target.
    while (ok && (n = readSome(in, buf, sizeof buf)) > 0)
        ok = writeAll(out.get(), std::string_view(buf, static_cast<size_t>(n)));
    // The mode is set whatever the umask says.
    ok = ok && n == 0 && ::fchmod(out.get(), 0600) == 0 && ::fsync(out.get()) == 0;
    // Being the left operand, close runs even after a failed copy, and its own error still counts
    // as failure.
    ok = ::close(out.release()) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool isArchiveExtension(const std::string& extension) {
    return extension == kZipExtension || extension == kSealedZipExtension;
}

bool archiveStemTaken(const std::string& dir, const std::string& stem) {
    struct stat st {};
    for (const char* extension : {kZipExtension, kSealedZipExtension}) {
        if (::lstat(joinPath(dir, stem + extension).c_str(), &st) == 0) return true;
    }
    return false;
}

std::optional<std::string> saveExclusively(int in, const std::string& dir, const std::string& stem,
                                           const std::string& extension) {
    if (!isArchiveExtension(extension)) return std::nullopt;
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 && ::mkdir(dir.c_str(), 0700) != 0) return std::nullopt;
    UniqueFd out;
    std::string path;
    // With a.zip and a_1.zip.gpg present, stem "a" skips n = 0 and n = 1 and yields a_2.zip.
    for (int n = 0; n < 100000 && !out; ++n) {
        std::string name = stem;
        if (n > 0) name.append("_").append(std::to_string(n));
        // The other form of the archive takes the stem too.
        if (archiveStemTaken(dir, name)) continue;
        path = joinPath(dir, name.append(extension));
        out = UniqueFd(
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        // EEXIST means the name was taken after the check above, so the next number is tried;
        // other errors end the search.
        if (!out && errno != EEXIST) return std::nullopt;
    }
    if (!out) return std::nullopt;
    char buf[1 << 16];
    ssize_t n = 0;
    bool ok = true;
    while (ok && (n = readSome(in, buf, sizeof buf)) > 0)
        ok = writeAll(out.get(), std::string_view(buf, static_cast<size_t>(n)));
    if (!ok || n < 0 || ::close(out.release()) != 0) {
        ::unlink(path.c_str());
        return std::nullopt;
    }
    return path;
}

std::optional<std::string> saveExclusively(const std::string& source, const std::string& dir,
                                           const std::string& stem, const std::string& extension) {
    UniqueFd in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in) return std::nullopt;
    return saveExclusively(in.get(), dir, stem, extension);
}

bool removeOwnFileIn(const std::string& dir, const std::string& name) {
    // A slash would let the name reach outside the opened folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return false;
    UniqueFd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return false;
    struct stat st {};
    if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
    return ::unlinkat(folder.get(), name.c_str(), 0) == 0;
}

bool isSoleRootFile(uid_t owner, FileKind kind, uint64_t links) {
    return owner == 0 && kind == FileKind::Regular && links == 1;
}

SharedFileCopy copySoleRootFile(const std::string& source, const std::string& destination) {
    UniqueFd in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!in) return SharedFileCopy::Failed;
    struct stat st {};
    // The descriptor is judged, not the path, so swapping the name after the open cannot change
    // the verdict.
    if (::fstat(in.get(), &st) != 0) return SharedFileCopy::Failed;
    const FileKind kind = S_ISREG(st.st_mode) ? FileKind::Regular : FileKind::Unknown;
    if (!isSoleRootFile(st.st_uid, kind, st.st_nlink)) return SharedFileCopy::NotRootsOwn;
    // Created only after the verdict, so NotRootsOwn leaves the destination untouched.
    UniqueFd out(
        ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out) return SharedFileCopy::Failed;
    char buf[1 << 16];
    ssize_t n = 0;
    bool ok = true;
    while (ok && (n = readSome(in.get(), buf, sizeof buf)) > 0)
        ok = writeAll(out.get(), std::string_view(buf, static_cast<size_t>(n)));
    // Keeps the source's mode minus the set-ID bits: 04755 becomes 0755.
    ok = ok && n == 0 && ::fchmod(out.get(), st.st_mode & 07777 & ~(S_ISUID | S_ISGID)) == 0;
    // Set after the last write, which would otherwise move the modification time; a failure here
    // does not fail the copy.
    timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out.get(), times);
    out.reset();
    if (!ok) {
        ::unlink(destination.c_str());
        return SharedFileCopy::Failed;
    }
    return SharedFileCopy::Copied;
}

}  // namespace kelvarin::platform
