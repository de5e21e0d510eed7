#include "apps/products/AgentProfiler.h"

namespace kelvarin {

namespace {

// Its processes are also what its system log lines name.
ProductProfiler::Keywords agentKeywords(const std::weak_ptr<AppsProfilerAPI>& api) {
    std::string prefix;
    if (auto a = api.lock()) prefix = a->partnerPrefix();
    std::vector<std::string> processes{prefix + "agentd", prefix + "credentialsd", "dravik"};
    return {processes, processes, {}};
}

}  // namespace

AgentProfiler::AgentProfiler(std::weak_ptr<AppsProfilerAPI> api)
    : ProductProfiler("agent", api, agentKeywords(api)) {}

}  // namespace kelvarin
