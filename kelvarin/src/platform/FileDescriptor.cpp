/*
 * Wraps raw descriptor calls so that interruptions and short transfers are dealt with in one
 * place. Reading and writing functions borrow the descriptor and leave it open, while the opening
 * functions return a UniqueFd that owns it.
 */
#include "platform/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvarin::platform {

void UniqueFd::reset(int fd) {
    // close() is not retried on EINTR: on Linux the descriptor is gone
    // either way, and a retry could close one another thread just opened.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

bool UniqueFd::close() {
    if (fd_ < 0) return true;
    // Released before closing, so the destructor cannot close the same number again even when this
    // close fails.
    int fd = release();
    return ::close(fd) == 0;
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = retryOnInterrupt([&] { return ::write(fd, data.data(), data.size()); });
        if (n < 0) return false;
        // A write that accepts nothing would repeat forever, and it sets no errno, so EIO stands
        // in.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

ssize_t readSome(int fd, void* buffer, size_t size) {
    return retryOnInterrupt([&] { return ::read(fd, buffer, size); });
}

UniqueFd openTruncatedForAppend(const std::string& path, mode_t mode) {
    return UniqueFd(retryOnInterrupt([&] {
        return ::open(path.c_str(),
                      O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW, mode);
    }));
}

UniqueFd openForUpdate(const std::string& path) {
    UniqueFd fd(retryOnInterrupt(
        [&] { return ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK); }));
    struct stat st {};
    // Checked on the open descriptor, so the answer holds for the very file that will be updated,
    // whatever happens to the path.
    if (fd && (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))) fd.reset();
    return fd;
}

bool readAt(int fd, uint64_t offset, void* buffer, size_t size) {
    auto* out = static_cast<char*>(buffer);
    while (size > 0) {
        ssize_t n =
            retryOnInterrupt([&] { return ::pread(fd, out, size, static_cast<off_t>(offset)); });
        // Zero means the file ended early: 10 bytes wanted at offset 95 of a 100-byte file gives
        // 5, then 0, then false.
        if (n <= 0) return false;
        out += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool writeAt(int fd, uint64_t offset, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = retryOnInterrupt(
            [&] { return ::pwrite(fd, data.data(), data.size(), static_cast<off_t>(offset)); });
        if (n <= 0) return false;
        offset += static_cast<uint64_t>(n);
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::optional<uint64_t> sizeOfOpenFile(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

}  // namespace kelvarin::platform
