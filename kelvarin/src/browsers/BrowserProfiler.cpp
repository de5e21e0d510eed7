#include "browsers/BrowserProfiler.h"

#include "core/Logger.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace kelvarin {

BrowserProfiler::BrowserProfiler(std::string wd, std::shared_ptr<Logger> logger)
    : log(std::move(logger)), workingDirectory(std::move(wd)) {}

void BrowserProfiler::collect() {
    if (!platform::createDirectories(workingDirectory)) {
        log->log("error", "Failed creating directory " + platform::fileUrlString(workingDirectory),
                 "collect()");
        return;
    }
    logSafari();
    logFirefox();
    logChrome();
}

std::optional<std::string> BrowserProfiler::versionForBundle(const std::string&) { return std::nullopt; }
void BrowserProfiler::logSafari() {}
void BrowserProfiler::logChrome() {}
void BrowserProfiler::logFirefox() {}
std::optional<std::pair<std::string, std::string>> BrowserProfiler::getChromeExtensionDetails(
    const std::string&) {
    return std::nullopt;
}

}  // namespace kelvarin
