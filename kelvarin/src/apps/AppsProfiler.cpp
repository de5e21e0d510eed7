/*
 * Plans and runs the collection of data about the installed products. create() builds the profiler
 * with its product profilers, plan() turns the generic steps and then one step per product into
 * scheduler entries, and collectProduct() does a product's work when its entry runs. Steps are
 * only registered in plan(), so they read folderReady_ and the products later, through raw
 * pointers: the profiler has to outlive the scheduler's run. The product profilers also share a
 * veto over copied files, asked through shouldCopyItem().
 */
#include "apps/AppsProfiler.h"

#include "apps/products/AgentProfiler.h"
#include "apps/products/KorvoProfiler.h"
#include "apps/products/MirelProfiler.h"
#include "apps/products/PMProfiler.h"
#include "apps/products/VPNProfiler.h"
#include "core/Logger.h"
#include "core/RunContext.h"
#include "core/RunRecord.h"
#include "core/Stages.h"
#include "core/StepScheduler.h"
#include "core/Utils.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace kelvarin {

namespace {

// A product step's opening message.
std::string startMessage(const std::string& product) {
    return "Start collecting data for " + product;
}

}  // namespace

// Members are initialised in the order the header declares them, not the order written here. The
// strings are copied out of oemData before it is moved into oemData_, and the folder paths read
// partnerCompany_ and context_, so moving a declaration can leave a path built from an unset
// member. A null context is replaced by a fresh one, which lets the other methods use context_
// unchecked.
AppsProfiler::AppsProfiler(std::string workingDirectory, OEMData oemData,
                           std::shared_ptr<RunContext> context)
    : partnerIdentifier_(oemData.partnerID),
      partnerCompany_(oemData.companyName),
      partnerPrefix_(oemData.partnerPrefix),
      context_(context ? std::move(context) : std::make_shared<RunContext>()),
      workingDirectory_(std::move(workingDirectory)),
      oemData_(std::move(oemData)),
      companyInstallFolder_(platform::joinPath("/Library", partnerCompany_)),
      companyApplications_(platform::joinPath("/Applications", partnerCompany_)),
      sysAppSupCompanyFolder_(platform::joinPath("/Library/Application Support", partnerCompany_)),
      usrAppSupCompanyFolder_(platform::joinPath(context_->user.home, sysAppSupCompanyFolder_)) {}

AppsProfiler::~AppsProfiler() = default;

std::shared_ptr<AppsProfiler> AppsProfiler::create(std::string workingDirectory, OEMData oemData,
                                                   std::shared_ptr<RunContext> context) {
    std::shared_ptr<AppsProfiler> p(
        new AppsProfiler(std::move(workingDirectory), std::move(oemData), std::move(context)));
    // Weak, because the profiler owns the product profilers: a shared pointer kept by one of them
    // would form a cycle and neither would be freed.
    std::weak_ptr<AppsProfilerAPI> api = p;
    // The order here is the order in which plan() adds the product steps and shouldCopyItem() asks
    // for a veto.
    p->appProfilers_.push_back(std::make_unique<KorvoProfiler>(api));
    p->appProfilers_.push_back(std::make_unique<AgentProfiler>(api));
    p->appProfilers_.push_back(std::make_unique<VPNProfiler>(api));
    p->appProfilers_.push_back(std::make_unique<MirelProfiler>(api));
    p->appProfilers_.push_back(std::make_unique<PMProfiler>(api));
    return p;
}

std::string AppsProfiler::getUserHomeFolder() const { return context_->user.home; }

void AppsProfiler::collect() {
    StepScheduler steps(*context_);
    plan(steps);
    steps.run();
}

void AppsProfiler::plan(StepScheduler& steps) {
    // The generic steps read the machine and each writes files of its own;
    // they only wait for the folder. A product's own steps stay in their
    // order: they share the product's folder, and its delegate collects
    // in one call.
    const size_t folder = steps.addFolder(workingDirectory_, folderReady_);
    // The parameter's type picks the overload without arguments for names such as
    // getPOSIXPermissions and dumpAppSignatures.
    auto add = [&](std::string_view function, void (AppsProfiler::*member)(),
                   bool networkProbe = false) {
        StepScheduler::Traits traits;
        traits.networkProbe = networkProbe;
        steps.add(
            stages::kApps, function,
            [this, member] {
                // Tested when the step runs, not when it is planned; while the flag is false the
                // step does nothing.
                if (folderReady_) (this->*member)();
            },
            folder, std::move(traits));
    };
    add("copyAppLogs()", &AppsProfiler::copyAppLogs);
    add("copyDiagnosticReports()", &AppsProfiler::copyDiagnosticReports);
    add("copyApplicationSupport()", &AppsProfiler::copyApplicationSupport);
    add("copyPreferences()", &AppsProfiler::copyPreferences);
    add("getPOSIXPermissions()", &AppsProfiler::getPOSIXPermissions);
    add("dumpAppSignatures()", &AppsProfiler::dumpAppSignatures);
    add("dumpAppVersions()", &AppsProfiler::dumpAppVersions);
    add("extractOSLog()", &AppsProfiler::extractOSLog);
    add("extractSystemLog()", &AppsProfiler::extractSystemLog);
    add("extractInstallLog()", &AppsProfiler::extractInstallLog);
    // It only waits on the network: it runs beside the other steps.
    add("logTraceroute()", &AppsProfiler::logTraceroute, true);

    for (const auto& product : appProfilers_) {
        AppsProfilerDelegate* p = product.get();
        const std::string name = p->name();
        steps.add(
            stages::kApps, "collect()",
            [this, p] {
                if (folderReady_) collectProduct(*p);
            },
            folder, StepTraits::withMessage(startMessage(name), name));
    }
}

void AppsProfiler::collectProduct(AppsProfilerDelegate& product) {
    std::string name = product.name();
    // A product named "vpn" collects into "_vpn" below the working directory.
    std::string folder = platform::joinPath(workingDirectory_, "_" + name);
    if (!platform::isReachable(folder)) platform::createDirectories(folder);
    StepScope step(*context_, stages::kApps, "collect()", startMessage(name), name);
    product.collectAdditionalData(folder);
    context_->log->log("info", "Finish collecting data for " + name, "collect()");
}

bool AppsProfiler::shouldCopyItem(const std::string& source, const std::string&) const {
    // A stopped run copies nothing more.
    if (context_->isCancelled()) return false;
    // One product's exclusion holds for whichever step asks, and false can also mean the run was
    // stopped.
    for (const auto& product : appProfilers_) {
        if (product->shouldExcludeFile(source)) return false;
    }
    return true;
}

}  // namespace kelvarin
