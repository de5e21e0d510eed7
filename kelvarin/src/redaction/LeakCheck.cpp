#include "redaction/LeakCheck.h"

#include <re2/re2.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/Hex.h"
#include "platform/Unicode.h"
#include "redaction/Normalization.h"

namespace kelvarin::redaction {

namespace {

const char* kPlaceholderPattern =
    "~?(?:user|person|home|host|serial|hwuuid|udid|wifi|ipv4-|ipv6-|mac|email)[0-9]+"
    "(?:@redacted\\.invalid)?";

// Byte-wise case folding of ASCII and Latin-1 letters: what the matcher's
// case-insensitive Latin-1 mode treats as equal.
unsigned char foldByte(char c) {
    auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7))
        return static_cast<unsigned char>(u + 0x20);
    return u;
}

// The bytes around a place a needle may be broken at by a line break: two
// on each side, kEdge where the needle begins or ends there; hashed into a
// table of bits that lets most line ends pass at once. Behind it, one bit
// per pair of the two middle bytes, looked at first.
constexpr unsigned kEdge = 0x100;
constexpr unsigned kJointBits = 20;

size_t pairKey(unsigned b, unsigned c) { return (size_t{1} << kJointBits) + (b << 8 | c); }

size_t jointKey(unsigned a, unsigned b, unsigned c, unsigned d) {
    uint64_t v = uint64_t{a} | uint64_t{b} << 9 | uint64_t{c} << 18 | uint64_t{d} << 27;
    return static_cast<size_t>((v * 0x9E3779B97F4A7C15ULL) >> (64 - kJointBits));
}

std::string foldBytes(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(foldByte(c));
    return out;
}

// The escapes tools write non-ASCII bytes in: octal ("\\342\\200\\231",
// security), decimal with the space escaped too ("\\226\\128\\153s\\032",
// mDNS tools), and NSString's "\\U00e4".
std::string byteEscaped(std::string_view s, bool decimal) {
    std::string out;
    char buf[8];
    for (char c : s) {
        auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || (decimal && c == ' ')) {
            std::snprintf(buf, sizeof buf, decimal ? "\\%03u" : "\\%03o", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

std::string unicodeEscaped(const std::u32string& cps) {
    std::string out;
    char buf[16];
    for (char32_t c : cps) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            std::snprintf(buf, sizeof buf, "\\U%04x", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out;
}

// A value with an apostrophe in each way it is written: typed, typographic,
// and as HTML writes it.
std::vector<std::string> apostropheVariants(const std::string& value) {
    static const char* const kApostrophes[] = {"'", "\xE2\x80\x99", "&#39;", "&apos;", "\\'"};
    std::vector<std::string> out{value};
    for (const char* from : kApostrophes) {
        if (value.find(from) == std::string::npos) continue;
        for (const char* to : kApostrophes) {
            if (std::string_view(from) == to) continue;
            std::string v = value;
            for (size_t at = 0; (at = v.find(from, at)) != std::string::npos; at += std::strlen(to))
                v.replace(at, std::strlen(from), to);
            out.push_back(v);
        }
    }
    return out;
}

bool isAlnum(char c) {
    auto u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

// Every byte but letters, digits and "-._~" as %XX; "/" too unless kept.
std::string percent(std::string_view s, bool keepSlash, bool plusForSpace) {
    std::string out;
    for (char c : s) {
        auto u = static_cast<unsigned char>(c);
        if (isAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || (keepSlash && c == '/')) {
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

std::string utf16(const std::u32string& cps, bool bigEndian) {
    std::string out;
    auto unit = [&](char16_t u) {
        char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    };
    for (char32_t c : cps) {
        if (c >= 0x10000) {
            c -= 0x10000;
            unit(static_cast<char16_t>(0xD800 + (c >> 10)));
            unit(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            unit(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::string jsonEscaped(const std::u32string& cps, bool escapeSlash) {
    std::string out;
    auto unit = [&](unsigned u) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += platform::hexDigit(u >> shift);
    };
    for (char32_t c : cps) {
        if (c == '/' && escapeSlash) {
            out += "\\/";
        } else if (c < 0x80) {
            appendUtf8(out, c);
        } else if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(static_cast<unsigned>(c));
        }
    }
    return out;
}

bool looksLikeUuid(std::string_view v) {
    if (v.size() < 20 || v.find('-') == std::string_view::npos) return false;
    return std::all_of(v.begin(), v.end(), [](char c) {
        return c == '-' || std::isxdigit(static_cast<unsigned char>(c));
    });
}

// Where a word begins: no letter or digit before it, or the end of an
// escape ("%2F", "\u00e4", "\U00e4", "\342", "\n") right before it.
bool startsWord(std::string_view text, size_t s) {
    if (platform::charClassAt(text, s) != platform::CharClass::Word) return true;
    if (platform::charClassBefore(text, s) == platform::CharClass::Other) return true;
    auto hex = [&](size_t i) { return std::isxdigit(static_cast<unsigned char>(text[i])) != 0; };
    auto oct = [&](size_t i) { return text[i] >= '0' && text[i] <= '7'; };
    if (s >= 3 && text[s - 3] == '%' && hex(s - 2) && hex(s - 1)) return true;
    if (s >= 6 && text[s - 6] == '\\' && (text[s - 5] == 'u' || text[s - 5] == 'U') && hex(s - 4) &&
        hex(s - 3) && hex(s - 2) && hex(s - 1))
        return true;
    if (s >= 4 && text[s - 4] == '\\' && oct(s - 3) && oct(s - 2) && oct(s - 1)) return true;
    return s >= 2 && text[s - 2] == '\\';
}

bool endsWord(std::string_view text, size_t e) {
    if (platform::charClassBefore(text, e) != platform::CharClass::Word) return true;
    return platform::charClassAt(text, e) == platform::CharClass::Other;
}

// Where a path component ends: the end, a slash (also escaped), or a
// character that is neither a letter, a digit nor one that goes on inside
// a name (" .-_+").
bool endsComponent(std::string_view text, size_t e) {
    if (e >= text.size() || text[e] == '/' || text[e] == '\\') return true;
    if (std::strchr(" .-_+", text[e]) != nullptr) return false;
    return platform::charClassAt(text, e) == platform::CharClass::Other;
}

bool endsWithFolded(std::string_view text, size_t end, std::string_view lower) {
    if (end < lower.size()) return false;
    for (size_t i = 0; i < lower.size(); ++i)
        if (static_cast<char>(foldByte(text[end - lower.size() + i])) != lower[i]) return false;
    return true;
}

// Where a label of a person's name ("first name", "lastName", "real_name",
// "surname") ends at `end`: its start, or npos.
size_t nameLabelStart(std::string_view text, size_t end) {
    if (endsWithFolded(text, end, "surname")) return end - 7;
    if (!endsWithFolded(text, end, "name")) return std::string_view::npos;
    static const char* const kWhich[] = {"first", "last", "given",   "family", "middle",
                                         "full",  "real", "display", "nick"};
    for (const char* joint : {"", " ", "_", "-"}) {
        size_t at = end - 4;
        if (!endsWithFolded(text, at, joint)) continue;
        at -= std::strlen(joint);
        for (const char* which : kWhich)
            if (endsWithFolded(text, at, which)) return at - std::strlen(which);
    }
    return std::string_view::npos;
}

// A name field's whole value: text[s, e) after "Label: ", "\"label\" : \"",
// "Label = " (blanks bounded), or "<key>Label</key>" and "<string>" with
// white space between; followed by the end, a quote, ";", ",", "<" or a
// line end.
bool isNameFieldValue(std::string_view text, size_t s, size_t e) {
    if (e < text.size() && std::string_view("\"';,<\r\n").find(text[e]) == std::string_view::npos)
        return false;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    auto quote = [](char c) { return c == '"' || c == '\''; };
    size_t p = s;
    if (p > 0 && quote(text[p - 1])) --p;
    for (size_t n = 0; p > 0 && n < 8 && blank(text[p - 1]); ++n) --p;
    if (p > 0 && (text[p - 1] == ':' || text[p - 1] == '=')) {
        --p;
        for (size_t n = 0; p > 0 && n < 8 && blank(text[p - 1]); ++n) --p;
        if (p > 0 && quote(text[p - 1])) --p;
        size_t label = nameLabelStart(text, p);
        if (label != std::string_view::npos && (label == 0 || !isAlnum(text[label - 1])))
            return true;
    }
    if (!endsWithFolded(text, s, "<string>")) return false;
    p = s - 8;
    auto space = [&](char c) { return blank(c) || c == '\r' || c == '\n'; };
    for (size_t n = 0; p > 0 && n < 64 && space(text[p - 1]); ++n) --p;
    if (!endsWithFolded(text, p, "</key>")) return false;
    size_t label = nameLabelStart(text, p - 6);
    return label != std::string_view::npos && endsWithFolded(text, label, "<key>");
}

// Where a label of an account as a key ("userName", "lastUserName",
// "owner", "login_name", "shortName") ends at `end`: its start (after up to
// 32 letters or "_" before it), or npos.
size_t accountKeyStart(std::string_view text, size_t end) {
    size_t at = std::string_view::npos;
    for (const char* joint : {"name", " name", "_name", "-name", ""}) {
        if (at != std::string_view::npos) break;
        if (!endsWithFolded(text, end, joint)) continue;
        const size_t p = end - std::strlen(joint);
        for (const char* which : {"user", "owner", "login", "account"})
            if (endsWithFolded(text, p, which)) at = p - std::strlen(which);
        if (*joint != '\0' && endsWithFolded(text, p, "short")) at = p - 5;
    }
    if (at == std::string_view::npos) return at;
    auto letter = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    };
    for (size_t n = 0; n < 32 && at > 0 && letter(text[at - 1]); ++n) --at;
    return at;
}

// An account's whole value in an account field: "User Name: Full Name
// (short)" (the label within 128 bytes before, on the same line, no bracket
// between), "\"userName\" : \"short\"", "<key>lastUserName</key>
// <string>short</string>".
bool isAccountFieldValue(std::string_view text, size_t s, size_t e) {
    if (s == 0 || e >= text.size()) return false;
    if (text[s - 1] == '(' && text[e] == ')') {
        const size_t stop = s > 128 ? s - 128 : 0;
        for (size_t p = s - 1; p > stop; --p) {
            const char c = text[p - 1];
            if (c == '(' || c == ')' || c == '\n' || c == '\r') return false;
            if (!endsWithFolded(text, p, "user name:")) continue;
            const size_t label = p - 10;
            const char b = label == 0 ? ' ' : static_cast<char>(foldByte(text[label - 1]));
            return b < 'a' || b > 'z';
        }
        return false;
    }
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (text[s - 1] == '"' && text[e] == '"') {
        size_t p = s - 1;
        for (size_t n = 0; p > 0 && n < 8 && blank(text[p - 1]); ++n) --p;
        if (p == 0 || (text[p - 1] != ':' && text[p - 1] != '=')) return false;
        --p;
        for (size_t n = 0; p > 0 && n < 8 && blank(text[p - 1]); ++n) --p;
        if (p == 0 || text[p - 1] != '"') return false;
        size_t key = accountKeyStart(text, p - 1);
        return key != std::string_view::npos && key > 0 && text[key - 1] == '"';
    }
    if (text[e] != '<' || !endsWithFolded(text, s, "<string>")) return false;
    size_t p = s - 8;
    auto space = [&](char c) { return blank(c) || c == '\r' || c == '\n'; };
    for (size_t n = 0; p > 0 && n < 64 && space(text[p - 1]); ++n) --p;
    if (!endsWithFolded(text, p, "</key>")) return false;
    size_t key = accountKeyStart(text, p - 6);
    return key != std::string_view::npos && endsWithFolded(text, key, "<key>");
}

}  // namespace

LeakCheck::LeakCheck() = default;
LeakCheck::~LeakCheck() = default;

void LeakCheck::addNeedle(std::string needle, size_t id, Rule rule, bool wrappable) {
    if (needle.empty()) return;
    longest_ = std::max(longest_, needle.size());
    std::string folded = foldBytes(needle);
    auto [it, inserted] = needles_.emplace(folded, Needle{id, rule});
    // Of two ways to seek the same bytes, the stricter search wins; an
    // account that is also a name word is sought in the positions of both.
    if (!inserted && std::min(rule, it->second.rule) == NameField &&
        std::max(rule, it->second.rule) == AccountField)
        it->second.rule = FieldOrAccount;
    else if (!inserted && rule > it->second.rule)
        it->second.rule = rule;
    if (!wrappable) return;
    longestWrapped_ = std::max(longestWrapped_, needle.size());
    auto [wt, fresh] = wrapped_.emplace(std::move(folded), Needle{id, rule});
    if (!fresh && rule > wt->second.rule) wt->second.rule = rule;
}

void LeakCheck::add(std::string_view value, size_t id, Position position) {
    if (value.size() < 2) return;
    const bool account = position == Position::Account;
    if (position == Position::Utf16) {
        if (auto cps = codePoints(value)) {
            addNeedle(utf16(*cps, false), id, Anywhere, false);
            addNeedle(utf16(*cps, true), id, Anywhere, false);
        }
        return;
    }
    if (position == Position::NameField) {
        // Only the value's own spellings: a field holds the name as typed.
        for (const std::string& v : {std::string(value), composed(value), decomposed(value)})
            for (std::string t : {v, platform::lowercased(v), platform::uppercased(v)})
                addNeedle(t, id, NameField, false);
        return;
    }
    // Tools wrap long values onto a second line (UTF-16 text is read as
    // UTF-8 before it is rewritten, so its forms are not wrapped).
    auto chars = codePoints(value);
    const bool wrappable = !account && (chars ? chars->size() : value.size()) >= 8;
    std::vector<std::string> spellings;
    for (const std::string& v : apostropheVariants(std::string(value)))
        for (std::string s : {v, composed(v), decomposed(v)})
            for (std::string t : {s, platform::lowercased(s), platform::uppercased(s)})
                if (std::find(spellings.begin(), spellings.end(), t) == spellings.end())
                    spellings.push_back(t);
    for (const auto& s : spellings) {
        auto cps = codePoints(s);
        if (account) {
            // Where a name can only be the account's.
            for (const char* before : {"/", "~", "%2F", "%252F"})
                addNeedle(before + s, id, Component, false);
            for (const char* after : {"@", "%40", "\\u0040"})
                addNeedle(s + after, id, AtSign, false);
            addNeedle(s, id, AccountField, false);
            continue;
        }
        addNeedle(s, id, Word, wrappable);
        std::string encoded = percent(s, false, false);
        addNeedle(encoded, id, Word, wrappable);
        addNeedle(percent(s, true, false), id, Word, wrappable);
        addNeedle(percent(s, true, true), id, Word, wrappable);
        std::string twice;
        for (char c : encoded) twice += c == '%' ? std::string("%25") : std::string(1, c);
        addNeedle(twice, id, Word, wrappable);
        addNeedle(byteEscaped(s, false), id, Word, wrappable);
        addNeedle(byteEscaped(s, true), id, Word, wrappable);
        if (cps) {
            addNeedle(jsonEscaped(*cps, true), id, Word, wrappable);
            addNeedle(jsonEscaped(*cps, false), id, Word, wrappable);
            addNeedle(unicodeEscaped(*cps), id, Word, wrappable);
            // UTF-16 is met inside binary data, where no word rule holds.
            addNeedle(utf16(*cps, false), id, Anywhere, false);
            addNeedle(utf16(*cps, true), id, Anywhere, false);
            if (std::all_of(cps->begin(), cps->end(), [](char32_t c) { return c < 0x100; })) {
                std::string latin1;
                for (char32_t c : *cps) latin1 += static_cast<char>(c);
                addNeedle(latin1, id, Word, wrappable);
            }
        }
    }
    if (!account) {
        if (value.size() >= 4) addNeedle(platform::hexEncode(value), id, Anywhere, wrappable);
        if (looksLikeUuid(value)) {
            std::string bare;
            for (char c : value)
                if (c != '-') bare += c;
            addNeedle(bare, id, Word, wrappable);
        }
    }
}
bool LeakCheck::prepare() {
    RE2::Options opt;
    opt.set_encoding(RE2::Options::EncodingLatin1);
    opt.set_case_sensitive(false);
    opt.set_log_errors(false);
    opt.set_max_mem(32 << 20);
    std::vector<std::string> order;
    for (const auto& [needle, how] : needles_) order.push_back(needle);
    // Longest first: at one place the longer needle is the one reported.
    std::sort(order.begin(), order.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    std::string alternation;
    for (const auto& n : order) {
        if (!alternation.empty()) alternation += '|';
        alternation += RE2::QuoteMeta(n);
        scan_.add(n);
    }
    scan_.prepare();
    re_ = std::make_unique<RE2>(alternation.empty() ? "a^" : alternation, opt);
    std::vector<std::string> wrapped;
    for (const auto& [needle, how] : wrapped_) wrapped.push_back(needle);
    std::sort(wrapped.begin(), wrapped.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    std::string wrappedAlternation;
    wrappedJoints_.assign((size_t{1} << kJointBits) + (size_t{1} << 16), false);
    for (const auto& n : wrapped) {
        if (!wrappedAlternation.empty()) wrappedAlternation += '|';
        wrappedAlternation += RE2::QuoteMeta(n);
        for (size_t i = 1; i < n.size(); ++i) {
            const unsigned b = foldByte(n[i - 1]), c = foldByte(n[i]);
            const unsigned a = i >= 2 ? foldByte(n[i - 2]) : kEdge;
            const unsigned d = i + 1 < n.size() ? foldByte(n[i + 1]) : kEdge;
            wrappedJoints_[jointKey(a, b, c, d)] = true;
            wrappedJoints_[pairKey(b, c)] = true;
        }
    }
    wrappedRe_ = std::make_unique<RE2>(wrappedAlternation.empty() ? "a^" : wrappedAlternation, opt);
    RE2::Options popt;
    popt.set_encoding(RE2::Options::EncodingLatin1);
    popt.set_log_errors(false);
    placeholder_ = std::make_unique<RE2>(kPlaceholderPattern, popt);
    return re_->ok() && wrappedRe_->ok() && placeholder_->ok();
}

bool LeakCheck::coveredByPlaceholder(std::string_view text, size_t s, size_t e) const {
    size_t ws = s > 40 ? s - 40 : 0;
    size_t we = std::min(text.size(), e + 40);
    re2::StringPiece win(text.data() + ws, we - ws), pm;
    for (size_t p = 0; p < win.size();) {
        if (!placeholder_->Match(win, p, win.size(), RE2::UNANCHORED, &pm, 1)) break;
        size_t ps = ws + static_cast<size_t>(pm.data() - win.data());
        if (ps <= s && ps + pm.size() >= e) return true;
        p = static_cast<size_t>(pm.data() - win.data()) + 1;
    }
    return false;
}

bool LeakCheck::occurs(std::string_view text, size_t s, size_t e, Rule rule) const {
    switch (rule) {
        case Anywhere:
            return true;
        case Word:
            return startsWord(text, s) && endsWord(text, e);
        case Component:
            return endsComponent(text, e);
        case AtSign:
            return startsWord(text, s);
        case NameField:
            return isNameFieldValue(text, s, e);
        case AccountField:
            return isAccountFieldValue(text, s, e);
        case FieldOrAccount:
            return isNameFieldValue(text, s, e) || isAccountFieldValue(text, s, e);
    }
    return true;
}

std::vector<LeakCheck::Hit> LeakCheck::find(std::string_view text, size_t from, bool first) const {
    std::vector<Hit> hits;
    if (needles_.empty() || !re_) return hits;
    for (size_t pos = from; pos < text.size();) {
        size_t s = 0, e = 0;
        if (!scan_.find(text, pos, s, e)) break;
        pos = s + 1;
        if (e == s) continue;
        auto found = needles_.find(foldBytes(text.substr(s, e - s)));
        if (found == needles_.end()) continue;
        if (!occurs(text, s, e, found->second.rule)) {
            // A shorter needle may still begin here ("Anna" where "Anna's"
            // was refused): look again from the next byte with the same
            // start excluded is not enough, so try each shorter length.
            bool shorter = false;
            for (size_t n = e - 1; n > s && !shorter; --n) {
                auto f = needles_.find(foldBytes(text.substr(s, n - s)));
                if (f != needles_.end() && occurs(text, s, n, f->second.rule) &&
                    !coveredByPlaceholder(text, s, n)) {
                    hits.push_back({s, n, f->second.id});
                    pos = n;
                    shorter = true;
                }
            }
            if (shorter && first) return hits;
            continue;
        }
        // Our own placeholders may hold a value's letters.
        if (coveredByPlaceholder(text, s, e)) continue;
        hits.push_back({s, e, found->second.id});
        if (first) return hits;
        pos = e;
    }
    if (!first || hits.empty()) findAcrossBreaks(text, from, first, hits);
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.s < b.s; });
    // A wrapped hit that overlaps one on a single line: the first wins.
    std::vector<Hit> out;
    size_t end = 0;
    for (const Hit& h : hits) {
        if (!out.empty() && h.s < end) continue;
        out.push_back(h);
        end = h.e2 > h.s2 ? h.e2 : h.e;
    }
    return out;
}

// Each line break looked past: the last bytes of the line before it joined
// to the first bytes of the line after it, and the long values' needles
// sought in that join where they span the joint.
void LeakCheck::findAcrossBreaks(std::string_view text, size_t from, bool first,
                                 std::vector<Hit>& hits) const {
    if (wrapped_.empty() || !wrappedRe_) return;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::string join;
    size_t lineStart = from;
    for (size_t nl = text.find('\n', from); nl != std::string_view::npos;
         lineStart = nl + 1, nl = text.find('\n', nl + 1)) {
        size_t end = nl;
        if (end > lineStart && text[end - 1] == '\r') --end;
        for (size_t n = 0; end > lineStart && n < kBlanks && blank(text[end - 1]); ++n) --end;
        size_t next = nl + 1;
        for (size_t n = 0; next < text.size() && n < kBlanks && blank(text[next]); ++n) ++next;
        if (end == lineStart || next >= text.size()) continue;
        const unsigned b = foldByte(text[end - 1]), c = foldByte(text[next]);
        if (!wrappedJoints_[pairKey(b, c)]) continue;
        const unsigned a = end - 1 > lineStart ? foldByte(text[end - 2]) : kEdge;
        const unsigned d = next + 1 < text.size() ? foldByte(text[next + 1]) : kEdge;
        if (!wrappedJoints_[jointKey(a, b, c, d)] && !wrappedJoints_[jointKey(kEdge, b, c, d)] &&
            !wrappedJoints_[jointKey(a, b, c, kEdge)] &&
            !wrappedJoints_[jointKey(kEdge, b, c, kEdge)])
            continue;
        size_t start = std::max(lineStart, end - std::min(end, longestWrapped_));
        // A few bytes of context on each side, for the word rule.
        size_t ctx = std::max(lineStart, start - std::min(start, size_t{8}));
        size_t to = next;
        while (to < text.size() && to - next < longestWrapped_ && text[to] != '\n' &&
               text[to] != '\r')
            ++to;
        size_t toCtx = std::min(text.size(), to + 8);
        join.assign(text.substr(ctx, end - ctx)).append(text.substr(next, toCtx - next));
        const size_t joint = end - ctx;
        const size_t lo = start - ctx, hi = joint + (to - next);
        re2::StringPiece input(join.data(), hi), m;
        for (size_t pos = lo; pos < joint;) {
            if (!wrappedRe_->Match(input, pos, hi, RE2::UNANCHORED, &m, 1)) break;
            size_t s = static_cast<size_t>(m.data() - join.data());
            size_t e = s + m.size();
            pos = s + 1;
            if (s >= joint) break;
            if (e <= joint) continue;  // on one line: sought above
            auto found = wrapped_.find(foldBytes(join.substr(s, e - s)));
            if (found == wrapped_.end()) continue;
            if (!occurs(join, s, e, found->second.rule) || coveredByPlaceholder(join, s, e))
                continue;
            hits.push_back({ctx + s, end, found->second.id, next, next + (e - joint)});
            if (first) return;
            break;
        }
    }
}

}  // namespace kelvarin::redaction
