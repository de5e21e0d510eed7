#include "apps/products/ProductProfiler.h"

#include "core/RunContext.h"

namespace kelvarin {

ProductProfiler::ProductProfiler(std::string name, std::weak_ptr<AppsProfilerAPI> api,
                                 std::vector<std::string> processKeywords)
    : name_(std::move(name)),
      api_(std::move(api)),
      processKeywords_(std::move(processKeywords)),
      systemLogKeywords_(processKeywords_) {
    auto a = api_.lock();
    context_ = a ? a->context() : std::make_shared<RunContext>();
}

}  // namespace kelvarin
