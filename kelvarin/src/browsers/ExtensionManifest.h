#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvarin {

// What the Chrome report shows of one installed extension.
struct ExtensionManifest {
    std::string name;
    std::string version;
    // "default_locale", when it is a string: the locale whose messages
    // resolve a "__MSG_key__" name.
    std::optional<std::string> defaultLocale;
};

// Picks name and version out of the text of an extension's manifest.json,
// "//" and "/* */" comments allowed as the browser allows them. Anything but
// a JSON object with both as strings yields nothing. Takes text,
// not a path, so tests and the fuzzer feed it directly.
std::optional<ExtensionManifest> parseExtensionManifest(std::string_view text);

// The message key of a name that is a whole "__MSG_key__" placeholder.
std::optional<std::string> messagePlaceholderKey(std::string_view name);

// The "message" of `key` in the text of a _locales/<locale>/messages.json
// (comments allowed, as in the manifest); keys match in any letter case, as the browser matches
// them.
std::optional<std::string> localizedMessage(std::string_view messagesJson, std::string_view key);

}  // namespace kelvarin
