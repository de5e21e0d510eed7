#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace kelvarin::platform {

// The room on the volume that holds `path`, for a check before a run.
struct VolumeSpace {
    uint64_t availableBytes = 0;  // what an unprivileged user may still write
    uint64_t device = 0;          // tells two folders on one volume apart from two volumes
};
std::optional<VolumeSpace> volumeSpace(const std::string& path);

// Bytes of the regular files below `path` (links not followed), counted
// until `budget` has passed; a folder that cannot be read counts as empty.
// 0 when `path` does not exist.
uint64_t sizeOfTree(const std::string& path, std::chrono::milliseconds budget);

// Whether one byte of `path` can be read: an open and a read, nothing kept.
// The error tells a refused read from an absent file.
enum class ReadProbe { Readable, Denied, Missing, Failed };
ReadProbe probeRead(const std::string& path);

}  // namespace kelvarin::platform
