#include "browsers/ExtensionManifest.h"

#include "platform/Json.h"

namespace kelvarin {

std::optional<ExtensionManifest> parseExtensionManifest(std::string_view text) {
    auto manifest = platform::parseJson(text);
    if (!manifest || !manifest->is_object()) return std::nullopt;
    auto name = manifest->find("name");
    auto version = manifest->find("version");
    if (name == manifest->end() || !name->is_string() || version == manifest->end() ||
        !version->is_string())
        return std::nullopt;
    return ExtensionManifest{name->get<std::string>(), version->get<std::string>()};
}

}  // namespace kelvarin
