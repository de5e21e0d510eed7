#include "redaction/Occurrence.h"

#include <re2/re2.h>

#include <cstring>
#include <string>

#include "platform/Unicode.h"
#include "redaction/Spellings.h"

namespace kelvarin::redaction::detail {

bool isWordByte(char c) {
    auto u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u >= 0x80;
}

bool boundaryBefore(std::string_view text, size_t s) {
    using platform::CharClass;
    if (platform::charClassAt(text, s) != CharClass::Word) return true;
    if (platform::charClassBefore(text, s) == CharClass::Other) return true;
    if (s >= 3 && text[s - 3] == '%') return true;
    if (s >= 6 && text[s - 6] == '\\' && (text[s - 5] == 'u' || text[s - 5] == 'U')) return true;
    if (s >= 4 && text[s - 4] == '\\' && isDigit(text[s - 3])) return true;
    return s >= 2 && text[s - 2] == '\\';
}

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

namespace {

bool isAsciiAlnum(char c) { return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "version" in any letter case.
bool containsVersionWord(std::string_view text) {
    static constexpr std::string_view kWord = "version";
    for (size_t at = 0; at + kWord.size() <= text.size(); ++at) {
        if ((text[at] | 0x20) != 'v') continue;
        size_t i = 1;
        while (i < kWord.size() && (text[at + i] | 0x20) == kWord[i]) ++i;
        if (i == kWord.size()) return true;
    }
    return false;
}

// A product's name and blanks at the end: a word of ASCII letters and
// digits that begins with a letter and holds a capital after its first
// character ("KorvoGuard ", "iPhone "), standing at the start or after what
// is no letter or digit.
bool productNameBefore(std::string_view before) {
    size_t end = before.size();
    while (end > 0 && (before[end - 1] == ' ' || before[end - 1] == '\t')) --end;
    if (end == before.size()) return false;
    size_t start = end;
    while (start > 0 && isAsciiAlnum(before[start - 1])) --start;
    if (start == end || isDigit(before[start])) return false;
    // What the expression takes for a character before the name is asked
    // of it where that is not ASCII.
    if (start > 0 && static_cast<unsigned char>(before[start - 1]) >= 0x80) {
        static const RE2 product("(?:^|[^A-Za-z0-9])[A-Za-z][a-z0-9]*[A-Z][A-Za-z0-9]*[ \\t]+$");
        return RE2::PartialMatch(re2::StringPiece(before.data(), before.size()), product);
    }
    for (size_t i = start + 1; i < end; ++i)
        if (before[i] >= 'A' && before[i] <= 'Z') return true;
    return false;
}

// A word of capitals and digits only before a dotted number ("PING",
// "ARP", "DNS"): a tool's or protocol's word rather than a product's name.
bool capitalsOnlyBefore(std::string_view before) {
    size_t end = before.size();
    while (end > 0 && (before[end - 1] == ' ' || before[end - 1] == '\t')) --end;
    size_t start = end;
    while (start > 0 && isAsciiAlnum(before[start - 1])) --start;
    for (size_t i = start; i < end; ++i)
        if (before[i] >= 'a' && before[i] <= 'z') return false;
    return true;
}

// The length of the digits and dots at the start of `v`.
size_t dottedLength(std::string_view v) {
    size_t n = 0;
    while (n < v.size() && (isDigit(v[n]) || v[n] == '.')) ++n;
    return n;
}

// "<key>Build</key>", white space and "<string>" right before `s`: a
// property list's field named for a build, a version or a bundle.
bool plistVersionKeyBefore(std::string_view text, size_t s) {
    const size_t from = s > 128 ? s - 128 : 0;
    static const RE2 key(
        "(?i)<key>[a-z_]*(?:build|version|bundle)[a-z_]*</key>[ \\t\\r\\n]{0,64}<string>$");
    return RE2::PartialMatch(re2::StringPiece(text.data() + from, s - from), key);
}

// What a field's value follows: ":" or "=", blanks and a quote after it.
bool endsWithFieldSign(std::string_view before) {
    size_t end = before.size();
    if (end > 0 && before[end - 1] == '"') --end;
    while (end > 0 && (before[end - 1] == ' ' || before[end - 1] == '\t')) --end;
    return end > 0 && (before[end - 1] == ':' || before[end - 1] == '=');
}

bool octet(std::string_view v, size_t& at) {
    size_t start = at;
    while (at < v.size() && at - start < 3 && isDigit(v[at])) ++at;
    const size_t n = at - start;
    if (n == 0 || (n > 1 && v[start] == '0')) return false;
    if (n < 3) return true;
    const int value = (v[start] - '0') * 100 + (v[start + 1] - '0') * 10 + (v[start + 2] - '0');
    return value <= 255;
}

}  // namespace

bool isDottedQuad(std::string_view v) {
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && (at >= v.size() || v[at++] != '.')) return false;
        if (!octet(v, at)) return false;
    }
    return at == v.size();
}

// A dotted number directly after a version word or in a version field
// ("version 7.1.2.3", "Version: 7.1 (7.1.2.3)", "CFBundleVersion = 7.1.2.3").
bool inVersionContext(std::string_view before) {
    // Only the last 160 bytes are read: a long line is not searched whole
    // for each number on it.
    if (before.size() > 160) before = before.substr(before.size() - 160);
    // Most lines hold no version word: passed without a copy.
    if (!containsVersionWord(before)) return false;
    std::string line = asciiLower(before);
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
        "established|listen|time_wait|close_wait|syn_sent|proxy|lease|dhcp|arp|ifscope|en[0-9]+)"
        "(?:[^A-Za-z]|$)");
    return RE2::PartialMatch(re2::StringPiece(line.data(), line.size()), words);
}

VersionPosition versionPosition(std::string_view text, size_t s, std::string_view before) {
    if (before.size() > 160) before = before.substr(before.size() - 160);
    if (before.empty()) return VersionPosition::None;
    re2::StringPiece b(before.data(), before.size());
    const char last = before.back();
    if ((last == ' ' || last == '\t') && productNameBefore(before))
        return capitalsOnlyBefore(before) ? VersionPosition::UnlessNetwork
                                          : VersionPosition::Product;
    bool candidate = last == 'v' || last == 'V';
    if (last == '/')
        candidate = before.size() < 2 ||
                    (before[before.size() - 2] != '/' && before[before.size() - 2] != '@');
    // A whole path component ("/korvo/7.1.2.3/KorvoGuard.pkg" in a URL) is
    // a version even on a line about the network.
    if (last == '/' && candidate) {
        const size_t e = s + dottedLength(text.substr(s));
        if (e < text.size() && text[e] == '/') return VersionPosition::Product;
    }
    if (last == '>' && plistVersionKeyBefore(text, s)) return VersionPosition::UnlessNetwork;
    size_t open = before.rfind('('), close = before.rfind(')');
    if (open != std::string_view::npos && (close == std::string_view::npos || close < open))
        candidate = true;
    if (!candidate && std::strchr(":= \t\"", last) != nullptr && endsWithFieldSign(before)) {
        static const RE2 field(
            "(?i)\"?[a-z_]*(?:build|version|bundle)[a-z_]*\"?[ \\t]*[:=][ \\t]*\"?$");
        candidate = RE2::PartialMatch(b, field);
    }
    return candidate ? VersionPosition::UnlessNetwork : VersionPosition::None;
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

namespace {

// The labels of an account as a key: "userName", "lastUserName", "owner",
// "login_name", "shortName".
const std::string kAccountKey =
    "[A-Za-z_]{0,32}(?:(?:user|owner|login|account)(?:[ _-]?name)?|short[ _-]?name)";

}  // namespace

bool isAccountLabel(std::string_view label) {
    static const RE2 re("(?i)" + kAccountKey);
    return RE2::FullMatch(re2::StringPiece(label.data(), label.size()), re);
}

bool accountKeyBefore(std::string_view text, size_t s, size_t e) {
    const size_t from = s > kNameFieldReach ? s - kNameFieldReach : 0;
    re2::StringPiece before(text.data() + from, s - from);
    static const RE2 json("(?i)\"" + kAccountKey + "\"[ \\t]{0,8}[:=][ \\t]{0,8}\"$");
    static const RE2 plist("(?i)<key>" + kAccountKey + "</key>[ \\t\\r\\n]{0,64}<string>$");
    return text[e] == '"' ? RE2::PartialMatch(before, json) : RE2::PartialMatch(before, plist);
}

// Where a short or ordinary-word account name can only be the account: in
// a path, "name@", "~name", an ls column, after a "User"/"Owner" label.
bool namesAccountHere(std::string_view text, size_t s, size_t e, char prev,
                      std::string_view before) {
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
    static const RE2 label(
        "(?i)(?:^|[^A-Za-z])(?:user|users|username|user name|owner|owned by|login|logname|"
        "account|uid=[0-9]+|for user|by)[ \\t]*(?:[:=(][ \\t]*)?[\"']?$");
    static const RE2 lsColumn(
        "^[-dlbcpsw][-rwxsStT]{9}[@+.]?[ \\t]+[0-9]+[ \\t]+(?:[^ \\t]+[ \\t]+)?$");
    // users.txt: "[501] [name] [/Users/name]".
    static const RE2 usersList("^\\[-?[0-9]+\\] \\[$");
    re2::StringPiece b(before.data(), before.size());
    // The short name of "User Name: Full Name (short)".
    static const RE2 shortName("(?i)(?:^|[^A-Za-z])user name:[^()]*\\($");
    if (e < text.size() && text[e] == ')' && RE2::PartialMatch(b, shortName)) return true;
    if (e < text.size() && (text[e] == '"' || text[e] == '<') && accountKeyBefore(text, s, e))
        return true;
    // sudo's log line ("sudo[12]:     mark : TTY=ttys000 ; PWD=..."), and
    // the last column of "ls -l /Users" (a home folder's name).
    static const RE2 sudoLine("(?:^|[^A-Za-z])sudo(?:\\[[0-9]+\\])?:[ \\t]+$");
    if (text.substr(e, 3) == " : " && RE2::PartialMatch(b, sudoLine)) return true;
    static const RE2 lsName(
        "^[-dlbcpsw][-rwxsStT]{9}[@+.]?[ \\t]+[0-9]+[ \\t]+[^ \\t]+[ \\t]+[^ \\t]+[ \\t]+[0-9]+[ "
        "\\t]+"
        "[A-Z][a-z]{2}[ \\t]+[0-9]{1,2}[ \\t]+(?:[0-9]{1,2}:[0-9]{2}|[0-9]{4})[ \\t]+$");
    // A row of ls or users.txt is short before the name: a long line is not
    // read from its start once per candidate.
    const bool rowStart = before.size() <= kRowReach;
    if (rowStart && (e >= text.size() || text[e] == '\n' || text[e] == '\r' || text[e] == '/') &&
        RE2::FullMatch(b, lsName))
        return true;
    if (RE2::PartialMatch(b, label) || (rowStart && RE2::FullMatch(b, lsColumn)) ||
        (rowStart && e < text.size() && text[e] == ']' && RE2::FullMatch(b, usersList)))
        return true;
    // The user column of ps: the name first on its line, then the process id.
    static const RE2 psRow("^[ \\t]+[0-9]+[ \\t]");
    std::string_view rest = text.substr(e, 32);
    return before.empty() && RE2::PartialMatch(re2::StringPiece(rest.data(), rest.size()), psRow);
}

namespace {

// The labels of a person's name: "first name", "lastName", "real_name",
// "surname"...
const std::string kNameLabel =
    "(?:(?:first|last|given|family|middle|full|real|display|nick)[ _-]?name|surname)";

}  // namespace

bool isNameLabel(std::string_view label) {
    static const RE2 re("(?i)" + kNameLabel);
    return RE2::FullMatch(re2::StringPiece(label.data(), label.size()), re);
}

bool isVersionLabel(std::string_view label) {
    static const RE2 re("(?i)[a-z_]*(?:build|version|bundle)[a-z_]*");
    return RE2::FullMatch(re2::StringPiece(label.data(), label.size()), re);
}

bool inNameField(std::string_view text, size_t s, size_t e) {
    // The field's whole value: it ends at the end, a quote, a separator or
    // the next tag.
    if (e < text.size() && std::string_view("\"';,<\r\n").find(text[e]) == std::string_view::npos)
        return false;
    const size_t from = s > kNameFieldReach ? s - kNameFieldReach : 0;
    re2::StringPiece before(text.data() + from, s - from);
    // The label's left edge is no letter or digit; blanks are bounded, so
    // a label found in the window never starts at its cut.
    static const RE2 label("(?i)(?:(?:^|[^A-Za-z0-9])" + kNameLabel +
                           "[\"']?[ \\t]{0,8}[:=][ \\t]{0,8}[\"']?|<key>" + kNameLabel +
                           "</key>[ \\t\\r\\n]{0,64}<string>)$");
    return RE2::PartialMatch(before, label);
}

}  // namespace kelvarin::redaction::detail
