#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Error.h"

namespace kelvarin::platform {

// SHA-256 fed in pieces. A digest that could not be set up (the crypto
// library refused) yields nullopt from finish().
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::string_view data);
    // The digest as 64 lower-case hex digits; the object is spent afterwards.
    std::optional<std::string> finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Of bytes in memory.
std::optional<std::string> sha256Hex(std::string_view data);

// Of a regular file, streamed in large blocks (never the whole file in
// memory). An error when it cannot be opened as a regular file (EINVAL for
// anything else) or a read fails.
Result<std::string> sha256OfFile(const std::string& path);
// Of the regular file open at `fd`, read from its current offset on.
Result<std::string> sha256OfDescriptor(int fd);
// Of the first `length` bytes of the file at `fd` (read with pread, the
// offset untouched), one thread reading while the other hashes. A file
// shorter than `length` is an error (EIO), as is a failed read.
Result<std::string> sha256OfRange(int fd, uint64_t length);

}  // namespace kelvarin::platform
