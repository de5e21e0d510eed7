#pragma once

#include <functional>
#include <string>

namespace kelvarin {

// What a run is doing, for a host that shows progress. It has no effect on
// any file the run writes.
struct ProgressEvent {
    std::string stage;  // "system", "browsers", "apps", "archive", "done"
    std::string step;   // the step's own name, e.g. "dumpTop()"
    int done = 0;       // steps finished so far
    int total = 0;      // steps a whole run has
};

using ProgressObserver = std::function<void(const ProgressEvent&)>;

}  // namespace kelvarin
