#include "apps/products/MirelProfiler.h"

namespace kelvarin {

// The same for every edition: these names do not follow the OEM data.
MirelProfiler::MirelProfiler(std::weak_ptr<AppsProfilerAPI> api)
    : ProductProfiler("mirel", std::move(api),
                      {"Parental Control", "com.vandrell.quorax", "com.vandrell.Ovatrix"}) {}

}  // namespace kelvarin
