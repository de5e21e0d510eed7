#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/RunContext.h"
#include "kelvarin/Progress.h"

namespace kelvarin {

// Turns a run's step events into progress: each step counts with its usual
// time (StepWeights), advanced by each command it runs and, while a command
// runs, by the time it has been running. Step events arrive from any thread
// (steps may run at once); a ticker reports once a period while a run lasts
// so that a host can show the time pass. The observer is called with the
// tracker's lock held: one call at a time, with fractions that never fall.
class ProgressTracker {
  public:
    using Clock = std::chrono::steady_clock;

    explicit ProgressTracker(std::chrono::milliseconds tick = std::chrono::seconds(1));
    ~ProgressTracker();
    ProgressTracker(const ProgressTracker&) = delete;
    ProgressTracker& operator=(const ProgressTracker&) = delete;

    void setObserver(ProgressObserver observer);
    void beginRun();
    void onStep(const StepEvent& event);
    // A stop was asked for (from any thread): the share stays where it is
    // until the run's end, so the steps the stop cuts short, whose ends
    // would each add their whole usual time, never move the bar forward.
    void holdShare();
    // The run's last step has ended: reports 1 and stops the ticker. A
    // stopped run reports "stopped" at the share it had reached instead.
    void finish(bool stopped = false);

  private:
    struct Command {
        std::string line;
        Clock::time_point began;
        double cost = 0;  // ms
    };
    struct OpenStep {
        std::string stage;
        std::string function;
        std::string key;
        size_t index = 0;  // the step's index in the run record
        Clock::time_point began;
        double budget = 0;      // ms
        double commandsMs = 0;  // usual time of the commands it has finished
        std::vector<Command> running;
    };

    // The step a command event counts for: the calling thread's innermost
    // one, else the open step the event names.
    OpenStep* stepOf(const StepEvent& event);
    double progressOf(const OpenStep& step, Clock::time_point now) const;
    ProgressEvent snapshot(Clock::time_point now);
    void emitLocked();
    void stopTicker();

    const std::chrono::milliseconds tick_;
    std::mutex mutex_;
    std::condition_variable wake_;
    ProgressObserver observer_;
    bool running_ = false;
    bool stopTicker_ = false;
    std::thread ticker_;
    Clock::time_point start_;
    // Open steps of each thread, innermost last: a thread's steps nest.
    std::map<std::thread::id, std::vector<OpenStep>> open_;
    double finishedMs_ = 0;
    double totalMs_ = 0;
    double reported_ = 0;
    bool held_ = false;
    std::string lastStage_;
};

}  // namespace kelvarin
