#pragma once

#include <string>
#include <vector>

namespace kelvarin {

struct RunContext;

// Paths inside the home of the run's collected user, and fixed ones.
class ConstantPaths {
  public:
    static const std::string& homeDir(const RunContext& context);
    static std::string usrDiagnosticReports(const RunContext& context);
    static std::string usrPreferences(const RunContext& context);
    static std::string ChromeExtensions(const RunContext& context);
    static std::string SafariUserPreferences(const RunContext& context);
    static std::string SafariSandboxPreferences(const RunContext& context);
    static std::string FirefoxProfiles(const RunContext& context);
    static std::string usrGlobalPreferences(const RunContext& context);
    static std::string usrLaunchAgents(const RunContext& context);

    // Known adware locations, in report order.
    static std::vector<std::string> malwareFiles(const RunContext& context);
    static std::vector<std::string> malwareDirectories(const RunContext& context);
};

}  // namespace kelvarin
