// The reader of a received archive's run.json on any bytes: it must never
// crash, and what it gives back must stay within its bounds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "inspect/RunRecordReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    kelvarin::inspect::RecordBounds bounds;
    bounds.maxSteps = 64;
    bounds.maxFiles = 64;
    bounds.maxText = 256;
    std::string error;
    auto run = kelvarin::inspect::readRunRecord(input, error, bounds);
    if (!run) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (run->steps.size() > bounds.maxSteps || run->files.size() > bounds.maxFiles) std::abort();
    for (const auto& s : run->steps)
        if (s.detail.size() > bounds.maxText || s.function.size() > bounds.maxText) std::abort();
    for (const auto& f : run->files)
        if (f.path.empty() || (!f.sha256.empty() && f.sha256.size() != 64 && f.sha256 != "invalid"))
            std::abort();
    return 0;
}
