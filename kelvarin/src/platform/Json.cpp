/*
 * Parses and prints JSON without letting exceptions out: failures come back as nullopt or as an
 * empty string. Parsing goes over the text twice, first to measure its nesting and then to build
 * the value, so both passes must agree on what counts as a string or a comment.
 */
#include "platform/Json.h"

namespace kelvarin::platform {

namespace {

// The deepest nesting of `text`, brackets inside strings (and, when they are
// allowed, comments) not counted.
int nestingDepth(std::string_view text, JsonComments comments) {
    // For [{"a":"]"}] the result is 2, as the bracket inside the string is skipped.
    int depth = 0, maxDepth = 0;
    bool inString = false, escaped = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (comments == JsonComments::allowed && c == '/' && i + 1 < text.size()) {
            if (text[i + 1] == '/') {
                // The parser ends a line comment at either line break.
                const size_t end = text.find_first_of("\n\r", i + 2);
                if (end == std::string_view::npos) break;
                // Left on the line break; the loop's ++i steps past it.
                i = end;
                continue;
            }
            if (text[i + 1] == '*') {
                const size_t end = text.find("*/", i + 2);
                if (end == std::string_view::npos) break;
                i = end + 1;
                continue;
            }
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
            maxDepth = std::max(maxDepth, ++depth);
        else if (c == ']' || c == '}')
            --depth;
    }
    return maxDepth;
}

}  // namespace

std::optional<nlohmann::json> parseJson(std::string_view text, JsonComments comments) {
    // The parser recurses per nesting level; refuse what could blow the stack.
    if (nestingDepth(text, comments) > 512) return std::nullopt;
    try {
        // With exceptions switched off, malformed text yields a discarded value; the catch covers
        // what may still be thrown, such as a failed allocation.
        auto j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false,
                                       comments == JsonComments::allowed);
        if (j.is_discarded()) return std::nullopt;
        return j;
    } catch (...) {
        return std::nullopt;
    }
}

namespace {

// Shared by both json types, which differ in whether objects keep insertion order.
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
