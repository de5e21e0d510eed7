/*
 * Turns the step and command events of a run's threads into an estimated share done, weighing them
 * against budgets from StepWeights. beginRun resets the state and starts a ticker thread; onStep
 * keeps a stack of open steps per thread and reports changes, while the ticker reports between
 * events. Both build their events through snapshot; finish sends the last one and joins the
 * ticker. One mutex guards the state and stays held during observer calls, so an observer must not
 * call back into the tracker.
 */
#include "facade/ProgressTracker.h"

#include <algorithm>

#include "core/Stages.h"
#include "facade/StepWeights.h"

namespace kelvarin {

namespace {

// A step is whole only when it has ended; until then it stands below its
// budget, and a run below 1 until its end.
constexpr double kOpenShare = 0.95;
// A running command costed at 1000 ms adds at most 900 until it ends, then the full 1000.
constexpr double kRunningShare = 0.9;
constexpr double kBeforeEnd = 0.99;

double ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

std::chrono::milliseconds wholeMs(std::chrono::steady_clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d);
}

}  // namespace

ProgressTracker::ProgressTracker(std::chrono::milliseconds tick) : tick_(tick) {}

// Destroying a std::thread that is still joinable terminates the process, so the ticker is joined
// first.
ProgressTracker::~ProgressTracker() { stopTicker(); }

void ProgressTracker::setObserver(ProgressObserver observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    observer_ = std::move(observer);
}

void ProgressTracker::beginRun() {
    // An earlier run's ticker must be gone before the state is reset: assigning to a joinable
    // std::thread also terminates the process.
    stopTicker();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = true;
        start_ = Clock::now();
        open_.clear();
        finishedMs_ = 0;
        totalMs_ = ms(StepWeights::runBudget());
        reported_ = 0;
        held_ = false;
        lastStage_ = stages::kSystem;
        stopTicker_ = false;
    }
    ticker_ = std::thread([this] {
        std::unique_lock<std::mutex> lock(mutex_);
        // The wait gives false when a tick passes without a stop, and an event goes out; a stop
        // makes it true and ends the loop. The lock is released while waiting, so onStep can get
        // in.
        while (!wake_.wait_for(lock, tick_, [this] { return stopTicker_; })) {
            if (running_) emitLocked();
        }
    });
}

// The flag is set under the lock so that the ticker can't miss the wake between its check and its
// wait. The join comes after the lock is released, because the ticker needs it to leave its wait.
void ProgressTracker::stopTicker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopTicker_ = true;
    }
    wake_.notify_all();
    if (ticker_.joinable()) ticker_.join();
}

// The pointer leads into a vector inside open_, so it holds only while the caller keeps the lock
// and no step is pushed or popped.
ProgressTracker::OpenStep* ProgressTracker::stepOf(const StepEvent& event) {
    auto own = open_.find(std::this_thread::get_id());
    if (own != open_.end() && !own->second.empty()) return &own->second.back();
    // A helper thread of a step (several commands of one step at once)
    // reports for that step, open on another thread.
    for (auto& [thread, stack] : open_) {
        for (auto& step : stack) {
            if (step.index == event.step && step.function == event.function &&
                step.stage == event.stage)
                return &step;
        }
    }
    return nullptr;
}

void ProgressTracker::onStep(const StepEvent& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) return;
    auto now = Clock::now();
    struct {
        ProgressEvent::Change kind = ProgressEvent::Change::None;
        std::string key, stage;
    } change;
    switch (event.kind) {
        case StepEvent::Kind::StepBegan: {
            OpenStep step;
            step.stage = std::string(event.stage);
            step.function = std::string(event.function);
            step.key = StepWeights::stepKey(event.function, event.message);
            step.index = event.step;
            step.began = now;
            step.budget = ms(StepWeights::stepBudget(step.key).value_or(StepWeights::kUnknownStep));
            lastStage_ = step.stage;
            change = {ProgressEvent::Change::StepBegan, step.key, step.stage};
            open_[std::this_thread::get_id()].push_back(std::move(step));
            break;
        }
        case StepEvent::Kind::StepEnded: {
            auto own = open_.find(std::this_thread::get_id());
            if (own == open_.end() || own->second.empty()) return;
            // The full budget counts however long the step took, in place of the partial share
            // progressOf gave while it was open.
            finishedMs_ += own->second.back().budget;
            change = {ProgressEvent::Change::StepEnded, std::move(own->second.back().key),
                      std::move(own->second.back().stage)};
            own->second.pop_back();
            if (own->second.empty()) open_.erase(own);
            break;
        }
        case StepEvent::Kind::CommandBegan: {
            OpenStep* step = stepOf(event);
            if (!step) return;
            step->running.push_back(
                {std::string(event.message), now, ms(StepWeights::commandCost(event.message))});
            break;
        }
        case StepEvent::Kind::CommandEnded: {
            OpenStep* step = stepOf(event);
            if (!step) return;
            auto& running = step->running;
            // The same command line may be running twice; the first match is the one begun
            // earliest.
            auto it = std::find_if(running.begin(), running.end(),
                                   [&](const Command& c) { return c.line == event.message; });
            if (it == running.end()) return;
            step->commandsMs += it->cost;
            running.erase(it);
            break;
        }
    }
    if (!observer_) return;
    ProgressEvent e = snapshot(now);
    e.change = change.kind;
    e.changedKey = std::move(change.key);
    e.changedStage = std::move(change.stage);
    observer_(e);
}

// Events still go out with fresh times and stages; the share itself stays put until the next
// beginRun or an unstopped finish.
void ProgressTracker::holdShare() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_) held_ = true;
}

void ProgressTracker::finish(bool stopped) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_) return;
        // Cleared under the lock, so a late step event or tick sends nothing after the final
        // event.
        running_ = false;
        if (observer_) {
            ProgressEvent e;
            e.stage = stopped ? stages::kStopped : stages::kDone;
            if (!stopped) reported_ = 1;
            e.fraction = reported_;
            e.elapsed = wholeMs(Clock::now() - start_);
            observer_(e);
        }
    }
    stopTicker();
}

// With a budget of 2000 ms, 800 ms of ended commands and one costed at 1000 that began 1500 ms
// ago, this gives 800 + 900 = 1700, below the cap of 1900.
double ProgressTracker::progressOf(const OpenStep& step, Clock::time_point now) const {
    double done = step.commandsMs;
    for (const auto& c : step.running) done += std::min(ms(now - c.began), c.cost * kRunningShare);
    return std::min(done, step.budget * kOpenShare);
}

ProgressEvent ProgressTracker::snapshot(Clock::time_point now) {
    ProgressEvent e;
    e.elapsed = wholeMs(now - start_);
    e.stage = lastStage_;
    double done = finishedMs_;
    const OpenStep* inView = nullptr;
    Clock::time_point inViewSince = now;
    std::string_view command;
    for (const auto& [thread, stack] : open_) {
        for (const auto& step : stack) done += progressOf(step, now);
        if (stack.empty()) continue;
        // A step whose own step is open works through that one: only the
        // innermost step of each thread runs.
        ++e.running;
        const OpenStep& leaf = stack.back();
        Clock::time_point since = leaf.running.empty() ? leaf.began : leaf.running.front().began;
        // Among the threads, the activity running longest is shown, timed from its oldest running
        // command or, with none, from the step's start.
        if (!inView || since < inViewSince) {
            inView = &leaf;
            inViewSince = since;
            command = leaf.running.empty() ? std::string_view() : leaf.running.front().line;
        }
    }
    if (inView) {
        e.stage = inView->stage;
        e.step = inView->function;
        e.stepKey = command.empty() ? inView->key : StepWeights::activityKey(inView->key, command);
        e.stepElapsed = wholeMs(now - inViewSince);
    }
    // Budgets can add up past the total: 12000 of 10000 ms gives 1.2, cut to 0.99. The max below
    // keeps the reported share from falling.
    double fraction = totalMs_ > 0 ? std::min(done / totalMs_, kBeforeEnd) : 0;
    if (!held_) reported_ = std::max(reported_, fraction);
    e.fraction = reported_;
    return e;
}

// The caller must hold mutex_, as the ticker does when its wait returns.
void ProgressTracker::emitLocked() {
    if (!observer_) return;
    observer_(snapshot(Clock::now()));
}

}  // namespace kelvarin
