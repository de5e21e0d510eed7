#include "facade/ProgressTracker.h"

#include <algorithm>

#include "core/Stages.h"
#include "facade/StepWeights.h"

namespace kelvarin {

namespace {

// A step is whole only when it has ended; until then it stands below its
// budget, and a run below 1 until its end.
constexpr double kOpenShare = 0.95;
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

ProgressTracker::~ProgressTracker() { stopTicker(); }

void ProgressTracker::setObserver(ProgressObserver observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    observer_ = std::move(observer);
}

void ProgressTracker::beginRun() {
    stopTicker();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = true;
        start_ = Clock::now();
        open_.clear();
        finishedMs_ = 0;
        totalMs_ = ms(StepWeights::runBudget());
        reported_ = 0;
        lastStage_ = stages::kSystem;
        stopTicker_ = false;
    }
    ticker_ = std::thread([this] {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!wake_.wait_for(lock, tick_, [this] { return stopTicker_; })) {
            if (running_) emitLocked();
        }
    });
}

void ProgressTracker::stopTicker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopTicker_ = true;
    }
    wake_.notify_all();
    if (ticker_.joinable()) ticker_.join();
}

void ProgressTracker::onStep(const StepEvent& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) return;
    auto now = Clock::now();
    auto& stack = open_[std::this_thread::get_id()];
    switch (event.kind) {
        case StepEvent::Kind::StepBegan: {
            OpenStep step;
            step.stage = std::string(event.stage);
            step.function = std::string(event.function);
            step.key = StepWeights::stepKey(event.function, event.message);
            step.began = now;
            step.budget = ms(StepWeights::stepBudget(step.key).value_or(StepWeights::kUnknownStep));
            lastStage_ = step.stage;
            stack.push_back(std::move(step));
            break;
        }
        case StepEvent::Kind::StepEnded:
            if (stack.empty()) return;
            finishedMs_ += stack.back().budget;
            stack.pop_back();
            break;
        case StepEvent::Kind::CommandBegan:
            if (stack.empty()) return;
            stack.back().running.push_back(
                {std::string(event.message), now, ms(StepWeights::commandCost(event.message))});
            break;
        case StepEvent::Kind::CommandEnded: {
            if (stack.empty()) return;
            auto& running = stack.back().running;
            auto it = std::find_if(running.begin(), running.end(),
                                   [&](const Command& c) { return c.line == event.message; });
            if (it == running.end()) return;
            stack.back().commandsMs += it->cost;
            running.erase(it);
            break;
        }
    }
    if (stack.empty()) open_.erase(std::this_thread::get_id());
    emitLocked();
}

void ProgressTracker::finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_) return;
        running_ = false;
        if (observer_) {
            ProgressEvent e;
            e.stage = stages::kDone;
            e.fraction = 1;
            e.elapsed = wholeMs(Clock::now() - start_);
            reported_ = 1;
            observer_(e);
        }
    }
    stopTicker();
}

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
    double fraction = totalMs_ > 0 ? std::min(done / totalMs_, kBeforeEnd) : 0;
    reported_ = std::max(reported_, fraction);
    e.fraction = reported_;
    return e;
}

void ProgressTracker::emitLocked() {
    if (!observer_) return;
    observer_(snapshot(Clock::now()));
}

}  // namespace kelvarin
