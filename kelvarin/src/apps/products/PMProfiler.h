#pragma once

#include <memory>

#include "apps/products/ProductProfiler.h"

namespace kelvarin {

// The password manager.
class PMProfiler : public ProductProfiler {
  public:
    explicit PMProfiler(std::weak_ptr<AppsProfilerAPI> api);
};

}  // namespace kelvarin
