#include "apps/products/MirelProfiler.h"

namespace kelvarin {

MirelProfiler::MirelProfiler(std::weak_ptr<AppsProfilerAPI> api)
    : name_("mirel"), api_(std::move(api)) {
    // The same for every edition: these names do not follow the OEM data.
    processKeywords_ = {"Parental Control", "com.vandrell.quorax", "com.vandrell.Ovatrix"};
    systemLogKeywords_ = processKeywords_;
}

void MirelProfiler::collectAdditionalData(const std::string&) {}

}  // namespace kelvarin
