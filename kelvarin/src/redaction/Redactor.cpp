#include "redaction/Redactor.h"

#include <arpa/inet.h>
#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/Unicode.h"
#include "redaction/AddressPatterns.h"
#include "redaction/LeakCheck.h"
#include "redaction/Matchers.h"
#include "redaction/Normalization.h"
#include "redaction/Occurrence.h"
#include "redaction/Spellings.h"
#include "redaction/WrappedValues.h"

namespace kelvarin::redaction {

using namespace detail;

namespace {

bool asciiOnly(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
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

Redactor::Redactor() : m_(std::make_unique<Matchers>()), check_(std::make_unique<LeakCheck>()) {}
Redactor::~Redactor() = default;

bool Redactor::isRestricted(std::string_view value) const {
    return value.size() < 4 || isOrdinaryWord(value) || isEnglishWord(value);
}

void Redactor::addForm(std::string form, size_t index, Rule rule) {
    if (form.empty()) return;
    std::string key = foldKey(form);
    if (forms_.count(key)) return;
    forms_.emplace(key, FormOf{index, rule, asciiOnly(form)});
    formOrder_.push_back(std::move(form));
    longestForm_ = std::max(longestForm_, formOrder_.back().size());
}

void Redactor::addKnownValue(Kind kind, std::string_view value, std::string_view ownerAccount) {
    if (prepared_ || value.size() < 2 || value.find_first_of("\r\n") != std::string_view::npos)
        return;
    if (forms_.count(foldKey(value))) return;
    size_t index = known_.size();
    bool restricted = kind == Kind::Account && isRestricted(value);
    known_.push_back(
        {kind, std::string(value), std::string(ownerAccount), -1, restricted, restricted, false});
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

void Redactor::addNameWord(std::string_view word) {
    if (prepared_ || word.size() < 2 || word.find_first_of("\r\n") != std::string_view::npos)
        return;
    auto known = forms_.find(foldKey(word));
    if (known != forms_.end()) {
        // An account of that name is hidden in name fields too.
        Known& k = known_[known->second.index];
        k.field = k.field || k.restricted;
        return;
    }
    const size_t index = known_.size();
    known_.push_back({Kind::FullName, std::string(word), {}, -1, true, false, true});
    for (const std::string& s : {std::string(word), composed(word), decomposed(word)})
        addForm(s, index, Rule::Word);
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
    std::string patterns = emailSearchPattern() + "|" + ipv6Pattern() + "|" + kMacPattern + "|" +
                           ipv4Pattern() + "|" + dashedIPv4Pattern();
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
        if (kind == Kind::Email || kind == Kind::IPv4 || kind == Kind::MAC)
            foundOrder_.push_back(mapping_.size());
        if (kind == Kind::Email || kind == Kind::MAC) ++foundWords_;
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
    if (k.restricted &&
        !(k.account && namesAccountHere(text, s, e, prev, lineOf(text, s).before(text, s))) &&
        !(k.field && inNameField(text, s, e)))
        return std::nullopt;
    counts_[static_cast<int>(k.kind)].occurrences++;
    return inFormOf(placeholderForKnown(form.index), text.substr(s, e - s),
                    form.rule == Rule::Anywhere);
}

const std::string& Redactor::keyOf(std::string_view v) {
    // ASCII folds byte by byte, as foldKey would, without its checks.
    if (!asciiOnly(v)) return key_ = foldKey(v);
    key_.assign(v);
    for (char& c : key_)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key_;
}

namespace {

// Bytes a candidate must hold before the MAC expression is asked: a
// separator, ioreg's brackets, or twelve bare hex digits.
bool macShaped(std::string_view v) {
    if (v.find_first_of(":-<") != std::string_view::npos) return true;
    if (v.size() == 14) return v[4] == '.' && v[9] == '.';
    if (v.size() != 12) return false;
    return std::all_of(v.begin(), v.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

Redactor::LineContext& Redactor::lineOf(std::string_view text, size_t s) {
    const char* at = text.data() + s;
    if (line_.line.data() != nullptr && at >= line_.line.data() &&
        at <= line_.line.data() + line_.line.size())
        return line_;
    std::string_view before = lineBefore(text, s);
    size_t end = text.find('\n', s);
    if (end == std::string_view::npos) end = text.size();
    const size_t from = static_cast<size_t>(before.data() - text.data());
    line_ = {};
    line_.line = text.substr(from, end - from);
    return line_;
}

bool Redactor::LineContext::addressContext() {
    if (address < 0) address = inAddressContext(line) ? 1 : 0;
    return address > 0;
}

bool Redactor::LineContext::macContext() {
    if (mac < 0) mac = inMacContext(line) ? 1 : 0;
    return mac > 0;
}

bool Redactor::LineContext::extensionWord() {
    if (extension < 0) {
        std::string lower = asciiLower(line);
        extension = 0;
        for (const char* word : {"extension", "addon", "add-on", ".xpi"})
            if (lower.find(word) != std::string::npos) extension = 1;
    }
    return extension > 0;
}

bool Redactor::LineContext::versionWord() {
    if (version < 0) {
        version = 0;
        for (size_t at = 0; version == 0 && at + 7 <= line.size(); ++at)
            if ((line[at] | 0x20) == 'v' && asciiLower(line.substr(at, 7)) == "version")
                version = 1;
    }
    return version > 0;
}

std::optional<std::string> Redactor::replacementFor(std::string_view text, size_t s, size_t e,
                                                    char prev) {
    std::string_view v = text.substr(s, e - s);
    auto known = forms_.find(keyOf(v));
    lastKnownAscii_ = known != forms_.end() && known->second.ascii && asciiOnly(v);
    if (known != forms_.end()) return knownReplacement(text, s, e, prev, known->second);
    // Each pattern is asked only when the candidate has its shape's bytes.
    re2::StringPiece piece(v.data(), v.size());
    const bool at = v.find('@') != std::string_view::npos ||
                    v.find("%40") != std::string_view::npos ||
                    v.find("\\u0040") != std::string_view::npos;
    if (at && RE2::FullMatch(piece, *m_->email)) return emailReplacement(text, s, e);
    // The shortest MAC spelling is "1:2:3:4:5:6".
    if (v.size() >= 11 && macShaped(v) && RE2::FullMatch(piece, *m_->mac))
        return macReplacement(text, s, e, prev);
    if (isDottedQuad(v)) return ipv4Replacement(text, s, e, prev);
    const bool ipDash = v.size() > 3 && (v[0] | 0x20) == 'i' && (v[1] | 0x20) == 'p' && v[2] == '-';
    if (ipDash && RE2::FullMatch(piece, *m_->dashedIPv4)) return dashedIPv4Replacement(text, s, e);
    const bool colon = v.find(':') != std::string_view::npos;
    if (colon && RE2::FullMatch(piece, *m_->ipv6)) return ipv6Replacement(text, s, e, prev);
    // A known value whose case folding differs between the matcher and
    // our key (rare scripts): found the slow way.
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

std::optional<std::string> Redactor::emailReplacement(std::string_view text, size_t s, size_t e) {
    std::string key = foldKey(text.substr(s, e - s));
    for (const char* at : {"%40", "\\u0040"}) {
        size_t p = key.find(at);
        if (p != std::string::npos) key.replace(p, std::strlen(at), "@");
    }
    // Our own placeholder, met again (the run record): it stays.
    const size_t domain = std::strlen(kPlaceholderDomain);
    if (key.size() > domain && key.compare(key.size() - domain, domain, kPlaceholderDomain) == 0)
        return std::nullopt;
    // Extension identifiers look like addresses; support needs them.
    if (rules_.extensionIds) return std::nullopt;
    if (rules_.extensionPrefs) {
        if (lineOf(text, s).extensionWord()) return std::nullopt;
    }
    return placeholderForPattern(Kind::Email, key);
}

namespace {

bool addressChar(char c) { return isWordByte(c) || c == '_' || c == ':'; }
char charAt(std::string_view text, size_t i) { return i < text.size() ? text[i] : '\n'; }

}  // namespace

std::optional<std::string> Redactor::macReplacement(std::string_view text, size_t s, size_t e,
                                                    char prev) {
    std::string_view v = text.substr(s, e - s);
    const char next = charAt(text, e), afterNext = charAt(text, e + 1);
    if (v.front() != '<' && (addressChar(prev) || prev == '-' || prev == '.' || addressChar(next) ||
                             next == '-' || (next == '.' && isWordByte(afterNext))))
        return std::nullopt;
    auto key = macKey(v);
    if (!key) return std::nullopt;
    bool dotted = v.find('.') != std::string_view::npos;
    // Six pairs with dashes, or with colons in a JSON string (a key), are a
    // MAC address wherever they stand; the rest only where the line says so
    // (a crash report's hex dump stays).
    static const RE2 dashed("(?:[0-9A-Fa-f]{2}-){5}[0-9A-Fa-f]{2}");
    static const RE2 coloned("(?:[0-9A-Fa-f]{2}:){5}[0-9A-Fa-f]{2}");
    re2::StringPiece piece(v.data(), v.size());
    bool canonical = RE2::FullMatch(piece, dashed) ||
                     (prev == '"' && next == '"' && RE2::FullMatch(piece, coloned));
    if (!dotted && !canonical && !lineOf(text, s).macContext()) return std::nullopt;
    if (v.front() == '<') return "<" + placeholderForPattern(Kind::MAC, *key) + ">";
    return placeholderForPattern(Kind::MAC, *key);
}

std::optional<std::string> Redactor::ipv4Replacement(std::string_view text, size_t s, size_t e,
                                                     char prev) {
    const char next = charAt(text, e), afterNext = charAt(text, e + 1);
    auto network = [&] { return lineOf(text, s).addressContext(); };
    // Not part of a longer dotted number (a version, an OID), unless netstat
    // wrote a port after it ("10.0.0.5.443").
    if (isDigit(prev) || prev == '.' || isDigit(next)) return std::nullopt;
    if (next == '.' && isDigit(afterNext)) {
        size_t end = e + 1;
        while (end < text.size() && isDigit(text[end]) && end - e <= 6) ++end;
        if (end - e - 1 > 5 || (end < text.size() && text[end] == '.') || !network())
            return std::nullopt;
    }
    LineContext& line = lineOf(text, s);
    if (rules_.versions || (line.versionWord() && inVersionContext(line.before(text, s))))
        return std::nullopt;
    // On a line about the network only a product's name makes a version;
    // whether the line is one is asked only when it matters.
    switch (versionPosition(text, s, line.before(text, s))) {
        case VersionPosition::Product:
            return std::nullopt;
        case VersionPosition::UnlessNetwork:
            if (!network()) return std::nullopt;
            break;
        case VersionPosition::None:
            break;
    }
    unsigned char a[4];
    std::string s4(text.substr(s, e - s));
    if (::inet_pton(AF_INET, s4.c_str(), a) != 1) return std::nullopt;
    if (keptIPv4(a)) return s4;
    return placeholderForPattern(Kind::IPv4, s4);
}

std::optional<std::string> Redactor::dashedIPv4Replacement(std::string_view text, size_t s,
                                                           size_t e) {
    std::string_view v = text.substr(s, e - s);
    const char next = charAt(text, e);
    if (isDigit(next) || (next == '-' && isDigit(charAt(text, e + 1)))) return std::nullopt;
    std::string s4(v.substr(3));
    std::replace(s4.begin(), s4.end(), '-', '.');
    unsigned char a[4];
    if (::inet_pton(AF_INET, s4.c_str(), a) != 1) return std::nullopt;
    if (keptIPv4(a)) return std::string(v);
    return std::string(v.substr(0, 3)) + placeholderForPattern(Kind::IPv4, s4);
}

std::optional<std::string> Redactor::ipv6Replacement(std::string_view text, size_t s, size_t e,
                                                     char prev) {
    std::string_view v = text.substr(s, e - s);
    const char next = charAt(text, e);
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

size_t Redactor::findReplacements(std::string_view text, size_t pos, size_t end, size_t limit,
                                  bool final, std::vector<Edit>& edits) {
    re2::StringPiece input(text.data(), text.size());
    re2::StringPiece m;
    line_ = {};  // the text is another
    while (pos < limit && pos < end) {
        if (!m_->all->Match(input, pos, end, RE2::UNANCHORED, &m, 1)) break;
        size_t s = static_cast<size_t>(m.data() - text.data());
        size_t e = s + m.size();
        if (s >= limit) break;
        // A match that reaches the end of what is held may go on in the
        // next piece: keep it for then.
        if (!final && e == text.size() && limit < text.size()) return s;
        if (e == s) {
            pos = s + 1;
            continue;
        }
        char before = s == 0 ? '\n' : text[s - 1];
        auto rep = replacementFor(text, s, e, before);
        // A refused known form in ASCII was the longest known one here
        // already; other bytes may fold otherwise in the expression.
        if (!rep && !lastKnownAscii_) {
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
        edits.push_back({s, e, std::move(*rep)});
        pos = e;
    }
    return limit;
}

size_t Redactor::rewrite(std::string_view text, size_t from, size_t limit, bool final,
                         std::string& out) {
    std::vector<Edit> splits, edits;
    findSplits(text, from, limit, splits);
    size_t pos = from;
    for (size_t next = 0;; ++next) {
        // Matches end before the next wrapped value's piece.
        const size_t end = next < splits.size() ? splits[next].s : text.size();
        limit = findReplacements(text, pos, end, limit, final, edits);
        if (next == splits.size()) break;
        edits.push_back(splits[next]);
        pos = splits[next].e;
    }
    size_t emitted = from;
    for (const Edit& edit : edits) {
        out.append(text.substr(emitted, edit.s - emitted));
        out += edit.text;
        emitted = edit.e;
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

std::string Redactor::redactField(std::string_view label, std::string_view value) {
    // A build or version field holds a version, never an address.
    if (isVersionLabel(label) && isDottedQuad(value)) return std::string(value);
    auto form = forms_.find(foldKey(value));
    // An account's field ("lastUserName") names it even where it is a word.
    if (form != forms_.end() && known_[form->second.index].account && isAccountLabel(label)) {
        counts_[static_cast<int>(Kind::Account)].occurrences++;
        return placeholderForKnown(form->second.index);
    }
    if (form == forms_.end() || !known_[form->second.index].field || !isNameLabel(label))
        return redact(value);
    counts_[static_cast<int>(known_[form->second.index].kind)].occurrences++;
    return placeholderForKnown(form->second.index);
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

}  // namespace kelvarin::redaction
