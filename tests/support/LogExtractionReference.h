#pragma once

// The log selection written out the plain way: one line at a time through a
// line reader and the ring of recent lines. The unit tests and the fuzz
// target hold the streamed extractor against it.

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "apps/AppsProfiler.h"
#include "platform/Unicode.h"

namespace kelvarin::test {

inline std::string referenceExtract(const std::string& path, const KeywordSet& keywords, size_t n) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return "<unreadable>";
    std::vector<std::string> lowered;
    for (const auto& k : keywords) lowered.push_back(platform::lowercased(k));
    std::string out;
    // The last n lines read (at least the current one), oldest first.
    const size_t keep = n < 1 ? 1 : n;
    std::deque<std::string> queue;
    auto flush = [&] {
        for (auto& l : queue) out += l;
        queue.clear();
    };
    uint64_t p = 0, w = 0;
    bool trailing = false;
    char* buffer = nullptr;
    size_t capacity = 0;
    ssize_t len;
    while ((len = getline(&buffer, &capacity, f)) > 0) {
        std::string line = platform::repairUtf8(std::string_view(buffer, static_cast<size_t>(len)));
        std::string low = platform::lowercased(line);
        queue.push_back(line);
        if (queue.size() > keep) queue.pop_front();
        bool match = false;
        for (const auto& k : lowered)
            if (!k.empty() && low.find(k) != std::string::npos) match = true;
        if (match) {
            if (w + n < p) out += "\n[.." + std::to_string(p - w) + " lines..]\n\n";
            flush();
            w = p;
            trailing = true;
        } else if (trailing && queue.size() == n) {
            flush();
            w = p;
            trailing = false;
        }
        ++p;
    }
    if (trailing) {
        flush();
    } else if (w != p) {
        out += "[.." + std::to_string(p - w) + " lines..]\n";
    }
    std::free(buffer);
    std::fclose(f);
    return out;
}

}  // namespace kelvarin::test
