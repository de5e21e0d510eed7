#include "apps/products/PMProfiler.h"

namespace kelvarin {

PMProfiler::PMProfiler(std::weak_ptr<AppsProfilerAPI> api)
    : name_("passwordmanager"), api_(std::move(api)) {}

void PMProfiler::collectAdditionalData(const std::string&) {}

}  // namespace kelvarin
