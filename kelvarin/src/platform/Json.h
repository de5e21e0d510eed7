#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kelvarin::platform {

enum class JsonComments { refused, allowed };

// Strict JSON (no trailing garbage; comments only when `comments` allows
// "//" and "/* */" ones, as browsers accept them in extension files);
// nullopt instead of an exception for anything malformed or nested absurdly
// deep.
std::optional<nlohmann::json> parseJson(std::string_view text,
                                        JsonComments comments = JsonComments::refused);

// The value as text, indented by `indent` blanks (-1: one line). Strings
// that are not valid UTF-8 keep their text with U+FFFD for the bad bytes.
std::string dumpJson(const nlohmann::json& value, int indent = 2);
std::string dumpJson(const nlohmann::ordered_json& value, int indent = 2);

}  // namespace kelvarin::platform
