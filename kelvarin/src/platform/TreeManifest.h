#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/FileSystem.h"

namespace kelvarin::platform {

// One item below a folder, as a record of what a folder held.
struct ManifestEntry {
    std::string path;  // relative to the root, "/"-separated
    FileKind kind = FileKind::Unknown;
    uint64_t size = 0;
    uint16_t permissions = 0;    // mode & 07777
    std::string sha256;          // regular files whose contents could be read
    std::string linkTarget;      // symbolic links
    std::optional<Error> error;  // of a failed stat, link read or hash
};

// Every item below `root` (the root itself left out) in the enumeration's
// pre-order, links described and never followed, regular files hashed with
// SHA-256 on `threads` threads. Paths in `exclude` (relative) are left out.
std::vector<ManifestEntry> manifestOfTree(const std::string& root,
                                          const std::vector<std::string>& exclude = {},
                                          unsigned threads = 2);

}  // namespace kelvarin::platform
