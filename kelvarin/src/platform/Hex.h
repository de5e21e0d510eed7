#pragma once

#include <string>
#include <string_view>

namespace kelvarin::platform {

// Hex digits as the project writes them: lower case for digests and bytes
// of records, upper case where a format asks for it (percent-encoding,
// what ioreg prints).
enum class HexCase { Lower, Upper };

// The digit of a value 0..15.
inline char hexDigit(unsigned value, HexCase letters = HexCase::Lower) {
    const char* digits = letters == HexCase::Lower ? "0123456789abcdef" : "0123456789ABCDEF";
    return digits[value & 0xf];
}

// Appends the two digits of one byte, high first.
inline void appendHexByte(std::string& out, unsigned char byte, HexCase letters = HexCase::Lower) {
    out += hexDigit(byte >> 4, letters);
    out += hexDigit(byte, letters);
}

// Two digits per byte.
std::string hexEncode(std::string_view bytes, HexCase letters = HexCase::Lower);

}  // namespace kelvarin::platform
