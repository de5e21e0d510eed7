#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"
#include "platform/FileDescriptor.h"

namespace kelvarin::platform {

enum class FileKind { Regular, Directory, Symlink, Fifo, Socket, CharDevice, BlockDevice, Unknown };

// Attributes of an item itself (a symbolic link is described, not followed).
struct FileAttributes {
    FileKind kind = FileKind::Unknown;
    mode_t mode = 0;           // full st_mode
    uint16_t permissions = 0;  // the permission bits (mode & 07777)
    uint64_t size = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    timespec accessed{};
    timespec modified{};
};

std::optional<FileAttributes> attributesOfItem(const std::string& path);

// Existence with symbolic links followed (a dangling link does not exist).
bool fileExists(const std::string& path);
// Existence and kind with links followed; isDirectory is set when it exists.
bool fileExists(const std::string& path, bool& isDirectory);
bool isDirectory(const std::string& path);
// Reachability of a file URL: the item (links followed) can be stat'ed.
bool isReachable(const std::string& path);

// Entry names of a folder in the order the file system lists them, hidden
// ones included, "." and ".." left out. An error when it cannot be listed
// whole: a listing that fails halfway is no listing.
Result<std::vector<std::string>> listDirectory(const std::string& path);

std::optional<std::string> readSymbolicLink(const std::string& path);
// The same for an entry of an open folder; sizeHint (the link's st_size)
// saves a retry for long targets.
std::optional<std::string> readSymbolicLinkAt(int dirFd, const char* name, size_t sizeHint = 0);

// Creates the folder and every missing parent. True when a folder exists at
// the path afterwards (an existing folder is success).
bool createDirectories(const std::string& path, mode_t mode = 0755);
// Creates one folder with exactly this mode (umask not applied).
bool createPrivateDirectory(const std::string& path, mode_t mode = 0700);

// Removes an item and, for a folder, everything in it; links are removed,
// never followed. Below the item's own folder every step works relative to
// opened folders, so a folder swapped for a link meanwhile never redirects
// the removal (nor a mode change). True when nothing is left at the path.
bool removeItem(const std::string& path);
// The same for the entry `name` (one component) of the open folder `parent`.
bool removeItemAt(int parent, const std::string& name);

// Renames an item within its file system; never replaces an existing item
// at the destination. False when the rename did not happen.
bool renameItemNoReplace(const std::string& from, const std::string& to);

// Replaces the item at `path` (a symbolic link) by a link to `target`.
bool replaceSymbolicLink(const std::string& path, const std::string& target);

// Replaces the contents of the regular file at `path` with those of the
// file at `from`, keeping the file itself: a descriptor open on it (a log
// appending) goes on writing to it.
bool replaceFileContents(const std::string& path, const std::string& from);

// Whether opening follows a symbolic link at the path's end.
enum class LinkAtEnd { Follow, Refuse };

// Opens `path` for reading without waiting on a FIFO or device and without
// making a terminal the process's own; with LinkAtEnd::Refuse a link at the
// end fails with ELOOP. The error is the open's.
Result<UniqueFd> openForReading(const std::string& path, LinkAtEnd links = LinkAtEnd::Follow);

// The size of the regular file open at `fd`: EINVAL for anything else (a
// FIFO, device, folder or socket).
Result<uint64_t> regularFileSize(int fd);

// The whole content of the regular file open at `fd`, read from its start
// and never past `maxBytes`: EINVAL for anything but a regular file, EFBIG
// when it holds more than `maxBytes`, a read's errno when one fails.
Result<std::string> readBounded(int fd, uint64_t maxBytes);

// Reads a whole regular file (openForReading, then readBounded): never
// blocks on a FIFO or device, refuses anything that is not a regular file,
// and stops at maxBytes (nullopt when the file is larger).
inline constexpr uint64_t kDefaultReadCap = 256ull << 20;
std::optional<std::string> readFile(const std::string& path, uint64_t maxBytes = kDefaultReadCap);

// Writes bytes to a temporary file in the destination's folder and renames
// it over the destination (an existing file is replaced whole). The error
// is that of the step that failed: the temporary file's creation, a write,
// or the rename.
Status writeFileAtomically(const std::string& path, std::string_view data, mode_t mode = 0644);

// A regular file read front to back in blocks of the caller's size. Opening
// never blocks: a FIFO, device or folder is refused without waiting for a
// writer.
class FileReader {
  public:
    // nullopt when the path cannot be opened or is not a regular file.
    static std::optional<FileReader> open(const std::string& path);
    FileReader(FileReader&&) noexcept = default;
    FileReader& operator=(FileReader&&) noexcept = default;
    // The file's size when it was opened.
    uint64_t size() const { return size_; }
    // Up to `size` bytes into `buffer`: the count read, 0 at the end of the
    // file, -1 on a read error.
    long read(char* buffer, size_t size);

  private:
    FileReader(UniqueFd fd, uint64_t size) : fd_(std::move(fd)), size_(size) {}
    UniqueFd fd_;
    uint64_t size_ = 0;
};

// An atomic file written in pieces: data goes to a temporary file beside
// the destination and is renamed into place by commit(). Dropped without a
// trace when not committed.
class AtomicFileWriter {
  public:
    explicit AtomicFileWriter(std::string path, mode_t mode = 0644);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    bool ok() const { return fd_.valid() && !failed_; }
    // Whether a write failed after the file was opened (disk full, ...).
    bool writeFailed() const { return failed_; }
    // errno of the first failure (the creation of the temporary file, a
    // write, or the commit); 0 when none.
    int error() const { return error_; }
    const std::string& path() const { return path_; }
    bool write(std::string_view data);
    // Renames the file into place. With keepPartial, also after a failed
    // write: what was written before it then takes the destination's place.
    bool commit(bool keepPartial = false);

  private:
    std::string path_;
    std::string tmp_;
    UniqueFd fd_;
    bool failed_ = false;
    int error_ = 0;
    mode_t mode_;
};

// The per-user temporary folder ($TMPDIR when set, else /tmp).
std::string temporaryDirectory();

// Pre-order recursive enumeration below a folder (the folder itself is not
// yielded), in file-system order, hidden items included. Symbolic links are
// yielded but never followed. Each folder is read whole when entered, so no
// descriptor stays open however deep the tree is.
class DirectoryEnumerator {
  public:
    // An error when the root cannot be listed.
    static Result<DirectoryEnumerator> open(const std::string& root);
    // The next item's absolute path; nullopt at the end. Folders that cannot
    // be listed are yielded but not entered, and firstError() tells.
    std::optional<std::string> next();
    // Why the first folder below the root could not be listed; nullopt
    // while every folder entered so far was listed whole.
    const std::optional<Error>& firstError() const { return firstError_; }
    // Do not descend into the item last returned by next().
    void skipDescendants() { skipLast_ = true; }

  private:
    struct Level {
        std::string prefix;  // the folder's path with its "/" for joining
        std::vector<std::string> names;
        std::vector<bool> isDir;
        size_t index = 0;
    };
    std::vector<Level> stack_;
    std::string last_;
    bool lastIsDir_ = false;
    bool skipLast_ = false;
    std::optional<Error> firstError_;
};

}  // namespace kelvarin::platform
