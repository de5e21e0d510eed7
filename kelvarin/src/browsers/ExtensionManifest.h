#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvarin {

// What the Chrome report shows of one installed extension.
struct ExtensionManifest {
    std::string name;
    std::string version;
};

// Picks name and version out of the text of an extension's manifest.json.
// Anything but a JSON object with both as strings yields nothing. Takes text,
// not a path, so tests and the fuzzer feed it directly.
std::optional<ExtensionManifest> parseExtensionManifest(std::string_view text);

}  // namespace kelvarin
