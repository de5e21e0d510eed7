#pragma once

#include <optional>
#include <string>
#include <string_view>

// The two spellings a Mac gives one name: composed (as typed) and
// decomposed (as file names store it), of any script: Unicode NFC and NFD.
namespace kelvarin::redaction {

std::string composed(std::string_view utf8);
std::string decomposed(std::string_view utf8);

// The code points of UTF-8 text; nullopt when it is not valid UTF-8.
std::optional<std::u32string> codePoints(std::string_view utf8);
void appendUtf8(std::string& out, char32_t c);

}  // namespace kelvarin::redaction
