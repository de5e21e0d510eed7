#include "apps/AppsProfiler.h"
#include "core/Logger.h"
#include "platform/Path.h"

namespace kelvarin {

std::optional<std::string> AppsProfiler::getPOSIXPermissions(const std::string&) { return std::nullopt; }

void AppsProfiler::getPOSIXPermissions() { log_->log("info", "", "getPOSIXPermissions()"); }

void AppsProfiler::logTraceroute() { log_->log("info", "", "logTraceroute()"); }

void AppsProfiler::dumpAppSignatures() { log_->log("info", "", "dumpAppSignatures()"); }

bool AppsProfiler::isKnownBundle(const std::string& at) {
    std::string ext = platform::pathExtension(at);
    return ext == "app" || ext == "appex" || ext == "systemextension" || ext == "kext";
}

std::string AppsProfiler::dumpAppSignatures(const std::string&) { return {}; }

std::string AppsProfiler::dumpAppVersions(const std::string&) { return {}; }

void AppsProfiler::dumpAppVersions() { log_->log("info", "", "dumpAppVersions()"); }

}  // namespace kelvarin
