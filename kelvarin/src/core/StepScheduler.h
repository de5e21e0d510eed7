#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarin {

class Logger;
struct RunContext;

// Runs a run's steps, up to `jobs` at once, so that what they write is what
// they would write one after another: steps are added in log order, each
// one's log lines are kept until every earlier step has ended, then written
// in that order (the earliest running step writes straight through). A step
// that reads what another writes names it as `after`. Once the run is
// cancelled no further step starts; those are recorded as cancelled. With
// jobs 1 every step runs in turn on the calling thread.
class StepScheduler {
  public:
    static constexpr size_t kAnyTime = std::numeric_limits<size_t>::max();

    explicit StepScheduler(const RunContext& context);
    StepScheduler(const StepScheduler&) = delete;
    StepScheduler& operator=(const StepScheduler&) = delete;

    // Adds a step (the stage and function its record names when it never
    // runs; an empty stage for work that is no step of its own, such as a
    // stage's opening line); it starts once step `after` has ended.
    // Returns its number.
    // `message` and `product` are what the step's record would name when
    // it never runs (its opening message, the product it collects for).
    size_t add(std::string_view stage, std::string_view function, std::function<void()> work,
               size_t after = kAnyTime, std::string_view message = {},
               std::string_view product = {});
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
        State state = State::Waiting;
        void* capture = nullptr;  // Logger::Capture of the running step
        std::string lines;        // kept lines of an ended step
    };

    void work();
    bool ready(const Task& task) const;
    void leaveOutWaiting();
    void writeInOrder();

    const RunContext& context_;
    Logger* log_;
    std::vector<Task> tasks_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t head_ = 0;  // the first step whose lines are not all written
    size_t ended_ = 0;
    uint64_t firstPlace_ = 0;
};

}  // namespace kelvarin
