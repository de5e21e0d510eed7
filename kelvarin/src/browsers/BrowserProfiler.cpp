#include "browsers/BrowserProfiler.h"

#include <vector>

#include "browsers/ExtensionManifest.h"
#include "core/ConstantPaths.h"
#include "core/Logger.h"
#include "core/ReportFile.h"
#include "core/RunContext.h"
#include "core/RunRecord.h"
#include "core/Stages.h"
#include "core/StepScheduler.h"
#include "core/UserFiles.h"
#include "core/Utils.h"
#include "platform/Bundle.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/Plist.h"
#include "platform/Unicode.h"

namespace kelvarin {

namespace {

constexpr const char* kSafariApp = "/Applications/Safari.app";
constexpr const char* kChromeApp = "/Applications/Google Chrome.app";
constexpr const char* kFirefoxApp = "/Applications/Firefox.app";

constexpr const char* kSafariReport = "safari.txt";
constexpr const char* kChromeReport = "chrome.txt";
constexpr const char* kFirefoxReport = "firefox.txt";

// The user's own preference files, read with the user's rights.
std::optional<platform::PlistValue> readUserPlist(const RunContext& context,
                                                  const std::string& path) {
    auto bytes = UserFiles::read(context, path);
    if (!bytes) return std::nullopt;
    return platform::parsePlist(*bytes);
}

}  // namespace

BrowserProfiler::BrowserProfiler(std::string wd, std::shared_ptr<RunContext> runContext)
    : context(runContext ? std::move(runContext) : std::make_shared<RunContext>()),
      workingDirectory(std::move(wd)) {}

void BrowserProfiler::collect() {
    StepScheduler steps(*context);
    plan(steps);
    steps.run();
}

void BrowserProfiler::plan(StepScheduler& steps) {
    // One report per browser: they only wait for the folder.
    const size_t folder = steps.addFolder(workingDirectory, folderReady_);
    steps.add(
        stages::kBrowsers, "logSafari()",
        [this] {
            if (folderReady_) logSafari();
        },
        folder);
    steps.add(
        stages::kBrowsers, "logFirefox()",
        [this] {
            if (folderReady_) logFirefox();
        },
        folder);
    steps.add(
        stages::kBrowsers, "logChrome()",
        [this] {
            if (folderReady_) logChrome();
        },
        folder);
}

std::optional<std::string> BrowserProfiler::versionForBundle(const std::string& at) {
    auto info = platform::bundleInfoDictionary(at);
    if (!info) return std::nullopt;
    return info->stringFor("CFBundleShortVersionString");
}

void BrowserProfiler::logSafari() {
    StepScope step(*context, stages::kBrowsers, "logSafari()");
    std::string report = "Version: " + versionForBundle(kSafariApp).value_or("unknown") + "\n";

    // Search engine, then home page. A preferences file that cannot be read
    // or parsed ends both steps where it is met; lines already added stay.
    // A top level that is no dictionary yields no entries (get() gives
    // nullptr), which is the same as an empty dictionary.
    [&] {
        auto user = readUserPlist(*context, ConstantPaths::SafariUserPreferences(*context));
        if (!user) return;

        if (const auto* provider = user->get("SearchProviderIdentifier")) {
            report += "SearchEngine: " + provider->description() + "\n";
        } else {
            auto global = readUserPlist(*context, ConstantPaths::usrGlobalPreferences(*context));
            if (!global) return;
            const auto* services = global->get("NSPreferredWebServices");
            const auto* webSearch =
                services ? services->get("NSWebServicesProviderWebSearch") : nullptr;
            auto identifier = webSearch ? webSearch->stringFor("NSProviderIdentifier")
                                        : std::optional<std::string>{};
            if (identifier) report += "SearchEngine: " + *identifier + "\n";
        }

        if (const auto* home = user->get("HomePage")) {
            report += "HomePage: " + home->description() + "\n";
        } else {
            auto sandbox =
                readUserPlist(*context, ConstantPaths::SafariSandboxPreferences(*context));
            if (!sandbox) return;
            if (const auto* sandboxHome = sandbox->get("HomePage"))
                report += "HomePage: " + sandboxHome->description() + "\n";
        }
    }();

    report += "Safari extensions:\n";
    platform::repairUtf8InPlace(report);

    // The tool's output streams in behind the lines above.
    ReportFile file(*context, platform::joinPath(workingDirectory, kSafariReport), "logSafari()");
    file.write(report);
    Utils::runInto(*context, file,
                   {{"/usr/bin/pluginkit", "-mAvvv", "-p", "com.apple.Safari.extension"}},
                   std::nullopt, true, false);
    file.write("\n");
    logSafariAdditions(file);
    file.close();
}

std::optional<ExtensionManifest> BrowserProfiler::getChromeExtensionDetails(const std::string& at) {
    // The entries are the installed version folders; the first one listed
    // is taken as it comes, without comparing versions.
    auto versions = UserFiles::list(*context, at);
    if (!versions || versions->empty()) return std::nullopt;
    auto text =
        UserFiles::read(*context, platform::joinPath({at, versions->front(), "manifest.json"}));
    if (!text) return std::nullopt;
    return parseExtensionManifest(*text);
}

void BrowserProfiler::logChrome() {
    StepScope step(*context, stages::kBrowsers, "logChrome()");
    if (!platform::fileExists(kChromeApp)) return;

    std::string report = "Version: " + versionForBundle(kChromeApp).value_or("unknown") + "\n";
    report += "Chrome extensions:\n";
    const std::string extensions = ConstantPaths::ChromeExtensions(*context);
    if (auto entries = UserFiles::list(*context, extensions)) {
        for (const auto& identifier : *entries) {
            report += identifier;
            if (auto details =
                    getChromeExtensionDetails(platform::joinPath(extensions, identifier)))
                report += ": " + details->name + " - " + details->version;
            report += "\n";
        }
    }

    report += chromeProfileSections();

    // Folder names need not be UTF-8; they are repaired as command output is.
    platform::repairUtf8InPlace(report);
    ReportFile::writeWhole(platform::joinPath(workingDirectory, kChromeReport), report);
}

std::string BrowserProfiler::firefoxExtensionLines(const std::string& profile) {
    // Sub-folder of a profile that holds the installed add-on files.
    const std::string extensions = platform::joinPath(profile, "extensions");
    // The sub-folder itself must be a folder; a link to one is not followed.
    if (!UserFiles::isFolder(*context, extensions)) return "";
    auto files = UserFiles::list(*context, extensions);
    return "Extensions in " + platform::fileUrlString(profile) + ":\n" +
           Utils::listForm(files ? *files : std::vector<std::string>{}) + "\n";
}

void BrowserProfiler::logFirefox() {
    StepScope step(*context, stages::kBrowsers, "logFirefox()");
    if (!platform::fileExists(kFirefoxApp)) return;

    std::string report = "Version: " + versionForBundle(kFirefoxApp).value_or("unknown") + "\n";
    const std::string profiles = ConstantPaths::FirefoxProfiles(*context);
    if (auto entries = UserFiles::list(*context, profiles)) {
        for (const auto& name : *entries)
            report += firefoxExtensionLines(platform::joinPath(profiles, name));
    }
    report += firefoxProfileSections();

    platform::repairUtf8InPlace(report);
    ReportFile::writeWhole(platform::joinPath(workingDirectory, kFirefoxReport), report);
}

}  // namespace kelvarin
