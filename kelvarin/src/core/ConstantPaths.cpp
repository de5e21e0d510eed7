#include "core/ConstantPaths.h"

#include "core/Utils.h"
#include "platform/Path.h"

namespace kelvarin {

namespace {

std::string inHome(const char* suffix) { return platform::joinPath(ConstantPaths::homeDir(), suffix); }

}  // namespace

const std::string& ConstantPaths::homeDir() {
    static const std::string v = Utils::getHomeDirectory();
    return v;
}

#define KELVARIN_HOME_PATH(name, suffix)      \
    const std::string& ConstantPaths::name() { \
        static const std::string v = inHome(suffix); \
        return v;                              \
    }

KELVARIN_HOME_PATH(usrDiagnosticReports, "/Library/Logs/DiagnosticReports")
KELVARIN_HOME_PATH(usrPreferences, "Library/Preferences/")
KELVARIN_HOME_PATH(ChromeExtensions, "/Library/Application Support/Google/Chrome/Default/Extensions")
KELVARIN_HOME_PATH(SafariUserPreferences, "Library/Preferences/com.apple.Safari.plist")
KELVARIN_HOME_PATH(SafariSandboxPreferences,
                   "Library/Containers/com.apple.Safari/Data/Library/Preferences/com.apple.Safari.plist")
KELVARIN_HOME_PATH(FirefoxProfiles, "Library/Application Support/Firefox/Profiles/")
KELVARIN_HOME_PATH(usrGlobalPreferences, "/Library/Preferences/.GlobalPreferences.plist")
KELVARIN_HOME_PATH(usrLaunchAgents, "/Library/LaunchAgents/")

#undef KELVARIN_HOME_PATH

const std::vector<std::string>& ConstantPaths::malwareFiles() {
    static const std::vector<std::string> v = {};
    return v;
}

const std::vector<std::string>& ConstantPaths::malwareDirectories() {
    static const std::vector<std::string> v = {};
    return v;
}

}  // namespace kelvarin
