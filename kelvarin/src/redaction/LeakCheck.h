#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace re2 {
class RE2;
}

namespace kelvarin::redaction {

// The last check before anything is archived: a plain byte search for every
// known value in every encoding a Mac stores text in (UTF-8 composed and
// decomposed, any letter case, percent-encoded once and twice, form- and
// JSON-encoded, UTF-16 in either byte order, Latin-1, hex, a UUID without
// dashes). It shares nothing with the matcher that rewrites and applies no
// word rule, so a value the rewriting missed is caught here, not missed a
// second time. A value of eight or more characters is sought also across
// a line break: the end of each line (without CR and trailing blanks)
// joined to the start of the next (without its indentation).
class LeakCheck {
  public:
    LeakCheck();
    ~LeakCheck();
    LeakCheck(const LeakCheck&) = delete;
    LeakCheck& operator=(const LeakCheck&) = delete;

    // `accountOnly`: a short or ordinary-word account name, sought only
    // where it names an account ("/name", "~name", "name@"). Values shorter
    // than four bytes are sought where no letter or digit adjoins them;
    // anything longer is sought anywhere. `wordOnly`: one word of a
    // person's name, sought too where no letter or digit adjoins it (a name
    // part such as "Network" must not leave out every "SPNetworkDataType").
    void add(std::string_view value, bool accountOnly, bool wordOnly = false);
    bool prepare();

    bool holds(std::string_view bytes) const;
    // How much of the end of one piece must be looked at again with the
    // next one, so that a value cut by the boundary is seen whole (also
    // one wrapped across a line break).
    size_t overlap() const { return 2 * (longest_ + kBlanks + 2) + 80; }

  private:
    enum Bound : unsigned char { Anywhere = 0, Before = 1, After = 2, Both = 3 };
    // Blanks around a line break that are looked past, at most.
    static constexpr size_t kBlanks = 128;
    void addNeedle(std::string needle, Bound bound, bool wrappable);
    bool holdsAcrossBreaks(std::string_view text) const;
    bool coveredByPlaceholder(std::string_view text, size_t s, size_t e) const;

    std::unordered_map<std::string, unsigned char> needles_;  // folded needle -> Bound
    std::unordered_map<std::string, unsigned char> wrapped_;  // the same, of long values
    std::vector<bool> wrappedJoints_;  // the bytes around each place they may break
    std::unique_ptr<re2::RE2> re_;
    std::unique_ptr<re2::RE2> wrappedRe_;
    std::unique_ptr<re2::RE2> placeholder_;
    size_t longest_ = 0;
    size_t longestWrapped_ = 0;
};

}  // namespace kelvarin::redaction
