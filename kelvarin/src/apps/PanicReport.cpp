#include "apps/PanicReport.h"

#include "platform/Json.h"
#include "platform/Unicode.h"

namespace kelvarin::panicreport {

namespace {

constexpr std::string_view kKextHeader = "Kernel Extensions in backtrace:";
constexpr std::string_view kProcessHeader = "BSD process name corresponding to current thread:";
constexpr std::string_view kPanickedTaskHeader = "Panicked task";
// The Intel wording; the classic one ("BSD process name …") does not hold it,
// the letter case differs.
constexpr std::string_view kIntelProcessHeader = "Process name corresponding to current thread";

// `lowered` is already lower-cased; an empty keyword matches nothing.
bool containsKeyword(std::string_view lowered, const std::set<std::string>& keywords) {
    for (const auto& k : keywords) {
        if (!k.empty() && lowered.find(k) != std::string_view::npos) return true;
    }
    return false;
}

bool lineContainsKeyword(std::string_view line, const std::set<std::string>& keywords) {
    return containsKeyword(platform::lowercased(line), keywords);
}

size_t indentOf(std::string_view line) {
    size_t n = 0;
    while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) ++n;
    return n;
}

// The kernel-extension section opened by the header at lines[at]: whatever
// follows the header on its own line (a report stored as one line of
// structured text has the whole section there), then the lines below that
// are indented deeper than the header line, up to the first that is not.
// Keywords further on (the "last loaded kext" line, the loaded-module list)
// name kexts that were merely present, not ones in the backtrace.
bool kextSectionNamesProduct(const std::vector<std::string_view>& lines, size_t at,
                             const std::set<std::string>& keywords) {
    const std::string_view header = lines[at];
    const size_t pos = header.find(kKextHeader);
    if (lineContainsKeyword(header.substr(pos + kKextHeader.size()), keywords)) return true;
    const size_t headerIndent = indentOf(header);
    for (size_t i = at + 1; i < lines.size(); ++i) {
        const size_t indent = indentOf(lines[i]);
        // A line of blanks only separates sections.
        if (indent <= headerIndent || indent == lines[i].size()) break;
        if (lineContainsKeyword(lines[i], keywords)) return true;
    }
    return false;
}

bool isProcessHeader(std::string_view line, Layout layout) {
    if (line.find(kProcessHeader) != std::string_view::npos) return true;
    return layout == Layout::panicString &&
           (line.find(kPanickedTaskHeader) != std::string_view::npos ||
            line.find(kIntelProcessHeader) != std::string_view::npos);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The process name of a process-name header: what follows "pid N: ", or,
// in a line without one, what follows the first ": " after the header text.
// Trailing blanks are not part of it.
std::optional<std::string_view> processNameOf(std::string_view line) {
    std::optional<size_t> start;
    for (size_t at = line.find("pid "); at != std::string_view::npos;
         at = line.find("pid ", at + 1)) {
        size_t i = at + 4;
        while (i < line.size() && isDigit(line[i])) ++i;
        if (i > at + 4 && line.substr(i, 2) == ": ") start = i + 2;
    }
    if (!start) {
        size_t header = line.find(kProcessHeader);
        if (header == std::string_view::npos) header = line.find(kIntelProcessHeader);
        if (header == std::string_view::npos) return std::nullopt;
        const size_t colon = line.find(": ", header);
        if (colon == std::string_view::npos) return std::nullopt;
        start = colon + 2;
    }
    std::string_view name = line.substr(*start);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    return name;
}

// The kernel keeps 16 bytes of a process name (32 in the "Panicked task"
// line of Apple silicon): a name of exactly that length may be the start of
// a longer keyword.
bool cutNameNamesKeyword(std::string_view line, const std::set<std::string>& keywords) {
    const auto name = processNameOf(line);
    if (!name || (name->size() != 16 && name->size() != 32)) return false;
    const std::string lowered = platform::lowercased(*name);
    for (const auto& k : keywords) {
        if (k.size() > lowered.size() && k.compare(0, lowered.size(), lowered) == 0) return true;
    }
    return false;
}

bool processHeaderNamesProduct(std::string_view line, const std::set<std::string>& keywords) {
    return lineContainsKeyword(line, keywords) || cutNameNamesKeyword(line, keywords);
}

// The report texts of a JSON body; nullopt when it holds neither as a string.
std::optional<std::vector<std::string>> panicStringsOf(std::string_view body) {
    auto json = platform::parseJson(body);
    if (!json || !json->is_object()) return std::nullopt;
    std::vector<std::string> texts;
    for (const char* key : {"panicString", "macOSPanicString"}) {
        auto it = json->find(key);
        if (it != json->end() && it->is_string()) texts.push_back(it->get<std::string>());
    }
    if (texts.empty()) return std::nullopt;
    return texts;
}

}  // namespace

bool linesConcernProduct(const std::vector<std::string_view>& lines,
                         const std::set<std::string>& keywords, Layout layout) {
    // Only the first two header occurrences without a match are looked at;
    // a keyword elsewhere in a report does not make it the products'. A line
    // with both headers counts twice, so the count can pass 2 in one step.
    int seen = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.find(kKextHeader) != std::string_view::npos) {
            if (kextSectionNamesProduct(lines, i, keywords)) return true;
            ++seen;
        }
        if (isProcessHeader(line, layout)) {
            if (processHeaderNamesProduct(line, keywords)) return true;
            ++seen;
        }
        if (seen >= 2) return false;
    }
    return false;
}

std::optional<std::vector<std::string>> panicStrings(std::string_view text) {
    const size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos || text[start] != '{') return std::nullopt;
    // Usually a heading line of JSON, then the body (one line, or pretty-printed
    // over many); a body alone also counts.
    const size_t nl = text.find('\n', start);
    if (nl != std::string_view::npos) {
        auto heading = platform::parseJson(text.substr(0, nl));
        if (heading && heading->is_object()) {
            if (auto found = panicStringsOf(text.substr(nl + 1))) return found;
        }
    }
    return panicStringsOf(text);
}

bool concernsProduct(std::string_view bytes, const std::set<std::string>& keywords) {
    const std::string text = platform::decodeText(bytes);
    if (auto inner = panicStrings(text)) {
        for (const auto& report : *inner) {
            if (linesConcernProduct(platform::splitLines(report), keywords, Layout::panicString))
                return true;
        }
        return false;
    }
    return linesConcernProduct(platform::splitLines(text), keywords, Layout::classic);
}

}  // namespace kelvarin::panicreport
