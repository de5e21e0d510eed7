#pragma once

#include <memory>
#include <string>
#include <vector>

#include "apps/AppsProfilerAPI.h"
#include "apps/AppsProfilerDelegate.h"

namespace kelvarin {

struct RunContext;

// A product profiler that is mostly a name and the words that identify its
// log lines and processes; it copies everything and collects nothing of its
// own unless a subclass overrides collectAdditionalData.
class ProductProfiler : public AppsProfilerDelegate {
  public:
    // The words that identify the product's processes and log lines.
    struct Keywords {
        std::vector<std::string> process;
        std::vector<std::string> systemLog;
        std::vector<std::string> installLog;
    };

    std::string name() const override { return name_; }
    std::vector<std::string> systemLogKeywords() const override { return systemLogKeywords_; }
    std::vector<std::string> installLogKeywords() const override { return installLogKeywords_; }
    std::vector<std::string> processKeywords() const override { return processKeywords_; }
    void collectAdditionalData(const std::string&) override {}
    bool shouldExcludeFile(const std::string&) const override { return false; }

  protected:
    ProductProfiler(std::string name, std::weak_ptr<AppsProfilerAPI> api, Keywords keywords = {});

    // The run this product collects for, also once the application profiler is gone.
    const RunContext& runContext() const { return *context_; }
    const std::weak_ptr<AppsProfilerAPI>& api() const { return api_; }

  private:
    std::string name_;
    std::weak_ptr<AppsProfilerAPI> api_;
    std::shared_ptr<RunContext> context_;
    std::vector<std::string> processKeywords_;
    std::vector<std::string> systemLogKeywords_;
    std::vector<std::string> installLogKeywords_;
};

}  // namespace kelvarin
