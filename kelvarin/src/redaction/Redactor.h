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

// What a file is, as far as the rules of hiding care.
struct FileRules {
    // A report of versions: every dotted number in it is a version.
    bool versions = false;
    // A browser report (its lists of extensions): e-mail shaped extension
    // identifiers stay.
    bool extensionIds = false;
    // A browser's preferences: they stay on lines about extensions.
    bool extensionPrefs = false;
};

// Rewrites text so that personal values become placeholders: values the run
// knows (names, serial number, host ...) wherever they stand as a word of
// their own, in every form a Mac writes them (any letter case, composed and
// decomposed, percent-, form- and JSON-encoded, Latin-1, ioreg hex), and
// values found by pattern (IPv4/IPv6, MAC and e-mail addresses). A known
// value of eight or more characters is hidden also where a tool wrapped it:
// one line break (LF or CRLF, blanks before it and indentation after it)
// between two of its characters; the placeholder takes the first line's
// piece, the second line's piece goes, the break stays. The same value
// always gets the same placeholder, and placeholders are never rewritten
// again. Not thread-safe: one pass uses one instance.
class LeakCheck;

class Redactor {
  public:
    Redactor();
    ~Redactor();
    Redactor(const Redactor&) = delete;
    Redactor& operator=(const Redactor&) = delete;

    // A value to hide. Values shorter than two bytes or holding a line break
    // are not taken; a value already known keeps its first kind. A home
    // folder names its account, so its placeholder follows the account's
    // ("/Users/alice" becomes "/Users/user1"). An account name that is
    // shorter than four characters or an ordinary word is hidden only where
    // it names the account (see isOrdinaryWord).
    void addKnownValue(Kind kind, std::string_view value, std::string_view ownerAccount = {});
    // Whether a value of this kind is hidden only where it names an account.
    bool isRestricted(std::string_view value) const;
    // A part of a full name that is an ordinary word ("User" of "Demo User",
    // "Admin", "Mac"): hidden only as the whole value of a field labelled
    // for a person's name ("Last Name: User"), never elsewhere. An account
    // of that name stays an account too.
    void addNameWord(std::string_view word);

    // The rules for the text that follows (until changed).
    void setFileRules(FileRules rules) { rules_ = rules; }
    const FileRules& fileRules() const { return rules_; }

    // Hides known values inside binary data (UTF-8 and UTF-16 text in a
    // property list's data, an alias or bookmark), and in its 8-bit and
    // UTF-16 text whatever the rewriting hides in text (addresses by
    // pattern, accounts in their positions, a version's dotted number
    // kept): each is overwritten in place by its placeholder
    // padded to the same length (or by "#"), so offsets and lengths inside
    // the data stay valid.
    std::string maskInBinary(std::string_view bytes);
    // Builds the matchers; call after the last addKnownValue. False when
    // they could not be built (nothing can then be redacted safely).
    bool prepare();
    bool prepared() const { return prepared_; }

    // The whole text rewritten.
    std::string redact(std::string_view text);
    // A text that is an account's name as a whole (a record's user field):
    // its placeholder even where the name is an ordinary word.
    std::string redactAccountName(std::string_view name);
    // The value of a property list's field named `label`: a name word where
    // the label is one of a person's name ("LastName"), the value rewritten
    // otherwise.
    std::string redactField(std::string_view label, std::string_view value);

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
        // What was written stays as context: the escape before a value, and
        // the label of a name field (also on the line before, in XML).
        static constexpr size_t kContext = 160;
        std::string carry_;  // context_ bytes already written, then what waits
        size_t context_ = 0;
    };

    // True when the text holds a known value in any of its forms, outside a
    // placeholder: the last check before anything is archived. It is made
    // by a LeakCheck of its own, not by the matcher that rewrites.
    bool holdsKnownValue(std::string_view text) const;
    // The same for a property list read as one (its strings next to their
    // keys, its data decoded; see LeakCheck::plistHolds); nullopt when it
    // cannot be read.
    std::optional<bool> plistHoldsKnownValue(std::string_view bytes) const;

    // Checks a stream piece by piece with bounded memory. `foundOnly`: for
    // the addresses found by pattern alone (text that the check of the
    // known values saw already).
    class Check {
      public:
        explicit Check(const Redactor& r, bool foundOnly = false);
        void write(std::string_view piece);
        bool finish();  // true when a known value was seen

      private:
        const LeakCheck& c_;
        std::string carry_;
        bool hit_ = false;
    };

    // The final check from here on looks also for the addresses (e-mail,
    // IPv4, MAC) the rewriting found by pattern, in every spelling. False
    // when it could not be built.
    // (Without them when that fails: the check of the known values stays.)
    bool learnFoundValues();

    // What the final check finds in `text` replaced by each value's
    // placeholder (written in the form of what it replaces) and counted:
    // where the rewriting missed a place, the check hides it.
    std::string maskLeaks(std::string_view text);
    // The same over a stream, piece by piece with bounded memory.
    // While the rewriting goes on, it looks also for the e-mail and MAC
    // addresses found by pattern so far (see foundSought).
    class Mask {
      public:
        explicit Mask(Redactor& r) : r_(r) {}
        void write(std::string_view piece, std::string& out);
        void finish(std::string& out);
        uint64_t places() const { return hits_; }
        // How many of the e-mail and MAC addresses found by pattern (the
        // first ones found) every piece was searched for.
        size_t foundSought() const { return foundSought_; }
        // Whether a NUL byte was written: only then can the UTF-16 spelling
        // of a found IPv4 address (the only one the check seeks) be there.
        bool sawNul() const { return nul_; }

      private:
        static constexpr size_t kContext = 48;  // a placeholder's length and more
        const LeakCheck& check();
        Redactor& r_;
        std::string carry_;  // context_ bytes already written, then what waits
        size_t context_ = 0;
        uint64_t hits_ = 0;
        size_t foundSought_ = SIZE_MAX;
        bool nul_ = false;
    };
    // The e-mail and MAC addresses found by pattern so far.
    size_t foundWordCount() const { return foundWords_; }
    // Places the final check hid, in all.
    uint64_t maskedByCheck() const { return masked_; }

    const std::vector<Mapping>& mapping() const { return mapping_; }
    const std::array<KindCount, kKindCount>& counts() const { return counts_; }
    bool hasKnownValues() const { return !known_.empty(); }
    // The known values with their kinds, in the order they were added.
    std::vector<std::pair<Kind, std::string>> knownValues() const;

  private:
    // A piece of text replaced (a wrapped value's two pieces).
    struct Edit {
        size_t s, e;
        std::string text;
    };
    struct Known {
        Kind kind;
        std::string value;
        std::string owner;  // for a home: its account's value
        int placeholder = -1;
        // Hidden only in positions: as an account (a short or word-like
        // name), in a labelled name field (a name part that is a word).
        bool restricted = false;
        bool account = false;
        bool field = false;
    };
    enum class Rule { Word, Anywhere };
    struct FormOf {
        size_t index;  // known_ index
        Rule rule;
        bool ascii = false;  // the form is ASCII: any case of it is matched
    };
    // Rewrites text[from, limit) (what is before `from` was written already
    // and is context only): matches may reach beyond `limit` into the
    // lookahead; returns how much of `text` was consumed.
    size_t rewrite(std::string_view text, size_t from, size_t limit, bool final, std::string& out);
    // The replacements of the matches in text[pos, end) that begin before
    // `limit`, in order; returns the limit, moved back to the start of a
    // match that may go on beyond what is held (unless `final`).
    size_t findReplacements(std::string_view text, size_t pos, size_t end, size_t limit, bool final,
                            std::vector<Edit>& edits);
    // Text in UTF-16, and 8-bit text (ASCII, UTF-8), inside binary data, as
    // the rewriter would hide it, overwritten in place.
    void maskUtf16Text(std::string& bytes, bool bigEndian);
    void maskByteText(std::string& bytes);
    // The replacements in a long text without line breaks (text inside
    // binary data), found as a stream would find them: a window at a time.
    void findInWindows(std::string_view text, std::vector<Edit>& edits);
    std::optional<std::string> replacementFor(std::string_view text, size_t s, size_t e, char prev);
    // The candidates of each pattern: the placeholder, the text itself
    // where it is kept (loopback), nothing where it is no address here.
    std::optional<std::string> emailReplacement(std::string_view text, size_t s, size_t e);
    std::optional<std::string> macReplacement(std::string_view text, size_t s, size_t e, char prev);
    std::optional<std::string> ipv4Replacement(std::string_view text, size_t s, size_t e,
                                               char prev);
    std::optional<std::string> dashedIPv4Replacement(std::string_view text, size_t s, size_t e);
    std::optional<std::string> ipv6Replacement(std::string_view text, size_t s, size_t e,
                                               char prev);
    std::optional<std::string> knownReplacement(std::string_view text, size_t s, size_t e,
                                                char prev, const FormOf& form);
    void addForm(std::string form, size_t index, Rule rule);
    // The folded key of a candidate, in a buffer reused from one to the next.
    const std::string& keyOf(std::string_view v);
    // What the rewriter reads of the line a candidate stands on, read once
    // per line and reused for its other candidates (reset for each text).
    struct LineContext {
        std::string_view line;                                             // without its line break
        signed char address = -1, mac = -1, version = -1, extension = -1;  // -1: not read yet
        bool addressContext();
        bool macContext();
        bool versionWord();
        bool extensionWord();  // an extension's, an add-on's
        // The line up to text[s], which it holds: no search back per candidate.
        std::string_view before(std::string_view text, size_t s) const {
            return line.substr(0, static_cast<size_t>(text.data() + s - line.data()));
        }
    };
    LineContext& lineOf(std::string_view text, size_t s);
    std::string placeholderForKnown(size_t index);
    std::string placeholderForPattern(Kind kind, const std::string& key);
    size_t overlap() const;
    // Ids at and above this name the values found by pattern (mapping_).
    static constexpr size_t kFoundBase = size_t{1} << 40;
    bool prepareCheck(bool withFound);
    void addFoundValues(LeakCheck& check, bool withIPv4 = true) const;
    std::string placeholderForHit(size_t id, std::string_view match);
    // Masks the check's hits in text[from, ...) that begin before `cut`
    // (the whole text is searched, so that the word rule sees past the
    // cut); how many. The cut moves behind an occurrence it falls in, and
    // then to its place in the masked text.
    size_t maskFrom(std::string& text, size_t from, size_t& cut, const LeakCheck& check);
    size_t maskFrom(std::string& text, size_t from, size_t& cut) {
        return maskFrom(text, from, cut, *check_);
    }
    // The check the rewriting's Mask uses: the known values and the e-mail
    // and MAC addresses found so far, built again when more were found (a
    // bounded number of times); `found`: how many of those it holds.
    const LeakCheck& rewritingCheck(size_t& found);
    void addKnownValues(LeakCheck& check) const;
    // Wrapped values: the pieces to replace around each line break before
    // `limit` (the line after the break is read as far as it is there).
    void findSplits(std::string_view text, size_t from, size_t limit, std::vector<Edit>& edits);
    std::optional<std::string> splitReplacement(std::string_view text, size_t s, size_t e,
                                                std::string_view joined);
    // How far past a line break, and before it, a wrapped value may reach.
    size_t splitReach() const { return splitLongest_ == 0 ? 0 : splitLongest_ + kSplitBlanks; }
    static constexpr size_t kSplitBlanks = 128;  // blanks around a break, at most

    struct Matchers;
    std::unique_ptr<Matchers> m_;
    std::string key_;
    LineContext line_;
    // The last candidate was a known form in ASCII (set by replacementFor).
    bool lastKnownAscii_ = false;
    std::unique_ptr<LeakCheck> check_;
    std::unique_ptr<LeakCheck> foundCheck_;  // the found addresses alone
    std::unique_ptr<LeakCheck> rewritingCheck_;
    size_t rewritingFound_ = 0;
    int rewritingBuilds_ = 0;
    static constexpr int kRewritingBuilds = 8;
    static constexpr size_t kRewritingFound = 32;
    bool checkFinal_ = false;         // learnFoundValues was called
    std::vector<size_t> foundOrder_;  // mapping_ indices of found addresses
    size_t foundWords_ = 0;           // of them e-mail and MAC
    std::vector<Known> known_;
    std::unordered_map<std::string, FormOf> forms_;  // folded form -> its value
    std::vector<std::string> formOrder_;             // the forms as added
    std::unordered_map<std::string, int> patternPlaceholders_[kKindCount];
    std::array<int, kKindCount> next_{};
    std::vector<Mapping> mapping_;
    std::array<KindCount, kKindCount> counts_{};
    size_t longestForm_ = 0;
    // Forms that may be wrapped: the longest, and the bytes around each
    // place they may be broken at (hashed), so that most line ends are
    // passed at a glance.
    size_t splitLongest_ = 0;
    std::vector<bool> splitJoints_;
    bool prepared_ = false;
    uint64_t masked_ = 0;
    FileRules rules_;
};

// Whether a name is an ordinary word of diagnostics text ("demo", "test",
// "admin"...), which would otherwise be hidden everywhere it is used.
bool isOrdinaryWord(std::string_view name);
// Whether a name is also an English word ("mark", "will"): an account of
// that name is hidden only where it stands as the account.
bool isEnglishWord(std::string_view name);

// Whether a property list's data is text as a whole (valid UTF-8, no
// control byte but tab, line feed and carriage return): rewritten as text,
// its length its own. Any other data keeps its length (maskInBinary).
bool isTextData(std::string_view bytes);

// The RFC 3986 percent-encoding of a path or name (unreserved characters
// and "/" stay), the form a value takes inside file URLs.
std::string percentEncoded(std::string_view value);

}  // namespace kelvarin::redaction
