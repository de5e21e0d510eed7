#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvarin {

// What hiding personal data did in the last archive step of a run: plain
// data for hosts, summaries and run records.
struct RedactionReport {
    bool performed = false;
    // Set when the working folder could not be redacted safely: no archive
    // was written.
    bool failed = false;

    struct KindCount {
        std::string kind;  // "account", "host name", "IPv4 address", ...
        uint64_t values = 0;
        uint64_t occurrences = 0;
        // False when the machine would not tell the values of this kind:
        // they are hidden nowhere.
        bool readable = true;
    };
    std::vector<KindCount> counts;  // every kind, in a fixed order

    struct LeftOut {
        std::string path;  // relative to the working folder, redacted
        std::string reason;
        // Hiding failed for it (it still held a personal value, or the
        // final check could not read it); false for the kinds of file that
        // are never taken (databases and other binaries).
        bool failure = false;
    };
    // Places the final check hid that the rewriting had missed, and in how
    // many files.
    uint64_t maskedPlaces = 0;
    uint64_t maskedFiles = 0;
    std::vector<LeftOut> leftOut;

    // Placeholder to value. Never part of the archive.
    struct Entry {
        std::string kind;
        std::string placeholder;
        std::string value;
    };
    std::vector<Entry> mapping;
};

}  // namespace kelvarin
