#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarin::redaction {

// The final check's search: where the first of a set of byte strings
// begins in a text, in any letter case of ASCII and Latin-1 letters, and
// the longest of them there (what an alternation of them, longest first,
// finds). Most bytes are passed by a table of the pairs that begin one.
class FoldedNeedles {
  public:
    // `folded`: a needle with its letters folded to lower case.
    void add(std::string_view folded);
    void prepare();
    // The first occurrence at or after `from`; false when there is none.
    bool find(std::string_view text, size_t from, size_t& s, size_t& e) const;
    static unsigned char fold(char c);

  private:
    bool longestAt(std::string_view text, size_t p, size_t& e) const;
    std::vector<std::string> needles_;
    std::array<uint8_t, 256> single_{};  // per folded byte: a needle of one byte
    bool hasSingle_ = false;
    std::array<uint64_t, 1024> pairBits_{};  // the pairs of folded bytes that begin one
    std::vector<uint32_t> pairs_;  // per pair of folded bytes: its needles in order_ + 1, or 0
    std::vector<uint32_t> order_;  // needles_ indices, by first pair, longest first
    std::vector<uint32_t> pairEnd_;
};

}  // namespace kelvarin::redaction
