#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "redaction/FoldedNeedles.h"

namespace re2 {
class RE2;
}

namespace kelvarin::redaction {

// The last check before anything is archived: a byte search for every
// known value in every encoding a Mac stores text in (UTF-8 composed and
// decomposed, any letter case, percent-encoded once and twice, form- and
// JSON-encoded with and without escaped slashes, octal, decimal and \U
// escapes, apostrophe variants, UTF-16 in either byte order, Latin-1, hex, a
// UUID without dashes). It shares no code with the matcher that rewrites: it
// implements the rule of an occurrence (docs/redaction.md) on its own, so a
// disagreement shows in the differential test instead of in an archive. A
// value of eight or more characters is sought also across a line break:
// the end of each line (without CR and trailing blanks) joined to the start
// of the next (without its indentation).
class LeakCheck {
  public:
    LeakCheck();
    ~LeakCheck();
    LeakCheck(const LeakCheck&) = delete;
    LeakCheck& operator=(const LeakCheck&) = delete;

    // Word: the value is an occurrence where it stands as a word of its own
    // (no letter or digit of any script adjoins an edge that is one).
    // Account: a short or ordinary-word account name, an occurrence only in
    // an account position (a whole path component after "/", "\/", "%2F",
    // "%252F" or "~"; before "@", "%40" or "\u0040"; the short name of
    // "User Name: Full Name (short)"; the whole value of a JSON or property
    // list field keyed for an account, "\"userName\" : \"mark\"",
    // "<key>lastUserName</key> <string>mark</string>").
    // NameField: a name part that is an ordinary word, an occurrence only as
    // the whole value of a field labelled for a person's name ("Last Name:
    // User", "\"lastName\" : \"User\"", "RealName = User;",
    // "<key>LastName</key> <string>User</string>").
    // Utf16: a dotted quad met by pattern, whose text spelling is an
    // address or a version by where it stands (which the rewriter alone
    // judges): sought only in UTF-16, inside binary data.
    enum class Position { Word, Account, NameField, Utf16 };
    // `id` is handed back with each hit (the caller's index of the value).
    void add(std::string_view value, size_t id, Position position);
    bool prepare();

    struct Hit {
        size_t s = 0, e = 0;    // the occurrence (its first piece when wrapped)
        size_t id = 0;          // as given to add
        size_t s2 = 0, e2 = 0;  // a wrapped value's second piece; empty when none
    };
    // The occurrences that begin at or after `from`, in order, none inside
    // another; `first`: stop at the first.
    std::vector<Hit> find(std::string_view text, size_t from = 0, bool first = false) const;
    bool holds(std::string_view bytes) const { return !find(bytes, 0, true).empty(); }
    // A property list (binary or XML) read as one, beside the search of its
    // bytes: every key; every text value after its key as an XML property
    // list writes them ("<key>LastName</key><string>User</string>"), so that
    // a name field is seen where the file's bytes hold a string apart from
    // its key (binary); the bytes of data (base64 in XML), and property
    // lists inside data read the same way. nullopt when the bytes are no
    // property list that can be read within bounds (LeakCheckPlist.cpp).
    std::optional<bool> plistHolds(std::string_view bytes) const;
    // How much of the end of one piece must be looked at again with the
    // next one, so that a value cut by the boundary is seen whole (also
    // one wrapped across a line break).
    size_t overlap() const { return 2 * (longest_ + kBlanks + 2) + 80; }

  private:
    // AccountField: the whole value of "User Name: Full Name (short)" or of
    // a JSON or plist field keyed for an account; FieldOrAccount: either
    // that or a NameField (an account that is also a name word).
    enum Rule : unsigned char {
        Anywhere,
        Word,
        Component,
        AtSign,
        NameField,
        AccountField,
        FieldOrAccount
    };
    struct Needle {
        size_t id;
        Rule rule;
    };
    // Blanks around a line break that are looked past, at most.
    static constexpr size_t kBlanks = 128;
    void addNeedle(std::string needle, size_t id, Rule rule, bool wrappable);
    bool occurs(std::string_view text, size_t s, size_t e, Rule rule) const;
    void findAcrossBreaks(std::string_view text, size_t from, bool first,
                          std::vector<Hit>& hits) const;
    bool coveredByPlaceholder(std::string_view text, size_t s, size_t e) const;

    std::unordered_map<std::string, Needle> needles_;  // folded needle
    std::unordered_map<std::string, Needle> wrapped_;  // the same, of long values
    std::vector<bool> wrappedJoints_;                  // the bytes around each place they may break
    std::unique_ptr<re2::RE2> re_;
    FoldedNeedles scan_;  // the needles, sought without the expression
    std::unique_ptr<re2::RE2> wrappedRe_;
    std::unique_ptr<re2::RE2> placeholder_;
    size_t longest_ = 0;
    size_t longestWrapped_ = 0;
};

}  // namespace kelvarin::redaction
