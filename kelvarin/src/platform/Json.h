#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace kelvarin::platform {

// Strict JSON (no comments, no trailing garbage); nullopt instead of an
// exception for anything malformed or nested absurdly deep.
std::optional<nlohmann::json> parseJson(std::string_view text);

}  // namespace kelvarin::platform
