#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "apps/AppsProfilerAPI.h"
#include "apps/AppsProfilerDelegate.h"
#include "core/OEMData.h"

namespace kelvarin {

class Logger;
class ReportFile;
class StepScheduler;
struct RunContext;

using KeywordSet = std::set<std::string>;

// Everything about the installed products: generic steps over all products,
// then one product profiler per product, into the run's "apps" folder.
class AppsProfiler : public AppsProfilerAPI, public std::enable_shared_from_this<AppsProfiler> {
  public:
    // Builds the profiler and its five product profilers (they need a weak
    // reference to it, hence a factory).
    static std::shared_ptr<AppsProfiler> create(std::string workingDirectory, OEMData oemData,
                                                std::shared_ptr<RunContext> context);
    ~AppsProfiler() override;

    // AppsProfilerAPI
    std::string partnerPrefix() const override { return partnerPrefix_; }
    std::shared_ptr<RunContext> context() const override { return context_; }
    const OEMData& oemData() const override { return oemData_; }
    std::string sysAppSupCompanyFolder() const override { return sysAppSupCompanyFolder_; }
    std::string getUserHomeFolder() const override;

    const std::vector<std::unique_ptr<AppsProfilerDelegate>>& appProfilers() const {
        return appProfilers_;
    }
    const std::string& workingDirectory() const { return workingDirectory_; }
    const std::string& companyInstallFolder() const { return companyInstallFolder_; }
    const std::string& companyApplications() const { return companyApplications_; }
    const std::string& usrAppSupCompanyFolder() const { return usrAppSupCompanyFolder_; }

    void collect();
    // Adds the stage's steps, in log order, to a run's steps.
    void plan(StepScheduler& steps);

    // The copy veto: false as soon as one product profiler excludes the
    // source; the destination is not looked at.
    bool shouldCopyItem(const std::string& source, const std::string& destination) const;

    // Log extraction.
    void extractLinesFromLog(const std::string& at, const KeywordSet& containing, int with,
                             const std::string& into);
    void extractSystemLog();
    void extractInstallLog();
    void extractOSLog();

    // Permissions, signatures, versions, traceroute.
    std::optional<std::string> getPOSIXPermissions(const std::string& at);
    void getPOSIXPermissions();
    void logTraceroute();
    void dumpAppSignatures();
    static bool isKnownBundle(const std::string& at);
    // The signature-tool runs for every known bundle below `at`, streamed
    // into the report as they come.
    void dumpAppSignatures(const std::string& at, ReportFile& into);
    std::string dumpAppVersions(const std::string& at);
    void dumpAppVersions();

    // Product files.
    void copyApplicationSupport();
    void copyPreferences();
    // The products' settings pushed by device management, system-wide and
    // the collected user's, into "managed" below `prefs` with a text dump of
    // each (part of copyPreferences()).
    void copyManagedPreferences(const std::string& prefs);
    void copyAppLogs();

    // Crash and panic reports.
    // Which folder of reports a pass reads. The destination of a sub-folder
    // ("Retired", or a T2 Mac's "ProxiedDevice-Bridge") is made only for a
    // copy; the destination of the folder itself always exists after the step.
    enum class ReportFolder { top, retired, bridge };
    // Both return how many reports they copied. The bridge folder's panics
    // are also "panic-full-*.ips" files.
    size_t copyPanicReports(const std::string& at, const std::string& to,
                            const KeywordSet& matching, ReportFolder folder = ReportFolder::top);
    void copyDiagnosticReports();

  protected:
    AppsProfiler(std::string workingDirectory, OEMData oemData,
                 std::shared_ptr<RunContext> context);

  private:
    void collectProduct(AppsProfilerDelegate& product);
    // `usersOwn`: a folder of the collected user's, read with the user's rights.
    size_t copyCrashReports(const std::string& at, const std::string& to,
                            const KeywordSet& matching, bool usersOwn, bool retired = false);

    const std::string partnerIdentifier_;
    const std::string partnerCompany_;
    const std::string partnerPrefix_;
    const std::shared_ptr<RunContext> context_;
    const std::string workingDirectory_;
    std::vector<std::unique_ptr<AppsProfilerDelegate>> appProfilers_;
    OEMData oemData_;
    const std::string companyInstallFolder_;
    const std::string companyApplications_;
    const std::string sysAppSupCompanyFolder_;
    const std::string usrAppSupCompanyFolder_;
    bool folderReady_ = false;
};

}  // namespace kelvarin
