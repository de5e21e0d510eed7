#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kelvarin::redaction {

// What a hidden value was. Each kind has its own placeholders, numbered in
// the order in which the run first met a value of that kind.
enum class Kind : int {
    Account,
    FullName,
    Home,
    Host,
    Serial,
    HardwareUUID,
    ProvisioningID,
    WiFi,
    IPv4,
    IPv6,
    MAC,
    Email,
};
inline constexpr size_t kKindCount = 12;

// Stable lower-case name of a kind ("account", "ipv4", ...), as the run
// record and the summary give it.
const char* kindName(Kind kind);

struct Mapping {
    Kind kind;
    std::string placeholder;
    std::string value;
};

struct KindCount {
    uint64_t values = 0;       // distinct values hidden
    uint64_t occurrences = 0;  // places they were hidden at
};

// Rewrites text so that personal values become placeholders: values the run
// knows (names, serial number, host ...) wherever they stand as a word of
// their own, in any letter case and percent-encoded, and values found by
// pattern (IPv4/IPv6, MAC and e-mail addresses). The same value always gets
// the same placeholder. Not thread-safe: one pass uses one instance.
class Redactor {
  public:
    Redactor();
    ~Redactor();
    Redactor(const Redactor&) = delete;
    Redactor& operator=(const Redactor&) = delete;

    // A value to hide. Values shorter than two bytes or holding a line break
    // are not taken; a value already known keeps its first kind. A home
    // folder names its account, so its placeholder follows the account's
    // ("/Users/alice" becomes "/Users/user1").
    void addKnownValue(Kind kind, std::string_view value, std::string_view ownerAccount = {});
    // Builds the matchers; call after the last addKnownValue. False when
    // they could not be built (nothing can then be redacted safely).
    bool prepare();
    bool prepared() const { return prepared_; }

    // The whole text rewritten.
    std::string redact(std::string_view text);

    // Rewrites a stream piece by piece with bounded memory: what is held
    // back at the end of a piece (an unfinished line, or a value that may go
    // on in the next piece) is carried over.
    class Stream {
      public:
        explicit Stream(Redactor& r) : r_(r) {}
        void write(std::string_view piece, std::string& out);
        void finish(std::string& out);

      private:
        Redactor& r_;
        std::string carry_;
        char prev_ = '\n';
    };

    // True when the text holds a known value in any of its forms, outside a
    // placeholder: the last check before anything is archived.
    bool holdsKnownValue(std::string_view text) const;

    // Checks a stream piece by piece with bounded memory.
    class Check {
      public:
        explicit Check(const Redactor& r) : r_(r) {}
        void write(std::string_view piece);
        bool finish();  // true when a known value was seen

      private:
        const Redactor& r_;
        std::string carry_;
        bool hit_ = false;
    };

    const std::vector<Mapping>& mapping() const { return mapping_; }
    const std::array<KindCount, kKindCount>& counts() const { return counts_; }
    bool hasKnownValues() const { return !known_.empty(); }

  private:
    struct Known {
        Kind kind;
        std::string value;
        std::string owner;  // for a home: its account's value
        int placeholder = -1;
    };
    // Rewrites text[0, limit): matches may reach beyond `limit` into the
    // lookahead; returns how much of `text` was consumed.
    size_t rewrite(std::string_view text, size_t limit, bool final, char prev, std::string& out);
    std::optional<std::string> replacementFor(std::string_view text, size_t s, size_t e, char prev);
    std::string placeholderForKnown(size_t index);
    std::string placeholderForPattern(Kind kind, const std::string& key);
    bool scanForKnown(std::string_view text) const;
    size_t overlap() const;

    struct Matchers;
    std::unique_ptr<Matchers> m_;
    std::vector<Known> known_;
    std::unordered_map<std::string, size_t> forms_;  // folded form -> known_ index
    std::unordered_map<std::string, int> patternPlaceholders_[kKindCount];
    std::array<int, kKindCount> next_{};
    std::vector<Mapping> mapping_;
    std::array<KindCount, kKindCount> counts_{};
    size_t longestForm_ = 0;
    bool prepared_ = false;
};

// The RFC 3986 percent-encoding of a path or name (unreserved characters
// and "/" stay), the form a value takes inside file URLs.
std::string percentEncoded(std::string_view value);

}  // namespace kelvarin::redaction
