#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvarin::platform {

bool isValidUtf8(std::string_view bytes);
// Every invalid sequence becomes U+FFFD (one per maximal invalid subpart).
std::string repairUtf8(std::string_view bytes);
// Locale-independent full-Unicode case mapping; ASCII takes a fast path.
// Invalid input is repaired first.
std::string lowercased(std::string_view utf8);
std::string uppercased(std::string_view utf8);
// Splits at every Unicode line break (LF, CR, CRLF, VT, FF, NEL, LS, PS),
// dropping empty lines.
std::vector<std::string_view> splitLines(std::string_view utf8);
// Decodes file bytes to UTF-8 text the way a text reader with encoding
// detection does: byte-order marks (UTF-8, UTF-16, UTF-32), valid UTF-8,
// BOM-less UTF-16 recognised by its zero bytes, else Latin-1.
std::string decodeText(std::string_view bytes);

}  // namespace kelvarin::platform
