#pragma once

#include <string>
#include <vector>

namespace kelvarin {

// Paths inside the collected user's home, each computed once on first use
// (thread-safe) and shared by every collector of the process.
class ConstantPaths {
  public:
    static const std::string& homeDir();
    static const std::string& usrDiagnosticReports();
    static const std::string& usrPreferences();
    static const std::string& ChromeExtensions();
    static const std::string& SafariUserPreferences();
    static const std::string& SafariSandboxPreferences();
    static const std::string& FirefoxProfiles();
    static const std::string& usrGlobalPreferences();
    static const std::string& usrLaunchAgents();

    // Known adware locations, in report order.
    static const std::vector<std::string>& malwareFiles();
    static const std::vector<std::string>& malwareDirectories();
};

}  // namespace kelvarin
