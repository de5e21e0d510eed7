// Browser extension manifests: the reader and the name/version pick-up the
// browser profiler does on each one.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Json.h"

namespace platform = kelvarin::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto manifest = platform::parseJson(text);
    if (!manifest || !manifest->is_object()) return 0;
    auto name = manifest->find("name");
    auto version = manifest->find("version");
    if (name == manifest->end() || !name->is_string() || version == manifest->end() ||
        !version->is_string())
        return 0;
    auto details = std::make_pair(name->get<std::string>(), version->get<std::string>());
    std::string line = ": " + details.first + " - " + details.second;
    (void)line;
    return 0;
}
