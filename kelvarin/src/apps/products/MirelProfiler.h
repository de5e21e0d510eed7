#pragma once

#include <memory>

#include "apps/products/ProductProfiler.h"

namespace kelvarin {

// The parental-control component.
class MirelProfiler : public ProductProfiler {
  public:
    explicit MirelProfiler(std::weak_ptr<AppsProfilerAPI> api);
};

}  // namespace kelvarin
