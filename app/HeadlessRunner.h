#pragma once

#include <atomic>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <thread>

#include "Collector.h"

// One collection without a window: progress on `err`, the archive path
// alone on `out`. Returns the process exit status: 0 when the archive was
// written, 3 when it was written after the run was stopped (a signal, the
// time limit), 1 when none was written (the kept folder is named on `err`).
// The archive name is checked by the caller (isValidArchiveName) before the
// facade exists.
struct HeadlessOptions {
    std::optional<std::string> archiveName;
    // A live, redrawn bar (a terminal) instead of one line per step.
    bool liveProgress = false;
};

inline constexpr int kExitStopped = 3;

// SIGINT and SIGTERM of a headless run, taken by a thread of its own: the
// first one calls `stop` (the run ends early and still writes its archive),
// a second one ends the process at once, keeping the working folder.
// blockStopSignals() must run before any other thread starts, so that no
// thread takes them the default way; the tools a run starts get them back.
void blockStopSignals();
class StopSignals {
  public:
    StopSignals(std::function<void()> stop, std::function<void(int)> say);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

int runHeadless(Collector& collector, const HeadlessOptions& options, std::ostream& out,
                std::ostream& err);

// An archive name is one plain file name: it must not lead out of the Desktop.
bool isValidArchiveName(const std::string& name);
