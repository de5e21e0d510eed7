/*
 * Searches text for the earliest of a set of byte strings, folding the text byte by byte while the
 * needles are stored already folded. add() collects needles, prepare() sorts them and builds the
 * lookup tables, and find() scans with a bitmap of first byte pairs, calling longestAt() only
 * where a needle may begin. prepare() must run after the last add() and before find(), since the
 * tables hold indices into the sorted needles.
 */
#include "redaction/FoldedNeedles.h"

#include <algorithm>

namespace kelvarin::redaction {

namespace {

// ASCII and Latin-1 capitals to small letters, as a case-insensitive
// match in Latin-1 takes them.
const std::array<unsigned char, 256> kFold = [] {
    std::array<unsigned char, 256> t{};
    // 0xD7 is the multiplication sign, not a letter, so it stays as it is, while 0xC4 becomes
    // 0xE4.
    for (unsigned u = 0; u < 256; ++u)
        t[u] = static_cast<unsigned char>(
            (u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7) ? u + 0x20 : u);
    return t;
}();

}  // namespace

unsigned char FoldedNeedles::fold(char c) { return kFold[static_cast<unsigned char>(c)]; }

void FoldedNeedles::add(std::string_view folded) {
    // An empty needle has no first byte for prepare() to index by.
    if (!folded.empty()) needles_.emplace_back(folded);
}

void FoldedNeedles::prepare() {
    std::sort(needles_.begin(), needles_.end());
    needles_.erase(std::unique(needles_.begin(), needles_.end()), needles_.end());
    single_.fill(0);
    pairBits_.fill(0);
    hasSingle_ = false;
    pairs_.assign(size_t{1} << 16, 0);
    order_.clear();
    pairEnd_.clear();
    std::vector<uint32_t> byPair;
    for (uint32_t i = 0; i < needles_.size(); ++i) {
        const std::string& n = needles_[i];
        const auto b0 = static_cast<unsigned char>(n[0]);
        if (n.size() == 1) {
            single_[b0] = 1;
            hasSingle_ = true;
        } else {
            byPair.push_back(i);
            const unsigned pair = unsigned{b0} << 8 | static_cast<unsigned char>(n[1]);
            // One bit per pair, 64 to a word: "ab" is 0x6162, so bit 34 of word 389.
            pairBits_[pair >> 6] |= uint64_t{1} << (pair & 63);
        }
    }
    auto pairOf = [&](uint32_t i) {
        const std::string& n = needles_[i];
        return static_cast<unsigned>(static_cast<unsigned char>(n[0])) << 8 |
               static_cast<unsigned char>(n[1]);
    };
    // Longest first within a pair, so that longestAt() can stop at its first full match.
    std::sort(byPair.begin(), byPair.end(), [&](uint32_t a, uint32_t b) {
        if (pairOf(a) != pairOf(b)) return pairOf(a) < pairOf(b);
        return needles_[a].size() > needles_[b].size();
    });
    for (size_t at = 0; at < byPair.size();) {
        const unsigned pair = pairOf(byPair[at]);
        // Slots count from 1 because 0 means no needle. If the first pair has three needles, its
        // slot 1 ends at 3, and slot 2 begins there.
        pairs_[pair] = static_cast<uint32_t>(pairEnd_.size() + 1);
        while (at < byPair.size() && pairOf(byPair[at]) == pair) order_.push_back(byPair[at++]);
        pairEnd_.push_back(static_cast<uint32_t>(order_.size()));
    }
}

bool FoldedNeedles::longestAt(std::string_view text, size_t p, size_t& e) const {
    const unsigned char b0 = fold(text[p]);
    if (p + 1 < text.size()) {
        const unsigned pair = unsigned{b0} << 8 | fold(text[p + 1]);
        const uint32_t slot =
            (pairBits_[pair >> 6] >> (pair & 63) & 1) != 0 ? pairs_[pair] : uint32_t{0};
        if (slot != 0) {
            const uint32_t begin = slot == 1 ? 0 : pairEnd_[slot - 2];
            for (uint32_t k = begin; k < pairEnd_[slot - 1]; ++k) {
                const std::string& n = needles_[order_[k]];
                // Keeps text[p + i] below within the text.
                if (n.size() > text.size() - p) continue;
                size_t i = 2;
                while (i < n.size() && fold(text[p + i]) == static_cast<unsigned char>(n[i])) ++i;
                if (i == n.size()) {
                    e = p + n.size();
                    return true;
                }
            }
        }
    }
    // Tried last, because any longer needle found here wins.
    if (single_[b0]) {
        e = p + 1;
        return true;
    }
    return false;
}

bool FoldedNeedles::find(std::string_view text, size_t from, size_t& s, size_t& e) const {
    if (from >= text.size()) return false;
    // The pair of folded bytes at each place, rolled on: most fail the table.
    unsigned b0 = kFold[static_cast<unsigned char>(text[from])];
    for (size_t p = from; p + 1 < text.size(); ++p) {
        const unsigned b1 = kFold[static_cast<unsigned char>(text[p + 1])];
        const unsigned pair = b0 << 8 | b1;
        if (((pairBits_[pair >> 6] >> (pair & 63)) & 1) != 0 || (hasSingle_ && single_[b0])) {
            if (longestAt(text, p, e)) {
                s = p;
                return true;
            }
        }
        b0 = b1;
    }
    // The last byte starts no pair, so only a one-byte needle can match there.
    const size_t last = text.size() - 1;
    if (last >= from && longestAt(text, last, e)) {
        s = last;
        return true;
    }
    return false;
}

}  // namespace kelvarin::redaction
