// Property lists from a broken machine: any bytes must parse or be refused,
// and whatever parses must survive every typed view and its description.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Plist.h"

namespace platform = kelvarin::platform;

namespace {

size_t walk(const platform::PlistValue& value, int depth) {
    size_t seen = 1;
    (void)value.integer();
    (void)value.boolean();
    (void)value.real();
    (void)value.string();
    (void)value.data();
    (void)value.date();
    (void)value.stringFor("CFBundleShortVersionString");
    (void)value.get("CFBundleIdentifier");
    if (depth > 64) return seen;
    if (const auto* array = value.array())
        for (const auto& element : *array) seen += walk(element, depth + 1);
    if (const auto* dict = value.dict())
        for (const auto& [key, element] : *dict) seen += walk(element, depth + 1) + key.size() * 0;
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto value = platform::parsePlist(bytes);
    if (!value) return 0;
    walk(*value, 0);
    std::string text = value->description();
    (void)text;
    return 0;
}
