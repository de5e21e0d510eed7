/*
 * Walks the parsed JSON from its root through "profile" to "info_cache" and returns an empty map
 * at the first level that is missing or not an object, so a caller can look folders up without
 * handling failure.
 */
#include "browsers/ChromeLocalState.h"

#include "platform/Json.h"

namespace kelvarin {

std::map<std::string, std::string> chromeProfileNames(std::string_view localState) {
    std::map<std::string, std::string> names;
    auto state = platform::parseJson(localState);
    if (!state || !state->is_object()) return names;
    auto profile = state->find("profile");
    if (profile == state->end() || !profile->is_object()) return names;
    auto cache = profile->find("info_cache");
    if (cache == profile->end() || !cache->is_object()) return names;
    for (const auto& [folder, info] : cache->items()) {
        // A malformed entry is skipped alone; the names of other profiles still come through.
        if (!info.is_object()) continue;
        auto name = info.find("name");
        if (name != info.end() && name->is_string()) names[folder] = name->get<std::string>();
    }
    return names;
}

}  // namespace kelvarin
