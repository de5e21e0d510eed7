#pragma once

#include <memory>
#include <string>

namespace kelvarin {

struct RunContext;
struct OEMData;

// How a product profiler reaches the application profiler. Product
// profilers hold it weakly (std::weak_ptr), so the pair forms no cycle.
class AppsProfilerAPI {
  public:
    virtual ~AppsProfilerAPI() = default;
    virtual std::string partnerPrefix() const = 0;
    // The run this profiler works for: its log (the one way to the run's
    // log), command bound and cancel flag.
    virtual std::shared_ptr<RunContext> context() const = 0;
    virtual const OEMData& oemData() const = 0;
    virtual std::string sysAppSupCompanyFolder() const = 0;
    virtual std::string getUserHomeFolder() const = 0;
};

}  // namespace kelvarin
