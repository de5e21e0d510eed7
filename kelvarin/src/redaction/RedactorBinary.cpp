#include <re2/re2.h>

#include <string>
#include <vector>

#include "platform/Unicode.h"
#include "redaction/LeakCheck.h"
#include "redaction/Matchers.h"
#include "redaction/Normalization.h"
#include "redaction/Redactor.h"
#include "redaction/Spellings.h"

// Values inside binary data (a property list's data: aliases, bookmarks),
// overwritten in place so that offsets and lengths stay valid.
namespace kelvarin::redaction {

using namespace detail;

namespace {

// The shortest text in which a value may stand ("a@b.io", "/jd/").
constexpr size_t kShortestText = 4;

// The length of the UTF-8 character at `i` when it is printable text (a
// printable ASCII character or tab, or a well-formed sequence of a code
// point from U+00A0 on); 0 for any other byte.
size_t textCharAt(std::string_view b, size_t i) {
    auto u = [&](size_t k) { return static_cast<unsigned char>(b[k]); };
    const unsigned lead = u(i);
    if (lead < 0x80) return (lead >= 0x20 && lead < 0x7F) || lead == '\t' ? 1 : 0;
    size_t n = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (n == 0 || lead > 0xF4 || i + n > b.size()) return 0;
    char32_t c = lead & (0xFF >> (n + 1));
    for (size_t k = 1; k < n; ++k) {
        if ((u(i + k) & 0xC0) != 0x80) return 0;
        c = c << 6 | (u(i + k) & 0x3F);
    }
    const char32_t least[] = {0, 0, 0xA0, 0x800, 0x10000};
    if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return n;
}

// A placeholder the length of the text it replaces: padded with "_", or,
// where it is longer, "#" after the folders the two begin with alike
// ("/Users/##" for a home): the data keeps its layout.
std::string sameLength(const std::string& placeholder, std::string_view was, size_t length) {
    if (placeholder.size() <= length)
        return placeholder + std::string(length - placeholder.size(), '_');
    size_t kept = 0;
    for (size_t i = 0; i + 1 < length && i < was.size(); ++i) {
        if (static_cast<unsigned char>(was[i]) >= 0x80 ||
            asciiLower(placeholder.substr(i, 1)) != asciiLower(was.substr(i, 1)))
            break;
        if (was[i] == '/') kept = i + 1;
    }
    return placeholder.substr(0, kept) + std::string(length - kept, '#');
}

}  // namespace

bool isTextData(std::string_view bytes) {
    for (char c : bytes) {
        auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t' && c != '\n' && c != '\r') || u == 0x7F) return false;
    }
    return platform::isValidUtf8(bytes);
}

std::string Redactor::maskInBinary(std::string_view bytes) {
    std::string out(bytes);
    // A lower-cased copy to search in (ASCII letters only: binary data).
    std::string lowered = asciiLower(bytes);
    auto utf16 = [](std::string_view utf8, bool bigEndian) {
        std::string o;
        auto cps = codePoints(utf8);
        if (!cps) return o;
        for (char32_t c : *cps) {
            if (c >= 0x10000) return std::string();
            char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
            o += bigEndian ? hi : lo;
            o += bigEndian ? lo : hi;
        }
        return o;
    };
    for (size_t index = 0; index < known_.size(); ++index) {
        const Known& k = known_[index];
        if (k.restricted) continue;
        for (const std::string& spelling : {k.value, composed(k.value), decomposed(k.value)}) {
            std::string low = asciiLower(spelling);
            for (int enc = 0; enc < 3; ++enc) {
                std::string needle = enc == 0 ? low : utf16(low, enc == 2);
                if (needle.empty()) continue;
                size_t unit = enc == 0 ? 1 : 2;
                for (size_t at = 0; (at = lowered.find(needle, at)) != std::string::npos;) {
                    std::string ph = placeholderForKnown(index);
                    counts_[static_cast<int>(k.kind)].occurrences++;
                    std::string fill = sameLength(ph, low, needle.size() / unit);
                    std::string encoded = enc == 0 ? fill : utf16(fill, enc == 2);
                    out.replace(at, needle.size(), encoded);
                    lowered.replace(at, needle.size(), encoded);
                    at += needle.size();
                }
            }
        }
    }
    // What only the rewriter's patterns and positions find (addresses, an
    // account in a path) in 8-bit text and in UTF-16 text, either byte order.
    maskByteText(out);
    maskUtf16Text(out, false);
    maskUtf16Text(out, true);
    return out;
}

void Redactor::maskByteText(std::string& bytes) {
    // The data read as text: each run of 8-bit text (ASCII, UTF-8) stays
    // where it is, every other byte reads as a line break, so each run is a
    // line of its own and no value or context reaches across binary bytes.
    std::string text(bytes.size(), '\n');
    bool any = false;
    for (size_t i = 0; i < bytes.size();) {
        size_t start = i;
        for (size_t n; i < bytes.size() && (n = textCharAt(bytes, i)) > 0; i += n) {
        }
        if (i - start >= kShortestText) {
            text.replace(start, i - start, bytes, start, i - start);
            any = true;
        }
        if (i == start) ++i;
    }
    if (!any) return;
    std::vector<Edit> edits;
    findInWindows(text, edits);
    for (const Edit& edit : edits) {
        const std::string_view was = std::string_view(text).substr(edit.s, edit.e - edit.s);
        // Kept (loopback), or reaching a byte that is no text: nothing is
        // written over binary data.
        if (was == edit.text || was.find('\n') != std::string_view::npos) continue;
        bytes.replace(edit.s, was.size(), sameLength(edit.text, was, was.size()));
    }
}

void Redactor::findInWindows(std::string_view text, std::vector<Edit>& edits) {
    // As a stream is rewritten: a window at a time, a little of what came
    // before as context, so that reading where a value stands (its line)
    // costs no more on one long run of text than on many short lines.
    constexpr size_t kContext = 160;
    const size_t reach = overlap(), window = 4 * reach;
    std::vector<Edit> found;
    for (size_t from = 0; from < text.size();) {
        const size_t ws = from > kContext ? from - kContext : 0;
        const size_t we = std::min(text.size(), from + window);
        const bool final = we == text.size();
        const std::string_view piece = text.substr(ws, we - ws);
        found.clear();
        size_t next =
            ws + findReplacements(piece, from - ws, piece.size(),
                                  final ? piece.size() : piece.size() - reach, final, found);
        for (Edit& e : found) {
            next = std::max(next, ws + e.e);
            edits.push_back({ws + e.s, ws + e.e, std::move(e.text)});
        }
        if (final) break;
        from = std::max(next, from + 1);
    }
}

std::optional<bool> Redactor::plistHoldsKnownValue(std::string_view bytes) const {
    return check_->plistHolds(bytes);
}

void Redactor::maskUtf16Text(std::string& bytes, bool bigEndian) {
    auto unitAt = [&](size_t i) {
        auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    std::vector<Edit> edits;
    for (size_t align = 0; align < 2; ++align) {
        for (size_t i = align; i + 1 < bytes.size();) {
            // A run of printable ASCII characters, read as text.
            const size_t start = i;
            std::string text;
            for (unsigned u; i + 1 < bytes.size() && (u = unitAt(i)) >= 0x20 && u < 0x7F; i += 2)
                text += static_cast<char>(u);
            if (i == start) {
                i += 2;
                continue;
            }
            if (text.size() < kShortestText) continue;
            edits.clear();
            findInWindows(text, edits);
            for (const Edit& edit : edits) {
                const size_t chars = edit.e - edit.s;
                if (std::string_view(text).substr(edit.s, chars) == edit.text) continue;  // kept
                const std::string fill =
                    sameLength(edit.text, std::string_view(text).substr(edit.s, chars), chars);
                for (size_t c = 0; c < chars; ++c) {
                    size_t at = start + 2 * (edit.s + c);
                    bytes[at + (bigEndian ? 1 : 0)] = fill[c];
                    bytes[at + (bigEndian ? 0 : 1)] = '\0';
                }
            }
        }
    }
}

}  // namespace kelvarin::redaction
