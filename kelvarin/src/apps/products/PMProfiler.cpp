/*
 * Supplies only the product's name; its keyword lists stay empty.
 */
#include "apps/products/PMProfiler.h"

namespace kelvarin {

PMProfiler::PMProfiler(std::weak_ptr<AppsProfilerAPI> api)
    : ProductProfiler("passwordmanager", std::move(api)) {}

}  // namespace kelvarin
