/*
 * Keeps a product's name and keywords and settles which run it collects for.
 */
#include "apps/products/ProductProfiler.h"

#include "core/RunContext.h"

namespace kelvarin {

ProductProfiler::ProductProfiler(std::string name, std::weak_ptr<AppsProfilerAPI> api,
                                 Keywords keywords)
    : name_(std::move(name)),
      api_(std::move(api)),
      processKeywords_(std::move(keywords.process)),
      systemLogKeywords_(std::move(keywords.systemLog)),
      installLogKeywords_(std::move(keywords.installLog)) {
    // Locks the member, since the parameter has been moved from. The fallback context gives
    // runContext() something to refer to.
    auto a = api_.lock();
    context_ = a ? a->context() : std::make_shared<RunContext>();
}

}  // namespace kelvarin
