/*
 * Checks that the log extraction keeps the lines around keyword matches and puts markers where
 * lines are left out. The fixture makes a fresh folder for each test. Most tests write a source
 * log there, run the extraction and compare the bytes of the extract with referenceExtract, which
 * serves as the expected answer; the edge cases also carry texts spelled out by hand. Tests that
 * go through the profiler use its default reading, while those that call extractLines directly
 * choose the read block size, because the result must not depend on where a block ends. The last
 * test works without files and checks the lowercasing that the search relies on.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "LogExtractionReference.h"
#include "TestEdition.h"
#include "apps/AppsProfiler.h"
#include "apps/LogExtraction.h"
#include "core/Logger.h"
#include "core/OEMData.h"
#include "core/RunContext.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/SystemInfo.h"
#include "platform/Unicode.h"

using kelvarin::AppsProfiler;
using kelvarin::KeywordSet;
namespace platform = kelvarin::platform;

namespace {

using TestRebranding = kelvarin::test::TestEdition;

// Binary mode keeps NUL bytes, carriage returns and invalid UTF-8 as they are on disk. A file that
// is missing and a file that is empty both give an empty string, so tests that care about the
// difference ask fileExists as well.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

using kelvarin::test::referenceExtract;

// Owns one temporary folder that holds the tool log, the profiler's output and the source and
// extract of the running test. GoogleTest builds a new fixture object for each test, so nothing
// carries over from one test to the next, but cases inside one test share source.log and
// extract.log.
class LogExtraction : public ::testing::Test {
  protected:
    void SetUp() override {
        // The unique name keeps test processes that run at the same time out of each other's
        // folder.
        dir_ = platform::joinPath("/tmp", "kelvarin-logextract-" + platform::makeUniqueName());
        // The folder has to exist before the logger is made, since a logger whose folder is
        // missing drops its lines.
        ASSERT_TRUE(platform::createDirectories(dir_));
        logger_ = std::make_shared<kelvarin::Logger>(platform::joinPath(dir_, "tool.log"));
        profiler_ = AppsProfiler::create(platform::joinPath(dir_, "apps"),
                                         kelvarin::OEMData(std::make_shared<TestRebranding>()),
                                         std::make_shared<kelvarin::RunContext>(logger_));
    }
    void TearDown() override { platform::removeItem(dir_); }

    // Overwrites the same source.log on each call, so a path returned earlier then names the new
    // contents. The stream is a temporary that ends with its statement, which flushes and closes
    // the file before the path is handed out.
    std::string source(const std::string& contents) {
        std::string path = platform::joinPath(dir_, "source.log");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
        return path;
    }
    std::string extractPath() const { return platform::joinPath(dir_, "extract.log"); }

    std::string dir_;
    std::shared_ptr<kelvarin::Logger> logger_;
    std::shared_ptr<AppsProfiler> profiler_;
};

// A system.log-like text of `count` lines; the lines at `hits` name the company.
std::string makeLog(int count, const std::set<int>& hits) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        s +=
            "Mar  3 10:00:" + std::to_string(i % 60) + " host kernel[0]: line " + std::to_string(i);
        // The name is in capitals while most keywords are not, so a hit also needs the comparison
        // to ignore case.
        if (hits.count(i)) s += " VANDRELL daemon";
        s += "\n";
    }
    return s;
}

// Lines a to b (inclusive) of a text.
std::string span(const std::string& text, int a, int b) {
    // getline strips the line feed and the loop adds it back, so the result equals the original
    // bytes only where each line taken ends in a line feed, as in makeLog's texts. span(log300,
    // 151, 250) gives 100 lines.
    std::string out;
    std::istringstream in(text);
    std::string line;
    for (int i = 0; std::getline(in, line); ++i)
        if (i >= a && i <= b) out += line + "\n";
    return out;
}

// The text that stands in for skipped lines, without the line feeds around it; these differ
// between a marker at the end and one between two blocks, so the expected texts add them.
std::string marker(int n) { return "[.." + std::to_string(n) + " lines..]"; }

// Where two long texts part, for a failure message: a line-wise diff of
// megabytes would take more memory than the machine has.
std::string firstDifference(const std::string& got, const std::string& expected) {
    // Equal texts give an empty string, so a caller can compare the result with "" and have the
    // message printed on failure.
    if (got == expected) return "";
    // The range stops at the shorter length, so neither text is read past its end. If one text is
    // the start of the other, the position is the shorter length.
    size_t at =
        std::mismatch(got.begin(),
                      got.begin() + static_cast<long>(std::min(got.size(), expected.size())),
                      expected.begin())
            .first -
        got.begin();
    // Starts up to 80 bytes before the difference without going below zero. A difference at 1000
    // shows bytes 920 to 1079 of both texts, and substr cuts the window at the end of a text.
    size_t from = at < 80 ? 0 : at - 80;
    return "sizes " + std::to_string(got.size()) + " and " + std::to_string(expected.size()) +
           ", first difference at " + std::to_string(at) + "\n got: " + got.substr(from, 160) +
           "\n expected: " + expected.substr(from, 160);
}

}  // namespace

// Runs each case through the profiler and holds the extract against the reference and, where one
// is given, a text written out by hand. The second check keeps a mistake shared by both
// implementations from going unnoticed.
TEST_F(LogExtraction, EdgeCasesMatchTheLineByLineSelection) {
    const KeywordSet kVandrell{"vandrell"};
    struct Case {
        const char* name;
        std::string log;
        KeywordSet keywords;
        int n;
        // Without a value, only the agreement with the reference is checked, as in the case with a
        // context of two.
        std::optional<std::string> expected;  // besides agreeing with the reference
    };
    const std::string log100 = makeLog(100, {10});
    const std::string log300 = makeLog(300, {10, 200});
    // The match at 30 falls into the 50 lines after the match at 10, so the block simply stretches
    // to 30 + 50 = 80 and no marker comes between. The closing marker is 100 - 80 = 20.
    const std::string logClose = makeLog(100, {10, 30});
    // Only 20 lines follow the match at 120, so its trailing context is never used up and no
    // closing marker is written. The leading marker counts from the start to the match, 120,
    // although the block already begins at 120 - 49 = 71.
    const std::string logTail = makeLog(141, {120});
    // The length is given because a string built from the bare literal would end at the NUL. The
    // 21 bytes are 2 for the first line, 17 for the second and 2 for the last.
    const std::string nul = std::string("a\nfoo\0bar vandrell\nb\n", 21);
    // Some literals are split after an escape because a hex escape takes in all hex digits that
    // follow: the "be" of "ber" would otherwise join the \xBC before it. In the cases with n 1, a
    // single skipped line before the first match gets no marker, while a closing marker follows
    // once the one trailing line is written.
    const std::vector<Case> cases = {
        {"five lines, no match", makeLog(5, {}), kVandrell, 50, marker(5) + "\n"},
        {"last line matches", makeLog(5, {4}), kVandrell, 50, makeLog(5, {4})},
        {"match at 10 of 100", log100, kVandrell, 50, span(log100, 0, 60) + marker(40) + "\n"},
        {"matches at 10 and 200 of 300", log300, kVandrell, 50,
         span(log300, 0, 60) + "\n" + marker(140) + "\n\n" + span(log300, 151, 250) + marker(50) +
             "\n"},
        {"close matches 10 and 30", logClose, kVandrell, 50,
         span(logClose, 0, 80) + marker(20) + "\n"},
        {"trailing block at the end", logTail, kVandrell, 50,
         "\n" + marker(120) + "\n\n" + span(logTail, 71, 140)},
        {"keyword in capitals",
         "a\nthe vandrell daemon\nb\n",
         {"VANDRELL"},
         50,
         "a\nthe vandrell daemon\nb\n"},
        {"non-ASCII keyword",
         "x\ndas ist \xC3\xBC"
         "ber alles\nuber\n",
         {"\xC3\x9C"
          "BER"},
         1,
         "das ist \xC3\xBC"
         "ber alles\nuber\n" +
             marker(1) + "\n"},
        {"Kelvin sign lowers to k",
         "a\n\xE2\x84\xAA"
         "ORVO up\nb\nc\n",
         {"korvo"},
         1,
         "\xE2\x84\xAA"
         "ORVO up\nb\n" +
             marker(2) + "\n"},
        {"dotted capital I lowers to i and a dot",
         "a\nK\xC4\xB0T\nb\nc\n",
         {"ki"},
         1,
         "K\xC4\xB0T\nb\n" + marker(2) + "\n"},
        {"ASCII keyword in lines of other scripts",
         "\xE6\x9D\xB1\xE4\xBA\xAC Vandrell\ncaf\xC3\xA9\nna\xC3\xAFve\n\xC3\x89"
         "COLE vandrell\xFF\n",
         kVandrell, 1,
         "\xE6\x9D\xB1\xE4\xBA\xAC Vandrell\ncaf\xC3\xA9\n\n" + marker(2) +
             "\n\n\xC3\x89"
             "COLE vandrell\xEF\xBF\xBD\n"},
        {"accented letters are no ASCII letters",
         "x\nv\xC3\xA0ndrell\nV\xC3\x80"
         "NDRELL\n",
         kVandrell, 1, marker(3) + "\n"},
        {"empty keyword matches nothing", makeLog(5, {}), {""}, 50, marker(5) + "\n"},
        {"empty keyword beside a real one", makeLog(5, {2}), {"", "Vandrell"}, 50, makeLog(5, {2})},
        {"line with a NUL byte kept whole", nul, kVandrell, 50, nul},
        {"no final line feed", "a\nb vandrell", kVandrell, 50, "a\nb vandrell"},
        {"carriage returns only: one line", "a\rb vandrell\rc\r", kVandrell, 50,
         "a\rb vandrell\rc\r"},
        {"invalid UTF-8 repaired", "ok\nbad \xFF vandrell \xE2\x84\n", kVandrell, 50,
         "ok\nbad \xEF\xBF\xBD vandrell \xEF\xBF\xBD\n"},
        {"keyword ending in a line feed",
         "a tail\ntail b\n",
         {"TAIL\n"},
         1,
         "a tail\ntail b\n" + marker(1) + "\n"},
        {"keyword across two lines never matches",
         "a foo\nbar\n",
         {"foo\nbar"},
         1,
         marker(2) + "\n"},
        {"empty log", "", kVandrell, 50, ""},
        {"context of two", makeLog(20, {5, 6, 12}), kVandrell, 2, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string in = source(c.log);
        // Without this, the extract of the case before could pass for the result of a run that
        // wrote nothing.
        platform::removeItem(extractPath());
        profiler_->extractLinesFromLog(in, c.keywords, c.n, extractPath());
        // Holds for the empty log too: a source that can be read gives an extract even if that is
        // empty.
        ASSERT_TRUE(platform::fileExists(extractPath()));
        std::string got = slurp(extractPath());
        EXPECT_EQ(got, referenceExtract(in, c.keywords, static_cast<size_t>(c.n)));
        if (c.expected) {
            EXPECT_EQ(got, *c.expected);
        }
    }
}

// Covers both ends of the failure path: a source that is missing, a folder or a FIFO, and a target
// whose folder does not exist. The profiler call returns nothing, so the files on disk are the
// only evidence.
TEST_F(LogExtraction, WritesNothingForSourcesItCannotRead) {
    std::string folder = platform::joinPath(dir_, "folder");
    ASSERT_TRUE(platform::createDirectories(folder));
    std::string fifo = platform::joinPath(dir_, "fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);  // no writer: an open that waits would hang here
    for (const std::string& src : {platform::joinPath(dir_, "missing.log"), folder, fifo}) {
        SCOPED_TRACE(src);
        profiler_->extractLinesFromLog(src, {"vandrell"}, 50, extractPath());
        EXPECT_FALSE(platform::fileExists(extractPath()));
    }
    // An extract that cannot be written is dropped without a trace.
    profiler_->extractLinesFromLog(source("vandrell\n"), {"vandrell"}, 50,
                                   platform::joinPath(dir_, "no/such/folder/extract.log"));
    // Looking for the topmost folder shows that the missing folders on the way to the target were
    // not created either.
    EXPECT_FALSE(platform::fileExists(platform::joinPath(dir_, "no")));
}

TEST_F(LogExtraction, ReplacesAnExistingExtractWhole) {
    // The old text is far longer than the new one, so writing over it without cutting it off would
    // leave a tail of x behind the 11 new bytes.
    platform::writeFileAtomically(extractPath(), std::string(10000, 'x'));
    profiler_->extractLinesFromLog(source("a vandrell\n"), {"vandrell"}, 50, extractPath());
    EXPECT_EQ(slurp(extractPath()), "a vandrell\n");
}

// Puts matches next to lines of 1.5 MiB, so that with blocks of 4096 bytes a single line spans
// about 384 reads. A search that keeps only the current block would lose the start of the line or
// miscount the lines.
TEST_F(LogExtraction, LongLinesAcrossManyReads) {
    // One line far longer than a read block, before and after matches.
    std::string big((3 << 20) / 2, 'z');
    // A lone first letter of the keyword deep inside the line starts a match that fails at the
    // next byte.
    big[1 << 20] = 'V';
    // The fourth line ends in "zandrell", a keyword short of its first letter, so only the third
    // and the fifth line match. The last one has no line feed, which checks that the end of the
    // file closes a line.
    std::string log = "first\n" + big + "\nvandrell here\n" + big + "andrell\n" + big + "vandrell";
    std::string in = source(log);
    // Worked out once, outside the loop, because all block sizes have to give the same extract.
    const std::string expected = referenceExtract(in, {"Vandrell"}, 2);
    for (size_t block : {size_t{4096}, size_t{65536}, kelvarin::logextraction::kReadBlockSize}) {
        SCOPED_TRACE(block);
        platform::removeItem(extractPath());
        ASSERT_TRUE(
            kelvarin::logextraction::extractLines(in, {"Vandrell"}, 2, extractPath(), block));
        EXPECT_EQ(slurp(extractPath()), expected);
    }
}

// Random logs: the block-wise search against the line-by-line selection,
// with read blocks small enough to cut lines, keywords and UTF-8 sequences.
TEST_F(LogExtraction, RandomLogsMatchTheLineByLineSelection) {
    // Spellings meant to hit the keywords below: mixed case, accented letters in both cases and
    // the Kelvin sign in place of a K. The last piece brings its own line feed, so the keyword
    // that ends in one has something to match.
    const std::vector<std::string> pieces = {"vandrell",
                                             "VanDrell",
                                             "com.vandrell.Quillon",
                                             "\xC3\xBC"
                                             "ber",
                                             "\xC3\x9C"
                                             "BER",
                                             "\xE2\x84\xAA"
                                             "orvoguard",
                                             "KorvoGuard",
                                             "tail;\n"};
    // Filler with near misses such as "vandrel" and with broken UTF-8, including the first bytes
    // of the multi-byte characters used in the pieces. None of it holds a line feed, so noise
    // never adds a line.
    const std::vector<std::string> noise = {
        "a",        "b",        "Z",       " ",        "kernel[0]:",
        "\xC3\xA9", "\xFF",     "\xC3",    "\xE2\x84", std::string(1, '\0'),
        "\r",       "\xC4\xB0", "vandrel", "ber"};
    // A line with "com.vandrell" hits two keywords and must still be taken once. The empty keyword
    // must match nothing, or each line would be selected.
    const KeywordSet keywords{"Vandrell",
                              "com.vandrell",
                              "\xC3\x9C"
                              "ber",
                              "korvoguard",
                              "TAIL;\n",
                              ""};
    // From logs where no piece is planted to logs where each line gets one, so both long gaps and
    // unbroken blocks occur.
    const std::vector<double> densities = {0.0, 0.001, 0.02, 0.2, 1.0};
    const std::vector<size_t> contexts = {1, 2, 3, 7, 50};
    // A block of one byte cuts each keyword and each multi-byte character at all its inner places.
    const std::vector<size_t> blocks = {1,   3,    17,
                                        256, 4096, kelvarin::logextraction::kReadBlockSize};
    for (unsigned seed = 1; seed <= 60; ++seed) {
        // One generator per seed, so the seed in the trace is enough to repeat a failing log with
        // the same standard library. Each draw moves the generator on: adding or reordering draws
        // changes everything drawn after it.
        std::mt19937 rng(seed);
        // Gives an index from 0 to n - 1. n must be at least 1, since 0 - 1 would wrap to the
        // largest size_t.
        auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
        const double density = densities[pick(densities.size())];
        const size_t n = contexts[pick(contexts.size())];
        const size_t block = blocks[pick(blocks.size())];
        // Each seventh seed may reach 3999 lines, the others 399, which keeps the run short. Zero
        // lines can come up too and then give an empty log.
        const size_t lines = pick(seed % 7 == 0 ? 4000 : 400);
        std::string log;
        for (size_t i = 0; i < lines; ++i) {
            size_t words = pick(12);
            for (size_t k = 0; k < words; ++k) log += noise[pick(noise.size())];
            if (std::bernoulli_distribution(density)(rng)) log += pieces[pick(pieces.size())];
            // The last line gets its line feed only half of the time, so both kinds of file ending
            // are tried.
            if (i + 1 < lines || pick(2)) log += "\n";
        }
        SCOPED_TRACE("seed " + std::to_string(seed) + " n " + std::to_string(n) + " block " +
                     std::to_string(block));
        std::string in = source(log);
        platform::removeItem(extractPath());
        ASSERT_TRUE(kelvarin::logextraction::extractLines(in, keywords, n, extractPath(), block));
        EXPECT_EQ(slurp(extractPath()), referenceExtract(in, keywords, n));
    }
}

// With ASCII keywords only, lines of other scripts stay on the block
// search; the few characters that lower to ASCII letters must still match.
TEST_F(LogExtraction, RandomLogsWithAsciiKeywordsMatchTheLineByLineSelection) {
    // Two of these reach "ki" only through lowercasing: K with a dotted capital I, and the Kelvin
    // sign followed by i.
    const std::vector<std::string> pieces = {"vandrell",
                                             "VanDrell",
                                             "\xE2\x84\xAA"
                                             "orvoguard",
                                             "KorvoGuard",
                                             "K\xC4\xB0",
                                             "\xE2\x84\xAA"
                                             "i"};
    // Here the noise can form matches by itself, for example a Kelvin sign followed by "i" for the
    // keyword "ki". The first two bytes of the Kelvin sign also stand alone, as a near miss that
    // must be repaired and not matched.
    const std::vector<std::string> noise = {"a",
                                            "Z",
                                            " ",
                                            "kernel[0]:",
                                            "\xC3\xA9",
                                            "\xFF",
                                            "\xC3",
                                            "\xE2\x84",
                                            "\xE2\x84\xAA",
                                            std::string(1, '\0'),
                                            "\xC4\xB0",
                                            "\xE6\x9D\xB1",
                                            "vandrel",
                                            "k",
                                            "i"};
    const KeywordSet keywords{"Vandrell", "korvoguard", "ki", ""};
    const std::vector<size_t> blocks = {1, 5, 64, 4096, kelvarin::logextraction::kReadBlockSize};
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
        // Contexts of 1 to 5 lines are small against logs of up to 399 lines, which leaves room
        // for gaps between matches.
        const size_t n = 1 + pick(5);
        const size_t block = blocks[pick(blocks.size())];
        std::string log;
        // The line count is drawn once in the loop header, and so is the word count below; a draw
        // in the condition would change the limit on each pass.
        for (size_t i = 0, lines = pick(400); i < lines; ++i) {
            for (size_t k = 0, words = pick(10); k < words; ++k) log += noise[pick(noise.size())];
            if (pick(20) == 0) log += pieces[pick(pieces.size())];
            log += "\n";
        }
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::string in = source(log);
        platform::removeItem(extractPath());
        ASSERT_TRUE(kelvarin::logextraction::extractLines(in, keywords, n, extractPath(), block));
        EXPECT_EQ(slurp(extractPath()), referenceExtract(in, keywords, n));
    }
}

// Long stretches where every line matches, some keywords hitting lines an
// earlier keyword already took, split by gaps wide enough for markers: the
// selected runs exceed what the writer buffers and cross read blocks, and
// lines decided by the Unicode path (some repaired) sit inside them.
TEST_F(LogExtraction, DenseStretchesMatchTheLineByLineSelection) {
    // The first two keywords overlap, so one line can be found by both, and the accented keyword
    // brings in matching beyond ASCII.
    const KeywordSet keywords{"Vandrell", "com.vandrell", "korvoguard",
                              "\xC3\x9C"
                              "ber"};
    const std::vector<std::string> matching = {"com.vandrell.quorax[12]: KorvoGuard helper up",
                                               "VANDRELL agent: com.vandrell.x", "korvoguard tick",
                                               "\xC3\xBC"
                                               "ber Vandrell",
                                               "bad \xFF byte com.vandrell"};
    const std::vector<std::string> other = {"kernel[0]: idle", "B\xC3\xBCro indexed",
                                            "bad \xE2\x84 tail"};
    // A single fixed seed builds one large log, which is then reused for both contexts and all
    // block sizes.
    std::mt19937 rng(5);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    std::string log;
    for (int stretch = 0; stretch < 12; ++stretch) {
        // Gives 500 to 8499 lines per stretch.
        const size_t dense = 500 + pick(8000);  // up to ~400 KiB of matching lines
        for (size_t i = 0; i < dense; ++i) {
            // Now and then a line that does not match breaks the run for a moment.
            const auto& pool = pick(300) == 0 ? other : matching;
            // The running number makes neighbouring lines differ, so a line that is dropped,
            // doubled or moved shows up in the comparison.
            log += pool[pick(pool.size())] + " #" + std::to_string(i) + "\n";
        }
        // About a third of the gaps have at most 19 lines, which a context of 50 bridges; the
        // others have 100 to 399 lines.
        const size_t gap = pick(3) == 0 ? pick(20) : 100 + pick(300);
        // Lone matches in the gaps show any match the search missed.
        for (size_t i = 0; i < gap; ++i)
            log += (pick(40) == 0 ? matching[pick(matching.size())] : other[pick(other.size())]) +
                   "\n";
    }
    std::string in = source(log);
    for (size_t n : {size_t{1}, size_t{50}}) {
        const std::string expected = referenceExtract(in, keywords, n);
        // The first two sizes lie just beside powers of two, 4096 - 3 and 65536 + 1, so block ends
        // fall at other offsets than with round sizes.
        for (size_t block :
             {size_t{4093}, size_t{65537}, kelvarin::logextraction::kReadBlockSize}) {
            SCOPED_TRACE("n " + std::to_string(n) + " block " + std::to_string(block));
            platform::removeItem(extractPath());
            ASSERT_TRUE(
                kelvarin::logextraction::extractLines(in, keywords, n, extractPath(), block));
            EXPECT_EQ(firstDifference(slurp(extractPath()), expected), "");
        }
    }
}

// The block search speaks for lines of other scripts because no character
// but these two lowers to something holding an ASCII byte.
TEST(LogExtractionLowering, OnlyTheDottedIAndTheKelvinSignLowerToAscii) {
    // Filled in rising order and at most once per character, so it can be compared directly with
    // the expected list.
    std::vector<uint32_t> found;
    for (uint32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
        // Surrogates are no characters of their own and have no valid UTF-8 form.
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        std::string utf8;
        // Encodes the code point by hand in two, three or four bytes. 0x130 becomes C4 B0, and
        // 0x212A becomes E2 84 AA.
        if (cp < 0x800) {
            utf8 = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
        } else if (cp < 0x10000) {
            utf8 = {static_cast<char>(0xE0 | (cp >> 12)),
                    static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (cp & 0x3F))};
        } else {
            utf8 = {static_cast<char>(0xF0 | (cp >> 18)),
                    static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                    static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (cp & 0x3F))};
        }
        // The bytes are read as unsigned because a signed char would make those from 0x80 up
        // negative, and they would then pass the test for ASCII.
        for (unsigned char c : platform::lowercased(utf8)) {
            if (c < 0x80) {
                found.push_back(cp);
                break;
            }
        }
    }
    EXPECT_EQ(found, (std::vector<uint32_t>{0x130, 0x212A}));
}
