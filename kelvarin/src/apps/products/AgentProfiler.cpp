#include "apps/products/AgentProfiler.h"

namespace kelvarin {

AgentProfiler::AgentProfiler(std::weak_ptr<AppsProfilerAPI> api)
    : name_("agent"), api_(std::move(api)) {
    std::string prefix;
    if (auto a = api_.lock()) prefix = a->partnerPrefix();
    processKeywords_ = {prefix + "agentd", prefix + "credentialsd", "dravik"};
    systemLogKeywords_ = processKeywords_;
}

void AgentProfiler::collectAdditionalData(const std::string&) {}

}  // namespace kelvarin
