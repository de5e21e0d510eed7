/*
 * Each method writes one info line with its own name to the log and touches no files.
 */
#include "apps/AppsProfiler.h"
#include "core/Logger.h"

namespace kelvarin {

void AppsProfiler::copyApplicationSupport() { log_->log("info", "", "copyApplicationSupport()"); }

void AppsProfiler::copyPreferences() { log_->log("info", "", "copyPreferences()"); }

void AppsProfiler::copyAppLogs() { log_->log("info", "", "copyAppLogs()"); }

}  // namespace kelvarin
