#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "browsers/ExtensionManifest.h"

namespace kelvarin {

class Logger;
class ReportFile;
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
    // A Firefox profile's "Extensions in" line and the list of its add-on
    // files; nothing when it has no extensions sub-folder.
    std::string firefoxExtensionLines(const std::string& profile);

    // What the reports hold beyond the browsers' classic places, after the
    // classic lines (BrowserProfilerAdditions.cpp).
    // Safari: the preferences that show a changed search engine, home page or
    // new window and tab page, each with its file; then the listings of the
    // web-extension and content-blocker extension points.
    void logSafariAdditions(ReportFile& file);
    // Chrome: the extensions of every other profile, one section each.
    std::string chromeProfileSections();
    // Firefox: every profile that profiles.ini names (also outside the
    // profiles folder), the installations' defaults marked, each read as a
    // profile of the profiles folder is.
    std::string firefoxProfileSections();
    // As getChromeExtensionDetails(), with a "__MSG_key__" name resolved
    // through the extension's messages of its default locale.
    std::optional<ExtensionManifest> getLocalizedExtensionDetails(const std::string& at);
};

}  // namespace kelvarin
