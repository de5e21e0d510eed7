#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarin::platform {

struct ProcessOptions {
    std::optional<std::string> workingDirectory;
    // Capture standard error instead of standard output.
    bool captureStderr = false;
    // Bound of the whole pipeline; on expiry its process group is killed.
    std::chrono::milliseconds timeout{std::chrono::minutes(10)};
    // Output beyond this is drained and dropped (capture into
    // ProcessResult::output only; a sink sees everything).
    size_t maxOutputBytes = size_t{256} << 20;
    // When set, the captured bytes go to the sink piece by piece as they
    // arrive instead of into ProcessResult::output. Once it returns false it
    // is not called again, and the rest is read and dropped so that the
    // child never blocks on a full pipe (it runs to its end or its bound).
    std::function<bool(std::string_view)> sink;
    // When the sink refuses a piece, kill the pipeline's process group at
    // once instead of draining (the reader took a bound's worth).
    bool stopWhenSinkRefuses = false;
    // When set and it turns true, the pipeline's process group is killed
    // within about kCancelCheckInterval (nothing starts when it already is).
    const std::atomic<bool>* cancel = nullptr;
};

// How often a running pipeline looks at its cancel flag.
inline constexpr std::chrono::milliseconds kCancelCheckInterval{100};

struct ProcessResult {
    bool started = false;        // every process of the pipeline was started
    std::string output;          // raw bytes captured from the last process
    bool timedOut = false;       // the bound expired and the group was killed
    bool truncated = false;      // output went past maxOutputBytes
    bool sinkFailed = false;     // the sink refused a piece; the rest was dropped
    bool stoppedAtSink = false;  // ... and the group was killed for it
    bool cancelled = false;      // the cancel flag stopped it (or kept it from starting)
    std::string error;           // why nothing was started
    // Exit status of each process (-1 when it ended by a signal).
    std::vector<int> exitCodes;
    // The signal that ended each process, 0 when it exited (SIGKILL for a
    // pipeline stopped at its bound or by a cancel).
    std::vector<int> signals;
};

// Runs a pipeline of commands (program path first, no shell): each
// process's captured stream feeds the next one's standard input; the first
// reads from /dev/null. Starts them in one new process group, closes every
// descriptor it does not hand over, reaps every child it started (also when
// a later start fails, after stopping the ones already running), and never
// waits past the timeout.
ProcessResult runPipeline(const std::vector<std::vector<std::string>>& commands,
                          const ProcessOptions& options);

// Whether a path names an existing non-folder that this process may execute.
bool isExecutableFile(const std::string& path);

}  // namespace kelvarin::platform
