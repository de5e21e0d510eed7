#pragma once

#include <memory>
#include <string>
#include <vector>

#include "apps/AppsProfilerAPI.h"
#include "apps/AppsProfilerDelegate.h"

namespace kelvarin {

// The VPN client: its install information, network-extension preferences and network services.
class VPNProfiler : public AppsProfilerDelegate {
  public:
    explicit VPNProfiler(std::weak_ptr<AppsProfilerAPI> api);

    std::string name() const override { return name_; }
    std::vector<std::string> systemLogKeywords() const override { return systemLogKeywords_; }
    std::vector<std::string> installLogKeywords() const override { return installLogKeywords_; }
    std::vector<std::string> processKeywords() const override { return processKeywords_; }
    void collectAdditionalData(const std::string& in) override;
    bool shouldExcludeFile(const std::string&) const override { return false; }

    void copyNetworkExtensionPlist(const std::string& in);

  private:
    const RunContext& runContext() const { return *context_; }

    std::string name_;
    std::weak_ptr<AppsProfilerAPI> api_;
    std::shared_ptr<RunContext> context_;
    std::vector<std::string> processKeywords_;
    std::vector<std::string> systemLogKeywords_;
    std::vector<std::string> installLogKeywords_;
};

}  // namespace kelvarin
