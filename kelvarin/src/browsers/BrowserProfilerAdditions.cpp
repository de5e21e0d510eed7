// What the browser reports hold beyond their classic lines: Safari's current
// preference files and extension points, Chrome's other profiles, the
// Firefox profiles that profiles.ini names. Each part
// comes after the report's classic content, after one blank line, under a
// heading line of its own, so the classic lines stay exactly as they were.

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "browsers/BrowserProfiler.h"
#include "browsers/ChromeLocalState.h"
#include "browsers/ExtensionManifest.h"
#include "browsers/FirefoxProfiles.h"
#include "core/ConstantPaths.h"
#include "core/ReportFile.h"
#include "core/RunContext.h"
#include "core/UserFiles.h"
#include "core/Utils.h"
#include "platform/Path.h"
#include "platform/Plist.h"
#include "platform/Unicode.h"

namespace kelvarin {

namespace {

// Where a hijacker leaves its traces: the search engine (its short name and
// identifier), the home page, and what a new window or tab opens.
constexpr std::array<const char*, 5> kSafariHijackKeys = {"SearchProviderShortName",
                                                          "SearchProviderIdentifier", "HomePage",
                                                          "NewWindowBehavior", "NewTabBehavior"};

// Extension points of Safari Web Extensions and content blockers, which the
// classic listing ("com.apple.Safari.extension") never shows.
constexpr std::array<const char*, 2> kSafariExtensionPoints = {"com.apple.Safari.web-extension",
                                                               "com.apple.Safari.content-blocker"};

std::string chromeDataFolder(const RunContext& context) {
    return platform::joinPath(ConstantPaths::homeDir(context),
                              "Library/Application Support/Google/Chrome");
}

// The classic report already lists this profile.
constexpr const char* kChromeDefaultProfile = "Default";

// Enough for any real machine; a profiles.ini naming more is not read further.
constexpr size_t kMaxFirefoxProfiles = 100;

}  // namespace

void BrowserProfiler::logSafariAdditions(ReportFile& file) {
    // Since macOS 10.14 Safari keeps its preferences in its sandbox
    // container only; the user's own file is read as well, for older systems.
    std::string text = "\nSafari preferences (sandbox container, then user):\n";
    for (const std::string& path : {ConstantPaths::SafariSandboxPreferences(*context),
                                    ConstantPaths::SafariUserPreferences(*context)}) {
        auto bytes = UserFiles::read(*context, path);
        auto prefs = bytes ? platform::parsePlist(*bytes) : std::nullopt;
        if (!prefs || !prefs->isDict()) {
            text += "Not read: " + path + "\n";
            continue;
        }
        for (const char* key : kSafariHijackKeys) {
            if (const auto* value = prefs->get(key))
                text += std::string(key) + ": " + value->description() + " (from " + path + ")\n";
        }
    }
    text += "\nSafari web extensions and content blockers:\n";
    platform::repairUtf8InPlace(text);
    file.write(text);
    for (const char* point : kSafariExtensionPoints) {
        Utils::runInto(*context, file, {{"/usr/bin/pluginkit", "-mAvvv", "-p", point}},
                       std::nullopt, true, false);
        file.write("\n");
    }
}

std::optional<ExtensionManifest> BrowserProfiler::getLocalizedExtensionDetails(
    const std::string& at) {
    auto versions = UserFiles::list(*context, at);
    if (!versions || versions->empty()) return std::nullopt;
    const std::string versionFolder = platform::joinPath(at, versions->front());
    auto text = UserFiles::read(*context, platform::joinPath(versionFolder, "manifest.json"));
    if (!text) return std::nullopt;
    auto manifest = parseExtensionManifest(*text);
    if (!manifest || !manifest->defaultLocale) return manifest;
    const auto key = messagePlaceholderKey(manifest->name);
    // A locale is a folder name: anything that could leave "_locales" is no locale.
    const std::string& locale = *manifest->defaultLocale;
    if (!key || locale.empty() || locale == "." || locale == ".." ||
        locale.find('/') != std::string::npos)
        return manifest;
    auto messages = UserFiles::read(
        *context, platform::joinPath({versionFolder, "_locales", locale, "messages.json"}));
    if (messages) {
        if (auto name = localizedMessage(*messages, *key)) manifest->name = *name;
    }
    return manifest;
}

std::string BrowserProfiler::chromeProfileSections() {
    const std::string data = chromeDataFolder(*context);
    auto entries = UserFiles::list(*context, data);
    if (!entries) return "";
    std::sort(entries->begin(), entries->end());
    std::map<std::string, std::string> names;
    if (auto state = UserFiles::read(*context, platform::joinPath(data, "Local State")))
        names = chromeProfileNames(*state);

    std::string text;
    for (const auto& folder : *entries) {
        if (folder == kChromeDefaultProfile) continue;
        // A profile is a folder with "Extensions"; other entries have none.
        const std::string extensions = platform::joinPath({data, folder, "Extensions"});
        auto installed = UserFiles::list(*context, extensions);
        if (!installed) continue;
        text += "\nChrome extensions of profile \"" + folder + "\"";
        if (auto named = names.find(folder); named != names.end())
            text += " named \"" + named->second + "\"";
        text += ":\n";
        for (const auto& identifier : *installed) {
            text += identifier;
            if (auto details =
                    getLocalizedExtensionDetails(platform::joinPath(extensions, identifier)))
                text += ": " + details->name + " - " + details->version;
            text += "\n";
        }
    }
    return text;
}

}  // namespace kelvarin

namespace kelvarin {

std::string BrowserProfiler::firefoxProfileSections() {
    const std::string firefox = platform::parentPath(ConstantPaths::FirefoxProfiles(*context));
    const std::string ini = platform::joinPath(firefox, "profiles.ini");
    std::string text = "\nFirefox profiles (profiles.ini):\n";
    auto profilesIni = UserFiles::read(*context, ini);
    if (!profilesIni) return text + "Not read: " + ini + "\n";
    std::vector<std::string> defaults = firefoxInstallDefaults(*profilesIni);
    if (auto installs = UserFiles::read(*context, platform::joinPath(firefox, "installs.ini"))) {
        auto more = firefoxInstallDefaults(*installs);
        defaults.insert(defaults.end(), more.begin(), more.end());
    }
    const auto profiles = parseFirefoxProfiles(*profilesIni);
    size_t read = 0;
    for (const auto& profile : profiles) {
        if (read++ == kMaxFirefoxProfiles) {
            text += std::to_string(profiles.size() - kMaxFirefoxProfiles) + " more not read\n";
            break;
        }
        const bool isDefault =
            std::find(defaults.begin(), defaults.end(), profile.path) != defaults.end();
        text += "Profile \"" + profile.name + "\"" + (isDefault ? " (default)" : "") + ": ";
        // An absolute path must be one; anything else names no folder.
        if (!profile.relative && profile.path.rfind('/', 0) != 0) {
            text += profile.path + " (not an absolute path)\n";
            continue;
        }
        const std::string folder =
            profile.relative ? platform::joinPath(firefox, profile.path) : profile.path;
        // Read with the user's rights wherever it is: the user chose the place.
        if (!UserFiles::list(*context, folder)) {
            text += platform::fileUrlString(folder, true) + " (not readable)\n";
            continue;
        }
        text += platform::fileUrlString(folder, true) + "\n" + firefoxExtensionLines(folder);
    }
    return text;
}

}  // namespace kelvarin
