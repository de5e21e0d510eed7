/*
 * Turns the resume record of an upload into key=value lines and back, and derives the path of the
 * file kept for it. Parsing accepts the lines in whatever order they come and skips keys it does
 * not know. It gives nothing at all, rather than a partial record, when a number is malformed or
 * the endpoint, URL or digest is unusable.
 */
#include "upload/UploadStateFile.h"

#include <charconv>
#include <sstream>

#include "platform/Path.h"

namespace kelvarin::upload {

std::string UploadState::format() const {
    return "endpoint=" + endpoint + "\nurl=" + uploadUrl + "\nlength=" + std::to_string(length) +
           "\nsha256=" + sha256 + "\noffset=" + std::to_string(offset) + "\n";
}

std::optional<UploadState> UploadState::parse(const std::string& text) {
    UploadState state;
    std::istringstream in(text);
    std::string line;
    auto number = [](const std::string& v, uint64_t& out) {
        auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
        // The whole value must be digits: "12x" stops early, and an empty, signed or overflowing
        // one fails.
        return ec == std::errc() && end == v.data() + v.size();
    };
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        // Only the first '=' splits, so a URL ending in "?id=7" stays whole.
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "endpoint")
            state.endpoint = value;
        else if (key == "url")
            state.uploadUrl = value;
        else if (key == "sha256")
            state.sha256 = value;
        else if (key == "length" && !number(value, state.length))
            return std::nullopt;
        else if (key == "offset" && !number(value, state.offset))
            return std::nullopt;
    }
    if (state.endpoint.empty() || state.uploadUrl.empty() || state.sha256.size() != 64)
        return std::nullopt;
    return state;
}

std::string UploadState::pathFor(const std::string& archivePath) {
    // Appended, not "." + name: GCC 12 at -O2 warns wrongly (stringop-overflow)
    // on inserting before a temporary string.
    std::string name(1, '.');
    name += platform::lastPathComponent(archivePath);
    name += ".upload";
    return platform::joinPath(platform::parentPath(archivePath), name);
}

}  // namespace kelvarin::upload
