#include "apps/LogExtraction.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/Unicode.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelvarin {

namespace logextraction {

namespace {

// The keywords in the forms the search needs.
struct Needles {
    // Lower-cased, non-empty; tried on every line that holds non-ASCII bytes.
    std::vector<std::string> all;
    // The ASCII ones that fit inside one line; searched for over whole
    // blocks of ASCII-lowered text.
    std::vector<std::string> ascii;
    // Every keyword is ASCII: then a line's other characters matter only
    // where their lower case holds an ASCII letter.
    bool allAscii = true;
};

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

Needles prepareNeedles(const std::set<std::string>& keywords) {
    Needles n;
    std::set<std::string> seen;
    for (const auto& keyword : keywords) {
        std::string low = platform::lowercased(keyword);
        // An empty keyword would match every line; it matches none.
        if (low.empty() || !seen.insert(low).second) continue;
        n.all.push_back(low);
        if (!isAscii(low)) n.allAscii = false;
        // A line holds at most one line feed, at its end.
        size_t lf = low.find('\n');
        if (isAscii(low) && (lf == std::string::npos || lf + 1 == low.size()))
            n.ascii.push_back(low);
    }
    return n;
}

// ASCII lower-casing of n bytes into dst (other bytes copied unchanged).
// True when every byte was ASCII. Written branch-free so it vectorises.
bool lowerAscii(const char* src, size_t n, char* dst) {
    unsigned char seen = 0;
    for (size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(src[i]);
        seen |= c;
        dst[i] = static_cast<char>(c + ((static_cast<unsigned char>(c - 'A') < 26) ? 32 : 0));
    }
    return (seen & 0x80) == 0;
}

// The first byte at or after p that is not ASCII, or end.
const char* findNonAscii(const char* p, const char* end) {
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    while (end - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if (word & kHighBits) break;
        p += 8;
    }
    for (; p < end; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80) return p;
    return end;
}

// The first character at or after p whose lower case holds an ASCII letter,
// or end: U+0130 (C4 B0; to "i" and a combining dot) and U+212A, the Kelvin
// sign (E2 84 AA; to "k"). Their encodings cannot be part of another
// sequence. Lead bytes are looked for 16 at a time.
const char* findAsciiLowering(const char* p, const char* end) {
    auto isAt = [end](const char* q) {
        const auto* u = reinterpret_cast<const unsigned char*>(q);
        if (u[0] == 0xC4) return end - q >= 2 && u[1] == 0xB0;
        return end - q >= 3 && u[1] == 0x84 && u[2] == 0xAA;
    };
#if defined(__SSE2__)
    const __m128i dottedI = _mm_set1_epi8(static_cast<char>(0xC4));
    const __m128i kelvin = _mm_set1_epi8(static_cast<char>(0xE2));
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, dottedI), _mm_cmpeq_epi8(v, kelvin))));
        while (mask) {
            const char* q = p + __builtin_ctz(mask);
            if (isAt(q)) return q;
            mask &= mask - 1;
        }
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if ((c == 0xC4 || c == 0xE2) && isAt(p)) return p;
    }
    return end;
}

// Calls onHit(position) for matches of `keyword` (non-empty) in
// hay[0, size); onHit returns the position to search on from, past the hit.
template <typename OnHit>
void findAll(const char* hay, size_t size, const std::string& keyword, OnHit onHit) {
    const size_t len = keyword.size();
    if (len > size) return;
    const size_t last = size - len;  // last possible start
    size_t at = 0;
#if defined(__SSE2__)
    // Candidates are where the first and the last byte of the keyword both
    // fit; 16 starts are tested at once, then checked in full.
    if (len >= 2) {
        const __m128i first = _mm_set1_epi8(keyword.front());
        const __m128i final = _mm_set1_epi8(keyword.back());
        while (at + 16 <= last + 1) {
            unsigned mask = 0;
            // The scan proper has no calls in it, so the patterns stay in
            // registers; candidates are checked outside it.
            for (; at + 16 <= last + 1; at += 16) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + at));
                const __m128i b =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + at + len - 1));
                mask = static_cast<unsigned>(_mm_movemask_epi8(
                    _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, final))));
                if (mask) break;
            }
            if (!mask) break;
            size_t next = at + 16;
            while (mask) {
                size_t pos = at + static_cast<size_t>(__builtin_ctz(mask));
                if (std::memcmp(hay + pos + 1, keyword.data() + 1, len - 2) == 0) {
                    next = onHit(pos);
                    break;
                }
                mask &= mask - 1;
            }
            at = next;
        }
    }
#endif
    while (at <= last) {
        const void* hit = ::memmem(hay + at, size - at, keyword.data(), len);
        if (!hit) return;
        at = onHit(static_cast<size_t>(static_cast<const char*>(hit) - hay));
    }
}

// A byte buffer that grows without zero-filling, by realloc (which can move
// pages instead of copying them). No exceptions: resize reports failure.
class ByteBuffer {
  public:
    ByteBuffer() = default;
    ~ByteBuffer() { std::free(data_); }
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    char* data() { return data_; }
    const char* data() const { return data_; }
    size_t size() const { return size_; }
    char operator[](size_t i) const { return data_[i]; }
    bool resize(size_t n) {
        void* p = std::realloc(data_, n ? n : 1);
        if (!p) return false;
        data_ = static_cast<char*>(p);
        size_ = n;
        return true;
    }

  private:
    char* data_ = nullptr;
    size_t size_ = 0;
};

// "[..<n> lines..]" between `before` and `after`.
std::string marker(uint64_t lines, const char* before, const char* after) {
    std::string s(before);
    s.append("[..").append(std::to_string(lines)).append(" lines..]").append(after);
    return s;
}

// The extract, streamed into its temporary file through a buffer.
class ExtractWriter {
  public:
    explicit ExtractWriter(const std::string& path) : file_(path) { buffer_.reserve(kFlushSize); }
    bool ok() const { return file_.ok(); }

    void append(std::string_view s) {
        // Large pieces (runs of selected lines) go straight to the file.
        if (s.size() >= kDirectSize) {
            flush();
            file_.write(s);
            return;
        }
        buffer_.append(s);
        if (buffer_.size() >= kFlushSize) flush();
    }

    // Source lines as UTF-8 text: invalid sequences become U+FFFD.
    void appendLines(std::string_view bytes) {
        const char* end = bytes.data() + bytes.size();
        if (findNonAscii(bytes.data(), end) == end || platform::isValidUtf8(bytes)) {
            append(bytes);
            return;
        }
        // Line by line, so no more than one line is held twice.
        while (!bytes.empty()) {
            size_t lf = bytes.find('\n');
            size_t len = lf == std::string_view::npos ? bytes.size() : lf + 1;
            std::string_view line = bytes.substr(0, len);
            if (platform::isValidUtf8(line))
                append(line);
            else
                append(platform::repairUtf8(line));
            bytes.remove_prefix(len);
        }
    }

    bool commit() {
        flush();
        return file_.commit();
    }

  private:
    static constexpr size_t kFlushSize = size_t{1} << 20;
    static constexpr size_t kDirectSize = size_t{64} << 10;

    void flush() {
        if (!buffer_.empty()) file_.write(buffer_);
        buffer_.clear();
    }

    platform::AtomicFileWriter file_;
    std::string buffer_;
};

// Reads the log block by block and selects lines. Which lines are written
// depends only on which line positions match, so the selection runs on
// match events; only the lines a later match may still need (fewer than
// `context`) are kept across blocks.
class Extraction {
  public:
    Extraction(platform::FileReader& in, ExtractWriter& out, const Needles& needles,
               uint64_t context, size_t blockSize)
        : in_(in), out_(out), needles_(needles), n_(context), block_(blockSize) {}

    // False when memory ran out; the extract is then dropped.
    bool run() {
        size_t scanFrom = 0;  // the bytes before it hold no line feed of the open line
        for (bool eof = false; !eof;) {
            if (buf_.size() < len_ + block_ &&
                !buf_.resize(std::max(buf_.size() * 2, len_ + block_)))
                return false;
            long got = in_.read(buf_.data() + len_, block_);
            // A read error ends the input, as it does for a line reader.
            if (got <= 0)
                eof = true;
            else
                len_ += static_cast<size_t>(got);

            size_t end = len_;
            if (!eof) {
                end = lastLineEnd(scanFrom);
                if (end == 0) {
                    scanFrom = len_;  // one long line still open: read on
                    continue;
                }
            }
            if (end > completeEnd_ && !processLines(completeEnd_, end)) return false;
            if (!eof) {
                dropUnneededLines();
                scanFrom = len_;
            }
        }
        if (!trailing_ && w_ != lines_) out_.append(marker(lines_ - w_, "", "\n"));
        return true;
    }

  private:
    // One past the last line feed in [from, len_), or 0 when there is none.
    size_t lastLineEnd(size_t from) const {
        const void* lf = ::memrchr(buf_.data() + from, '\n', len_ - from);
        return lf ? static_cast<size_t>(static_cast<const char*>(lf) - buf_.data()) + 1 : 0;
    }

    size_t lineEnd(size_t index) const {
        return index + 1 < starts_.size() ? starts_[index + 1] : completeEnd_;
    }

    // The lines in buf_[from, end): finds their matches and runs the selection.
    bool processLines(size_t from, size_t end) {
        const size_t first = holdLines(from, end);
        const size_t count = starts_.size() - first;
        flags_.assign(count, 0);
        if (low_.size() < end - from && !low_.resize(end - from)) return false;
        size_t undecided = count;
        if (!lowerAscii(buf_.data() + from, end - from, low_.data()))
            undecided -= decideByUnicode(from, end, first);
        searchKeywords(from, end, first, undecided);
        selectLines(first, count);
        // The held lines move before the next block.
        flushRun();
        return true;
    }

    // Notes where each complete line of buf_[from, end) starts; the index
    // of the first of them.
    size_t holdLines(size_t from, size_t end) {
        const char* buf = buf_.data();
        const size_t first = starts_.size();
        for (size_t pos = from; pos < end;) {
            starts_.push_back(pos);
            const void* lf = std::memchr(buf + pos, '\n', end - pos);
            pos = lf ? static_cast<size_t>(static_cast<const char*>(lf) - buf) + 1 : end;
        }
        completeEnd_ = end;
        return first;
    }

    // Lines with other bytes than ASCII are decoded and lower-cased with
    // the Unicode rules where the block search cannot speak for them: with
    // ASCII keywords, only lines holding a character whose lower case is
    // ASCII (every other character lowers to non-ASCII, invalid bytes to
    // U+FFFD, and ASCII bytes stay). How many lines it decided.
    size_t decideByUnicode(size_t from, size_t end, size_t first) {
        const char* buf = buf_.data();
        size_t decided = 0;
        size_t index = first;
        auto next = needles_.allAscii ? findAsciiLowering : findNonAscii;
        for (const char* p = next(buf + from, buf + end); p != buf + end;) {
            index = lineHolding(index, static_cast<size_t>(p - buf));
            std::string_view line(buf + starts_[index], lineEnd(index) - starts_[index]);
            flags_[index - first] = kDecided | (matchesUnicode(line) ? kMatch : 0);
            ++decided;
            p = next(buf + lineEnd(index), buf + end);
        }
        return decided;
    }

    // Keyword by keyword through the lowered block; a hit in a line already
    // decided skips the whole run of decided lines, so a line that matches
    // is not searched again by the later keywords.
    void searchKeywords(size_t from, size_t end, size_t first, size_t undecided) {
        const char* low = low_.data();
        const size_t size = end - from;
        const size_t count = flags_.size();
        uint8_t* const flags = flags_.data();
        for (const auto& keyword : needles_.ascii) {
            if (undecided == 0) break;
            size_t index = first;
            findAll(low, size, keyword, [&](size_t at) {
                index = lineHolding(index, from + at);
                uint8_t* f = flags + (index - first);
                if (*f == 0) {
                    *f = kMatch;
                    --undecided;
                    return lineEnd(index) - from;
                }
                const void* open = std::memchr(f, 0, count - (index - first));
                if (!open) return size;  // the rest of the block is decided
                index = first + static_cast<size_t>(static_cast<const uint8_t*>(open) - flags);
                return starts_[index] - from;
            });
        }
    }

    // Runs of matching lines: the first one opens the run, the others only
    // extend what is written; then the lines after a match, which are
    // written whatever comes next.
    void selectLines(size_t first, size_t count) {
        const uint8_t* flags = flags_.data();
        const uint64_t base = firstLine_ + first;
        for (size_t i = 0; i < count;) {
            if (!(flags[i] & kMatch)) {
                ++i;
                continue;
            }
            size_t j = i + 1;
            while (j < count && (flags[j] & kMatch)) ++j;
            onMatch(base + i);
            if (j - 1 > i) {
                emit(outNext_, base + j - 1);
                w_ = base + j - 1;
                trailEnd_ = w_ + n_;
            }
            i = j;
        }
        lines_ = base + count;
        if (trailing_) {
            emit(outNext_, std::min(trailEnd_, lines_ - 1));
            if (lines_ - 1 >= trailEnd_) {
                w_ = trailEnd_;
                trailing_ = false;
            }
        }
    }

    bool matchesUnicode(std::string_view line) const {
        std::string lowered = platform::lowercased(line);
        for (const auto& keyword : needles_.all)
            if (lowered.find(keyword) != std::string::npos) return true;
        return false;
    }

    // A matching line at position m.
    void onMatch(uint64_t m) {
        if (trailing_ && m > trailEnd_) {
            emit(outNext_, trailEnd_);
            w_ = trailEnd_;
            trailing_ = false;
        }
        if (!trailing_ && w_ + n_ < m) {
            flushRun();
            out_.append(marker(m - w_, "\n", "\n\n"));
        }
        emit(std::max(outNext_, m + 1 >= n_ ? m + 1 - n_ : 0), m);
        w_ = m;
        trailing_ = true;
        trailEnd_ = m + n_;
    }

    // Writes the lines at positions a to b (inclusive), all held in buf_.
    // Adjacent lines gather into one run, written from buf_ in one piece.
    void emit(uint64_t a, uint64_t b) {
        if (a > b) return;
        size_t from = starts_[a - firstLine_];
        size_t to = lineEnd(b - firstLine_);
        if (runEnd_ != from) {
            flushRun();
            runBegin_ = from;
        }
        runEnd_ = to;
        outNext_ = b + 1;
    }

    void flushRun() {
        if (runBegin_ != runEnd_)
            out_.appendLines(std::string_view(buf_.data() + runBegin_, runEnd_ - runBegin_));
        runBegin_ = runEnd_ = kNoRun;
    }

    // The index of the held line that holds byte `offset`, looking on from
    // line `index` (which starts at or before it): hits come in order and
    // close together, so the search gallops forward before bisecting.
    size_t lineHolding(size_t index, size_t offset) const {
        const size_t count = starts_.size();
        size_t lo = index, hi = index + 1;
        for (size_t step = 1; hi < count && starts_[hi] <= offset; step *= 2) {
            lo = hi;
            hi = std::min(count, hi + step);
        }
        auto it = std::upper_bound(starts_.begin() + static_cast<long>(lo) + 1,
                                   starts_.begin() + static_cast<long>(hi), offset);
        return static_cast<size_t>(it - starts_.begin()) - 1;
    }

    // Keeps the open line and the complete lines a later match may write.
    void dropUnneededLines() {
        uint64_t keep = std::max(outNext_, lines_ + 1 >= n_ ? lines_ + 1 - n_ : 0);
        keep = std::min(keep, lines_);
        size_t index = keep - firstLine_;
        size_t cut = index < starts_.size() ? starts_[index] : completeEnd_;
        std::memmove(buf_.data(), buf_.data() + cut, len_ - cut);
        len_ -= cut;
        completeEnd_ -= cut;
        starts_.erase(starts_.begin(), starts_.begin() + static_cast<long>(index));
        for (auto& s : starts_) s -= cut;
        firstLine_ = keep;
        // Give back what one very long line took.
        if (buf_.size() > 8 * block_ && len_ + block_ <= buf_.size() / 4)
            buf_.resize(len_ + block_);
        if (low_.size() > 8 * block_) low_.resize(block_);
    }

    static constexpr uint8_t kMatch = 1;    // the line matches
    static constexpr uint8_t kDecided = 2;  // decided by the Unicode path
    static constexpr size_t kNoRun = ~size_t{0};

    platform::FileReader& in_;
    ExtractWriter& out_;
    const Needles& needles_;
    const uint64_t n_;
    const size_t block_;

    ByteBuffer buf_;              // source bytes: kept lines, then the open line
    size_t len_ = 0;              // bytes used in buf_
    size_t completeEnd_ = 0;      // end of the complete lines in buf_
    std::vector<size_t> starts_;  // offset in buf_ of each complete line held
    uint64_t firstLine_ = 0;      // position of the line at starts_[0]
    uint64_t lines_ = 0;          // complete lines read so far
    ByteBuffer low_;              // ASCII-lowered copy of the lines being searched
    std::vector<uint8_t> flags_;  // per line being searched: kMatch, kDecided

    uint64_t w_ = 0;            // position last written as a block end
    uint64_t outNext_ = 0;      // first position not yet written
    bool trailing_ = false;     // inside the lines after a match
    uint64_t trailEnd_ = 0;     // last of those lines
    size_t runBegin_ = kNoRun;  // bytes of buf_ selected but not yet written
    size_t runEnd_ = kNoRun;
};

}  // namespace

bool extractLines(const std::string& at, const std::set<std::string>& keywords, size_t context,
                  const std::string& into, size_t blockSize) {
    // A FIFO or device is refused rather than waited on.
    auto in = platform::FileReader::open(at);
    if (!in) return false;
    ExtractWriter out(into);
    if (!out.ok()) return false;
    Needles needles = prepareNeedles(keywords);
    Extraction extraction(*in, out, needles, std::max<size_t>(context, 1),
                          std::max<size_t>(blockSize, 1));
    return extraction.run() && out.commit();
}

}  // namespace logextraction

}  // namespace kelvarin
