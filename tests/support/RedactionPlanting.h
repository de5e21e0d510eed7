#pragma once

// Random text with personal values planted in every form a Mac writes
// them, for the differential test and the fuzz target of hiding: whatever
// the final check would flag in the rewritten text, the rewriting missed.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Hex.h"
#include "redaction/Redactor.h"

namespace kelvarin::testsupport {

struct Planted {
    redaction::Kind kind;
    std::string value;
    std::string owner;
    bool nameWord = false;  // a full name's part that is an ordinary word
};

// Values of every kind, in several scripts; "mark" is an account that is a
// word (hidden only where it names the account).
inline const std::vector<Planted>& plantedValues() {
    static const std::vector<Planted> values{
        {redaction::Kind::Account, "alice", ""},
        {redaction::Kind::Account, "mark", ""},
        {redaction::Kind::FullName,
         "J\xC3\xB6rg M\xC3\xBCller-L\xC3\xBC"
         "denscheidt",
         ""},
        {redaction::Kind::FullName, "M\xC3\xBCller", ""},
        {redaction::Kind::FullName, "\xE5\xB1\xB1\xE7\x94\xB0\xE5\xA4\xAA\xE9\x83\x8E", ""},
        {redaction::Kind::FullName, "\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0", ""},
        {redaction::Kind::Home, "/Users/alice", "alice"},
        {redaction::Kind::Host, "Anna\xE2\x80\x99s MacBook Pro", ""},
        {redaction::Kind::Host, "Annas-MacBook-Pro", ""},
        {redaction::Kind::Serial, "C02XK0ABJGH5", ""},
        {redaction::Kind::HardwareUUID, "4C4C4544-0031-3610-8051-B3C04F4C4B31", ""},
        {redaction::Kind::WiFi, "Caf\xC3\xA9 Gast", ""},
        {redaction::Kind::FullName, "User", "", true},
    };
    return values;
}

inline void addPlantedValues(redaction::Redactor& r) {
    for (const auto& v : plantedValues()) {
        if (v.nameWord)
            r.addNameWord(v.value);
        else
            r.addKnownValue(v.kind, v.value, v.owner);
    }
}

// A small deterministic generator over the bytes of a fuzz input or a seed.
class PlantingSource {
  public:
    PlantingSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    explicit PlantingSource(uint64_t seed) : state_(seed | 1) {}
    unsigned next(unsigned bound) {
        if (data_) {
            if (pos_ >= size_) return 0;
            return data_[pos_++] % bound;
        }
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<unsigned>(state_ % bound);
    }
    bool done() const { return data_ && pos_ >= size_; }

  private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    uint64_t state_ = 0;
};

// The forms of one value a Mac writes (the rewriting claims each of them).
inline std::string plantedForm(const Planted& v, unsigned which) {
    const std::string& s = v.value;
    std::string out;
    switch (which % 16) {
        case 0:
            return s;
        case 1:
            for (char c : s) out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
            return out;
        case 2:  // percent-encoded, "/" too
            for (char c : s) {
                auto u = static_cast<unsigned char>(c);
                if (std::isalnum(u) || c == '-' || c == '.' || c == '_') {
                    out += c;
                } else {
                    out += '%';
                    platform::appendHexByte(out, u, platform::HexCase::Upper);
                }
            }
            return out;
        case 3:  // JSON of a crash report: slashes escaped
            for (char c : s) out += c == '/' ? std::string("\\/") : std::string(1, c);
            return out;
        case 4:  // octal escapes of security
            for (char c : s) {
                auto u = static_cast<unsigned char>(c);
                if (u < 0x80) {
                    out += c;
                    continue;
                }
                out += '\\';
                out += static_cast<char>('0' + (u >> 6));
                out += static_cast<char>('0' + ((u >> 3) & 7));
                out += static_cast<char>('0' + (u & 7));
            }
            return out;
        case 5:  // an apostrophe as HTML writes it
            out = s;
            if (size_t at = out.find("\xE2\x80\x99"); at != std::string::npos)
                out.replace(at, 3, "&#39;");
            return out;
        case 6:  // the genitive
            return s + "'s";
        case 7:
            return s + "\xE2\x80\x99s";
        case 8:  // an account's place in a path
            return "/Users/" + s + "/";
        case 9:  // ... and escaped in JSON
            return "\\/Users\\/" + s + "\\/";
        case 10:  // labelled fields of a name
            return "Last Name: " + s + "\n";
        case 11:
            return "{\"lastName\" : \"" + s + "\"}";
        case 12:
            return "<key>RealName</key>\n\t<string>" + s + "</string>";
        case 13:  // fields of an account
            return "User Name: Mark Smith (" + s + ")";
        case 14:
            return "{\"userName\" : \"" + s + "\"}";
        default:
            return "<key>lastUserName</key>\n\t<string>" + s + "</string>";
    }
}

// What stands between planted values: words, digits, punctuation, escapes,
// other scripts, line breaks.
inline std::string plantingFiller(PlantingSource& src) {
    static const char* const kPieces[] = {
        " ",
        "\n",
        "\t",
        "x",
        "Z",
        "7",
        "_",
        "-",
        ".",
        "/",
        "\\",
        "%2F",
        "\\n",
        "\\u00e4",
        "\"",
        "'",
        ":",
        "(",
        ")",
        "@",
        "~",
        "%",
        "\xC3\xA4",
        "\xE2\x80\x99",
        "\xE6\x97\xA5",
        "Book",
        "will ",
        "s ",
        "%40",
        " 2 ",
        "\r\n",
        "\n    ",
        "=",
        "\xEF\xBC\x8C",
        "Surname=",
        "\"firstName\":\"",
        "<key>LastName</key>",
        "User Name: ",
        "\"owner\":\"",
        "<key>userName</key>",
        "<string>",
        ";",
    };
    std::string out;
    unsigned n = src.next(4);
    for (unsigned i = 0; i <= n; ++i) out += kPieces[src.next(sizeof kPieces / sizeof *kPieces)];
    return out;
}

inline std::string plantedText(PlantingSource& src, size_t pieces) {
    const auto& values = plantedValues();
    std::string text;
    for (size_t i = 0; i < pieces && !src.done(); ++i) {
        text += plantingFiller(src);
        const Planted& v = values[src.next(static_cast<unsigned>(values.size()))];
        text += plantedForm(v, src.next(16));
    }
    text += plantingFiller(src);
    return text;
}

}  // namespace kelvarin::testsupport
