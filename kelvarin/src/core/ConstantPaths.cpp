#include "core/ConstantPaths.h"

#include "core/Utils.h"
#include "platform/Path.h"

namespace kelvarin {

namespace {

std::string inHome(const char* suffix) {
    return platform::joinPath(ConstantPaths::homeDir(), suffix);
}

}  // namespace

const std::string& ConstantPaths::homeDir() {
    static const std::string v = Utils::getHomeDirectory();
    return v;
}

#define KELVARIN_HOME_PATH(name, suffix)             \
    const std::string& ConstantPaths::name() {       \
        static const std::string v = inHome(suffix); \
        return v;                                    \
    }

KELVARIN_HOME_PATH(usrDiagnosticReports, "/Library/Logs/DiagnosticReports")
KELVARIN_HOME_PATH(usrPreferences, "Library/Preferences/")
KELVARIN_HOME_PATH(ChromeExtensions,
                   "/Library/Application Support/Google/Chrome/Default/Extensions")
KELVARIN_HOME_PATH(SafariUserPreferences, "Library/Preferences/com.apple.Safari.plist")
KELVARIN_HOME_PATH(
    SafariSandboxPreferences,
    "Library/Containers/com.apple.Safari/Data/Library/Preferences/com.apple.Safari.plist")
KELVARIN_HOME_PATH(FirefoxProfiles, "Library/Application Support/Firefox/Profiles/")
KELVARIN_HOME_PATH(usrGlobalPreferences, "/Library/Preferences/.GlobalPreferences.plist")
KELVARIN_HOME_PATH(usrLaunchAgents, "/Library/LaunchAgents/")

#undef KELVARIN_HOME_PATH

// Reported under "Files:" (the first entry is a folder all the same).
const std::vector<std::string>& ConstantPaths::malwareFiles() {
    static const std::vector<std::string> v = {
        "/Applications/Uninstall Genieo/",
        inHome("/Library/LaunchAgents/com.genieo.completer.download.plist"),
        "/usr/lib/libgenkit.dylib",
        "/usr/lib/libgenkitsa.dylib",
        "/usr/lib/libimckit.dylib",
        "/usr/lib/libimckitsa.dylib",
        inHome("/Library/LaunchAgents/com.genieo.completer.update.plist"),
        "/Library/LaunchAgents/com.genieoinnovation.macextension.plist",
        "/Library/LaunchAgents/com.genieoinnovation.macextension.client.plist",
        "/Library/LaunchAgents/com.genieo.engine.plist",
        "/Library/LaunchAgents/com.genieo.completer.update.plist",
        "/Library/LaunchDaemons/com.genieoinnovation.macextension.client.plist",
        "/Library/PrivilegedHelperTools/com.genieoinnovation.macextension.client",
        "/Library/LaunchAgents/com.vsearch.agent.plist",
        "/Library/LaunchDaemons/com.vsearch.daemon.plist",
        "/Library/LaunchDaemons/com.vsearch.helper.plist",
        "/Library/LaunchDaemons/Jack.plist",
        "/Library/LaunchAgents/com.conduit.loader.agent.plist",
        inHome("/Library/Internet Plug-Ins/ConduitNPAPIPlugin.plugin"),
    };
    return v;
}

// Reported under "Directories:".
const std::vector<std::string>& ConstantPaths::malwareDirectories() {
    static const std::vector<std::string> v = {
        inHome("/Library/Application Support/com.genieoinnovation.Installer/"),
        "/Library/Frameworks/GenieoExtra.Framework",
        "/Applications/Uninstall IM Completer.app",
        inHome("/Library/Application Support/Genieo/"),
        "/Library/Application Support/VSearch",
        "/System/Library/Frameworks/VSearch.framework",
        "/Library/PrivilegedHelperTools/Jack",
        "/Applications/Genieo.app",
        "/Library/InputManagers/CTLoader/",
        "/Library/Application Support/SIMBL/Plugins/CT2285220.bundle",
        "/Library/Application Support/Conduit/",
        inHome("/Library/Application Support/Conduit/"),
    };
    return v;
}

}  // namespace kelvarin
