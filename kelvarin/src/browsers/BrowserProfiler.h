#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace kelvarin {

class Logger;
struct RunContext;

// Safari, Chrome and Firefox reports into the run's "browsers" folder.
class BrowserProfiler {
  public:
    BrowserProfiler(std::string workingDirectory, std::shared_ptr<RunContext> context);
    virtual ~BrowserProfiler() = default;

    virtual std::optional<std::string> versionForBundle(const std::string& at);
    virtual void logSafari();
    virtual void logChrome();
    virtual void logFirefox();
    virtual void collect();

    const std::shared_ptr<RunContext> context;
    const std::shared_ptr<Logger> log;
    const std::string workingDirectory;

  private:
    std::optional<std::pair<std::string, std::string>> getChromeExtensionDetails(
        const std::string& at);
};

}  // namespace kelvarin
