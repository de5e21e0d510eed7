#include <re2/re2.h>

#include <string>
#include <vector>

#include "redaction/Matchers.h"
#include "redaction/Normalization.h"
#include "redaction/Redactor.h"
#include "redaction/Spellings.h"

// Values inside binary data (a property list's data: aliases, bookmarks),
// overwritten in place so that offsets and lengths stay valid.
namespace kelvarin::redaction {

using namespace detail;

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
                    size_t chars = needle.size() / unit;
                    std::string fill = ph.size() <= chars ? ph + std::string(chars - ph.size(), '_')
                                                          : std::string(chars, '#');
                    std::string encoded = enc == 0 ? fill : utf16(fill, enc == 2);
                    out.replace(at, needle.size(), encoded);
                    lowered.replace(at, needle.size(), encoded);
                    at += needle.size();
                }
            }
        }
    }
    // What only the rewriter's patterns and positions find (addresses, an
    // account in a path) in UTF-16 text, either byte order.
    maskUtf16Text(out, false);
    maskUtf16Text(out, true);
    return out;
}

namespace {

// The shortest text in which a value may stand ("a@b.io", "/jd/").
constexpr size_t kShortestText = 4;

}  // namespace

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
            findReplacements(text, 0, text.size(), text.size(), true, edits);
            for (const Edit& edit : edits) {
                const size_t chars = edit.e - edit.s;
                if (std::string_view(text).substr(edit.s, chars) == edit.text) continue;  // kept
                // Padded to the same length, or "#" where the placeholder is longer.
                std::string fill = edit.text.size() <= chars
                                       ? edit.text + std::string(chars - edit.text.size(), '_')
                                       : std::string(chars, '#');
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
