#include "apps/products/MirelProfiler.h"

namespace kelvarin {

namespace {

// The same for every edition: these names do not follow the OEM data. Its
// processes are also what its system log lines name.
const std::vector<std::string> kProcesses{"Parental Control", "com.vandrell.quorax",
                                          "com.vandrell.Ovatrix"};

}  // namespace

MirelProfiler::MirelProfiler(std::weak_ptr<AppsProfilerAPI> api)
    : ProductProfiler("mirel", std::move(api), {kProcesses, kProcesses, {}}) {}

}  // namespace kelvarin
