#include "apps/AppsProfiler.h"
#include "apps/FixedQueue.h"
#include "core/Logger.h"

namespace kelvarin {

void AppsProfiler::extractLinesFromLog(const std::string&, const KeywordSet&, int, const std::string&) {}

void AppsProfiler::extractSystemLog() { log_->log("info", "", "extractSystemLog()"); }

void AppsProfiler::extractInstallLog() { log_->log("info", "", "extractInstallLog()"); }

void AppsProfiler::extractOSLog() { log_->log("info", "", "extractOSLog()"); }

}  // namespace kelvarin
