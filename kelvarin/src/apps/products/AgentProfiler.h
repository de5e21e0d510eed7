#pragma once

#include <memory>

#include "apps/products/ProductProfiler.h"

namespace kelvarin {

// The central agent.
class AgentProfiler : public ProductProfiler {
  public:
    explicit AgentProfiler(std::weak_ptr<AppsProfilerAPI> api);
};

}  // namespace kelvarin
