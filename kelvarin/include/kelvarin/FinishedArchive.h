#pragma once

#include <string>

namespace kelvarin {

// An archive a run wrote, as the host hands it on (to support, to an
// upload): where it lies and the SHA-256 of exactly those bytes, 64
// lower-case hex digits. Of the sealed file when the archive was sealed.
struct FinishedArchive {
    std::string path;
    std::string sha256;
};

}  // namespace kelvarin
