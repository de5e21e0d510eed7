// Browser extension manifests: the parser the browser profiler runs on each
// manifest.json it finds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "browsers/ExtensionManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto details = kelvarin::parseExtensionManifest(text)) {
        std::string line = ": " + details->name + " - " + details->version;
        (void)line;
    }
    return 0;
}
