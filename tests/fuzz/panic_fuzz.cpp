// The judgement whether a panic report concerns the product, on any text and
// any keywords. Input: keywords separated by '\n', a NUL, then the report.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "apps/AppsProfiler.h"
#include "platform/Unicode.h"

namespace kelvarin {

struct AppsProfilerTestAccess {
    // Decoded the way the report copier reads a file (BOMs, UTF-16).
    static bool panic(std::string_view bytes, const KeywordSet& keywords) {
        const std::string text = platform::decodeText(bytes);
        return AppsProfiler::panic(platform::splitLines(text), keywords);
    }
};

}  // namespace kelvarin

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t split = input.find('\0');
    kelvarin::KeywordSet keywords;
    std::string_view report = input;
    if (split != std::string_view::npos) {
        std::string_view head = input.substr(0, split);
        report = input.substr(split + 1);
        while (!head.empty()) {
            size_t nl = head.find('\n');
            keywords.insert(std::string(head.substr(0, nl)));
            if (nl == std::string_view::npos) break;
            head.remove_prefix(nl + 1);
        }
    }
    (void)kelvarin::AppsProfilerTestAccess::panic(report, keywords);
    return 0;
}
