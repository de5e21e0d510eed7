// The streaming repair must give, piece by piece, exactly the bytes of the
// whole-text repair: command output arrives in reads of any size, and a
// sequence cut between two reads must not turn into replacement characters.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/Unicode.h"

namespace platform = kelvarin::platform;
using namespace std::string_literals;

namespace {

// Checks three ways of repairing broken UTF-8 against each other: a call that returns the repaired
// text, one that changes a string in place, and a repairer fed in pieces. A fixed table of inputs
// with hand-written results anchors all three. The random test has no such results and takes the
// returned text as its reference, so it proves agreement only.
const std::string kFFFD = "\xEF\xBF\xBD";

// Cuts are offsets into the text, in ascending order and at most its size. Equal neighbours feed
// an empty piece. The rest after the last cut goes in separately, and finish() then settles a
// sequence still open at the end, as in "ok\xF0\x9F\x98".
std::string streamed(const std::string& text, const std::vector<size_t>& cuts) {
    platform::Utf8StreamRepairer repairer;
    std::string out;
    size_t from = 0;
    for (size_t cut : cuts) {
        repairer.feed(std::string_view(text).substr(from, cut - from), out);
        from = cut;
    }
    repairer.feed(std::string_view(text).substr(from), out);
    repairer.finish(out);
    return out;
}

struct Case {
    const char* what;
    std::string text;
    std::string want;  // the repair of the whole text
};

const std::vector<Case>& cases() {
    // A cut but so far valid sequence gives one replacement (E2 82 before x), while bytes that can
    // form no sequence give one each (C0 80 gives two). The s suffix keeps embedded NULs, and
    // literals are split where a following letter would be read as another hex digit.
    static const std::vector<Case> table = {
        {"ASCII", "plain line\n", "plain line\n"},
        {"two-byte letter", "caf\xC3\xA9!", "caf\xC3\xA9!"},
        {"three-byte sign", "\xE2\x82\xAC 5", "\xE2\x82\xAC 5"},
        {"four-byte emoji", "a\xF0\x9F\x98\x80z", "a\xF0\x9F\x98\x80z"},
        {"NUL bytes kept", "a\0b\0\0\xC3\xA9\0"s, "a\0b\0\0\xC3\xA9\0"s},
        {"invalid byte",
         "a\xFF"
         "b",
         "a" + kFFFD + "b"},
        {"lone continuation", "\x80\x80x", kFFFD + kFFFD + "x"},
        {"cut sequence then ASCII", "\xE2\x82x", kFFFD + "x"},
        {"cut sequence at the end", "ok\xF0\x9F\x98", "ok" + kFFFD},
        {"overlong form", "\xC0\x80", kFFFD + kFFFD},
        {"surrogate", "\xED\xA0\x80", kFFFD + kFFFD + kFFFD},
        {"above U+10FFFF", "\xF4\x90\x80\x80", kFFFD + kFFFD + kFFFD + kFFFD},
        {"bad lead before a good one", "\xFE\xC3\xA9", kFFFD + "\xC3\xA9"},
        {"cut sequence before another lead", "\xE2\x82\xE2\x82\xAC", kFFFD + "\xE2\x82\xAC"},
        {"NUL inside a sequence", "\xE2\x00\xAC"s, kFFFD + "\0"s + kFFFD},
        {"Latin-1 line",
         "Gr\xFC\xDF"
         "e\n",
         "Gr" + kFFFD + kFFFD + "e\n"},
        {"mixed", "\xF0\x9F\x98\x80\xFF\xC3\xA9\xE2\x82\n\0"s,
         "\xF0\x9F\x98\x80" + kFFFD + "\xC3\xA9" + kFFFD + "\n\0"s},
    };
    return table;
}

}  // namespace

TEST(Utf8Repair, WholeTextAndInPlace) {
    for (const auto& c : cases()) {
        EXPECT_EQ(platform::repairUtf8(c.text), c.want) << c.what;
        std::string inPlace = c.text;
        platform::repairUtf8InPlace(inPlace);
        EXPECT_EQ(inPlace, c.want) << c.what;
    }
}

TEST(Utf8Repair, StreamedInPiecesEqualsTheWhole) {
    for (const auto& c : cases()) {
        const size_t n = c.text.size();
        // One cut at every position, and every pair of cuts.
        for (size_t a = 0; a <= n; ++a) {
            EXPECT_EQ(streamed(c.text, {a}), c.want) << c.what << " cut at " << a;
            // Starting at a includes the empty middle piece; 4 bytes give 15 pairs.
            for (size_t b = a; b <= n; ++b)
                EXPECT_EQ(streamed(c.text, {a, b}), c.want)
                    << c.what << " cut at " << a << ", " << b;
        }
        // One byte at a time.
        std::vector<size_t> every;
        // Stops before n because streamed() feeds the last byte itself.
        for (size_t k = 1; k < n; ++k) every.push_back(k);
        EXPECT_EQ(streamed(c.text, every), c.want) << c.what << " byte by byte";
    }
}

TEST(Utf8Repair, RandomBytesInRandomPiecesEqualTheWhole) {
    // The fixed seed repeats the same inputs on every run, so a reported round can be reproduced.
    std::mt19937 rng(20261216);
    // Mostly bytes that form or break multi-byte sequences.
    const std::string alphabet =
        "a\n\0\x80\x8F\x90\x9F\xA0\xBF\xC2\xC3\xDF\xE0\xE2\xED\xEF\xF0\xF4\xF5\xFF"s;
    for (int round = 0; round < 2000; ++round) {
        std::string text(rng() % 64, ' ');
        for (char& ch : text) ch = alphabet[rng() % alphabet.size()];
        std::vector<size_t> cuts;
        // The first cut is 0, an empty piece; later pieces hold 1 to 5 bytes.
        for (size_t at = 0; at < text.size(); at += 1 + rng() % 5) cuts.push_back(at);
        EXPECT_EQ(streamed(text, cuts), platform::repairUtf8(text)) << "round " << round;
        std::string inPlace = text;
        platform::repairUtf8InPlace(inPlace);
        EXPECT_EQ(inPlace, platform::repairUtf8(text)) << "round " << round;
    }
}
