#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace kelvarin {

// What a run is doing, for a host that shows progress. It has no effect on
// any file the run writes.
struct ProgressEvent {
    // Of the step in view: "system", "browsers", "apps", "archive"; "done"
    // once the archive step has ended, "stopped" instead when the run was
    // stopped before its end (the fraction then stays where it was).
    std::string stage;
    // The step in view by its own name, e.g. "dumpTop()" (for logs, not for
    // a customer), empty between steps.
    std::string step;
    // What the step in view is doing, as a key for a host's text: the step's
    // name, for a tool dump the tool ("dump(command:filename:) spctl"), for a
    // product the product ("collect() korvo"), for a system report while it
    // runs the report type ("dumpSystemProfile() SPApplicationsDataType").
    std::string stepKey;
    // Share of the whole run done, 0 to 1, weighted by how long each kind of
    // step and command usually takes on a Mac. Never falls; 1 only at the end.
    double fraction = 0;
    // Steps running now; the step in view is the one that has run longest.
    int running = 0;
    // How long the step in view has been at what stepKey names.
    std::chrono::milliseconds stepElapsed{0};
    // Since the run began.
    std::chrono::milliseconds elapsed{0};
    // What caused this event: a step began or ended (a log says so once
    // each), or nothing but the clock and the steps' commands.
    enum class Change { None, StepBegan, StepEnded } change = Change::None;
    // The step that began or ended: its key (as stepKey) and stage.
    std::string changedKey;
    std::string changedStage;
};

// Called on the run's threads and on a ticker that reports once a second
// while a run lasts, one call at a time and in order; it must not call back
// into the facade.
using ProgressObserver = std::function<void(const ProgressEvent&)>;

}  // namespace kelvarin
