#include "apps/products/AgentProfiler.h"

namespace kelvarin {

namespace {

std::vector<std::string> agentKeywords(const std::weak_ptr<AppsProfilerAPI>& api) {
    std::string prefix;
    if (auto a = api.lock()) prefix = a->partnerPrefix();
    return {prefix + "agentd", prefix + "credentialsd", "dravik"};
}

}  // namespace

AgentProfiler::AgentProfiler(std::weak_ptr<AppsProfilerAPI> api)
    : ProductProfiler("agent", api, agentKeywords(api)) {}

}  // namespace kelvarin
