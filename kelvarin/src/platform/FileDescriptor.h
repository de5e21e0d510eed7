#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvarin::platform {

// Owns one open descriptor and closes it once. Every descriptor the
// framework opens lives in one of these.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);
    // Closes now and tells whether the close succeeded (a failed close of a
    // written file can mean lost data); errno tells why.
    bool close();

  private:
    int fd_ = -1;
};

// Calls `f` again while it fails with EINTR.
template <typename F>
auto retryOnInterrupt(F&& f) -> decltype(f()) {
    decltype(f()) r;
    do {
        r = f();
    } while (r == -1 && errno == EINTR);
    return r;
}

// Writes every byte, finishing short writes and retrying interruptions.
// False on an error (errno tells which); what was written stays written.
bool writeAll(int fd, std::string_view data);

// Reads up to `size` bytes, retrying interruptions: the count, 0 at the
// end, -1 on an error.
ssize_t readSome(int fd, void* buffer, size_t size);

// Opens a file for appending lines, created empty (an existing file is
// emptied); never follows a link at the path. Invalid when it cannot.
UniqueFd openTruncatedForAppend(const std::string& path, mode_t mode = 0644);

// Opens an existing regular file for reading and writing in place; never
// follows a link at the path. Invalid when it cannot.
UniqueFd openForUpdate(const std::string& path);

// Exactly `size` bytes at `offset`; false on an error or a short file.
bool readAt(int fd, uint64_t offset, void* buffer, size_t size);
// Every byte of `data` at `offset`; false on an error.
bool writeAt(int fd, uint64_t offset, std::string_view data);
// The size of an open file.
std::optional<uint64_t> sizeOfOpenFile(int fd);

}  // namespace kelvarin::platform
