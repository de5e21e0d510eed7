/*
 * Finds known values that a line break cuts in two and turns each into two edits. addJoints
 * records, for every place a form could break, the folded bytes around it; findSplits walks the
 * line ends and lets mayJoin discard those whose neighbouring bytes fit no form. For the rest it
 * glues the two line parts together, runs the split matcher over them and asks splitReplacement
 * whether the match may be replaced and by what. Nothing is changed in the text itself; the caller
 * gets positions in it through the edit list.
 */
#include "redaction/WrappedValues.h"

#include <re2/re2.h>

#include <algorithm>
#include <cstdint>

#include "redaction/Matchers.h"
#include "redaction/Occurrence.h"
#include "redaction/Redactor.h"
#include "redaction/Spellings.h"

namespace kelvarin::redaction {

namespace detail {

namespace {

// Pairs have exact slots behind the hashed part of the table. Both arguments must be real bytes:
// kNoByte as b would index past the table's end.
size_t middlePair(unsigned b, unsigned c) { return (size_t{1} << kJointBits) + (b << 8 | c); }

size_t jointHash(unsigned a, unsigned b, unsigned c, unsigned d) {
    // kNoByte is 0x100, so each value needs nine bits; narrower shifts would let neighbours
    // overlap.
    uint64_t v = uint64_t{a} | uint64_t{b} << 9 | uint64_t{c} << 18 | uint64_t{d} << 27;
    return static_cast<size_t>((v * 0x9E3779B97F4A7C15ULL) >> (64 - kJointBits));
}

}  // namespace

void addJoints(std::vector<bool>& table, std::string_view form) {
    for (size_t i = 1; i < form.size(); ++i) {
        unsigned a = i >= 2 ? foldedByte(form[i - 2]) : kNoByte;
        unsigned d = i + 1 < form.size() ? foldedByte(form[i + 1]) : kNoByte;
        table[jointHash(a, foldedByte(form[i - 1]), foldedByte(form[i]), d)] = true;
        table[middlePair(foldedByte(form[i - 1]), foldedByte(form[i]))] = true;
    }
}

bool mayJoin(const std::vector<bool>& table, unsigned a, unsigned b, unsigned c, unsigned d) {
    // The exact pair test comes first because it is one lookup. A hash collision can still give a
    // false yes, which the matcher settles later, but a recorded joint is not missed.
    if (!table[middlePair(b, c)]) return false;
    // A form that starts or ends right at the joint was recorded with kNoByte there, while the
    // text may well have an unrelated byte in that place, so both readings are tried.
    for (unsigned before : {a, kNoByte})
        for (unsigned after : {d, kNoByte})
            if (table[jointHash(before, b, c, after)]) return true;
    return false;
}

}  // namespace detail

using namespace detail;

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::optional<std::string> Redactor::splitReplacement(std::string_view text, size_t s, size_t e,
                                                      std::string_view joined) {
    // The lookup by folded key is the usual way; the loop below compiles a pattern for each form
    // and runs only when the key is not found.
    auto form = forms_.find(foldKey(joined));
    if (form == forms_.end()) {
        // A form whose case folding differs between the matcher and our key.
        re2::StringPiece piece(joined.data(), joined.size());
        for (const auto& f : formOrder_) {
            RE2::Options opt;
            opt.set_encoding(RE2::Options::EncodingLatin1);
            opt.set_log_errors(false);
            RE2 one(anyCasePattern(f), opt);
            if (one.ok() && RE2::FullMatch(piece, one)) {
                form = forms_.find(foldKey(f));
                break;
            }
        }
        if (form == forms_.end()) return std::nullopt;
    }
    const Known& k = known_[form->second.index];
    if (k.restricted) return std::nullopt;
    // The word boundaries are tested in the original text at s and e, since the joined string is
    // cut off at both ends.
    if (form->second.rule == Rule::Word && (!boundaryBefore(text, s) || !boundaryAfter(text, e)))
        return std::nullopt;
    // Counted only after the last refusal, and once for the value although it becomes two edits.
    counts_[static_cast<int>(k.kind)].occurrences++;
    return inFormOf(placeholderForKnown(form->second.index), joined,
                    form->second.rule == Rule::Anywhere);
}

void Redactor::findSplits(std::string_view text, size_t from, size_t limit,
                          std::vector<Edit>& edits) {
    if (!m_->split) return;
    size_t floor = from;  // what an earlier wrapped value took
    std::string joined;
    for (size_t b = text.find('\n', from); b != std::string_view::npos && b < limit;
         b = text.find('\n', b + 1)) {
        // The line's end before the break: without CR and trailing blanks.
        size_t tailEnd = b;
        if (tailEnd > floor && text[tailEnd - 1] == '\r') --tailEnd;
        for (size_t n = 0; tailEnd > floor && n < kSplitBlanks && isBlank(text[tailEnd - 1]); ++n)
            --tailEnd;
        // The next line's start after its indentation.
        size_t headStart = b + 1;
        for (size_t n = 0; headStart < text.size() && n < kSplitBlanks && isBlank(text[headStart]);
             ++n)
            ++headStart;
        if (tailEnd <= floor || headStart >= text.size()) continue;
        // Line breaks and blanks are in no form: the joint test refuses them.
        unsigned before = tailEnd - 1 > floor && text[tailEnd - 2] != '\n'
                              ? foldedByte(text[tailEnd - 2])
                              : kNoByte;
        unsigned after = headStart + 1 < text.size() ? foldedByte(text[headStart + 1]) : kNoByte;
        if (!mayJoin(splitJoints_, before, foldedByte(text[tailEnd - 1]),
                     foldedByte(text[headStart]), after))
            continue;
        size_t lineStart = text.rfind('\n', tailEnd - 1);
        lineStart = lineStart == std::string_view::npos ? 0 : lineStart + 1;
        // The tail stays on its own line, behind earlier edits and within the longest form. With
        // floor 0, lineStart 10, tailEnd 30 and splitLongest_ 12 it starts at 18; the inner min
        // keeps the subtraction from wrapping below zero.
        size_t tailStart = std::max({floor, lineStart, tailEnd - std::min(tailEnd, splitLongest_)});
        size_t headEnd = headStart;
        while (headEnd < text.size() && headEnd - headStart < splitLongest_ &&
               text[headEnd] != '\n' && text[headEnd] != '\r')
            ++headEnd;
        joined.assign(text.substr(tailStart, tailEnd - tailStart));
        joined.append(text.substr(headStart, headEnd - headStart));
        const size_t cut = tailEnd - tailStart;
        re2::StringPiece input(joined.data(), joined.size());
        re2::StringPiece m;
        for (size_t p = 0; p < cut;) {
            if (!m_->split->Match(input, p, joined.size(), RE2::UNANCHORED, &m, 1)) break;
            size_t ms = static_cast<size_t>(m.data() - joined.data());
            size_t me = ms + m.size();
            if (ms >= cut) break;
            if (me <= cut) {  // whole on this line: the line's own matcher takes it
                p = ms + 1;
                continue;
            }
            // Maps the match back around the gap. With tailStart 18, tailEnd 30 and headStart 33,
            // cut is 12; a match from 7 to 16 becomes s 25 and e 37.
            size_t s = tailStart + ms, e = headStart + (me - cut);
            auto rep = splitReplacement(text, s, e, std::string_view(joined).substr(ms, me - ms));
            if (!rep) {
                p = ms + 1;
                continue;
            }
            // The replacement goes where the first part stood and the second part is emptied, so
            // the line break and indentation between them stay.
            edits.push_back({s, tailEnd, std::move(*rep)});
            edits.push_back({headStart, e, std::string()});
            floor = e;
            break;
        }
    }
}

}  // namespace kelvarin::redaction
