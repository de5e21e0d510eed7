#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarin::panicreport {

// Which wording of the process-name header a report uses.
enum class Layout {
    // Plain text: "BSD process name corresponding to current thread:".
    classic,
    // The classic text carried in the "panicString" of a report written by
    // macOS 11 and later, which names the process in a line "Panicked task
    // 0x…: 191 pages, 8 threads: pid 512: NAME"; the older wording counts too.
    panicString,
};

// Whether a kernel panic report concerns a product: a keyword appears in the
// kernel-extension section that "Kernel Extensions in backtrace:" opens, or in
// the line that names the panicked process. Only the first two such headers
// without a match are looked at; a keyword anywhere else does not count.
// `bytes` is the report file as read (any encoding the text reader detects);
// `keywords` are lower-case, and an empty one matches nothing. A report of
// macOS 11 and later (an optional JSON heading line, then a JSON object with
// a "panicString") is judged on the lines of that string.
bool concernsProduct(std::string_view bytes, const std::set<std::string>& keywords);

// The same judgement over the lines of the report text (split at every line
// break, empty lines dropped).
bool linesConcernProduct(const std::vector<std::string_view>& lines,
                         const std::set<std::string>& keywords, Layout layout = Layout::classic);

// The "panicString" of a report in the format of macOS 11 and later, decoded;
// nullopt when `text` is not such a report (no JSON object with a string
// "panicString", alone or after one line of JSON).
std::optional<std::string> panicString(std::string_view text);

}  // namespace kelvarin::panicreport
