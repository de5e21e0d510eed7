#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Collector.h"
#include "ExitStatus.h"
#include "kelvarin/Progress.h"

// One collection without a window: progress and the closing summary on
// `err`, the archive path alone on `out`. Returns the process exit status
// (ExitStatus.h): done, stopped (a signal, the time limit: the archive holds
// what was collected), no archive (the kept folder is named on `err`), or
// nothing collected when a check before the run refused it. The archive
// name is checked by the caller (isValidArchiveName) before the facade
// exists.
class ProgressRenderer;

// Where a run's renderer can be reached from the signal thread (a resize).
struct RendererSlot {
    std::mutex mutex;
    ProgressRenderer* renderer = nullptr;
    void resized();
};

struct HeadlessOptions {
    std::optional<std::string> archiveName;
    // A live, redrawn bar (a terminal) instead of one line per step.
    bool liveProgress = false;
    // Hide personal data; write the placeholder mapping to this file.
    bool redact = false;
    std::optional<std::string> redactionMap;
    // The public-key files to seal the archive for; empty: the plain zip;
    // none given: the edition's default.
    std::optional<std::vector<std::string>> encryptionKeys;
    // No progress at all: only the archive path (and a failure) is printed.
    bool quiet = false;
    // Width of the terminal: the live bar never wraps. With a terminal
    // descriptor the width is read again whenever the bar is drawn (it
    // follows a resize).
    int columns = 80;
    int terminalFd = -1;
    // Go on when the checks before the run find too little room.
    bool ignoreSpace = false;
    // Ask on the terminal whether to go on without Full Disk Access; not
    // asked (the run goes on) when no one can answer.
    std::function<bool()> askGoOnWithoutAccess;
    // Filled with the run's renderer while it lasts.
    RendererSlot* slot = nullptr;
    // Read end of the stream the run's tools write to uncaptured; with a
    // live bar their lines are printed above it. -1: none.
    int childOutputFd = -1;
    // Called with the archive and its SHA-256 once it is written and the
    // run was not stopped (sending to support); a non-zero status replaces 0.
    std::function<int(const std::string& archive, const std::string& sha256)> afterArchive;
};

// SIGINT and SIGTERM of a headless run, taken by a thread of its own: the
// first one calls `stop` (the run ends early and still writes its archive),
// a second one ends the process at once, keeping the working folder.
// blockStopSignals() must run before any other thread starts, so that no
// thread takes them the default way; the tools a run starts get them back.
void blockStopSignals();
// SIGWINCH goes to the same thread, which calls `resized`.
class StopSignals {
  public:
    StopSignals(std::function<void()> stop, std::function<void(int)> say,
                std::function<void()> resized = {});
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

// Writes progress to a terminal or a log. On a terminal one bar line is
// redrawn in place, and whatever else must be shown (a tool's output) is
// printed above it: the line is cleared, the text printed, the bar redrawn,
// so bar and text never share a line. Elsewhere a plain line when a step
// starts and when it ends.
// Safe to call from several threads.
class ProgressRenderer {
  public:
    ProgressRenderer(std::ostream& err, const HeadlessOptions& options);
    void event(const kelvarin::ProgressEvent& event);
    // Bytes a tool wrote; whole lines are shown, a partial one waits.
    void childOutput(std::string_view bytes);
    // Shows what is left of a partial line and ends the bar's line.
    void finish();
    // The terminal's width changed: the bar is drawn again to fit.
    void resized();
    // A line of its own (a stop signal's words), above the bar.
    void say(std::string_view line);

    // While no step starts or ends, a plain line names the step in view
    // this often.
    static constexpr std::chrono::seconds kHeartbeat{15};

  private:
    void printAbove(std::string_view line);
    void drawLocked(const kelvarin::ProgressEvent& event);
    int currentColumns();

    std::mutex mutex_;
    std::ostream& err_;
    const bool live_;
    const bool quiet_;
    int columns_;
    const int terminalFd_;
    std::string bar_;  // the bar as last drawn, empty when none
    std::optional<kelvarin::ProgressEvent> last_;
    std::chrono::milliseconds lastLineAt_{0};
    std::string partial_;
};

// Reads a descriptor on a thread of its own and hands what arrives to
// `sink` until stopped; stopping takes what is already in the pipe.
class ChildOutputRelay {
  public:
    ChildOutputRelay(int fd, std::function<void(std::string_view)> sink);
    ~ChildOutputRelay();
    ChildOutputRelay(const ChildOutputRelay&) = delete;
    ChildOutputRelay& operator=(const ChildOutputRelay&) = delete;
    void stop();

  private:
    int fd_;
    int wake_[2] = {-1, -1};
    std::function<void(std::string_view)> sink_;
    std::thread thread_;
};
