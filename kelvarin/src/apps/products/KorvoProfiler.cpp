/*
 * Derives the antivirus product's install paths and process names from the OEM data, once, at
 * construction. The public constructor fills a temporary Paths and delegates to the private one,
 * which copies it into the constant members that the collecting steps read later. The exclusion
 * test and the opening of steps are here as well.
 */
#include "apps/products/KorvoProfiler.h"

#include "core/Logger.h"
#include "core/OEMData.h"
#include "core/RunContext.h"
#include "core/RunRecord.h"
#include "core/Stages.h"
#include "platform/Path.h"

namespace kelvarin {

using platform::joinPath;

struct KorvoProfiler::Paths {
    std::string avInstallFolder, antivirusBundle, commonBundle, avApp, avXar, updateDaemon,
        upgradeDaemon, legacyExclusionsPlist, updateLocationPlist, updateIndexPlist,
        updateLogTempPlist;
    std::vector<std::string> processKeywords;

    explicit Paths(const std::shared_ptr<AppsProfilerAPI>& api) {
        // Without an application profiler all paths and the keyword list stay empty.
        if (!api) return;
        const OEMData& o = api->oemData();
        processKeywords = {o.coreIssuesName, o.scanDaemonName, o.updDaemonName, o.upgDaemonName,
                           o.korvoAppName,   o.kextQuillon,    o.kextSafeFiles};
        // The later paths build on this one, so it must be set first: for a company "Acme" it is
        // /Library/Acme/ZOR, and the antivirus bundle is /Library/Acme/ZOR/antivirus.bundle.
        avInstallFolder = joinPath({"/Library", o.companyName, "ZOR"});
        antivirusBundle = joinPath(avInstallFolder, "antivirus.bundle");
        commonBundle = joinPath(avInstallFolder, "common.bundle");
        avApp = joinPath(avInstallFolder, o.korvoAppName + ".app");
        avXar = joinPath(antivirusBundle, "console");
        updateDaemon = joinPath(antivirusBundle, o.updDaemonName);
        upgradeDaemon = joinPath(antivirusBundle, o.upgDaemonName);
        legacyExclusionsPlist = joinPath(antivirusBundle, "exclusions.plist");
        updateLocationPlist = joinPath(commonBundle, "update.location.plist");
        updateIndexPlist = joinPath(antivirusBundle, o.partnerID + ".UpdDaemon.index.plist");
        updateLogTempPlist = joinPath(antivirusBundle, o.partnerID + ".upddaemon.log.temp.plist");
    }
};

// The pointer from lock() lives until the delegated constructor is done, so the OEM data stays
// valid while the paths are read.
KorvoProfiler::KorvoProfiler(std::weak_ptr<AppsProfilerAPI> api)
    : KorvoProfiler(api, Paths(api.lock())) {}

// Only process keywords are given; the system log and install log lists stay empty.
KorvoProfiler::KorvoProfiler(std::weak_ptr<AppsProfilerAPI> api, const Paths& p)
    : ProductProfiler("korvonix", std::move(api), {p.processKeywords, {}, {}}),
      avInstallFolder(p.avInstallFolder),
      antivirusBundle(p.antivirusBundle),
      commonBundle(p.commonBundle),
      avApp(p.avApp),
      avXar(p.avXar),
      updateDaemon(p.updateDaemon),
      upgradeDaemon(p.upgradeDaemon),
      legacyExclusionsPlist(p.legacyExclusionsPlist),
      updateLocationPlist(p.updateLocationPlist),
      updateIndexPlist(p.updateIndexPlist),
      updateLogTempPlist(p.updateLogTempPlist) {}

bool KorvoProfiler::shouldExcludeFile(const std::string& at) const {
    // Matches anywhere in the path, so everything below the cache folder is covered too.
    return at.find("korvonix/Cache") != std::string::npos;
}

StepScope KorvoProfiler::beginStep(const char* function) const {
    // The opening line is written while the application profiler lives.
    static const RunContext kNoLog;
    return StepScope(api().expired() ? kNoLog : runContext(), stages::kApps, function);
}

}  // namespace kelvarin
