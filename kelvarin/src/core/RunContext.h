#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "core/CollectedUser.h"

namespace kelvarin {

class Logger;
class RunRecord;

// A step or a command of a step began or ended. Observers are called on the
// thread that runs the step, so several at once when steps run
// concurrently; the views live for the call only.
struct StepEvent {
    enum class Kind { StepBegan, StepEnded, CommandBegan, CommandEnded };
    Kind kind = Kind::StepBegan;
    std::string_view stage;
    std::string_view function;
    // StepBegan: the opening log line's message; Command*: the command line.
    std::string_view message;
    size_t step = 0;  // the step's index in the run record (0 without one)
};
using StepObserver = std::function<void(const StepEvent&)>;

// The run's allowance of commands at a time: `jobs` of the run.
class CommandSlots {
  public:
    // Waits for a free slot; false (and no slot) once the run is cancelled.
    bool acquire(const std::atomic<bool>& cancelled, unsigned limit);
    void release();

  private:
    std::mutex mutex_;
    std::condition_variable freed_;
    unsigned inUse_ = 0;
};

// What one run carries to every step: its log, the user it collects for,
// the bound of each command it starts, the cancel flag and the job limit. Nothing of a run lives in
// process-wide state, so two facades (or two runs) never see each other's.
struct RunContext {
    static constexpr std::chrono::milliseconds kDefaultCommandTimeout = std::chrono::minutes(10);

    // The run's "tool.log"; null drops every line (tests, one-off commands).
    std::shared_ptr<Logger> log;
    // Whose home the run collects and with whose rights it reads there,
    // decided once when the context is made; everyone of the run asks here.
    const CollectedUser user;
    std::chrono::milliseconds commandTimeout = kDefaultCommandTimeout;
    // Set from any thread to stop the run; steps and the runner look at it.
    std::atomic<bool> cancelled{false};
    // At most this many commands at a time, and as many steps at once; 1
    // runs every step in turn on the calling thread.
    unsigned jobs = 4;
    mutable CommandSlots commandSlots;
    // Network probes (traceroute) only wait on the network: they run beside
    // the `jobs`, at most this many at a time (steps and commands alike).
    static constexpr unsigned kProbeJobs = 4;
    mutable CommandSlots probeSlots;
    // The most bytes of file data the run takes from the collected user's
    // side (copies made with the user's rights), and what it took so far:
    // a copy past the bound is cut and named, never archived as whole.
    static constexpr uint64_t kDefaultUserSideByteBound = uint64_t{2} << 30;
    uint64_t userSideByteBound = kDefaultUserSideByteBound;
    mutable std::atomic<uint64_t> userSideBytes{0};
    // What the run's steps did; null when nobody keeps a record.
    std::shared_ptr<RunRecord> record;
    // Told of every step and command; set before the run starts.
    StepObserver observer;

    // The process's collected user (CollectedUser::current()).
    RunContext();
    explicit RunContext(std::shared_ptr<Logger> logger);
    // A run for the given user (tests of either kind of run).
    RunContext(std::shared_ptr<Logger> logger, CollectedUser collected);
    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;

    bool isCancelled() const { return cancelled.load(std::memory_order_relaxed); }

    // Logs one line when there is a log.
    void info(std::string_view message, std::string_view function) const;
    void error(std::string_view message, std::string_view function) const;
};

}  // namespace kelvarin
