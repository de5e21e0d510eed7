/*
 * Turns bytes into hex text; the bytes 0x0f 0xa0 give "0fa0" in lower case.
 */
#include "platform/Hex.h"

namespace kelvarin::platform {

std::string hexEncode(std::string_view bytes, HexCase letters) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) appendHexByte(out, byte, letters);
    return out;
}

}  // namespace kelvarin::platform
