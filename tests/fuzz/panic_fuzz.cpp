// The judgement whether a panic report concerns the product, on any bytes
// and any keywords. Input: keywords separated by '\n', a NUL, then the report
// (classic text, or a JSON heading line and a JSON body with a "panicString").

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "apps/PanicReport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t split = input.find('\0');
    std::set<std::string> keywords;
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
    const bool concerns = kelvarin::panicreport::concernsProduct(report, keywords);
    // Without a non-empty keyword nothing can concern a product.
    bool anyKeyword = false;
    for (const auto& k : keywords) anyKeyword = anyKeyword || !k.empty();
    if (concerns && !anyKeyword) std::abort();
    return 0;
}
