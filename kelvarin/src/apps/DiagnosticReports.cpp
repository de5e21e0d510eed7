#include "apps/AppsProfiler.h"
#include "core/Logger.h"

namespace kelvarin {

void AppsProfiler::copyDiagnosticReports() { log_->log("info", "", "copyDiagnosticReports()"); }

void AppsProfiler::copyCrashReports(const std::string&, const std::string&, const KeywordSet&) {}

void AppsProfiler::copyPanicReports(const std::string&, const std::string&, const KeywordSet&) {}

bool AppsProfiler::panic(const std::vector<std::string_view>&, const KeywordSet&) { return false; }

}  // namespace kelvarin
