// Mach-O images that are truncated or lie about their offsets and counts.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/MachO.h"
#include "platform/Plist.h"

namespace platform = kelvarin::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto facts = platform::parseMachO(bytes);
    if (facts && facts->infoPlist) (void)platform::parsePlist(*facts->infoPlist);
    return 0;
}
