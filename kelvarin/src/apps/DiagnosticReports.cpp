#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "apps/AppsProfiler.h"
#include "core/ConstantPaths.h"
#include "core/Logger.h"
#include "core/RunContext.h"
#include "core/RunRecord.h"
#include "core/Stages.h"
#include "core/Utils.h"
#include "platform/CopyEngine.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/Unicode.h"

namespace kelvarin {

using platform::joinPath;

namespace {

constexpr std::string_view kKextHeader = "Kernel Extensions in backtrace:";
constexpr std::string_view kProcessHeader = "BSD process name corresponding to current thread:";

// `lowered` is already lower-cased; an empty keyword matches nothing.
bool containsKeyword(std::string_view lowered, const KeywordSet& keywords) {
    for (const auto& k : keywords) {
        if (!k.empty() && lowered.find(k) != std::string_view::npos) return true;
    }
    return false;
}

bool lineContainsKeyword(std::string_view line, const KeywordSet& keywords) {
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
                             const KeywordSet& keywords) {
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

}  // namespace

void AppsProfiler::copyDiagnosticReports() {
    StepScope step(*context_, stages::kApps, "copyDiagnosticReports()");
    const std::string diag = joinPath(workingDirectory_, "diagnostics");
    Utils::createDir(diag);
    const std::string system = joinPath(diag, "system");
    const std::string user = joinPath(diag, "user");

    KeywordSet keywords;
    keywords.insert(platform::lowercased(oemData_.companyName));
    keywords.insert(platform::lowercased(oemData_.partnerID));
    for (const auto& product : appProfilers_) {
        for (const auto& k : product->processKeywords()) keywords.insert(platform::lowercased(k));
    }

    size_t copied = copyCrashReports(ConstantPaths::usrDiagnosticReports(), user, keywords);
    copied += copyCrashReports("/Library/Logs/DiagnosticReports", system, keywords);
    copied += copyPanicReports("/Library/Logs/DiagnosticReports", system, keywords);
    if (copied == 0) StepScope::report(StepOutcome::Empty, "no report names a product");
}

size_t AppsProfiler::copyCrashReports(const std::string& at, const std::string& to,
                                      const KeywordSet& matching) {
    Utils::createDir(to);
    int error = 0;
    auto entries = platform::listDirectory(at, &error);
    if (!entries) {
        // A folder that is not there holds no reports: nothing was found.
        if (error != ENOENT) StepScope::reportError(error, at);
        return 0;
    }
    size_t copied = 0;
    for (const auto& name : *entries) {
        if (!containsKeyword(platform::lowercased(name), matching)) continue;
        const std::string source = joinPath(at, name);
        if (platform::copyItem(source, joinPath(to, name), nullptr, &error))
            ++copied;
        else
            StepScope::reportError(error, source);
    }
    return copied;
}

size_t AppsProfiler::copyPanicReports(const std::string& at, const std::string& to,
                                      const KeywordSet& matching) {
    Utils::createDir(to);
    int error = 0;
    // The crash-report pass over the same folder has told a listing failure.
    auto entries = platform::listDirectory(at, &error);
    if (!entries) return 0;
    size_t copied = 0;
    for (const auto& name : *entries) {
        if (platform::pathExtension(name) != "panic") continue;
        const std::string source = joinPath(at, name);
        // Refuses FIFOs, devices and folders, and anything over the cap.
        auto bytes = platform::readFile(source);
        if (!bytes) continue;
        const std::string text = platform::decodeText(*bytes);
        bytes.reset();
        if (!panic(platform::splitLines(text), matching)) continue;
        if (platform::copyItem(source, joinPath(to, name), nullptr, &error))
            ++copied;
        else
            StepScope::reportError(error, source);
    }
    return copied;
}

bool AppsProfiler::panic(const std::vector<std::string_view>& lines, const KeywordSet& contains) {
    // Only the first two header occurrences without a match are looked at;
    // a keyword elsewhere in a report does not make it the products'. A line
    // with both headers counts twice, so the count can pass 2 in one step.
    int seen = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.find(kKextHeader) != std::string_view::npos) {
            if (kextSectionNamesProduct(lines, i, contains)) return true;
            ++seen;
        }
        if (line.find(kProcessHeader) != std::string_view::npos) {
            if (lineContainsKeyword(line, contains)) return true;
            ++seen;
        }
        if (seen >= 2) return false;
    }
    return false;
}

}  // namespace kelvarin
