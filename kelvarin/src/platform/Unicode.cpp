/*
 * Checks, repairs, decodes, normalises and classifies text, with utf8proc for the character
 * tables. Two private functions hold the rules for malformed UTF-8: one measures a valid sequence,
 * the other the bytes that a single U+FFFD replaces. A fast scan finds the next bad byte, and one
 * repair loop built on it serves whole strings, strings in place and streams. The stream repairer
 * holds back a sequence cut at the end of a piece, so finish() must follow the last feed() or
 * those bytes are lost. Case mapping repairs its input, whereas normalisation hands invalid text
 * back unchanged.
 */
#include "platform/Unicode.h"

#include <utf8proc.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace kelvarin::platform {

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when invalid.
size_t validSequence(std::string_view s, size_t i) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) return 1;
    size_t n = s.size() - i;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF) return (n >= 2 && (b(i + 1) & 0xC0) == 0x80) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (n < 3) return 0;
        unsigned char c1 = b(i + 1);
        if ((c1 & 0xC0) != 0x80 || (b(i + 2) & 0xC0) != 0x80) return 0;
        // E0 followed by 80 to 9F would be an overlong form of a code point below U+0800.
        if (c == 0xE0 && c1 < 0xA0) return 0;
        // ED followed by A0 to BF would encode a surrogate, U+D800 to U+DFFF.
        if (c == 0xED && c1 > 0x9F) return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (n < 4) return 0;
        unsigned char c1 = b(i + 1);
        if ((c1 & 0xC0) != 0x80 || (b(i + 2) & 0xC0) != 0x80 || (b(i + 3) & 0xC0) != 0x80) return 0;
        // F0 followed by 80 to 8F would be an overlong form of a code point below U+10000.
        if (c == 0xF0 && c1 < 0x90) return 0;
        // F4 followed by 90 or more would lie past U+10FFFF.
        if (c == 0xF4 && c1 > 0x8F) return 0;
        return 4;
    }
    return 0;
}

// Length of the maximal invalid subpart at s[i] (at least 1).
size_t invalidSubpart(std::string_view s, size_t i) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    size_t need = 0;
    // The range of the second byte depends on the lead byte. These bounds mirror those in
    // validSequence, so the two must change together.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
        need = 1;
    else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else
        return 1;
    // Counts the bytes that still fit the lead. E2 82 41 gives 2, so the 41 survives as "A"; E0 80
    // gives 1, because 80 is below A0.
    size_t k = 1;
    for (; k <= need && i + k < s.size(); ++k) {
        unsigned char d = b(i + k);
        if (k == 1 ? (d < lo || d > hi) : ((d & 0xC0) != 0x80)) break;
    }
    return k;
}

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// utf8proc encodes a surrogate without complaint, so callers must replace surrogates with U+FFFD
// first.
void appendUtf8(std::string& out, int32_t cp) {
    unsigned char buf[4];
    utf8proc_ssize_t n = utf8proc_encode_char(cp, buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

// Maps one code point to one through `map`, with the longer mappings handled by hand. Pure ASCII
// skips decoding: its cases lie 32 apart, as "A" is 65 and "a" is 97.
template <typename Map>
std::string mapCase(std::string_view in, Map map, bool lower) {
    if (isAscii(in)) {
        std::string out(in);
        for (char& c : out) {
            if (lower && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            if (!lower && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        }
        return out;
    }
    // Repaired first, so the output is valid UTF-8 whatever came in.
    std::string valid = repairUtf8(in);
    std::string out;
    out.reserve(valid.size());
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(valid.data());
    utf8proc_ssize_t len = static_cast<utf8proc_ssize_t>(valid.size());
    utf8proc_ssize_t pos = 0;
    while (pos < len) {
        utf8proc_int32_t cp = 0;
        utf8proc_ssize_t n = utf8proc_iterate(p + pos, len - pos, &cp);
        if (n <= 0) {
            appendUtf8(out, 0xFFFD);
            pos += 1;
            continue;
        }
        pos += n;
        // The full (one-to-many) lower mapping of U+0130 is "i" + U+0307.
        if (lower && cp == 0x130) {
            out.push_back('i');
            appendUtf8(out, 0x307);
            continue;
        }
        // The upper case of U+00DF is two letters, which a one-to-one map can't return.
        if (!lower && cp == 0xDF) {
            out.append("SS");
            continue;
        }
        appendUtf8(out, map(cp));
    }
    return out;
}

}  // namespace

bool isValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        size_t n = validSequence(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Index of the first byte at or after i that begins an invalid sequence,
// or s.size().
size_t firstInvalid(std::string_view s, size_t i) {
    const size_t n = s.size();
    while (i < n) {
        // Skip ASCII in wide steps.
#if defined(__SSE2__)
        while (i + 16 <= n) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
            unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(v));
            // Bit k of the mask is the top bit of byte k, so the lowest set bit marks the first
            // non-ASCII byte: a mask of 0x0008 moves i on by 3.
            if (mask != 0) {
                i += static_cast<size_t>(__builtin_ctz(mask));
                break;
            }
            i += 16;
        }
#else
        while (i + 8 <= n) {
            uint64_t word;
            std::memcpy(&word, s.data() + i, 8);
            // The word holds a non-ASCII byte somewhere; the loop below steps over the ASCII
            // before it one byte at a time.
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
#endif
        if (i >= n) break;
        // Runs of letters of other scripts are checked here without a call:
        // two-byte forms, and three-byte forms outside E0 and ED (whose
        // second byte has a narrower range).
        for (;;) {
            const auto* u = reinterpret_cast<const unsigned char*>(s.data());
            unsigned char c = u[i];
            if (c < 0x80) {
                ++i;
                break;
            }
            if (c >= 0xC2 && c <= 0xDF && i + 1 < n && (u[i + 1] & 0xC0) == 0x80) {
                i += 2;
            } else if (c >= 0xE1 && c <= 0xEF && c != 0xED && i + 2 < n &&
                       (u[i + 1] & 0xC0) == 0x80 && (u[i + 2] & 0xC0) == 0x80) {
                i += 3;
            } else {
                // E0, ED, the four-byte forms and everything malformed end up here, where the full
                // rules are applied.
                size_t len = validSequence(s, i);
                if (len == 0) return i;
                i += len;
            }
            if (i >= n) return n;
        }
    }
    return n;
}

// Whether the bytes from i to the end are the start of a valid sequence
// that more bytes could complete.
bool isCutSequence(std::string_view s, size_t i) {
    size_t left = s.size() - i;
    // No sequence is longer than 4 bytes, so with 4 at hand it can be judged.
    if (left >= 4) return false;
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t need = c >= 0xC2 && c <= 0xDF   ? 2
                  : c >= 0xE0 && c <= 0xEF ? 3
                  : c >= 0xF0 && c <= 0xF4 ? 4
                                           : 0;
    // All the bytes left must fit the lead. E2 82 at the end is cut, with 2 bytes of 3; E2 41 is
    // not, since only its first byte fits and no further byte can mend it.
    return left < need && invalidSubpart(s, i) == left;
}

// Repairs s from i onwards, handing valid spans and replacements to emit.
// When `final` is false, a cut sequence at the end is not judged: its start
// is returned (s.size() otherwise).
template <typename Emit>
size_t repairFrom(std::string_view s, size_t i, Emit&& emit, bool final) {
    while (i < s.size()) {
        size_t bad = firstInvalid(s, i);
        // The spans point into s, so emit must use or copy them before s changes.
        if (bad > i) emit(s.substr(i, bad - i));
        if (bad == s.size()) return bad;
        if (!final && isCutSequence(s, bad)) return bad;
        emit(kReplacement);
        // One replacement stands for the whole bad subpart, and the scan goes on right after it,
        // so a good byte that follows is kept.
        i = bad + invalidSubpart(s, bad);
    }
    return s.size();
}

struct AppendTo {
    std::string& out;
    void operator()(std::string_view v) const { out.append(v); }
};

}  // namespace

std::string repairUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    repairFrom(s, 0, AppendTo{out}, true);
    return out;
}

void repairUtf8InPlace(std::string& text) {
    size_t bad = firstInvalid(text, 0);
    // A valid string is left as it is, without an allocation.
    if (bad == text.size()) return;
    // Built apart because a replacement takes 3 bytes and may stand for a single one: writing in
    // place could run over input not yet read.
    std::string tail;
    tail.reserve(text.size() - bad + 16);
    repairFrom(std::string_view(text).substr(bad), 0, AppendTo{tail}, true);
    text.resize(bad);
    text.append(tail);
}

void Utf8StreamRepairer::feed(std::string_view piece, const Emit& emit) {
    size_t start = 0;
    if (heldSize_ > 0) {
        // Judge the held bytes together with the first few of this piece:
        // every sequence that starts in them ends within 4 bytes.
        const size_t held = heldSize_;
        // A cut sequence is shorter than 4 bytes, so at most 3 are held; with up to 4 more, 7 of
        // the 8 places are used.
        char joined[8];
        size_t take = std::min<size_t>(piece.size(), 4);
        std::memcpy(joined, held_, held);
        std::memcpy(joined + held, piece.data(), take);
        std::string_view j(joined, held + take);
        size_t i = 0;
        while (i < held) {
            // A sequence can still be cut only when the whole piece is in `joined`. All of its
            // bytes are then held, and nothing remains to be scanned.
            if (take == piece.size() && isCutSequence(j, i)) {
                // Still cut: keep waiting for more bytes.
                std::memmove(held_, joined + i, j.size() - i);
                heldSize_ = j.size() - i;
                return;
            }
            size_t len = validSequence(j, i);
            if (len > 0) {
                emit(j.substr(i, len));
            } else {
                emit(kReplacement);
                len = invalidSubpart(j, i);
            }
            i += len;
        }
        heldSize_ = 0;
        // The part of the piece already dealt with. With E2 82 held and AC 41 fed, the loop emits
        // E2 82 AC and i is 3, so the scan starts at 3 - 2 = 1, at the 41.
        start = i - held;
    }
    size_t stop = repairFrom(piece, start, emit, false);
    // Zero unless the piece ends in a cut sequence, which is then kept for the next call.
    heldSize_ = piece.size() - stop;
    std::memcpy(held_, piece.data() + stop, heldSize_);
}

void Utf8StreamRepairer::feed(std::string_view piece, std::string& out) {
    // Wrapping the lambda in Emit selects the callback overload, so both share one set of rules.
    feed(piece, Emit([&out](std::string_view v) { out.append(v); }));
}

void Utf8StreamRepairer::finish(const Emit& emit) {
    // No more bytes will come, so a held sequence becomes one U+FFFD. With nothing held, nothing
    // is emitted.
    repairFrom(std::string_view(held_, heldSize_), 0, emit, true);
    heldSize_ = 0;
}

void Utf8StreamRepairer::finish(std::string& out) {
    finish(Emit([&out](std::string_view v) { out.append(v); }));
}

std::string lowercased(std::string_view s) { return mapCase(s, utf8proc_tolower, true); }
std::string uppercased(std::string_view s) { return mapCase(s, utf8proc_toupper, false); }

// Returns views into s, which must outlive them. Empty lines are dropped: "a\r\n\nb" gives "a" and
// "b", since the second break finds start equal to end.
std::vector<std::string_view> splitLines(std::string_view s) {
    std::vector<std::string_view> lines;
    size_t start = 0, i = 0;
    auto emit = [&](size_t end) {
        if (end > start) lines.push_back(s.substr(start, end - start));
    };
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t brk = 0;
        if (c == '\n' || c == '\v' || c == '\f')
            brk = 1;
        else if (c == '\r')
            brk = (i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
        else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85)
            brk = 2;
        else if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(s[i + 2]) == 0xA8 ||
                  static_cast<unsigned char>(s[i + 2]) == 0xA9))
            brk = 3;
        // brk is the length of the break in bytes, so "\r\n" counts as one break and the
        // three-byte U+2028 and U+2029 are skipped whole.
        if (brk) {
            emit(i);
            i += brk;
            start = i;
        } else {
            ++i;
        }
    }
    emit(s.size());
    return lines;
}

namespace {

std::string fromUtf16(std::string_view b, bool bigEndian) {
    std::string out;
    out.reserve(b.size());
    size_t i = 0;
    auto unit = [&](size_t k) -> uint32_t {
        auto x = static_cast<unsigned char>(b[k]), y = static_cast<unsigned char>(b[k + 1]);
        return bigEndian ? (x << 8 | y) : (y << 8 | x);
    };
    while (i + 1 < b.size()) {
        uint32_t u = unit(i);
        i += 2;
        // A high surrogate joins with a low one right after it: D83D DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = U+1F600. If no low one follows, i has not moved past the next unit, which
        // is then decoded by itself.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < b.size()) {
            uint32_t v = unit(i);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                i += 2;
                appendUtf8(out,
                           static_cast<int32_t>(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00)));
                continue;
            }
        }
        // A surrogate without its partner has no character of its own.
        if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
        appendUtf8(out, static_cast<int32_t>(u));
    }
    // An odd byte at the end is half a unit and becomes one U+FFFD.
    if (i < b.size()) appendUtf8(out, 0xFFFD);
    return out;
}

std::string fromUtf32(std::string_view b, bool bigEndian) {
    std::string out;
    for (size_t i = 0; i + 3 < b.size(); i += 4) {
        uint32_t u = 0;
        for (int k = 0; k < 4; ++k) {
            // Picks the most significant byte first in either order, so the shift below builds the
            // value the same way for both.
            auto byte = static_cast<unsigned char>(b[i + (bigEndian ? k : 3 - k)]);
            u = (u << 8) | byte;
        }
        // Neither surrogates nor values past U+10FFFF are code points that UTF-8 may hold.
        if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) u = 0xFFFD;
        appendUtf8(out, static_cast<int32_t>(u));
    }
    return out;
}

}  // namespace

std::string decodeText(std::string_view b) {
    auto starts = [&](std::string_view p) { return b.substr(0, p.size()) == p; };
    if (starts("\xEF\xBB\xBF")) return repairUtf8(b.substr(3));
    // Must be tested before the UTF-16 mark FF FE, which is the beginning of this one. The length
    // is given because the mark contains zero bytes, which would end a plain literal early.
    if (starts(std::string_view("\xFF\xFE\x00\x00", 4))) return fromUtf32(b.substr(4), false);
    if (starts(std::string_view("\x00\x00\xFE\xFF", 4))) return fromUtf32(b.substr(4), true);
    if (starts("\xFF\xFE")) return fromUtf16(b.substr(2), false);
    if (starts("\xFE\xFF")) return fromUtf16(b.substr(2), true);
    // BOM-less UTF-16: text of Latin letters has a zero in every other byte.
    if (b.size() >= 4) {
        // Judges at most the first 4096 bytes, rounded down to whole pairs.
        size_t evenZero = 0, oddZero = 0, n = std::min<size_t>(b.size(), 4096) & ~size_t{1};
        for (size_t i = 0; i < n; i += 2) {
            evenZero += b[i] == 0;
            oddZero += b[i + 1] == 0;
        }
        // At least half of the pairs need a zero in the second byte and fewer than a tenth a zero
        // in the first: with n = 100, 25 or more against 4 or fewer. "A" is 41 00 in little-endian
        // order.
        if (oddZero * 4 >= n && evenZero * 20 < n) return fromUtf16(b, false);
        if (evenZero * 4 >= n && oddZero * 20 < n) return fromUtf16(b, true);
    }
    // Comes after the zero count because a zero byte is valid UTF-8, so ASCII letters in UTF-16
    // would pass this test as well.
    if (isValidUtf8(b)) return std::string(b);
    std::string out;
    out.reserve(b.size() * 2);
    // The last resort reads each byte as the Latin-1 character of the same number. It can't fail,
    // and each byte gives at most 2 bytes, hence the reserve.
    for (unsigned char c : b) appendUtf8(out, c);
    return out;
}

}  // namespace kelvarin::platform

namespace kelvarin::platform {

namespace {

// Letters, marks and numbers make words; everything else is Other. Marks belong here so that a
// combining accent does not split a word.
CharClass classOf(int32_t cp) {
    switch (utf8proc_category(cp)) {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_LO:
        case UTF8PROC_CATEGORY_MN:
        case UTF8PROC_CATEGORY_MC:
        case UTF8PROC_CATEGORY_ME:
        case UTF8PROC_CATEGORY_ND:
        case UTF8PROC_CATEGORY_NL:
        case UTF8PROC_CATEGORY_NO:
            break;
        default:
            return CharClass::Other;
    }
    // The category was tested first, so punctuation inside these ranges, such as the katakana
    // middle dot U+30FB, is already Other.
    const bool unspaced = (cp >= 0x0E00 && cp <= 0x0EFF) ||  // Thai, Lao
                          (cp >= 0x1000 && cp <= 0x109F) ||  // Myanmar
                          (cp >= 0x1780 && cp <= 0x17FF) ||  // Khmer
                          (cp >= 0x3005 && cp <= 0x3007) ||  // ideographic marks
                          (cp >= 0x3040 && cp <= 0x30FF) ||  // kana
                          (cp >= 0x31F0 && cp <= 0x31FF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
                          (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                          (cp >= 0xFF66 && cp <= 0xFF9F) || (cp >= 0x20000 && cp <= 0x3FFFF);
    return unspaced ? CharClass::Unspaced : CharClass::Word;
}

// The code point of the UTF-8 sequence at [pos, pos + n) when it is valid
// and exactly that long.
bool decodeExactly(std::string_view text, size_t pos, size_t n, int32_t& cp) {
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos);
    utf8proc_ssize_t got = utf8proc_iterate(p, static_cast<utf8proc_ssize_t>(n), &cp);
    // An error is negative and a shorter sequence gives a smaller count, so both fail the
    // comparison.
    return got == static_cast<utf8proc_ssize_t>(n);
}

std::string normalized(std::string_view utf8, utf8proc_option_t form) {
    // ASCII is the same in both forms. Invalid text is returned unchanged, not repaired.
    if (isAscii(utf8) || !isValidUtf8(utf8)) return std::string(utf8);
    utf8proc_uint8_t* out = nullptr;
    utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(utf8.data()),
                                      static_cast<utf8proc_ssize_t>(utf8.size()), &out,
                                      static_cast<utf8proc_option_t>(UTF8PROC_STABLE | form));
    if (n < 0 || !out) return std::string(utf8);
    std::string result(reinterpret_cast<const char*>(out), static_cast<size_t>(n));
    // utf8proc_map allocates the result with malloc and leaves it to the caller to free.
    std::free(out);
    return result;
}

}  // namespace

CharClass charClassAt(std::string_view text, size_t pos) {
    if (pos >= text.size()) return CharClass::Other;
    auto u = static_cast<unsigned char>(text[pos]);
    if (u < 0x80) return classOf(u);
    // The length the lead byte promises. A continuation byte gets 1 and so goes to the Latin-1
    // reading, as does a sequence that is cut or invalid: a lone E9 is taken for U+00E9, a letter.
    size_t n = u >= 0xF0 ? 4 : u >= 0xE0 ? 3 : u >= 0xC0 ? 2 : 1;
    int32_t cp = 0;
    if (n > 1 && pos + n <= text.size() && decodeExactly(text, pos, n, cp)) return classOf(cp);
    return classOf(u);  // Latin-1
}

// Steps back over continuation bytes to a lead byte, at most 4 bytes away, and accepts it only if
// its sequence ends exactly at pos. In C3 A9 A9 with pos 3 the lead C3 covers 2 bytes, not 3, so
// the last A9 is read as Latin-1 U+00A9, a symbol, and gives Other.
CharClass charClassBefore(std::string_view text, size_t pos) {
    if (pos == 0 || pos > text.size()) return CharClass::Other;
    auto u = static_cast<unsigned char>(text[pos - 1]);
    if (u < 0x80) return classOf(u);
    for (size_t n = 2; n <= 4 && n <= pos; ++n) {
        auto lead = static_cast<unsigned char>(text[pos - n]);
        if ((lead & 0xC0) == 0x80) continue;
        int32_t cp = 0;
        if (decodeExactly(text, pos - n, n, cp)) return classOf(cp);
        break;
    }
    return classOf(u);  // Latin-1
}

std::string nfc(std::string_view utf8) { return normalized(utf8, UTF8PROC_COMPOSE); }
std::string nfd(std::string_view utf8) { return normalized(utf8, UTF8PROC_DECOMPOSE); }

}  // namespace kelvarin::platform
