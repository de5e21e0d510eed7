#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kelvarin::upload {

// What a later process needs to resume an unfinished upload of one archive:
// kept beside the archive in a small hidden file, removed once the server
// confirmed the upload.
struct UploadState {
    std::string endpoint;
    std::string uploadUrl;
    uint64_t length = 0;
    std::string sha256;
    uint64_t offset = 0;

    std::string format() const;
    static std::optional<UploadState> parse(const std::string& text);
    // ".<archive file name>.upload" in the archive's folder.
    static std::string pathFor(const std::string& archivePath);
};

}  // namespace kelvarin::upload
