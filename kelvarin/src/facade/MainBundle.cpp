/*
 * Reads strings from the main bundle's info dictionary through the platform layer; without a
 * dictionary a lookup gives nullopt.
 */
#include "kelvarin/MainBundle.h"

#include "platform/Bundle.h"

namespace kelvarin {

std::optional<std::string> mainBundleString(const std::string& key) {
    auto info = platform::mainBundleInfoDictionary();
    if (!info) return std::nullopt;
    return info->stringFor(key);
}

std::string mainBundleIdentifier() { return platform::mainBundleIdentifier(); }

}  // namespace kelvarin
