#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "browsers/ExtensionManifest.h"

namespace kelvarin {

class Logger;
class StepScheduler;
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
    // Adds the stage's steps, in log order, to a run's steps.
    void plan(StepScheduler& steps);

    const std::shared_ptr<RunContext> context;
    const std::string workingDirectory;

  private:
    bool folderReady_ = false;
    std::optional<ExtensionManifest> getChromeExtensionDetails(const std::string& at);
};

}  // namespace kelvarin
