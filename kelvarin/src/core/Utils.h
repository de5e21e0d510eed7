#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvarin {

class ReportFile;
struct RunContext;

using Command = std::vector<std::string>;

// Stateless helpers every collector uses: running system tools, dumping
// their output, the collected user's home, folders and item versions.
class Utils {
  public:
    // Runs a pipeline (program path first, no shell) and returns what the
    // last process printed as UTF-8 text (invalid sequences become U+FFFD),
    // after a "[cmd args | cmd args]\n" header when `prepend` is set. Empty
    // text when a program is missing, a folder or not executable, when the
    // working directory is no folder, or when a start fails.
    //
    // A command takes one of the run's `jobs` command slots while it runs;
    // a network probe (traceroute) only waits on the network and takes one
    // of the run's few probe slots instead, so it never holds up a tool
    // that needs the machine.
    enum class Slot { Tool, NetworkProbe };
    static std::string run(const RunContext& context, const std::vector<Command>& cmds,
                           const std::optional<std::string>& workingDirectory, bool prepend,
                           bool captureStderr, Slot slot = Slot::Tool);

    struct RunOutcome {
        std::string text;
        bool started = false;
        bool timedOut = false;
        bool cancelled = false;
        int exitCode = -1;  // of the last process
        int signal = 0;     // the signal that ended the last process, 0 when none
    };
    // run() that also tells how the command ended; `timeout` replaces the
    // run's command bound for this one command. A command waits for one of
    // the run's `jobs` slots; once the run is cancelled it does not start,
    // and a running one is killed, unless it is not `cancellable` (the
    // archive of what was collected).
    static RunOutcome runWithStatus(const RunContext& context, const std::vector<Command>& cmds,
                                    const std::optional<std::string>& workingDirectory,
                                    bool prepend, bool captureStderr,
                                    std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                                    bool cancellable = true);

    // runWithStatus() for a command whose output nobody reads (the
    // archiver, an extraction into a folder): it is read as it comes and
    // dropped, so none of it is held. `text` stays empty.
    static RunOutcome runDiscardingOutput(
        const RunContext& context, const std::vector<Command>& cmds,
        const std::optional<std::string>& workingDirectory,
        std::optional<std::chrono::milliseconds> timeout = std::nullopt, bool cancellable = true);

    // run() whose text goes to a report file as it arrives (header first)
    // instead of into memory: no size cap, memory stays flat. Nothing is
    // written when the pipeline cannot be started. `text` stays empty.
    // With `runAs`, that pipeline runs in place of `cmds` (the user-side
    // helper doing `cmds` with a user's rights); the header still shows
    // `cmds`, the run record the command that ran.
    static RunOutcome runInto(const RunContext& context, ReportFile& report,
                              const std::vector<Command>& cmds,
                              const std::optional<std::string>& workingDirectory, bool prepend,
                              bool captureStderr, Slot slot = Slot::Tool,
                              const std::vector<Command>* runAs = nullptr);

    // Runs one command (header on, standard output) and streams its text
    // into `at`, renamed into place at the end. A file that cannot be made
    // is skipped silently; a write that fails midway (full disk) keeps what
    // was written and logs one "error" line naming the file.
    static void dump(const RunContext& context, const Command& command, const std::string& at);

    // Creates the folder with its parents unless something is there.
    static void createDir(const std::string& dirPath);

    // Version of a signed item from its embedded information list:
    // "CFBundleVersion", else "CFBundleShortVersionString".
    static std::optional<std::string> getVersionFromItem(const std::string& at);

    static const std::string& BundleVersionKey();

    // A command in list form: ["/bin/ps", "aux"].
    static std::string listForm(const Command& command);
};

}  // namespace kelvarin
