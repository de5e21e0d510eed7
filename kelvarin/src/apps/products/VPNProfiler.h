#pragma once

#include <memory>
#include <string>

#include "apps/products/ProductProfiler.h"

namespace kelvarin {

// The VPN client: its install information, network-extension preferences and network services.
class VPNProfiler : public ProductProfiler {
  public:
    explicit VPNProfiler(std::weak_ptr<AppsProfilerAPI> api);

    void collectAdditionalData(const std::string& in) override;
    void copyNetworkExtensionPlist(const std::string& in);
};

}  // namespace kelvarin
