#include "platform/FileDescriptor.h"

#include <fcntl.h>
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
    int fd = release();
    return ::close(fd) == 0;
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = retryOnInterrupt([&] { return ::write(fd, data.data(), data.size()); });
        if (n < 0) return false;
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

}  // namespace kelvarin::platform
