#include "redaction/Spellings.h"

#include <re2/re2.h>

#include <algorithm>
#include <cctype>

#include "platform/Hex.h"
#include "platform/Unicode.h"
#include "redaction/Normalization.h"
#include "redaction/Redactor.h"

namespace kelvarin::redaction {

namespace detail {

std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Case folding that agrees with the matcher: full Unicode for UTF-8 text,
// ASCII and Latin-1 letters byte by byte otherwise (Latin-1 forms).
std::string foldKey(std::string_view s) {
    if (platform::isValidUtf8(s)) return platform::lowercased(s);
    std::string out(s);
    for (char& c : out) {
        auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7))
            c = static_cast<char>(u + 0x20);
    }
    return out;
}

namespace {

// ASCII letters as [xX], every other byte quoted.
std::string asciiAnyCase(std::string_view text) {
    std::string out;
    for (char c : text) {
        char lo = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        char up = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (static_cast<unsigned char>(c) < 0x80 && lo != up)
            out.append("[").append(1, lo).append(1, up).append("]");
        else
            out += RE2::QuoteMeta(std::string(1, c));
    }
    return out;
}

}  // namespace

// A pattern that matches the bytes of `form` in any letter case, for the
// matcher's Latin-1 mode (so that Latin-1 forms can be matched at all):
// each character of UTF-8 text becomes the alternation of its spellings.
std::string anyCasePattern(std::string_view form) {
    std::string out;
    if (!platform::isValidUtf8(form)) {
        for (char c : form) {
            auto u = static_cast<unsigned char>(c);
            std::string one(1, c);
            char other = c;
            if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7))
                other = static_cast<char>(u + 0x20);
            else if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7))
                other = static_cast<char>(u - 0x20);
            if (other == c)
                out += RE2::QuoteMeta(one);
            else
                out.append("[").append(one).append(1, other).append("]");
        }
        return out;
    }
    auto cps = codePoints(form);
    for (char32_t c : *cps) {
        std::string one;
        appendUtf8(one, c);
        if (c < 0x80) {
            out += asciiAnyCase(one);
            continue;
        }
        // A letter whose other case is several letters ("ß" is "SS" in
        // capitals, "ss" when typed without it) matches them in any case;
        // the capital sharp s is one letter of its own.
        std::string lower = platform::lowercased(one), upper = platform::uppercased(one);
        std::vector<std::string> spellings{one, lower, upper, platform::lowercased(upper),
                                           platform::uppercased(lower)};
        if (c == U'\u00df' || c == U'\u1e9e')
            spellings.insert(spellings.end(), {"\u00df", "\u1e9e"});
        std::sort(spellings.begin(), spellings.end());
        spellings.erase(std::unique(spellings.begin(), spellings.end()), spellings.end());
        if (spellings.size() == 1) {
            out += RE2::QuoteMeta(one);
            continue;
        }
        out += "(?:";
        for (size_t i = 0; i < spellings.size(); ++i)
            out.append(i ? "|" : "").append(asciiAnyCase(spellings[i]));
        out += ")";
    }
    return out;
}

// Letters, digits and "-._~" stay (and "/" when kept); a blank becomes "+"
// when form-encoded; every other byte is %XX.
std::string percentWith(std::string_view value, bool keepSlash, bool plusForSpace) {
    std::string out;
    for (char c : value) {
        auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~' ||
            (keepSlash && c == '/')) {
            out += c;
        } else if (plusForSpace && c == ' ') {
            out += '+';
        } else {
            out += '%';
            platform::appendHexByte(out, u, platform::HexCase::Upper);
        }
    }
    return out;
}

std::string percentAll(std::string_view value, bool plusForSpace) {
    return percentWith(value, false, plusForSpace);
}

std::string jsonForm(std::string_view value) {
    auto cps = codePoints(value);
    if (!cps) return std::string(value);
    std::string out;
    auto unit = [&](unsigned u) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += platform::hexDigit(u >> shift);
    };
    for (char32_t c : *cps) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(static_cast<unsigned>(c));
        }
    }
    return out;
}

// A JSON string as .ips crash reports write it: "/" escaped too.
std::string jsonSlashForm(std::string_view value) {
    std::string out;
    for (char c : jsonForm(value)) out += c == '/' ? std::string("\\/") : std::string(1, c);
    return out;
}

// Non-ASCII bytes as the escapes of security (octal) and of mDNS tools
// (decimal, the space too).
std::string escapedBytes(std::string_view value, bool decimal) {
    std::string out;
    for (char c : value) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x80 && !(decimal && c == ' ')) {
            out += c;
            continue;
        }
        out += '\\';
        unsigned base = decimal ? 10 : 8;
        out += static_cast<char>('0' + u / (base * base));
        out += static_cast<char>('0' + u / base % base);
        out += static_cast<char>('0' + u % base);
    }
    return out;
}

// Code points as NSString's description writes them ("\U00e4").
std::string nsStringForm(std::string_view value) {
    auto cps = codePoints(value);
    if (!cps) return std::string(value);
    std::string out;
    for (char32_t c : *cps) {
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        out += "\\U";
        for (int shift = c > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4)
            out += platform::hexDigit(static_cast<unsigned>(c >> shift));
    }
    return out;
}

// The ways one apostrophe is written: typed, typographic, HTML's.
std::vector<std::string> withEachApostrophe(std::string_view value) {
    static const std::string_view kMarks[] = {"'", "\u2019", "&#39;", "&apos;", "\\'"};
    std::vector<std::string> out{std::string(value)};
    for (std::string_view from : kMarks) {
        if (value.find(from) == std::string_view::npos) continue;
        for (std::string_view to : kMarks) {
            if (to == from) continue;
            std::string v(value);
            for (size_t at = 0; (at = v.find(from, at)) != std::string::npos; at += to.size())
                v.replace(at, from.size(), to);
            out.push_back(std::move(v));
        }
    }
    return out;
}

std::optional<std::string> latin1Form(std::string_view value) {
    auto cps = codePoints(value);
    if (!cps) return std::nullopt;
    std::string out;
    bool wide = false;
    for (char32_t c : *cps) {
        if (c > 0xFF) return std::nullopt;
        wide = wide || c >= 0x80;
        out += static_cast<char>(c);
    }
    if (!wide) return std::nullopt;
    return out;
}

std::string hexForm(std::string_view value) { return platform::hexEncode(value); }

bool uuidShaped(std::string_view v) {
    return v.size() >= 20 && v.find('-') != std::string_view::npos &&
           std::all_of(v.begin(), v.end(), [](char c) {
               return c == '-' || std::isxdigit(static_cast<unsigned char>(c));
           });
}

// A byte folded as the matcher's Latin-1 mode folds letters.
unsigned char foldedByte(char c) {
    auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7))
        return static_cast<unsigned char>(u + 0x20);
    return u;
}

namespace {

bool containsFolded(std::string_view text, std::string_view lowerNeedle) {
    return asciiLower(text).find(lowerNeedle) != std::string::npos;
}

}  // namespace

// A placeholder written the way the text it replaces was: a home's slashes
// escaped as the match escaped them, hex where the match was hex, so that
// no placeholder brings a "/" into a file name or an escaped string.
std::string inFormOf(std::string placeholder, std::string_view match, bool hex) {
    if (placeholder.find('/') == std::string::npos) return placeholder;
    if (hex) return hexForm(placeholder);
    std::string slash;
    if (match.find("\\/") != std::string_view::npos)
        slash = "\\/";
    else if (match.find('/') != std::string_view::npos)
        return placeholder;
    else if (containsFolded(match, "%252f"))
        slash = "%252F";
    else
        slash = "%2F";
    std::string out;
    for (char c : placeholder) out += c == '/' ? slash : std::string(1, c);
    return out;
}

}  // namespace detail

std::string percentEncoded(std::string_view value) {
    return detail::percentWith(value, true, false);
}

}  // namespace kelvarin::redaction
