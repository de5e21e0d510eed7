/*
 * Supplies the file system paths that a run looks at, either below the home of the context's
 * collected user or at fixed system locations. The home paths are built from the context on each
 * call, so a context for another user moves them all together. Nothing here checks that a path
 * exists; that is left to whoever uses it.
 */
#include "core/ConstantPaths.h"

#include "core/RunContext.h"
#include "platform/Path.h"

namespace kelvarin {

namespace {

// Callers pass suffixes both with and without a leading slash, so the join has to cope with either
// form.
std::string inHome(const RunContext& context, const char* suffix) {
    return platform::joinPath(context.user.home, suffix);
}

}  // namespace

// The reference points into the context and must not be used after the context is gone.
const std::string& ConstantPaths::homeDir(const RunContext& context) { return context.user.home; }

// Each use below defines one accessor, which also needs its declaration in the class. The macro is
// undefined after the list, so it can't leak into later code.
#define KELVARIN_HOME_PATH(name, suffix) \
    std::string ConstantPaths::name(const RunContext& context) { return inHome(context, suffix); }

// BrowserProfiler::firefoxProfileSections() looks for profiles.ini in the parent of the
// FirefoxProfiles path, so that path must stay a direct child of the Firefox folder.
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
std::vector<std::string> ConstantPaths::malwareFiles(const RunContext& context) {
    // The order of the entries is the order of the report, which is why home and system paths are
    // mixed. The completer's update plist appears twice on purpose of place: once below the home
    // and once in the system's own LaunchAgents folder, which are different files.
    return {
        "/Applications/Uninstall Genieo/",
        inHome(context, "/Library/LaunchAgents/com.genieo.completer.download.plist"),
        "/usr/lib/libgenkit.dylib",
        "/usr/lib/libgenkitsa.dylib",
        "/usr/lib/libimckit.dylib",
        "/usr/lib/libimckitsa.dylib",
        inHome(context, "/Library/LaunchAgents/com.genieo.completer.update.plist"),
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
        inHome(context, "/Library/Internet Plug-Ins/ConduitNPAPIPlugin.plugin"),
    };
}

// Reported under "Directories:".
std::vector<std::string> ConstantPaths::malwareDirectories(const RunContext& context) {
    // Fixed entries are returned exactly as written, some with a closing slash and some without,
    // so code that compares or prints them can't count on either form.
    return {
        inHome(context, "/Library/Application Support/com.genieoinnovation.Installer/"),
        "/Library/Frameworks/GenieoExtra.Framework",
        "/Applications/Uninstall IM Completer.app",
        inHome(context, "/Library/Application Support/Genieo/"),
        "/Library/Application Support/VSearch",
        "/System/Library/Frameworks/VSearch.framework",
        "/Library/PrivilegedHelperTools/Jack",
        "/Applications/Genieo.app",
        "/Library/InputManagers/CTLoader/",
        "/Library/Application Support/SIMBL/Plugins/CT2285220.bundle",
        "/Library/Application Support/Conduit/",
        inHome(context, "/Library/Application Support/Conduit/"),
    };
}

}  // namespace kelvarin
