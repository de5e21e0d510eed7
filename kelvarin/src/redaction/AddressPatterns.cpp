#include "redaction/AddressPatterns.h"

#include <cstring>
#include <vector>

#include "redaction/Spellings.h"

namespace kelvarin::redaction::detail {

namespace {

constexpr const char* kOctet = "(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])";

}  // namespace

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
const char* const kMacPattern =
    "(?:[0-9A-Fa-f]{1,2}:){5}[0-9A-Fa-f]{1,2}|(?:[0-9A-Fa-f]{2}-){5}[0-9A-Fa-f]{2}"
    "|[0-9A-Fa-f]{4}\\.[0-9A-Fa-f]{4}\\.[0-9A-Fa-f]{4}|<[0-9A-Fa-f]{12}>|[0-9A-Fa-f]{12}";

// "@" also percent- and JSON-encoded; letters of any script (the bytes of
// UTF-8 sequences) in either part.
const char* const kEmailPattern =
    "[A-Za-z0-9._%+\\-\\x{80}-\\x{ff}]+(?:@|%40|\\\\u0040)"
    "[A-Za-z0-9\\x{80}-\\x{ff}](?:[A-Za-z0-9\\-\\x{80}-\\x{ff}]*[A-Za-z0-9\\x{80}-\\x{ff}])?"
    "(?:\\.[A-Za-z0-9\\x{80}-\\x{ff}](?:[A-Za-z0-9\\-\\x{80}-\\x{ff}]*[A-Za-z0-9\\x{80}-\\x{ff}])?)"
    "*"
    "\\.(?:[A-Za-z]{2,}|[A-Za-z0-9\\-\\x{80}-\\x{ff}]{2,})";

std::string emailSearchPattern() {
    std::string p = kEmailPattern;
    // The part before the "@" is the first repetition.
    p.replace(p.find("]+"), 2, "]{1," + std::to_string(kEmailLocalReach) + "}");
    return p;
}

// An IPv4 address spelled with dashes inside a host name
// ("ip-192-168-77-23.example.net").
std::string dashedIPv4Pattern() {
    std::string o = kOctet;
    return "[Ii][Pp]-" + o + "-" + o + "-" + o + "-" + o;
}

const char* const kPlaceholderDomain = "@redacted.invalid";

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

}  // namespace kelvarin::redaction::detail
