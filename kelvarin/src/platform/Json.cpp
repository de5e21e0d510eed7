#include "platform/Json.h"

namespace kelvarin::platform {

std::optional<nlohmann::json> parseJson(std::string_view text) {
    // The parser recurses per nesting level; refuse what could blow the stack.
    int depth = 0, maxDepth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
            maxDepth = std::max(maxDepth, ++depth);
        else if (c == ']' || c == '}')
            --depth;
    }
    if (maxDepth > 512) return std::nullopt;
    try {
        auto j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
        if (j.is_discarded()) return std::nullopt;
        return j;
    } catch (...) {
        return std::nullopt;
    }
}

namespace {

template <typename Json>
std::string dumpAny(const Json& value, int indent) {
    try {
        return value.dump(indent, ' ', false, Json::error_handler_t::replace);
    } catch (...) {
        return {};
    }
}

}  // namespace

std::string dumpJson(const nlohmann::json& value, int indent) { return dumpAny(value, indent); }

std::string dumpJson(const nlohmann::ordered_json& value, int indent) {
    return dumpAny(value, indent);
}

}  // namespace kelvarin::platform
