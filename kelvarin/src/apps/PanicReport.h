#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarin::panicreport {

// Which wordings of the process-name header a report uses.
enum class Layout {
    // Plain text: "BSD process name corresponding to current thread:".
    classic,
    // The report text carried in the JSON body of a report written by macOS
    // 11 and later ("panicString") or by an Intel Mac ("macOSPanicString").
    // Besides the classic wording, a line "Panicked task 0x…: 191 pages,
    // 8 threads: pid 512: NAME" names the process, and so does the Intel line
    // "Process name corresponding to current thread (0x…): NAME" (on 11.x
    // without the address).
    panicString,
};

// Whether a kernel panic report concerns a product: a keyword appears in the
// kernel-extension section that "Kernel Extensions in backtrace:" opens, or in
// the line that names the panicked process. Only the first two such headers
// without a match are looked at; a keyword anywhere else does not count.
// `bytes` is the report file as read (any encoding the text reader detects);
// `keywords` are lower-case, and an empty one matches nothing. A report with
// a JSON body (an optional JSON heading line, then a JSON object) is judged
// on the lines of each report text the body holds (see panicStrings()); it
// concerns a product when any of them does.
bool concernsProduct(std::string_view bytes, const std::set<std::string>& keywords);

// The same judgement over the lines of one report text (split at every line
// break, empty lines dropped). In a process-name header, a process name cut to
// the kernel's limit (exactly 16 or 32 bytes, after "pid N: " or else after
// the header's colon) names every keyword that begins with it.
bool linesConcernProduct(const std::vector<std::string_view>& lines,
                         const std::set<std::string>& keywords, Layout layout = Layout::classic);

// The report texts of a report with a JSON body, decoded, in this order:
// "panicString", then "macOSPanicString" (a T2 Mac writes both: the first is
// the bridge chip's own text, the second the Mac's; an Intel Mac writes only
// the second). nullopt when `text` is no such report (no JSON object holding
// either as a string, alone or after one line of JSON).
std::optional<std::vector<std::string>> panicStrings(std::string_view text);

}  // namespace kelvarin::panicreport
