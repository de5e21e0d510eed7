#pragma once

#include <memory>
#include <string>
#include <vector>

#include "apps/products/ProductProfiler.h"
#include "core/RunRecord.h"

namespace kelvarin {

// The antivirus product: identity, install paths, the scan-cache veto and
// its own data.
class KorvoProfiler : public ProductProfiler {
  public:
    // Names of the two links inside the antivirus bundle that point at the
    // Intel and ARM engine folders (copyEngineUpdates reads through them).
    static constexpr const char* kEnginesLink = "engines";
    static constexpr const char* kArmEnginesLink = "armEngines";

    explicit KorvoProfiler(std::weak_ptr<AppsProfilerAPI> api);

    void collectAdditionalData(const std::string& in) override;
    bool shouldExcludeFile(const std::string& at) const override;

    void extractConsoleXarVersion(const std::string& in);
    std::string logDaemonsAndAppVersions();
    void copyEngineUpdates(const std::string& in);
    std::string logScanEngines();
    void tracerouteUpdateServers(const std::string& in);
    void copyAvxFiles(const std::string& in);
    std::string logSocketsTmpPermissions();
    void copyUpdatePlists(const std::string& in);
    void copyEngineVersions(const std::string& in);
    void logScanCacheContents(const std::string& in);

    const std::string avInstallFolder;
    const std::string antivirusBundle;
    const std::string commonBundle;
    const std::string avApp;
    const std::string avXar;
    const std::string updateDaemon;
    const std::string upgradeDaemon;
    const std::string legacyExclusionsPlist;
    const std::string updateLocationPlist;
    const std::string updateIndexPlist;
    const std::string updateLogTempPlist;

  private:
    struct Paths;
    KorvoProfiler(std::weak_ptr<AppsProfilerAPI> api, const Paths& paths);
    // Opens one of the product's own steps.
    StepScope beginStep(const char* function) const;
};

}  // namespace kelvarin
