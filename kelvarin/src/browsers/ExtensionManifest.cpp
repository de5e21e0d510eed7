/*
 * Turns the JSON texts of a browser extension into the name and version shown for it.
 * parseExtensionManifest() gives the name as written; when that is a placeholder,
 * messagePlaceholderKey() cuts out its key and localizedMessage() looks the key up in a message
 * file, which the caller picks by the manifest's default locale. The functions share no state and
 * read no files themselves, so each step can yield nothing and the caller can still use the result
 * of the step before.
 */
#include "browsers/ExtensionManifest.h"

#include "platform/Json.h"

namespace kelvarin {

namespace {

constexpr std::string_view kMessagePrefix = "__MSG_";
constexpr std::string_view kMessageSuffix = "__";

// Message keys are ASCII letters, digits, "_" and "@".
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

}  // namespace

std::optional<ExtensionManifest> parseExtensionManifest(std::string_view text) {
    // The browser accepts comments in its extension files.
    auto manifest = platform::parseJson(text, platform::JsonComments::allowed);
    if (!manifest || !manifest->is_object()) return std::nullopt;
    auto name = manifest->find("name");
    auto version = manifest->find("version");
    if (name == manifest->end() || !name->is_string() || version == manifest->end() ||
        !version->is_string())
        return std::nullopt;
    ExtensionManifest result{name->get<std::string>(), version->get<std::string>(), std::nullopt};
    auto locale = manifest->find("default_locale");
    // A locale that is missing or not a string leaves the field unset; the manifest still counts,
    // since only name and version are required.
    if (locale != manifest->end() && locale->is_string())
        result.defaultLocale = locale->get<std::string>();
    return result;
}

std::optional<std::string> messagePlaceholderKey(std::string_view name) {
    // The name must be strictly longer than prefix and suffix together (6 + 2), so the key has at
    // least one character and the subtraction below can't wrap. "__MSG_appName__" has 15
    // characters, which leaves the 7 of "appName".
    if (name.size() <= kMessagePrefix.size() + kMessageSuffix.size() ||
        name.substr(0, kMessagePrefix.size()) != kMessagePrefix ||
        name.substr(name.size() - kMessageSuffix.size()) != kMessageSuffix)
        return std::nullopt;
    return std::string(name.substr(kMessagePrefix.size(),
                                   name.size() - kMessagePrefix.size() - kMessageSuffix.size()));
}

std::optional<std::string> localizedMessage(std::string_view messagesJson, std::string_view key) {
    // Message files are often saved with a byte-order mark.
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (messagesJson.substr(0, kBom.size()) == kBom) messagesJson.remove_prefix(kBom.size());
    auto messages = platform::parseJson(messagesJson, platform::JsonComments::allowed);
    if (!messages || !messages->is_object()) return std::nullopt;
    for (const auto& [name, entry] : messages->items()) {
        // A matching key whose entry has no string "message" doesn't end the search: a later key
        // that differs only in letter case can still supply it.
        if (!equalsIgnoringAsciiCase(name, key) || !entry.is_object()) continue;
        auto message = entry.find("message");
        if (message != entry.end() && message->is_string()) return message->get<std::string>();
    }
    return std::nullopt;
}

}  // namespace kelvarin
