#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvarin {

class Logger;
struct RunContext;

// What a scheduler may know of a step beyond its name (outside the class:
// a nested type's defaults cannot serve as a default argument of its own
// class's members).
struct StepTraits {
    // The step's opening message, which tells steps of one function apart
    // for the usual duration (a dump's command, a product's name).
    std::string message;
    // The product the step collects for, named in its record.
    std::string product;
    // The step only waits on the network (traceroute).
    bool networkProbe = false;

    static StepTraits withMessage(std::string message, std::string product = {}) {
        StepTraits traits;
        traits.message = std::move(message);
        traits.product = std::move(product);
        return traits;
    }
};

// Runs a run's steps, up to `jobs` at once, so that what they write is what
// they would write one after another: steps are added in log order, each
// one's log lines are kept until every earlier step has ended, then written
// in that order (the earliest running step writes straight through). A step
// that reads what another writes names it as `after`. Among the steps that
// may start, the one that usually takes longest starts first (ties in log
// order), so that the long ones never queue behind short ones. A network
// probe runs beside the `jobs`, up to RunContext::kProbeJobs at once. Once
// the run is cancelled no further step starts; those are recorded as
// cancelled. With jobs 1 every step runs in turn, in log order, on the
// calling thread.
class StepScheduler {
  public:
    static constexpr size_t kAnyTime = std::numeric_limits<size_t>::max();

    // The usual time of a step, from its function and its opening message.
    using UsualDuration = std::function<std::chrono::milliseconds(std::string_view function,
                                                                  std::string_view message)>;

    using Traits = StepTraits;

    // Without `usualDuration` the steps that may start go in log order.
    explicit StepScheduler(const RunContext& context, UsualDuration usualDuration = {});
    StepScheduler(const StepScheduler&) = delete;
    StepScheduler& operator=(const StepScheduler&) = delete;

    // Adds a step (the stage and function its record names when it never
    // runs; an empty stage for work that is no step of its own, such as a
    // stage's opening line); it starts once step `after` has ended.
    // Returns its number.
    // `message` and `product` are what the step's record would name when
    // it never runs (its opening message, the product it collects for).
    size_t add(std::string_view stage, std::string_view function, std::function<void()> work,
               size_t after = kAnyTime, Traits traits = {});
    // The first work of a stage: creates its folder, or logs one "error"
    // line saying it could not; `ready` tells the stage's steps which.
    size_t addFolder(const std::string& folder, bool& ready);
    size_t size() const { return tasks_.size(); }

    // Runs every step; returns when all have ended or were left out.
    void run();

    // Runs work(0) ... work(count - 1) of the calling thread's step, up to
    // `jobs` at once; their log lines follow in index order, and their
    // commands count for the current step. With jobs 1, in turn.
    static void forEach(const RunContext& context, size_t count,
                        const std::function<void(size_t)>& work);

  private:
    enum class State { Waiting, Running, Done };
    struct Task {
        std::string stage;
        std::string function;
        std::string message;
        std::string product;
        std::function<void()> work;
        size_t after = kAnyTime;
        std::chrono::milliseconds usual{0};
        bool probe = false;
        State state = State::Waiting;
        void* capture = nullptr;  // Logger::Capture of the running step
        std::string lines;        // kept lines of an ended step
    };

    // Which steps a worker takes: every kind (one job), the commands'
    // steps, or the network probes.
    enum class Takes { Any, Commands, Probes };
    void work(Takes takes);
    bool takes(Takes kind, const Task& task) const;
    bool ready(const Task& task) const;
    void leaveOutWaiting();
    void writeInOrder();

    const RunContext& context_;
    UsualDuration usualDuration_;
    Logger* log_;
    std::vector<Task> tasks_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t head_ = 0;  // the first step whose lines are not all written
    size_t ended_ = 0;
    uint64_t firstPlace_ = 0;
};

}  // namespace kelvarin
