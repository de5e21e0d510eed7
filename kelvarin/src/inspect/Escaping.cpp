/*
 * Turns untrusted text and entry names into forms that can be shown or linked. forTerminal and
 * forHtml share one loop: utf8At decodes a character, unsafeCodePoint decides whether it must
 * become a visible escape, and whatever passes goes to the caller's own writer. Links take another
 * path: entryHref first asks climbsOut and encodes only a name that it accepts.
 */
#include "inspect/Escaping.h"

#include <cstdio>

namespace kelvarin::inspect {

namespace {

// The length of the valid UTF-8 sequence at `i` (0 when invalid) and its
// code point.
size_t utf8At(std::string_view s, size_t i, uint32_t& cp) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    // A lone continuation byte (0x80 to 0xBF) or 0xF8 and above matches no lead pattern and gives
    // 0.
    size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return 0;
    // The mask keeps the lead byte's payload bits, and each continuation byte adds six: E2 80 AE
    // gives 2, then 0x80, then 0x202E.
    cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not UTF-8.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

// Tab and line feed count as unsafe too, so an escaped text stays on one line.
bool unsafeCodePoint(uint32_t cp) {
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) ||
           // Bidirectional embeddings, overrides and isolates; line and
           // paragraph separators.
           (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0x2028 ||
           cp == 0x2029 || cp == 0x200E || cp == 0x200F;
}

template <typename Plain>
std::string escaped(std::string_view s, Plain plain) {
    std::string out;
    out.reserve(s.size());
    char buf[16];
    for (size_t i = 0; i < s.size();) {
        uint32_t cp = 0;
        size_t len = utf8At(s, i, cp);
        if (len == 0) {
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(s[i]));
            out += buf;
            // Only one byte is consumed, so decoding resumes at the very next one: a cut-off E2 80
            // becomes \xe2\x80.
            ++i;
            continue;
        }
        if (unsafeCodePoint(cp)) {
            if (cp < 0x80)
                std::snprintf(buf, sizeof buf, "\\x%02x", cp);
            else
                std::snprintf(buf, sizeof buf, "\\u%04x", cp);
            out += buf;
        } else if (cp == '\\') {
            // A backslash of the text itself cannot pass for an escape.
            out += "\\\\";
        } else {
            plain(out, s.substr(i, len));
        }
        i += len;
    }
    return out;
}

}  // namespace

std::string forTerminal(std::string_view text) {
    return escaped(text, [](std::string& out, std::string_view c) { out += c; });
}

std::string forHtml(std::string_view text) {
    return escaped(text, [](std::string& out, std::string_view c) {
        // The first byte is enough: the bytes of a multi-byte character are all 0x80 or above and
        // match no case.
        switch (c[0]) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    });
}

bool climbsOut(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos)
        return true;
    if (name.size() >= 2 && name[1] == ':') return true;
    size_t start = 0;
    // With "a/../b" the components are "a", ".." and "b"; a name such as "..a" passes, since only
    // a whole component counts.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

std::string entryHref(std::string_view name) {
    if (climbsOut(name)) return {};
    static const char* hex = "0123456789ABCDEF";
    std::string out = "./";
    // The bytes must be unsigned, or c >> 4 could index hex with a negative number. A space
    // becomes %20, and a literal % becomes %25, so "%2F" in a name is not read back as a slash.
    for (unsigned char c : name) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '~' || c == '/' || c == '-';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace kelvarin::inspect
