/*
 * Records what a run's steps did and ties each thread to the step it works for. A StepScope begins
 * a step in the record, makes itself the thread's current step, and on destruction ends it and
 * restores the one before; reports and commands reach the record through that thread-local
 * pointer. StepOrder, CommandCapture and Adopt also save the previous pointer and put it back, so
 * they must be destroyed in reverse order on the thread that made them. The record's list of steps
 * is shared between threads and guarded by its mutex.
 */
#include "core/RunRecord.h"

#include <algorithm>

#include "core/RunContext.h"

namespace kelvarin {

namespace {

thread_local StepScope* tCurrent = nullptr;
thread_local StepOrder* tOrder = nullptr;
thread_local StepScope::CommandCapture* tCommands = nullptr;

// Steps of one place: room for this many before the next place.
constexpr int kPlaceShift = 20;

std::chrono::milliseconds millisecondsBetween(RunRecord::Clock::time_point from,
                                              RunRecord::Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from);
}

}  // namespace

std::string_view outcomeName(StepOutcome outcome) {
    switch (outcome) {
        case StepOutcome::Ok:
            return "ok";
        case StepOutcome::Empty:
            return "empty";
        case StepOutcome::Skipped:
            return "skipped";
        case StepOutcome::Missing:
            return "missing";
        case StepOutcome::Denied:
            return "denied";
        case StepOutcome::Failed:
            return "failed";
        case StepOutcome::Timeout:
            return "timeout";
        case StepOutcome::Cancelled:
            return "cancelled";
    }
    return "failed";
}

StepOutcome outcomeForError(platform::Error error) {
    if (error.missing()) return StepOutcome::Missing;
    if (error.denied()) return StepOutcome::Denied;
    return StepOutcome::Failed;
}

RunRecord::RunRecord() : start_(Clock::now()), startTime_(std::chrono::system_clock::now()) {}

std::chrono::milliseconds RunRecord::sinceStart() const {
    return millisecondsBetween(start_, Clock::now());
}

StepOrder::StepOrder(uint64_t place) : place_(place), previous_(tOrder) { tOrder = this; }

StepOrder::~StepOrder() { tOrder = previous_; }

// With nextPlace_ at 5, a count of 3 returns 5 and leaves 8, so a step begun later without a
// StepOrder sorts after all three.
uint64_t RunRecord::reservePlaces(size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    uint64_t first = nextPlace_;
    nextPlace_ += count;
    return first;
}

// Must be called with mutex_ held. The place fills the high bits and the step's count within it
// the low 20: the second step of place 3 gets (3 << 20) | 1 = 3145729. A step without a StepOrder
// uses up a whole place.
uint64_t RunRecord::nextSequence() {
    if (tOrder) return (tOrder->place_ << kPlaceShift) | tOrder->count_++;
    return nextPlace_++ << kPlaceShift;
}

// Works by index and leaves the thread's current step alone. A StepOrder made by the caller still
// decides where the step sorts.
void RunRecord::addCancelled(std::string stage, std::string function, std::string message,
                             std::string product) {
    size_t index =
        beginStep(std::move(stage), std::move(function), std::move(message), std::move(product));
    report(index, StepOutcome::Cancelled, "the run was stopped before this step");
    endStep(index);
}

size_t RunRecord::beginStep(std::string stage, std::string function, std::string message,
                            std::string product) {
    auto now = Clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    StepRecord step;
    step.sequence = nextSequence();
    step.stage = std::move(stage);
    step.function = std::move(function);
    step.message = std::move(message);
    step.product = std::move(product);
    step.startOffset = millisecondsBetween(start_, now);
    steps_.push_back(std::move(step));
    // steps_ and began_ grow together under the lock and never shrink, so an index stays valid for
    // both.
    began_.push_back(now);
    return steps_.size() - 1;
}

void RunRecord::endStep(size_t step) {
    auto now = Clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    if (step < steps_.size()) steps_[step].duration = millisecondsBetween(began_[step], now);
}

void RunRecord::report(size_t step, StepOutcome outcome, std::string detail) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (step >= steps_.size()) return;
    StepRecord& s = steps_[step];
    // Relies on the order of the enumerators: Denied after Empty replaces it, Empty after Denied
    // is ignored. Among equal outcomes the first non-empty detail stays.
    if (outcome > s.outcome || (outcome == s.outcome && s.detail.empty())) {
        s.outcome = outcome;
        s.detail = std::move(detail);
    }
}

void RunRecord::addCommand(size_t step, CommandRecord command) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (step < steps_.size()) steps_[step].commands.push_back(std::move(command));
}

std::vector<StepRecord> RunRecord::steps() const {
    std::vector<StepRecord> steps;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        steps = steps_;
    }
    // Sorts the copy, so the stored steps keep the indexes that open scopes hold.
    std::stable_sort(steps.begin(), steps.end(), [](const StepRecord& a, const StepRecord& b) {
        return a.sequence < b.sequence;
    });
    return steps;
}

// An empty product is taken from the enclosing step, which is still tCurrent while the members are
// initialised. The observer is called last, when the new step is already current.
StepScope::StepScope(const RunContext& context, std::string_view stage, std::string_view function,
                     std::string_view message, std::string_view product)
    : context_(context),
      stage_(stage),
      function_(function),
      product_(!product.empty() ? std::string(product)
                                : (tCurrent ? tCurrent->product_ : std::string())),
      record_(context.record.get()),
      previous_(tCurrent) {
    context.info(message, function);
    if (record_) index_ = record_->beginStep(stage_, function_, std::string(message), product_);
    tCurrent = this;
    if (context.observer) {
        context.observer(
            {StepEvent::Kind::StepBegan, stage_, function_, message, record_ ? index_ : 0});
    }
}

StepScope::~StepScope() {
    // Ended before the observer is called, so the observer's time does not count towards the step.
    if (record_) record_->endStep(index_);
    if (context_.observer) {
        context_.observer({StepEvent::Kind::StepEnded, stage_, function_, {}, index_});
    }
    tCurrent = previous_;
}

void StepScope::report(StepOutcome outcome, std::string detail) {
    if (tCurrent && tCurrent->record_)
        tCurrent->record_->report(tCurrent->index_, outcome, std::move(detail));
}

void StepScope::reportError(platform::Error error, std::string_view what) {
    report(outcomeForError(error), std::string(what) + ": " + error.message());
}

StepScope::CommandCapture::CommandCapture() : step_(tCurrent), previous_(tCommands) {
    tCommands = this;
}

StepScope::CommandCapture::~CommandCapture() { tCommands = previous_; }

void StepScope::addCommand(CommandRecord command) {
    // A step opened inside the captured one is a different tCurrent, so its commands go past the
    // capture to the record.
    if (tCommands && tCommands->step_ == tCurrent) {
        tCommands->commands_.push_back(std::move(command));
        return;
    }
    if (tCurrent && tCurrent->record_)
        tCurrent->record_->addCommand(tCurrent->index_, std::move(command));
}

StepScope* StepScope::current() { return tCurrent; }

// Keeps only the pointer, so the step must outlive this object. Null is allowed and leaves the
// thread without a step.
StepScope::Adopt::Adopt(StepScope* step) : previous_(tCurrent) { tCurrent = step; }

StepScope::Adopt::~Adopt() { tCurrent = previous_; }

const RunRecord* StepScope::currentRecord() { return tCurrent ? tCurrent->record_ : nullptr; }

// Both arms must be views: `tCurrent ? tCurrent->stage_ : ""` would make a
// temporary std::string that dies before the caller reads the view.
std::string_view StepScope::currentStage() {
    return tCurrent ? std::string_view(tCurrent->stage_) : std::string_view();
}

std::string_view StepScope::currentFunction() {
    return tCurrent ? std::string_view(tCurrent->function_) : std::string_view();
}

void StepScope::notifyCommand(StepEvent::Kind kind, std::string_view commandLine) {
    if (!tCurrent || !tCurrent->context_.observer) return;
    tCurrent->context_.observer(
        {kind, tCurrent->stage_, tCurrent->function_, commandLine, tCurrent->index_});
}

}  // namespace kelvarin
