#include "apps/products/KorvoProfiler.h"

namespace kelvarin {

void KorvoProfiler::collectAdditionalData(const std::string&) {}
void KorvoProfiler::extractConsoleXarVersion(const std::string&) {}
std::string KorvoProfiler::logDaemonsAndAppVersions() { return {}; }
void KorvoProfiler::copyEngineUpdates(const std::string&) {}
std::string KorvoProfiler::logScanEngines() { return {}; }
void KorvoProfiler::tracerouteUpdateServers(const std::string&) {}
void KorvoProfiler::copyAvxFiles(const std::string&) {}
std::string KorvoProfiler::logSocketsTmpPermissions() { return {}; }
void KorvoProfiler::copyUpdatePlists(const std::string&) {}
void KorvoProfiler::copyEngineVersions(const std::string&) {}
void KorvoProfiler::logScanCacheContents(const std::string&) {}

}  // namespace kelvarin
