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
    std::string stage;
    std::string function;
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

    // A step in the order the log shows it; returns its index.
    size_t beginStep(std::string stage, std::string function);
    void endStep(size_t step);
    // Raises the step's outcome to `outcome` when that is graver; the
    // detail of the gravest report is kept.
    void report(size_t step, StepOutcome outcome, std::string detail);
    void addCommand(size_t step, CommandRecord command);

    std::vector<StepRecord> steps() const;

  private:
    const Clock::time_point start_;
    const std::chrono::system_clock::time_point startTime_;
    mutable std::mutex mutex_;
    std::vector<StepRecord> steps_;
    std::vector<Clock::time_point> began_;
};

// The step the calling thread works for, from construction to destruction:
// what the runner and the steps report lands there. Writes the step's
// opening log line (`message` under `function`, level "info").
class StepScope {
  public:
    StepScope(const RunContext& context, std::string_view stage, std::string_view function,
              std::string_view message = {});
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

  private:
    const RunContext& context_;
    std::string stage_;
    std::string function_;
    RunRecord* record_;
    size_t index_ = 0;
    StepScope* previous_;
};

}  // namespace kelvarin
