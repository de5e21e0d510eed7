#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarin::platform {

bool isValidUtf8(std::string_view bytes);
// Every invalid sequence becomes U+FFFD (one per maximal invalid subpart).
std::string repairUtf8(std::string_view bytes);
// The same repair done on the string itself: nothing is copied when the
// text is valid, and only the part after the first fault otherwise.
void repairUtf8InPlace(std::string& text);

// The repair of repairUtf8 applied to bytes that arrive in pieces: a
// sequence cut between two pieces is held back (at most 3 bytes) and
// judged with the bytes that follow, so the pieces' results, joined, equal
// the repair of the whole.
class Utf8StreamRepairer {
  public:
    // Receives the repaired text in spans: views into the piece where it
    // was valid, the replacement character where it was not.
    using Emit = std::function<void(std::string_view)>;
    // Hands on the repaired text of `piece` that can be judged so far.
    void feed(std::string_view piece, const Emit& emit);
    void feed(std::string_view piece, std::string& out);
    // Hands on what is held back, as the end of the text.
    void finish(const Emit& emit);
    void finish(std::string& out);

  private:
    char held_[4] = {};
    size_t heldSize_ = 0;
};
// Locale-independent full-Unicode case mapping; ASCII takes a fast path.
// Invalid input is repaired first.
std::string lowercased(std::string_view utf8);
std::string uppercased(std::string_view utf8);
// Splits at every Unicode line break (LF, CR, CRLF, VT, FF, NEL, LS, PS),
// dropping empty lines.
std::vector<std::string_view> splitLines(std::string_view utf8);
// Decodes file bytes to UTF-8 text the way a text reader with encoding
// detection does: byte-order marks (UTF-8, UTF-16, UTF-32), valid UTF-8,
// BOM-less UTF-16 recognised by its zero bytes, else Latin-1.
std::string decodeText(std::string_view bytes);

// How a character counts where a word begins or ends: letters, digits and
// marks of any script are word characters; those of scripts written
// without spaces between words (Han, kana, Thai, Lao, Khmer, Myanmar) are
// word characters that end no word. A byte that is not part of valid UTF-8
// is read as Latin-1.
enum class CharClass { Other, Word, Unspaced };
// The character that begins at `pos`; Other at the end of the text.
CharClass charClassAt(std::string_view text, size_t pos);
// The character that ends just before `pos`; Other at the start.
CharClass charClassBefore(std::string_view text, size_t pos);

// Unicode normalization (NFC, NFD) of UTF-8 text; invalid text is returned
// as it is.
std::string nfc(std::string_view utf8);
std::string nfd(std::string_view utf8);

}  // namespace kelvarin::platform
