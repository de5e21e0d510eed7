#include "redaction/Redactor.h"

#include <arpa/inet.h>
#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/Unicode.h"
#include "redaction/LeakCheck.h"
#include "redaction/Normalization.h"

namespace kelvarin::redaction {

namespace {

constexpr const char* kOctet = "(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])";

std::string ipv4Pattern() {
    std::string o = kOctet;
    return o + "\\." + o + "\\." + o + "\\." + o;
}

// Every textual IPv6 form: full, compressed, and with an IPv4 tail.
std::string ipv6Pattern() {
    const std::string h = "[0-9A-Fa-f]{1,4}";
    const std::string v4 = ipv4Pattern();
    return "(?:(?:" + h + ":){7}" + h +                 //
           "|(?:" + h + ":){1,7}:" +                    //
           "|(?:" + h + ":){1,6}:" + h +                //
           "|(?:" + h + ":){1,5}(?::" + h + "){1,2}" +  //
           "|(?:" + h + ":){1,4}(?::" + h + "){1,3}" +  //
           "|(?:" + h + ":){1,3}(?::" + h + "){1,4}" +  //
           "|(?:" + h + ":){1,2}(?::" + h + "){1,5}" +  //
           "|" + h + ":(?::" + h + "){1,6}" +           //
           "|:(?:(?::" + h + "){1,7}|:)" +              //
           "|(?:" + h + ":){6}" + v4 +                  //
           "|::(?:[Ff]{4}(?::0{1,4})?:)?" + v4 +        //
           "|(?:" + h + ":){1,5}:" + v4 + ")";
}

// Colon or dash separated, with or without leading zeros; dotted in three
// groups of four; twelve bare hex digits (also as ioreg prints data, "<...>").
const char* kMacPattern =
    "(?:[0-9A-Fa-f]{1,2}:){5}[0-9A-Fa-f]{1,2}|(?:[0-9A-Fa-f]{2}-){5}[0-9A-Fa-f]{2}"
    "|[0-9A-Fa-f]{4}\\.[0-9A-Fa-f]{4}\\.[0-9A-Fa-f]{4}|<[0-9A-Fa-f]{12}>|[0-9A-Fa-f]{12}";

// "@" also percent- and JSON-encoded; letters of any script (the bytes of
// UTF-8 sequences) in either part.
const char* kEmailPattern =
    "[A-Za-z0-9._%+\\-\\x{80}-\\x{ff}]+(?:@|%40|\\\\u0040)"
    "[A-Za-z0-9\\x{80}-\\x{ff}](?:[A-Za-z0-9\\-\\x{80}-\\x{ff}]*[A-Za-z0-9\\x{80}-\\x{ff}])?"
    "(?:\\.[A-Za-z0-9\\x{80}-\\x{ff}](?:[A-Za-z0-9\\-\\x{80}-\\x{ff}]*[A-Za-z0-9\\x{80}-\\x{ff}])?)"
    "*"
    "\\.(?:[A-Za-z]{2,}|[A-Za-z0-9\\-\\x{80}-\\x{ff}]{2,})";

// An IPv4 address spelled with dashes inside a host name
// ("ip-192-168-77-23.example.net").
std::string dashedIPv4Pattern() {
    std::string o = kOctet;
    return "[Ii][Pp]-" + o + "-" + o + "-" + o + "-" + o;
}

const char* kPlaceholderDomain = "@redacted.invalid";

// Letters of any script count as word characters: bytes of multi-byte
// UTF-8 sequences do.
bool isWordByte(char c) {
    auto u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u >= 0x80;
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool keptIPv4(const unsigned char* a) {
    if (a[0] == 127) return true;  // loopback
    if (a[0] == 0 && a[1] == 0 && a[2] == 0 && a[3] == 0) return true;
    if (a[0] == 255 && a[1] == 255 && a[2] == 255 && a[3] == 255) return true;
    // Documentation ranges (RFC 5737).
    if (a[0] == 192 && a[1] == 0 && a[2] == 2) return true;
    if (a[0] == 198 && a[1] == 51 && a[2] == 100) return true;
    if (a[0] == 203 && a[1] == 0 && a[2] == 113) return true;
    return false;
}

bool keptIPv6(const unsigned char* a) {
    static const unsigned char zero[16] = {};
    if (std::memcmp(a, zero, 15) == 0 && (a[15] == 0 || a[15] == 1)) return true;
    // Documentation prefix 2001:db8::/32 (RFC 3849).
    if (a[0] == 0x20 && a[1] == 0x01 && a[2] == 0x0d && a[3] == 0xb8) return true;
    // An IPv4-mapped address is kept when its IPv4 address would be.
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(a, mapped, 12) == 0) return keptIPv4(a + 12);
    return false;
}

const char* placeholderStem(Kind kind) {
    switch (kind) {
        case Kind::Account:
            return "user";
        case Kind::FullName:
            return "person";
        case Kind::Home:
            return "home";
        case Kind::Host:
            return "host";
        case Kind::Serial:
            return "serial";
        case Kind::HardwareUUID:
            return "hwuuid";
        case Kind::ProvisioningID:
            return "udid";
        case Kind::WiFi:
            return "wifi";
        case Kind::IPv4:
            return "ipv4-";
        case Kind::IPv6:
            return "ipv6-";
        case Kind::MAC:
            return "mac";
        case Kind::Email:
            return "email";
    }
    return "value";
}

}  // namespace

const char* kindName(Kind kind) {
    switch (kind) {
        case Kind::Account:
            return "account";
        case Kind::FullName:
            return "full name";
        case Kind::Home:
            return "home folder";
        case Kind::Host:
            return "host name";
        case Kind::Serial:
            return "serial number";
        case Kind::HardwareUUID:
            return "hardware UUID";
        case Kind::ProvisioningID:
            return "provisioning ID";
        case Kind::WiFi:
            return "Wi-Fi network";
        case Kind::IPv4:
            return "IPv4 address";
        case Kind::IPv6:
            return "IPv6 address";
        case Kind::MAC:
            return "MAC address";
        case Kind::Email:
            return "e-mail address";
    }
    return "value";
}

std::string percentEncoded(std::string_view value) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (char c : value) {
        auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            out += c;
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

namespace {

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
                out += "[" + one + std::string(1, other) + "]";
        }
        return out;
    }
    auto cps = codePoints(form);
    for (char32_t c : *cps) {
        std::string one;
        appendUtf8(one, c);
        if (c < 0x80) {
            char lo = static_cast<char>(std::tolower(static_cast<int>(c)));
            char up = static_cast<char>(std::toupper(static_cast<int>(c)));
            out += lo == up ? RE2::QuoteMeta(one) : "[" + std::string(1, lo) + up + "]";
            continue;
        }
        std::vector<std::string> spellings{one, platform::lowercased(one),
                                           platform::uppercased(one)};
        std::sort(spellings.begin(), spellings.end());
        spellings.erase(std::unique(spellings.begin(), spellings.end()), spellings.end());
        if (spellings.size() == 1) {
            out += RE2::QuoteMeta(one);
            continue;
        }
        out += "(?:";
        for (size_t i = 0; i < spellings.size(); ++i)
            out += (i ? "|" : "") + RE2::QuoteMeta(spellings[i]);
        out += ")";
    }
    return out;
}

std::string percentAll(std::string_view value, bool plusForSpace) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (char c : value) {
        auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else if (plusForSpace && c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

std::string jsonForm(std::string_view value) {
    auto cps = codePoints(value);
    if (!cps) return std::string(value);
    static const char* hex = "0123456789abcdef";
    std::string out;
    auto unit = [&](unsigned u) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += hex[(u >> shift) & 15];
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
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (char32_t c : *cps) {
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        out += "\\U";
        for (int shift = c > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4)
            out += hex[(c >> shift) & 15];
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

std::string hexForm(std::string_view value) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (char c : value) {
        auto u = static_cast<unsigned char>(c);
        out += hex[u >> 4];
        out += hex[u & 15];
    }
    return out;
}

bool uuidShaped(std::string_view v) {
    return v.size() >= 20 && v.find('-') != std::string_view::npos &&
           std::all_of(v.begin(), v.end(), [](char c) {
               return c == '-' || std::isxdigit(static_cast<unsigned char>(c));
           });
}

// The rule of an occurrence (docs/redaction.md), at a form's start: when
// its first character is a word character of a spaced script, the
// character before it is none, or an escape ends there ("%2F", "\u00e4",
// "\U00e4", "\342", "\n").
bool boundaryBefore(std::string_view text, size_t s) {
    using platform::CharClass;
    if (platform::charClassAt(text, s) != CharClass::Word) return true;
    if (platform::charClassBefore(text, s) == CharClass::Other) return true;
    if (s >= 3 && text[s - 3] == '%') return true;
    if (s >= 6 && text[s - 6] == '\\' && (text[s - 5] == 'u' || text[s - 5] == 'U')) return true;
    if (s >= 4 && text[s - 4] == '\\' && isDigit(text[s - 3])) return true;
    return s >= 2 && text[s - 2] == '\\';
}

// The same at a form's end.
bool boundaryAfter(std::string_view text, size_t e) {
    using platform::CharClass;
    if (platform::charClassBefore(text, e) != CharClass::Word) return true;
    return platform::charClassAt(text, e) == CharClass::Other;
}

std::string_view lineBefore(std::string_view text, size_t s) {
    size_t from = text.rfind('\n', s == 0 ? 0 : s - 1);
    from = (from == std::string_view::npos || s == 0) ? 0 : from + 1;
    if (s > 0 && text[from] == '\n') ++from;
    return text.substr(from, s - from);
}

std::string_view lineAround(std::string_view text, size_t s, size_t e) {
    std::string_view before = lineBefore(text, s);
    size_t end = text.find('\n', e);
    if (end == std::string_view::npos) end = text.size();
    size_t from = static_cast<size_t>(before.data() - text.data());
    return text.substr(from, end - from);
}

// A dotted number directly after a version word or in a version field
// ("version 7.1.2.3", "Version: 7.1 (7.1.2.3)", "CFBundleVersion = 7.1.2.3").
bool inVersionContext(std::string_view before) {
    std::string line =
        asciiLower(before.size() > 160 ? before.substr(before.size() - 160) : before);
    size_t at = line.rfind("version");
    if (at == std::string::npos) return false;
    // The first number after the word, and one in brackets after it; not
    // whatever follows ("version 7.1 from 10.0.0.5").
    static const RE2 tail(
        "[a-z]*[\"']?[ \\t]*[:=]?[ \\t]*[\"']?(?:v?[0-9][0-9.]*[ \\t]*[(\\[][ \\t]*)?v?");
    return RE2::FullMatch(re2::StringPiece(line.data() + at + 7, line.size() - at - 7), tail);
}

// Words that make a line about the network: there a dotted quad is an
// address wherever it stands.
bool inAddressContext(std::string_view line) {
    static const RE2 words(
        "(?i)(?:^|[^A-Za-z])(?:inet|ip|ipv4|addr|address|host|hostname|from|to|via|gateway|"
        "router|dns|server|nameserver|peer|remote|local|src|dst|source|destination|client|ping|"
        "connect|connected|connecting|subnet|netmask|broadcast|route|tcp[46]?|udp[46]?|"
        "established|listen|time_wait|close_wait|syn_sent|proxy|lease|dhcp|arp)(?:[^A-Za-z]|$)");
    return RE2::PartialMatch(re2::StringPiece(line.data(), line.size()), words);
}

// Where a dotted quad is a version, outside lines about the network: after
// a product's name ("KorvoGuard 7.1.2.3", a word with a capital inside) or
// a "/" ("KorvoGuard/7.1.2.3", a path's "/7.1.2.3/"), inside brackets
// ("(7.1.2.3)", a binary image's "(6.0 - 6.0.1.234)"), after "v", or in a
// JSON or plist field named for a build or a version.
bool inVersionPosition(std::string_view text, size_t s, bool network) {
    std::string_view before = lineBefore(text, s);
    if (before.size() > 160) before = before.substr(before.size() - 160);
    static const RE2 product("(?:^|[^A-Za-z0-9])[A-Za-z][a-z0-9]*[A-Z][A-Za-z0-9]*[ \\t]+$");
    re2::StringPiece b(before.data(), before.size());
    if (RE2::PartialMatch(b, product)) return true;
    if (network) return false;
    if (!before.empty() && (before.back() == 'v' || before.back() == 'V')) return true;
    if (!before.empty() && before.back() == '/' &&
        (before.size() < 2 ||
         (before[before.size() - 2] != '/' && before[before.size() - 2] != '@')))
        return true;
    size_t open = before.rfind('('), close = before.rfind(')');
    if (open != std::string_view::npos && (close == std::string_view::npos || close < open))
        return true;
    static const RE2 field(
        "(?i)\"?[a-z_]*(?:build|version|bundle)[a-z_]*\"?[ \\t]*[:=][ \\t]*\"?$");
    return RE2::PartialMatch(b, field);
}

// Words that say the line is about a network interface or a device's
// hardware address: only there are colon-separated hex bytes an address;
// elsewhere (a crash report's hex dump) they stay.
bool inMacContext(std::string_view line) {
    static const RE2 context(
        "(?i)(?:^|[^A-Za-z])(?:mac|ether|ethernet|bssid|lladdr|hwaddr|address|addr|wi-?fi|"
        "airport|bluetooth|router|gateway|arp|associated|station|peer|en[0-9]+|awdl[0-9]*|"
        "iomacaddress|macaddress|hardware)(?:[^A-Za-z]|$)");
    // Also inside camelCase keys ("ARPResolvedHardwareAddress") and after
    // "Roamed from", "device id", a DHCP packet's "chaddr".
    static const RE2 inside("(?i)address|addr|bssid|roamed|device[ _]?id|chaddr|dhcp");
    re2::StringPiece l(line.data(), line.size());
    return RE2::PartialMatch(l, context) || RE2::PartialMatch(l, inside);
}

// Where a short or ordinary-word account name can only be the account: in
// a path, "name@", "~name", an ls column, after a "User"/"Owner" label.
bool namesAccountHere(std::string_view text, size_t s, size_t e, char prev) {
    // A whole path component ("/Applications/Demo Studio.app" and
    // "/notes-demo.txt" hold none): it ends at the end, at a slash (also
    // escaped), or at what is no letter or digit and does not go on inside
    // a name.
    bool componentEnds = e >= text.size() || text[e] == '/' || text[e] == '\\' ||
                         (std::strchr(" .-_+", text[e]) == nullptr &&
                          platform::charClassAt(text, e) == platform::CharClass::Other);
    if (prev == '~') return true;
    std::string_view after = text.substr(e, 6);
    if (after.substr(0, 1) == "@" || asciiLower(after.substr(0, 3)) == "%40" || after == "\\u0040")
        return true;
    auto endsWith = [&](std::string_view tail) {
        return s >= tail.size() && asciiLower(text.substr(s - tail.size(), tail.size())) == tail;
    };
    if ((prev == '/' || endsWith("%2f") || endsWith("%252f")) && componentEnds) return true;
    std::string_view before = lineBefore(text, s);
    static const RE2 label(
        "(?i)(?:^|[^A-Za-z])(?:user|users|username|user name|owner|owned by|login|logname|"
        "account|uid=[0-9]+|for user|by)[ \\t]*(?:[:=(][ \\t]*)?[\"']?$");
    static const RE2 lsColumn(
        "^[-dlbcpsw][-rwxsStT]{9}[@+.]?[ \\t]+[0-9]+[ \\t]+(?:[^ \\t]+[ \\t]+)?$");
    // users.txt: "[501] [name] [/Users/name]".
    static const RE2 usersList("^\\[-?[0-9]+\\] \\[$");
    re2::StringPiece b(before.data(), before.size());
    if (RE2::PartialMatch(b, label) || RE2::FullMatch(b, lsColumn) ||
        (RE2::FullMatch(b, usersList) && e < text.size() && text[e] == ']'))
        return true;
    // The user column of ps: the name first on its line, then the process id.
    static const RE2 psRow("^[ \\t]+[0-9]+[ \\t]");
    std::string_view rest = text.substr(e, 32);
    return before.empty() && RE2::PartialMatch(re2::StringPiece(rest.data(), rest.size()), psRow);
}

// The number of 16-bit groups an IPv6 candidate spells out.
int ipv6Groups(std::string_view v) {
    int groups = 0;
    bool inGroup = false;
    for (char c : v) {
        if (c == '.') return groups + 1;  // an IPv4 tail is two groups, its first counted
        if (c == ':') {
            inGroup = false;
        } else if (!inGroup) {
            inGroup = true;
            ++groups;
        }
    }
    return groups;
}

bool mixedCaseHex(std::string_view v) {
    bool lower = false, upper = false;
    for (char c : v) {
        lower = lower || (c >= 'a' && c <= 'f');
        upper = upper || (c >= 'A' && c <= 'F');
    }
    return lower && upper;
}

// Six bytes of a MAC candidate in any of its spellings, as "xx:xx:..".
std::optional<std::string> macKey(std::string_view v) {
    std::string digits;
    std::vector<std::string> groups;
    std::string cur;
    std::string_view body = v;
    if (!body.empty() && body.front() == '<') body = body.substr(1, body.size() - 2);
    bool separated = body.find_first_of(":-") != std::string_view::npos;
    if (separated) {
        for (char c : body) {
            if (c == ':' || c == '-') {
                groups.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        groups.push_back(cur);
        if (groups.size() != 6) return std::nullopt;
        for (auto& g : groups) digits += (g.size() == 1 ? "0" : "") + g;
    } else {
        for (char c : body)
            if (c != '.') digits += c;
    }
    if (digits.size() != 12) return std::nullopt;
    std::string key;
    for (size_t i = 0; i < 12; i += 2) {
        if (i) key += ':';
        key += asciiLower(digits.substr(i, 2));
    }
    return key;
}

// Values this long are also sought where a tool wrapped them.
constexpr size_t kWrappableChars = 8;

// A byte folded as the matcher's Latin-1 mode folds letters.
unsigned char foldedByte(char c) {
    auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7))
        return static_cast<unsigned char>(u + 0x20);
    return u;
}

// Where a wrapped value's bytes meet across a line break: two bytes on
// each side, folded, kNoByte where the value begins or ends. Hashed into a
// table of bits, so that a line end is passed at a glance when no wrappable
// form has its neighbours there; the table ends with one bit per pair of
// the two middle bytes, asked first.
constexpr unsigned kNoByte = 0x100;
constexpr unsigned kJointBits = 20;
constexpr size_t kJointTable = (size_t{1} << kJointBits) + (size_t{1} << 16);

size_t middlePair(unsigned b, unsigned c) { return (size_t{1} << kJointBits) + (b << 8 | c); }

size_t jointHash(unsigned a, unsigned b, unsigned c, unsigned d) {
    uint64_t v = uint64_t{a} | uint64_t{b} << 9 | uint64_t{c} << 18 | uint64_t{d} << 27;
    return static_cast<size_t>((v * 0x9E3779B97F4A7C15ULL) >> (64 - kJointBits));
}

void addJoints(std::vector<bool>& table, std::string_view form) {
    for (size_t i = 1; i < form.size(); ++i) {
        unsigned a = i >= 2 ? foldedByte(form[i - 2]) : kNoByte;
        unsigned d = i + 1 < form.size() ? foldedByte(form[i + 1]) : kNoByte;
        table[jointHash(a, foldedByte(form[i - 1]), foldedByte(form[i]), d)] = true;
        table[middlePair(foldedByte(form[i - 1]), foldedByte(form[i]))] = true;
    }
}

// `a` and `d` are kNoByte where the line before holds one byte only, or
// the line after does.
bool mayJoin(const std::vector<bool>& table, unsigned a, unsigned b, unsigned c, unsigned d) {
    if (!table[middlePair(b, c)]) return false;
    for (unsigned before : {a, kNoByte})
        for (unsigned after : {d, kNoByte})
            if (table[jointHash(before, b, c, after)]) return true;
    return false;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool containsFolded(std::string_view text, std::string_view lowerNeedle) {
    return asciiLower(text).find(lowerNeedle) != std::string::npos;
}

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

template <size_t N>
bool isOneOf(std::string_view name, const char* const (&words)[N]) {
    std::string lower = platform::lowercased(name);
    return std::any_of(std::begin(words), std::end(words),
                       [&](const char* w) { return lower == w; });
}

}  // namespace

bool isOrdinaryWord(std::string_view name) {
    // Words that name things in diagnostics text and that people also pick
    // as account names.
    static const char* const kWords[] = {
        "admin",   "administrator", "apple",  "app",     "apps",    "archive", "audio",   "backup",
        "build",   "cache",         "client", "cloud",   "code",    "config",  "console", "data",
        "debug",   "default",       "demo",   "desktop", "dev",     "device",  "docs",    "error",
        "family",  "files",         "guest",  "home",    "host",    "info",    "kiosk",   "lab",
        "library", "local",         "login",  "mac",     "macbook", "mail",    "main",    "master",
        "media",   "mobile",        "music",  "network", "office",  "owner",   "photo",   "print",
        "public",  "root",          "sales",  "school",  "server",  "service", "setup",   "shared",
        "staff",   "student",       "studio", "support", "system",  "teacher", "team",    "temp",
        "test",    "tester",        "tmp",    "train",   "update",  "user",    "users",   "video",
        "web",     "work",          "admin1", "test1",   "user1",
    };
    return isOneOf(name, kWords);
}

bool isEnglishWord(std::string_view name) {
    // English words that are also given names or picked as account names;
    // hidden everywhere they would take the word out of every sentence
    // ("The daemon will restart").
    static const char* const kWords[] = {
        "will",    "mark",   "bill",   "frank",   "grant",   "hope",    "grace",   "faith",
        "chase",   "drew",   "miles",  "rich",    "cliff",   "dale",    "glen",    "heath",
        "lane",    "mason",  "page",   "penny",   "brook",   "dawn",    "summer",  "april",
        "june",    "july",   "august", "holly",   "lily",    "daisy",   "violet",  "heather",
        "jade",    "pearl",  "ruby",   "amber",   "crystal", "rose",    "poppy",   "sage",
        "willow",  "river",  "storm",  "stone",   "wolf",    "hawk",    "star",    "sunny",
        "sandy",   "rusty",  "buddy",  "chip",    "duke",    "king",    "prince",  "earl",
        "major",   "judge",  "chance", "charity", "honor",   "justice", "liberty", "destiny",
        "harmony", "melody", "hunter", "archer",  "baker",   "cook",    "carter",  "cooper",
        "fisher",  "miller", "porter", "potter",  "smith",   "taylor",  "turner",  "walker",
        "warren",  "young",  "long",   "white",   "black",   "brown",   "green",   "gray",
        "grey",    "bell",   "wood",   "hill",    "ford",    "field",   "banks",   "burns",
        "case",    "cross",  "early",  "free",    "gold",    "hall",    "hart",    "little",
        "love",    "lucky",  "noble",  "north",   "park",    "price",   "reed",    "rice",
        "rock",    "rush",   "shore",  "snow",    "spring",  "strong",  "sweet",   "swift",
        "carol",   "gene",   "jack",   "pat",     "rob",     "sue",     "ray",     "art",
        "guy",     "don",    "max",    "may",     "joy",     "eve",     "ivy",     "iris",
        "sky",     "fox",    "bear",   "lee",     "west",    "east",    "south",   "dean",
    };
    return isOneOf(name, kWords);
}

struct Redactor::Matchers {
    std::unique_ptr<RE2> all;    // known values and patterns, leftmost-longest
    std::unique_ptr<RE2> known;  // known values only, tried where a pattern was refused
    std::unique_ptr<RE2> split;  // the forms that may be wrapped; null when none
    std::unique_ptr<RE2> ipv4, dashedIPv4, ipv6, mac, email;
};

Redactor::Redactor() : m_(std::make_unique<Matchers>()), check_(std::make_unique<LeakCheck>()) {}
Redactor::~Redactor() = default;

bool Redactor::isRestricted(std::string_view value) const {
    return value.size() < 4 || isOrdinaryWord(value) || isEnglishWord(value);
}

void Redactor::addForm(std::string form, size_t index, Rule rule) {
    if (form.empty()) return;
    std::string key = foldKey(form);
    if (forms_.count(key)) return;
    forms_.emplace(key, FormOf{index, rule});
    formOrder_.push_back(std::move(form));
    longestForm_ = std::max(longestForm_, formOrder_.back().size());
}

void Redactor::addKnownValue(Kind kind, std::string_view value, std::string_view ownerAccount) {
    if (prepared_ || value.size() < 2 || value.find_first_of("\r\n") != std::string_view::npos)
        return;
    if (forms_.count(foldKey(value))) return;
    size_t index = known_.size();
    bool restricted = kind == Kind::Account && isRestricted(value);
    known_.push_back({kind, std::string(value), std::string(ownerAccount), -1, restricted});
    // Every spelling: as given, composed and decomposed, with each way of
    // writing an apostrophe; each also percent-encoded (with "/" kept and as
    // %2F, and once more as %252F), form-encoded, JSON-escaped (with and
    // without escaped slashes), in octal, decimal and NSString escapes and
    // in Latin-1.
    std::vector<std::string> spellings;
    for (const std::string& v : withEachApostrophe(value))
        for (std::string s : {v, composed(v), decomposed(v)})
            if (std::find(spellings.begin(), spellings.end(), s) == spellings.end())
                spellings.push_back(s);
    for (const auto& s : spellings) {
        addForm(s, index, Rule::Word);
        addForm(percentEncoded(s), index, Rule::Word);
        std::string all = percentAll(s, false);
        addForm(all, index, Rule::Word);
        std::string twice;
        for (char c : all) twice += c == '%' ? std::string("%25") : std::string(1, c);
        addForm(twice, index, Rule::Word);
        if (restricted) continue;
        addForm(percentAll(s, true), index, Rule::Word);
        addForm(jsonForm(s), index, Rule::Word);
        addForm(jsonSlashForm(s), index, Rule::Word);
        addForm(escapedBytes(s, false), index, Rule::Word);
        addForm(escapedBytes(s, true), index, Rule::Word);
        addForm(nsStringForm(s), index, Rule::Word);
        if (auto latin1 = latin1Form(s)) addForm(*latin1, index, Rule::Word);
    }
    if (restricted) return;
    // Data as ioreg prints it, and a UUID without its dashes.
    if (value.size() >= 4) addForm(hexForm(value), index, Rule::Anywhere);
    if (uuidShaped(value)) {
        std::string bare;
        for (char c : value)
            if (c != '-') bare += c;
        addForm(bare, index, Rule::Word);
    }
}

std::vector<std::pair<Kind, std::string>> Redactor::knownValues() const {
    std::vector<std::pair<Kind, std::string>> out;
    for (const auto& k : known_) out.emplace_back(k.kind, k.value);
    return out;
}

bool Redactor::prepare() {
    RE2::Options opt;
    opt.set_longest_match(true);
    opt.set_log_errors(false);
    opt.set_max_mem(64 << 20);
    // Latin-1 mode: a known value's Latin-1 bytes are matched like its UTF-8.
    opt.set_encoding(RE2::Options::EncodingLatin1);
    std::vector<std::string> forms = formOrder_;
    // Longest first keeps the alternation's behaviour obvious when read.
    std::sort(forms.begin(), forms.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    std::string literals;
    for (const auto& f : forms) {
        if (!literals.empty()) literals += '|';
        literals += anyCasePattern(f);
    }
    // A value of eight or more characters may be wrapped by a tool.
    std::string wrappable;
    splitJoints_.assign(kJointTable, false);
    splitLongest_ = 0;
    for (const auto& f : forms) {
        const Known& k = known_[forms_.at(foldKey(f)).index];
        auto cps = codePoints(k.value);
        if (k.restricted || (cps ? cps->size() : k.value.size()) < kWrappableChars) continue;
        if (!wrappable.empty()) wrappable += '|';
        wrappable += anyCasePattern(f);
        splitLongest_ = std::max(splitLongest_, f.size());
        std::vector<std::string> spellings{f};
        if (platform::isValidUtf8(f))
            spellings = {f, platform::lowercased(f), platform::uppercased(f)};
        for (const auto& sp : spellings) addJoints(splitJoints_, sp);
    }
    std::string patterns = std::string(kEmailPattern) + "|" + ipv6Pattern() + "|" + kMacPattern +
                           "|" + ipv4Pattern() + "|" + dashedIPv4Pattern();
    std::string all = literals.empty() ? patterns : literals + "|" + patterns;
    m_->all = std::make_unique<RE2>(all, opt);
    m_->known = std::make_unique<RE2>(literals.empty() ? "a^" : literals, opt);
    m_->ipv4 = std::make_unique<RE2>(ipv4Pattern(), opt);
    m_->dashedIPv4 = std::make_unique<RE2>(dashedIPv4Pattern(), opt);
    m_->ipv6 = std::make_unique<RE2>(ipv6Pattern(), opt);
    m_->mac = std::make_unique<RE2>(kMacPattern, opt);
    m_->email = std::make_unique<RE2>(kEmailPattern, opt);
    m_->split = wrappable.empty() ? nullptr : std::make_unique<RE2>(wrappable, opt);
    prepared_ = (!m_->split || m_->split->ok()) && m_->all->ok() && m_->known->ok() &&
                m_->ipv4->ok() && m_->dashedIPv4->ok() && m_->ipv6->ok() && m_->mac->ok() &&
                m_->email->ok() && prepareCheck(false);
    return prepared_;
}

size_t Redactor::overlap() const {
    // Also the tail of a line that a value wrapped into the next may begin in.
    return std::max<size_t>(longestForm_, 320) + 64 + kSplitBlanks + 1;
}

std::string Redactor::placeholderForKnown(size_t index) {
    Known& k = known_[index];
    if (k.placeholder < 0) {
        int kind = static_cast<int>(k.kind);
        std::string text;
        k.placeholder = ++next_[kind];
        if (k.kind == Kind::Home) {
            // The folder keeps its place: "/Users/alice" becomes "/Users/user1",
            // so paths stay paths; a last component that is not the account's
            // name becomes "homeN".
            std::string_view home(k.value);
            while (home.size() > 1 && home.back() == '/') home.remove_suffix(1);
            size_t slash = home.rfind('/');
            std::string_view leaf = slash == std::string_view::npos ? home : home.substr(slash + 1);
            auto owner = forms_.find(foldKey(k.owner));
            if (slash != std::string_view::npos) text.assign(home.substr(0, slash + 1));
            if (!k.owner.empty() && foldKey(leaf) == foldKey(k.owner) && owner != forms_.end() &&
                known_[owner->second.index].kind == Kind::Account)
                text.append(placeholderForKnown(owner->second.index));
            else
                text.append(placeholderStem(k.kind)).append(std::to_string(k.placeholder));
        } else {
            text = placeholderStem(k.kind) + std::to_string(k.placeholder);
        }
        counts_[kind].values++;
        mapping_.push_back({k.kind, text, k.value});
        k.placeholder = static_cast<int>(mapping_.size() - 1);
    }
    return mapping_[static_cast<size_t>(k.placeholder)].placeholder;
}

std::string Redactor::placeholderForPattern(Kind kind, const std::string& key) {
    auto& table = patternPlaceholders_[static_cast<int>(kind)];
    auto it = table.find(key);
    if (it == table.end()) {
        int n = ++next_[static_cast<int>(kind)];
        std::string text = placeholderStem(kind) + std::to_string(n);
        if (kind == Kind::Email) text += kPlaceholderDomain;
        counts_[static_cast<int>(kind)].values++;
        mapping_.push_back({kind, text, key});
        it = table.emplace(key, static_cast<int>(mapping_.size() - 1)).first;
    }
    counts_[static_cast<int>(kind)].occurrences++;
    return mapping_[static_cast<size_t>(it->second)].placeholder;
}

std::optional<std::string> Redactor::knownReplacement(std::string_view text, size_t s, size_t e,
                                                      char prev, const FormOf& form) {
    const Known& k = known_[form.index];
    if (form.rule == Rule::Word && (!boundaryBefore(text, s) || !boundaryAfter(text, e)))
        return std::nullopt;
    if (k.restricted && !namesAccountHere(text, s, e, prev)) return std::nullopt;
    counts_[static_cast<int>(k.kind)].occurrences++;
    return inFormOf(placeholderForKnown(form.index), text.substr(s, e - s),
                    form.rule == Rule::Anywhere);
}

std::optional<std::string> Redactor::replacementFor(std::string_view text, size_t s, size_t e,
                                                    char prev) {
    std::string_view v = text.substr(s, e - s);
    char next = e < text.size() ? text[e] : '\n';
    char afterNext = e + 1 < text.size() ? text[e + 1] : '\n';
    re2::StringPiece piece(v.data(), v.size());

    auto known = forms_.find(foldKey(v));
    if (known != forms_.end()) return knownReplacement(text, s, e, prev, known->second);
    if (RE2::FullMatch(piece, *m_->email)) {
        std::string key = foldKey(v);
        for (const char* at : {"%40", "\\u0040"}) {
            size_t p = key.find(at);
            if (p != std::string::npos) key.replace(p, std::strlen(at), "@");
        }
        // Our own placeholder, met again (the run record): it stays.
        if (key.size() > std::strlen(kPlaceholderDomain) &&
            key.compare(key.size() - std::strlen(kPlaceholderDomain), std::string::npos,
                        kPlaceholderDomain) == 0)
            return std::nullopt;
        // Extension identifiers look like addresses; support needs them.
        if (rules_.extensionIds) return std::nullopt;
        if (rules_.extensionPrefs) {
            std::string line = asciiLower(lineAround(text, s, e));
            for (const char* word : {"extension", "addon", "add-on", ".xpi"})
                if (line.find(word) != std::string::npos) return std::nullopt;
        }
        return placeholderForPattern(Kind::Email, key);
    }
    auto addressChar = [](char c) { return isWordByte(c) || c == '_' || c == ':'; };
    if (RE2::FullMatch(piece, *m_->mac)) {
        if (v.front() != '<' &&
            (addressChar(prev) || prev == '-' || prev == '.' || addressChar(next) || next == '-' ||
             (next == '.' && isWordByte(afterNext))))
            return std::nullopt;
        auto key = macKey(v);
        if (!key) return std::nullopt;
        bool dotted = v.find('.') != std::string_view::npos;
        // Six pairs with dashes, or with colons in a JSON string (a key),
        // are a MAC address wherever they stand; the rest only where the
        // line says so (a crash report's hex dump stays).
        static const RE2 dashed("(?:[0-9A-Fa-f]{2}-){5}[0-9A-Fa-f]{2}");
        static const RE2 coloned("(?:[0-9A-Fa-f]{2}:){5}[0-9A-Fa-f]{2}");
        bool canonical = RE2::FullMatch(piece, dashed) ||
                         (prev == '"' && next == '"' && RE2::FullMatch(piece, coloned));
        if (!dotted && !canonical && !inMacContext(lineAround(text, s, e))) return std::nullopt;
        if (v.front() == '<') return "<" + placeholderForPattern(Kind::MAC, *key) + ">";
        return placeholderForPattern(Kind::MAC, *key);
    }
    if (RE2::FullMatch(piece, *m_->ipv4)) {
        std::string_view line = lineAround(text, s, e);
        const bool network = inAddressContext(line);
        // Not part of a longer dotted number (a version, an OID), unless
        // netstat wrote a port after it ("10.0.0.5.443").
        if (isDigit(prev) || prev == '.' || isDigit(next)) return std::nullopt;
        if (next == '.' && isDigit(afterNext)) {
            size_t end = e + 1;
            while (end < text.size() && isDigit(text[end]) && end - e <= 6) ++end;
            if (!network || end - e - 1 > 5 || (end < text.size() && text[end] == '.'))
                return std::nullopt;
        }
        if (rules_.versions || inVersionContext(lineBefore(text, s))) return std::nullopt;
        // On a line about the network only a product's name makes a version.
        if (inVersionPosition(text, s, network)) return std::nullopt;
        unsigned char a[4];
        std::string s4(v);
        if (::inet_pton(AF_INET, s4.c_str(), a) != 1) return std::nullopt;
        if (keptIPv4(a)) return s4;
        return placeholderForPattern(Kind::IPv4, s4);
    }
    if (RE2::FullMatch(piece, *m_->dashedIPv4)) {
        if (isDigit(next) || (next == '-' && isDigit(afterNext))) return std::nullopt;
        std::string s4(v.substr(3));
        std::replace(s4.begin(), s4.end(), '-', '.');
        unsigned char a[4];
        if (::inet_pton(AF_INET, s4.c_str(), a) != 1) return std::nullopt;
        if (keptIPv4(a)) return std::string(v);
        return std::string(v.substr(0, 3)) + placeholderForPattern(Kind::IPv4, s4);
    }
    if (RE2::FullMatch(piece, *m_->ipv6)) {
        if (addressChar(prev) || prev == '.' || addressChar(next)) return std::nullopt;
        // "Thread 1::", "Db::add(": labels and symbols, not addresses.
        if (ipv6Groups(v) < 2 || mixedCaseHex(v) || next == '(' || next == '<') return std::nullopt;
        unsigned char a[16];
        std::string s6(v);
        if (::inet_pton(AF_INET6, s6.c_str(), a) != 1) return std::nullopt;
        if (keptIPv6(a)) return s6;
        char canon[INET6_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET6, a, canon, sizeof canon);
        return placeholderForPattern(Kind::IPv6, canon);
    }
    // A known value whose case folding differs between the matcher and
    // our key (rare scripts): find it the slow way.
    for (const auto& form : formOrder_) {
        RE2::Options opt;
        opt.set_encoding(RE2::Options::EncodingLatin1);
        opt.set_log_errors(false);
        RE2 one(anyCasePattern(form), opt);
        if (one.ok() && RE2::FullMatch(piece, one))
            return knownReplacement(text, s, e, prev, forms_.at(foldKey(form)));
    }
    return std::nullopt;
}

std::optional<std::string> Redactor::splitReplacement(std::string_view text, size_t s, size_t e,
                                                      std::string_view joined) {
    auto form = forms_.find(foldKey(joined));
    if (form == forms_.end()) {
        // A form whose case folding differs between the matcher and our key.
        re2::StringPiece piece(joined.data(), joined.size());
        for (const auto& f : formOrder_) {
            RE2::Options opt;
            opt.set_encoding(RE2::Options::EncodingLatin1);
            opt.set_log_errors(false);
            RE2 one(anyCasePattern(f), opt);
            if (one.ok() && RE2::FullMatch(piece, one)) {
                form = forms_.find(foldKey(f));
                break;
            }
        }
        if (form == forms_.end()) return std::nullopt;
    }
    const Known& k = known_[form->second.index];
    if (k.restricted) return std::nullopt;
    if (form->second.rule == Rule::Word && (!boundaryBefore(text, s) || !boundaryAfter(text, e)))
        return std::nullopt;
    counts_[static_cast<int>(k.kind)].occurrences++;
    return inFormOf(placeholderForKnown(form->second.index), joined,
                    form->second.rule == Rule::Anywhere);
}

void Redactor::findSplits(std::string_view text, size_t from, size_t limit,
                          std::vector<Edit>& edits) {
    if (!m_->split) return;
    size_t floor = from;  // what an earlier wrapped value took
    std::string joined;
    for (size_t b = text.find('\n', from); b != std::string_view::npos && b < limit;
         b = text.find('\n', b + 1)) {
        // The line's end before the break: without CR and trailing blanks.
        size_t tailEnd = b;
        if (tailEnd > floor && text[tailEnd - 1] == '\r') --tailEnd;
        for (size_t n = 0; tailEnd > floor && n < kSplitBlanks && isBlank(text[tailEnd - 1]); ++n)
            --tailEnd;
        // The next line's start after its indentation.
        size_t headStart = b + 1;
        for (size_t n = 0; headStart < text.size() && n < kSplitBlanks && isBlank(text[headStart]);
             ++n)
            ++headStart;
        if (tailEnd <= floor || headStart >= text.size()) continue;
        // Line breaks and blanks are in no form: the joint test refuses them.
        unsigned before = tailEnd - 1 > floor && text[tailEnd - 2] != '\n'
                              ? foldedByte(text[tailEnd - 2])
                              : kNoByte;
        unsigned after = headStart + 1 < text.size() ? foldedByte(text[headStart + 1]) : kNoByte;
        if (!mayJoin(splitJoints_, before, foldedByte(text[tailEnd - 1]),
                     foldedByte(text[headStart]), after))
            continue;
        size_t lineStart = text.rfind('\n', tailEnd - 1);
        lineStart = lineStart == std::string_view::npos ? 0 : lineStart + 1;
        size_t tailStart = std::max({floor, lineStart, tailEnd - std::min(tailEnd, splitLongest_)});
        size_t headEnd = headStart;
        while (headEnd < text.size() && headEnd - headStart < splitLongest_ &&
               text[headEnd] != '\n' && text[headEnd] != '\r')
            ++headEnd;
        joined.assign(text.substr(tailStart, tailEnd - tailStart));
        joined.append(text.substr(headStart, headEnd - headStart));
        const size_t cut = tailEnd - tailStart;
        re2::StringPiece input(joined.data(), joined.size());
        re2::StringPiece m;
        for (size_t p = 0; p < cut;) {
            if (!m_->split->Match(input, p, joined.size(), RE2::UNANCHORED, &m, 1)) break;
            size_t ms = static_cast<size_t>(m.data() - joined.data());
            size_t me = ms + m.size();
            if (ms >= cut) break;
            if (me <= cut) {  // whole on this line: the line's own matcher takes it
                p = ms + 1;
                continue;
            }
            size_t s = tailStart + ms, e = headStart + (me - cut);
            auto rep = splitReplacement(text, s, e, std::string_view(joined).substr(ms, me - ms));
            if (!rep) {
                p = ms + 1;
                continue;
            }
            edits.push_back({s, tailEnd, std::move(*rep)});
            edits.push_back({headStart, e, std::string()});
            floor = e;
            break;
        }
    }
}

size_t Redactor::rewrite(std::string_view text, size_t from, size_t limit, bool final,
                         std::string& out) {
    std::vector<Edit> edits;
    findSplits(text, from, limit, edits);
    re2::StringPiece input(text.data(), text.size());
    re2::StringPiece m;
    size_t pos = from, emitted = from;
    for (size_t next = 0;; ++next) {
        // Matches end before the next wrapped value's piece.
        const size_t end = next < edits.size() ? edits[next].s : text.size();
        while (pos < limit && pos < end) {
            if (!m_->all->Match(input, pos, end, RE2::UNANCHORED, &m, 1)) break;
            size_t s = static_cast<size_t>(m.data() - text.data());
            size_t e = s + m.size();
            if (s >= limit) break;
            // A match that reaches the end of what is held may go on in the
            // next piece: keep it for then.
            if (!final && e == text.size() && limit < text.size()) {
                limit = s;
                break;
            }
            if (e == s) {
                pos = s + 1;
                continue;
            }
            char before = s == 0 ? '\n' : text[s - 1];
            auto rep = replacementFor(text, s, e, before);
            if (!rep) {
                // The longest candidate here was refused ("cafe::" is no
                // address): a known value may still begin at this place.
                re2::StringPiece km;
                if (m_->known->Match(input, s, end, RE2::ANCHOR_START, &km, 1) && km.size() > 0 &&
                    km.size() < m.size()) {
                    e = s + km.size();
                    auto f = forms_.find(foldKey(text.substr(s, e - s)));
                    if (f != forms_.end()) rep = knownReplacement(text, s, e, before, f->second);
                }
            }
            if (!rep) {
                pos = s + 1;
                continue;
            }
            out.append(text.substr(emitted, s - emitted));
            out += *rep;
            emitted = pos = e;
        }
        if (next == edits.size()) break;
        const Edit& edit = edits[next];
        out.append(text.substr(emitted, edit.s - emitted));
        out += edit.text;
        emitted = pos = edit.e;
    }
    size_t consumed = std::max(limit, emitted);
    out.append(text.substr(emitted, consumed - emitted));
    return consumed;
}

std::string Redactor::redact(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    rewrite(text, 0, text.size(), true, out);
    return out;
}

std::string Redactor::redactAccountName(std::string_view name) {
    auto form = forms_.find(foldKey(name));
    if (form == forms_.end() || known_[form->second.index].kind != Kind::Account)
        return redact(name);
    counts_[static_cast<int>(Kind::Account)].occurrences++;
    return placeholderForKnown(form->second.index);
}

void Redactor::Stream::write(std::string_view piece, std::string& out) {
    carry_.append(piece);
    size_t limit = 0;
    size_t nl = carry_.rfind('\n');
    // Whole lines are rewritten; a wrapped value spans one line break, so
    // the last break waits until enough of the next line is there.
    const size_t reach = r_.splitReach();
    if (nl != std::string::npos) {
        if (carry_.size() - nl - 1 >= reach) {
            limit = nl + 1;
        } else if (nl > 0) {
            size_t before = carry_.rfind('\n', nl - 1);
            if (before != std::string::npos) limit = before + 1;
        }
    }
    // A line longer than twice the longest match is cut, keeping enough
    // behind for a match across the cut (and the tail of a wrapped value).
    if (limit == 0 && carry_.size() > 2 * r_.overlap()) {
        limit = carry_.size() - r_.overlap();
        if (nl != std::string::npos) limit = std::min(limit, nl > reach + 1 ? nl - reach - 1 : 0);
    }
    if (limit <= context_) return;
    size_t used = r_.rewrite(carry_, context_, limit, false, out);
    // A few bytes stay as the context of what follows (the word rule looks
    // at the character and the escape before a value).
    context_ = std::min(kContext, used);
    carry_.erase(0, used - context_);
}

void Redactor::Stream::finish(std::string& out) {
    r_.rewrite(carry_, context_, carry_.size(), true, out);
    carry_.clear();
    context_ = 0;
}

std::string Redactor::maskInBinary(std::string_view bytes) {
    std::string out(bytes);
    // A lower-cased copy to search in (ASCII letters only: binary data).
    std::string lowered = asciiLower(bytes);
    auto utf16 = [](std::string_view utf8, bool bigEndian) {
        std::string o;
        auto cps = codePoints(utf8);
        if (!cps) return o;
        for (char32_t c : *cps) {
            if (c >= 0x10000) return std::string();
            char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
            o += bigEndian ? hi : lo;
            o += bigEndian ? lo : hi;
        }
        return o;
    };
    for (size_t index = 0; index < known_.size(); ++index) {
        const Known& k = known_[index];
        if (k.restricted) continue;
        for (const std::string& spelling : {k.value, composed(k.value), decomposed(k.value)}) {
            std::string low = asciiLower(spelling);
            for (int enc = 0; enc < 3; ++enc) {
                std::string needle = enc == 0 ? low : utf16(low, enc == 2);
                if (needle.empty()) continue;
                size_t unit = enc == 0 ? 1 : 2;
                for (size_t at = 0; (at = lowered.find(needle, at)) != std::string::npos;) {
                    std::string ph = placeholderForKnown(index);
                    counts_[static_cast<int>(k.kind)].occurrences++;
                    size_t chars = needle.size() / unit;
                    std::string fill = ph.size() <= chars ? ph + std::string(chars - ph.size(), '_')
                                                          : std::string(chars, '#');
                    std::string encoded = enc == 0 ? fill : utf16(fill, enc == 2);
                    out.replace(at, needle.size(), encoded);
                    lowered.replace(at, needle.size(), encoded);
                    at += needle.size();
                }
            }
        }
    }
    return out;
}

bool Redactor::prepareCheck(bool withFound) {
    check_ = std::make_unique<LeakCheck>();
    for (size_t i = 0; i < known_.size(); ++i)
        check_->add(
            known_[i].value, i,
            known_[i].restricted ? LeakCheck::Position::Account : LeakCheck::Position::Word);
    if (withFound) {
        // Addresses met by pattern: from now on sought in every spelling.
        for (size_t i = 0; i < mapping_.size(); ++i) {
            const Mapping& m = mapping_[i];
            if (m.kind != Kind::Email && m.kind != Kind::IPv4 && m.kind != Kind::MAC) continue;
            const size_t id = kFoundBase + i;
            check_->add(m.value, id, LeakCheck::Position::Word);
            if (m.kind != Kind::MAC) continue;
            std::string bare;
            for (char c : m.value)
                if (c != ':') bare += c;
            std::string dashed = m.value;
            std::replace(dashed.begin(), dashed.end(), ':', '-');
            check_->add(dashed, id, LeakCheck::Position::Word);
            check_->add(bare, id, LeakCheck::Position::Word);
            check_->add(bare.substr(0, 4) + "." + bare.substr(4, 4) + "." + bare.substr(8), id,
                        LeakCheck::Position::Word);
        }
    }
    return check_->prepare();
}

std::string Redactor::placeholderForHit(size_t id, std::string_view match) {
    if (id >= kFoundBase) {
        const Mapping& m = mapping_[id - kFoundBase];
        counts_[static_cast<int>(m.kind)].occurrences++;
        return m.placeholder;
    }
    counts_[static_cast<int>(known_[id].kind)].occurrences++;
    bool hex = !match.empty() && std::all_of(match.begin(), match.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) != 0;
    });
    return inFormOf(placeholderForKnown(id), match, hex);
}

size_t Redactor::maskFrom(std::string& text, size_t from, size_t cut) {
    auto hits = check_->find(text, from);
    std::string out;
    size_t emitted = 0, masked = 0;
    for (const auto& h : hits) {
        if (h.s >= cut) break;
        out.append(text, emitted, h.s - emitted);
        out += placeholderForHit(h.id, std::string_view(text).substr(h.s, h.e - h.s));
        emitted = h.e;
        if (h.e2 > h.s2) {
            out.append(text, h.e, h.s2 - h.e);
            emitted = h.e2;
        }
        ++masked;
    }
    if (masked == 0) return 0;
    out.append(text, emitted, std::string::npos);
    text = std::move(out);
    masked_ += masked;
    return masked;
}

std::string Redactor::maskLeaks(std::string_view text) {
    std::string out(text);
    maskFrom(out, 0, out.size());
    return out;
}

void Redactor::Mask::write(std::string_view piece, std::string& out) {
    carry_.append(piece);
    const size_t overlap = r_.check_->overlap();
    if (carry_.size() < 4 * overlap + (1 << 16)) return;
    size_t cut = carry_.size() - overlap;
    // A cut inside an occurrence moves behind it (and behind a wrapped
    // value's second piece).
    for (const auto& h : r_.check_->find(carry_, context_))
        if (h.s < cut) cut = std::max({cut, h.e, h.e2});
    std::string head = carry_.substr(0, cut);
    hits_ += r_.maskFrom(head, context_, head.size());
    out.append(head, context_, std::string::npos);
    // The end of what was written stays as context: a placeholder or an
    // escape just before the next occurrence.
    context_ = std::min(kContext, head.size());
    carry_ = head.substr(head.size() - context_) + carry_.substr(cut);
}

void Redactor::Mask::finish(std::string& out) {
    hits_ += r_.maskFrom(carry_, context_, carry_.size());
    out.append(carry_, context_, std::string::npos);
    carry_.clear();
    context_ = 0;
}

bool Redactor::holdsKnownValue(std::string_view text) const { return check_->holds(text); }

void Redactor::Check::write(std::string_view piece) {
    if (hit_) return;
    carry_.append(piece);
    size_t overlap = r_.check_->overlap();
    if (carry_.size() < 4 * overlap + (1 << 16)) return;
    // All of it is looked at, and its end again with the next piece, so a
    // value cut by the piece boundary is seen whole.
    if (r_.check_->holds(carry_)) hit_ = true;
    carry_.erase(0, carry_.size() - overlap);
}

bool Redactor::Check::finish() {
    if (!hit_ && r_.check_->holds(carry_)) hit_ = true;
    carry_.clear();
    return hit_;
}

}  // namespace kelvarin::redaction
