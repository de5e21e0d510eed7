#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/RunContext.h"
#include "platform/Error.h"

namespace kelvarin {

// How a step ended, gravest last but one: a later report only ever raises
// a step's outcome (a denied read is not hidden by a later empty one).
enum class StepOutcome { Ok, Empty, Skipped, Missing, Denied, Failed, Timeout, Cancelled };

// "ok", "empty", ... as the run record writes them.
std::string_view outcomeName(StepOutcome outcome);

// The outcome that a failed file operation's error stands for.
StepOutcome outcomeForError(platform::Error error);

// One command a step ran.
struct CommandRecord {
    std::vector<std::vector<std::string>> pipeline;
    bool started = false;
    int exitCode = -1;  // of the last process; -1 when not started or ended by a signal
    int signal = 0;     // the signal that ended the last process, 0 when none
    bool timedOut = false;
    std::chrono::milliseconds startOffset{0};  // since the run began
    std::chrono::milliseconds duration{0};
    uint64_t outputBytes = 0;
};

// One step of a run: the function that the log names, where it ran and how
// it ended.
struct StepRecord {
    // Where the step stands in "tool.log": steps() is sorted by it.
    uint64_t sequence = 0;
    std::string stage;
    std::string function;
    // The step's opening message: with the function it tells which tool or
    // product the step is about (for the words a person reads).
    std::string message;
    // The product a step collects for (its own "collect()" and the steps
    // inside it); empty for every other step.
    std::string product;
    std::chrono::milliseconds startOffset{0};
    std::chrono::milliseconds duration{0};
    StepOutcome outcome = StepOutcome::Ok;
    std::string detail;
    std::vector<CommandRecord> commands;
};

// What a run did, step by step. Safe to use from several threads.
class RunRecord {
  public:
    using Clock = std::chrono::steady_clock;

    RunRecord();
    Clock::time_point start() const { return start_; }
    // The same moment on the wall clock, for the record's times of day.
    std::chrono::system_clock::time_point startTime() const { return startTime_; }
    std::chrono::milliseconds sinceStart() const;

    // A new step; returns its index (an identifier: steps() sorts by
    // sequence). Its sequence comes from the calling thread's StepOrder,
    // or follows every sequence handed out so far.
    size_t beginStep(std::string stage, std::string function, std::string message = {},
                     std::string product = {});
    // A step that did not run because the run was stopped first.
    void addCancelled(std::string stage, std::string function, std::string message = {},
                      std::string product = {});
    // Reserves `count` consecutive places in the log order for steps that
    // may run at once; returns the first.
    uint64_t reservePlaces(size_t count);
    void endStep(size_t step);
    // Raises the step's outcome to `outcome` when that is graver; the
    // detail of the gravest report is kept.
    void report(size_t step, StepOutcome outcome, std::string detail);
    void addCommand(size_t step, CommandRecord command);

    // In the order "tool.log" shows them.
    std::vector<StepRecord> steps() const;

  private:
    uint64_t nextSequence();

    const Clock::time_point start_;
    uint64_t nextPlace_ = 0;
    const std::chrono::system_clock::time_point startTime_;
    mutable std::mutex mutex_;
    std::vector<StepRecord> steps_;
    std::vector<Clock::time_point> began_;
};

// The place in the log order of the steps the calling thread opens while
// it lives (the scheduler's task `place`): they sort there, in the order
// they begin.
class StepOrder {
  public:
    explicit StepOrder(uint64_t place);
    ~StepOrder();
    StepOrder(const StepOrder&) = delete;
    StepOrder& operator=(const StepOrder&) = delete;

  private:
    friend class RunRecord;
    uint64_t place_;
    uint64_t count_ = 0;
    StepOrder* previous_;
};

// The step the calling thread works for, from construction to destruction:
// what the runner and the steps report lands there. Writes the step's
// opening log line (`message` under `function`, level "info").
class StepScope {
  public:
    // `product`: the product the step collects for; a step opened inside
    // another takes that one's product.
    StepScope(const RunContext& context, std::string_view stage, std::string_view function,
              std::string_view message = {}, std::string_view product = {});
    ~StepScope();
    StepScope(const StepScope&) = delete;
    StepScope& operator=(const StepScope&) = delete;

    // Reports for the calling thread's current step; nothing when there is
    // none (a step's helper called outside a run).
    static void report(StepOutcome outcome, std::string detail);
    // A read, listing or copy of `what` failed with `error`: missing when
    // it is not there, denied when refused, failed otherwise.
    static void reportError(platform::Error error, std::string_view what);
    static void addCommand(CommandRecord command);
    static const RunRecord* currentRecord();

    // The stage and function of the calling thread's current step (empty
    // outside one).
    static std::string_view currentStage();
    static std::string_view currentFunction();
    static void notifyCommand(StepEvent::Kind kind, std::string_view commandLine);

    // The calling thread's current step (null outside one).
    static StepScope* current();
    // While it lives, the commands the calling thread reports for its
    // current step are kept here instead of going to the record; the step's
    // helpers that run commands at once hand them over in their own order.
    class CommandCapture {
      public:
        CommandCapture();
        ~CommandCapture();
        CommandCapture(const CommandCapture&) = delete;
        CommandCapture& operator=(const CommandCapture&) = delete;
        std::vector<CommandRecord> take() { return std::move(commands_); }

      private:
        friend class StepScope;
        StepScope* step_;
        std::vector<CommandRecord> commands_;
        CommandCapture* previous_;
    };
    // Makes `step` the calling thread's current step while it lives: a
    // helper thread of a step reports to that step.
    class Adopt {
      public:
        explicit Adopt(StepScope* step);
        ~Adopt();
        Adopt(const Adopt&) = delete;
        Adopt& operator=(const Adopt&) = delete;

      private:
        StepScope* previous_;
    };

  private:
    const RunContext& context_;
    std::string stage_;
    std::string function_;
    std::string product_;
    RunRecord* record_;
    size_t index_ = 0;
    StepScope* previous_;
};

}  // namespace kelvarin
