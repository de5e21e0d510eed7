#include "inspect/LogScanner.h"

#include "inspect/ReportFacts.h"

namespace kelvarin::inspect {

namespace {

constexpr size_t kLogErrorLines = 5;  // last error lines kept per product

}  // namespace

bool LogScanner::wants(const std::string& rel) {
    return (startsWith(rel, "apps/diagnostics/") && reportKind(baseName(rel)) == "panic") ||
           startsWith(rel, "apps/applogs/") || rel == "apps/system.log" || rel == "apps/oslog.log";
}

void LogScanner::begin(const std::string& rel, const std::string& entry, ReportFact* panic) {
    rel_ = rel;
    entry_ = entry;
    panicName_ = reportKind(baseName(rel)) == "panic";
    panic_ = panic;
}

void LogScanner::feed(std::string_view data) {
    splitter_.feed(data, [&](std::string_view line) { onLine(line); });
}

void LogScanner::end() {
    // The last line, when it has no line feed.
    splitter_.finish([&](std::string_view line) { onLine(line); });
    panic_ = nullptr;
}

void LogScanner::onLine(std::string_view line) {
    if (panicName_) {
        if (panic_ && panic_->product.empty()) panic_->product = table_.productOf(line);
        return;
    }
    if (!isErrorLine(line)) return;
    std::string who = whoseLog(line);
    if (who.empty()) return;
    auto& recent = errors_[who];
    recent.push_back({trim(line), entry_});
    if (recent.size() > kLogErrorLines) recent.erase(recent.begin());
}

// The product an error line names; else, in the company's log folders
// (which hold the products' own logs), the one the file's name tells.
std::string LogScanner::whoseLog(std::string_view line) const {
    std::string who = table_.productOf(line);
    if (!who.empty() || !startsWith(rel_, "apps/applogs/")) return who;
    who = table_.productOf(rel_);
    const std::string lower = asciiLower(baseName(rel_));
    for (const auto& n : table_.names())
        if (who.empty() && lower.find(n) != std::string::npos) who = n;
    return who;
}

}  // namespace kelvarin::inspect
