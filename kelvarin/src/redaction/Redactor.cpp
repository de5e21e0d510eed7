#include "redaction/Redactor.h"

#include <arpa/inet.h>
#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/Unicode.h"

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

const char* kMacPattern =
    "(?:[0-9A-Fa-f]{2}:){5}[0-9A-Fa-f]{2}|(?:[0-9A-Fa-f]{2}-){5}[0-9A-Fa-f]{2}";

const char* kEmailPattern =
    "[A-Za-z0-9._%+\\-]+@[A-Za-z0-9](?:[A-Za-z0-9\\-]*[A-Za-z0-9])?"
    "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9\\-]*[A-Za-z0-9])?)*\\.[A-Za-z]{2,}";

const char* kPlaceholderPattern =
    "~?(?:user|person|home|host|serial|hwuuid|udid|wifi|ipv4-|ipv6-|mac|email)[0-9]+"
    "(?:@redacted\\.invalid)?";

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

std::string fold(std::string_view s) { return platform::lowercased(s); }

// A known value stands as a word of its own: where it begins or ends with a
// word character, the neighbour there is none.
bool standsAlone(std::string_view v, char prev, char next) {
    if (isWordByte(v.front()) && isWordByte(prev)) return false;
    if (isWordByte(v.back()) && isWordByte(next)) return false;
    return true;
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

struct Redactor::Matchers {
    std::unique_ptr<RE2> all;    // known values and patterns, leftmost-longest
    std::unique_ptr<RE2> known;  // known values only: the final check
    std::unique_ptr<RE2> ipv4, ipv6, mac, email, placeholder;
};

Redactor::Redactor() : m_(std::make_unique<Matchers>()) {}
Redactor::~Redactor() = default;

void Redactor::addKnownValue(Kind kind, std::string_view value, std::string_view ownerAccount) {
    if (prepared_ || value.size() < 2 || value.find_first_of("\r\n") != std::string_view::npos)
        return;
    std::string key = fold(value);
    if (forms_.count(key)) return;
    size_t index = known_.size();
    known_.push_back({kind, std::string(value), std::string(ownerAccount)});
    forms_.emplace(key, index);
    longestForm_ = std::max(longestForm_, value.size());
    std::string encoded = percentEncoded(value);
    if (encoded != value) {
        forms_.emplace(fold(encoded), index);
        longestForm_ = std::max(longestForm_, encoded.size());
    }
}

bool Redactor::prepare() {
    RE2::Options opt;
    opt.set_longest_match(true);
    opt.set_log_errors(false);
    opt.set_max_mem(32 << 20);
    // Longest first keeps the alternation's behaviour obvious when read.
    std::vector<std::string> forms;
    forms.reserve(forms_.size());
    for (const auto& [form, index] : forms_) forms.push_back(form);
    std::sort(forms.begin(), forms.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    std::string literals;
    for (const auto& f : forms) {
        if (!literals.empty()) literals += '|';
        literals += RE2::QuoteMeta(f);
    }
    std::string patterns =
        std::string(kEmailPattern) + "|" + ipv6Pattern() + "|" + kMacPattern + "|" + ipv4Pattern();
    std::string all = literals.empty() ? patterns : "(?i:" + literals + ")|" + patterns;
    m_->all = std::make_unique<RE2>(all, opt);
    m_->known = std::make_unique<RE2>(literals.empty() ? "a^" : "(?i:" + literals + ")", opt);
    m_->ipv4 = std::make_unique<RE2>(ipv4Pattern(), opt);
    m_->ipv6 = std::make_unique<RE2>(ipv6Pattern(), opt);
    m_->mac = std::make_unique<RE2>(kMacPattern, opt);
    m_->email = std::make_unique<RE2>(kEmailPattern, opt);
    m_->placeholder = std::make_unique<RE2>(kPlaceholderPattern, opt);
    prepared_ = m_->all->ok() && m_->known->ok() && m_->ipv4->ok() && m_->ipv6->ok() &&
                m_->mac->ok() && m_->email->ok() && m_->placeholder->ok();
    return prepared_;
}

size_t Redactor::overlap() const { return std::max<size_t>(longestForm_, 320) + 64; }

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
            auto owner = forms_.find(fold(k.owner));
            if (slash != std::string_view::npos) text.assign(home.substr(0, slash + 1));
            if (!k.owner.empty() && fold(leaf) == fold(k.owner) && owner != forms_.end() &&
                known_[owner->second].kind == Kind::Account)
                text.append(placeholderForKnown(owner->second));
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
        if (kind == Kind::Email) text += "@redacted.invalid";
        counts_[static_cast<int>(kind)].values++;
        mapping_.push_back({kind, text, key});
        it = table.emplace(key, static_cast<int>(mapping_.size() - 1)).first;
    }
    counts_[static_cast<int>(kind)].occurrences++;
    return mapping_[static_cast<size_t>(it->second)].placeholder;
}

std::optional<std::string> Redactor::replacementFor(std::string_view text, size_t s, size_t e,
                                                    char prev) {
    std::string_view v = text.substr(s, e - s);
    char next = e < text.size() ? text[e] : '\n';
    char afterNext = e + 1 < text.size() ? text[e + 1] : '\n';
    re2::StringPiece piece(v.data(), v.size());

    auto known = forms_.find(fold(v));
    if (known != forms_.end()) {
        if (!standsAlone(v, prev, next)) return std::nullopt;
        counts_[static_cast<int>(known_[known->second].kind)].occurrences++;
        return placeholderForKnown(known->second);
    }
    if (v.find('@') != std::string_view::npos) {
        if (!RE2::FullMatch(piece, *m_->email)) return std::nullopt;
        return placeholderForPattern(Kind::Email, asciiLower(v));
    }
    auto addressChar = [](char c) { return isWordByte(c) || c == '_' || c == ':'; };
    if (RE2::FullMatch(piece, *m_->mac)) {
        if (addressChar(prev) || prev == '-' || addressChar(next) || next == '-')
            return std::nullopt;
        std::string key = asciiLower(v);
        std::replace(key.begin(), key.end(), '-', ':');
        return placeholderForPattern(Kind::MAC, key);
    }
    if (RE2::FullMatch(piece, *m_->ipv4)) {
        // Not part of a longer dotted number (a version, an OID).
        if (isDigit(prev) || prev == '.' || isDigit(next) || (next == '.' && isDigit(afterNext)))
            return std::nullopt;
        unsigned char a[4];
        std::string s4(v);
        if (::inet_pton(AF_INET, s4.c_str(), a) != 1) return std::nullopt;
        if (keptIPv4(a)) return s4;
        return placeholderForPattern(Kind::IPv4, s4);
    }
    if (RE2::FullMatch(piece, *m_->ipv6)) {
        if (addressChar(prev) || prev == '.' || addressChar(next)) return std::nullopt;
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
    for (const auto& [form, index] : forms_) {
        RE2::Options opt;
        opt.set_case_sensitive(false);
        opt.set_log_errors(false);
        RE2 one(RE2::QuoteMeta(form), opt);
        if (one.ok() && RE2::FullMatch(piece, one)) {
            if (!standsAlone(v, prev, next)) return std::nullopt;
            counts_[static_cast<int>(known_[index].kind)].occurrences++;
            return placeholderForKnown(index);
        }
    }
    return std::nullopt;
}

size_t Redactor::rewrite(std::string_view text, size_t limit, bool final, char prev,
                         std::string& out) {
    re2::StringPiece input(text.data(), text.size());
    re2::StringPiece m;
    size_t pos = 0, emitted = 0;
    while (pos < limit) {
        if (!m_->all->Match(input, pos, text.size(), RE2::UNANCHORED, &m, 1)) break;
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
        auto rep = replacementFor(text, s, e, s == 0 ? prev : text[s - 1]);
        if (!rep) {
            pos = s + 1;
            continue;
        }
        out.append(text.substr(emitted, s - emitted));
        out += *rep;
        emitted = pos = e;
    }
    size_t consumed = std::max(limit, emitted);
    out.append(text.substr(emitted, consumed - emitted));
    return consumed;
}

std::string Redactor::redact(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    rewrite(text, text.size(), true, '\n', out);
    return out;
}

void Redactor::Stream::write(std::string_view piece, std::string& out) {
    carry_.append(piece);
    size_t limit;
    size_t nl = carry_.rfind('\n');
    // No match spans a line break; a line longer than twice the longest
    // match is cut, keeping enough behind for a match across the cut.
    if (nl != std::string::npos)
        limit = nl + 1;
    else if (carry_.size() > 2 * r_.overlap())
        limit = carry_.size() - r_.overlap();
    else
        return;
    size_t used = r_.rewrite(carry_, limit, false, prev_, out);
    if (used > 0) prev_ = carry_[used - 1];
    carry_.erase(0, used);
}

void Redactor::Stream::finish(std::string& out) {
    r_.rewrite(carry_, carry_.size(), true, prev_, out);
    carry_.clear();
}

bool Redactor::scanForKnown(std::string_view text) const {
    if (known_.empty()) return false;
    re2::StringPiece input(text.data(), text.size());
    re2::StringPiece m;
    size_t pos = 0;
    while (pos < text.size()) {
        if (!m_->known->Match(input, pos, text.size(), RE2::UNANCHORED, &m, 1)) return false;
        size_t s = static_cast<size_t>(m.data() - text.data());
        size_t e = s + m.size();
        std::string_view v = text.substr(s, e - s);
        char prev = s > 0 ? text[s - 1] : '\n';
        char next = e < text.size() ? text[e] : '\n';
        if (e > s && standsAlone(v, prev, next)) {
            // A value that happens to be part of a placeholder is no leak.
            size_t ws = s > 64 ? s - 64 : 0;
            size_t we = std::min(text.size(), e + 64);
            re2::StringPiece win(text.data() + ws, we - ws), pm;
            bool covered = false;
            for (size_t p = 0; p < win.size() && !covered;) {
                if (!m_->placeholder->Match(win, p, win.size(), RE2::UNANCHORED, &pm, 1)) break;
                size_t ps = ws + static_cast<size_t>(pm.data() - win.data());
                size_t pe = ps + pm.size();
                covered = ps <= s && pe >= e;
                p = static_cast<size_t>(pm.data() - win.data()) + 1;
            }
            if (!covered) return true;
        }
        pos = s + 1;
    }
    return false;
}

bool Redactor::holdsKnownValue(std::string_view text) const { return scanForKnown(text); }

void Redactor::Check::write(std::string_view piece) {
    if (hit_) return;
    carry_.append(piece);
    size_t nl = carry_.rfind('\n');
    size_t scan, keep;
    if (nl != std::string::npos) {
        scan = nl + 1;
        keep = carry_.size() - scan;
    } else if (carry_.size() > 2 * r_.overlap()) {
        // A long line: all of it is looked at, and its end again with the
        // next piece, so a value cut by the piece boundary is seen whole.
        scan = carry_.size();
        keep = r_.overlap();
    } else {
        return;
    }
    if (r_.scanForKnown(std::string_view(carry_).substr(0, scan))) hit_ = true;
    carry_.erase(0, carry_.size() - keep);
}

bool Redactor::Check::finish() {
    if (!hit_ && r_.scanForKnown(carry_)) hit_ = true;
    carry_.clear();
    return hit_;
}

}  // namespace kelvarin::redaction
