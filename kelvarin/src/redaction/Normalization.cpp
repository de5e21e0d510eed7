/*
 * Converts between UTF-8 and code points by hand, and leaves composing and decomposing to the
 * platform. codePoints steps through the bytes with decodeAt and gives up at the first sequence
 * that fails; appendUtf8 goes the other way, one code point per call.
 */
#include "redaction/Normalization.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Unicode.h"

namespace kelvarin::redaction {

namespace {

// Moves i past the sequence only on success; i must be below s.size() on entry.
std::optional<char32_t> decodeAt(std::string_view s, size_t& i) {
    auto u = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes; a continuation byte
    // such as 0xA4 gives 0 and is refused.
    int len = u < 0x80 ? 1 : (u >> 5) == 6 ? 2 : (u >> 4) == 14 ? 3 : (u >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + static_cast<size_t>(len) > s.size()) return std::nullopt;
    char32_t c = len == 1 ? u : len == 2 ? (u & 0x1F) : len == 3 ? (u & 0x0F) : (u & 0x07);
    for (int k = 1; k < len; ++k) {
        auto b = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        // Each continuation byte adds six bits: for C3 A4, (3 << 6) | 0x24 is 0xE4.
        c = (c << 6) | (b & 0x3F);
    }
    i += static_cast<size_t>(len);
    return c;
}

}  // namespace

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::optional<std::u32string> codePoints(std::string_view utf8) {
    std::u32string out;
    // No increment here, as decodeAt moves i; empty text yields an empty string, not nullopt.
    for (size_t i = 0; i < utf8.size();) {
        auto c = decodeAt(utf8, i);
        if (!c) return std::nullopt;
        out += *c;
    }
    return out;
}

std::string decomposed(std::string_view utf8) { return platform::nfd(utf8); }

std::string composed(std::string_view utf8) { return platform::nfc(utf8); }

}  // namespace kelvarin::redaction
