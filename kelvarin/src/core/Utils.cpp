/*
 * Runs pipelines of system tools for the collectors and delivers their output to memory, to a
 * report file or to nowhere. The public run functions all end in runWithSink(), which checks the
 * pipeline, waits for a slot, passes output on piece by piece, frees the slot and records the
 * command in the current step. They differ in the sink they hand it: one holds text up to a cap,
 * one streams into the report, one drops everything. The bracketed header is built in each case,
 * printed or not, because events and log lines take the command from it. Small helpers for
 * folders, item versions and printing commands follow.
 */
#include "core/Utils.h"

#include <algorithm>
#include <atomic>
#include <functional>

#include "core/ReportFile.h"
#include "core/RunContext.h"
#include "core/RunRecord.h"
#include "platform/CodeSigning.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/SystemInfo.h"
#include "platform/Unicode.h"

namespace kelvarin {

namespace {

// Log lines about a stopped or truncated command carry this name whichever public function started
// it.
constexpr std::string_view kRunFunction = "run(cmds:workingDirectory:prepend:stderr:)";

// Joins arguments with spaces and processes with bars: {"/bin/ps", "aux"} and {"/usr/bin/wc",
// "-l"} give "[/bin/ps aux | /usr/bin/wc -l]" and a newline. Nothing is quoted, so the text is for
// display and cannot be split back into arguments. Callers cut off the bracket and newline by
// position, so the frame must keep its shape.
std::string header(const std::vector<Command>& cmds) {
    std::string h = "[";
    for (size_t i = 0; i < cmds.size(); ++i) {
        if (i) h += " | ";
        for (size_t k = 0; k < cmds[i].size(); ++k) {
            if (k) h += ' ';
            h += cmds[i][k];
        }
    }
    h += "]\n";
    // Arguments may be paths that are not UTF-8; the header is text.
    platform::repairUtf8InPlace(h);
    return h;
}

}  // namespace

namespace {

// Output held in memory is bounded; what goes to a report file is not.
constexpr size_t kMaxHeldOutput = size_t{256} << 20;

// Why the pipeline cannot be started (an empty command, a tool that cannot
// run, a working folder that is none); nullopt when it can.
std::optional<std::string> whyNotRunnable(const std::vector<Command>& cmds,
                                          const std::optional<std::string>& workingDirectory) {
    // The first problem found is the one told. The emptiness test has to come first, since front()
    // on an empty command is undefined.
    for (const auto& c : cmds) {
        if (c.empty()) return "an empty command";
        if (!platform::isExecutableFile(c.front())) return c.front() + " cannot run";
    }
    if (workingDirectory && !platform::isDirectory(*workingDirectory))
        return *workingDirectory + " is no folder";
    return std::nullopt;
}

// What the finished pipeline did, for the step's record.
void recordResult(CommandRecord& record, const platform::ProcessResult& result, uint64_t bytes) {
    record.started = true;
    record.timedOut = result.timedOut;
    // Only the last process counts: exit codes {1, 0} are recorded as 0, so a failure earlier in
    // the pipeline does not show here. An empty list gives -1.
    record.exitCode = result.exitCodes.empty() ? -1 : result.exitCodes.back();
    record.signal = result.signals.empty() ? 0 : result.signals.back();
    record.outputBytes = bytes;
}

// A pipeline the run or its bound stopped: the step says so.
void reportStopInStep(const std::vector<Command>& cmds, const platform::ProcessResult& result,
                      std::chrono::milliseconds bound) {
    if (result.cancelled) {
        StepScope::report(StepOutcome::Cancelled,
                          cmds.front().front() + " was stopped with the run; output so far kept");
    }
    if (result.timedOut) {
        // Whole seconds by integer division: a bound of 90500 ms reads "90 s".
        StepScope::report(StepOutcome::Timeout, cmds.front().front() + " stopped after " +
                                                    std::to_string(bound.count() / 1000) + " s");
    }
}

// ... and the log.
void logStop(const RunContext& context, const std::string& h, const platform::ProcessResult& result,
             std::chrono::milliseconds bound) {
    // The header's last character is its newline, dropped here so that the message stays on one
    // line.
    if (result.timedOut) {
        context.error("Stopped after " + std::to_string(bound.count() / 1000) +
                          " s without finishing; output so far kept: " + h.substr(0, h.size() - 1),
                      kRunFunction);
    }
    if (result.cancelled) {
        context.error("Stopped with the run; output so far kept: " + h.substr(0, h.size() - 1),
                      kRunFunction);
    }
}

// Checks what run() checks, runs the pipeline with its output handed to
// `sink` as it arrives, records the command in the current step and logs a
// stop at the bound. Nothing reaches the sink when nothing was started.
Utils::RunOutcome runWithSink(const RunContext& context, const std::vector<Command>& cmds,
                              const std::optional<std::string>& workingDirectory,
                              bool captureStderr, std::optional<std::chrono::milliseconds> timeout,
                              const std::string& h, std::function<bool(std::string_view)> sink,
                              bool cancellable = true, Utils::Slot slot = Utils::Slot::Tool) {
    Utils::RunOutcome out;
    // An empty pipeline leaves no trace in the record. The return also protects the later uses of
    // cmds.front().
    if (cmds.empty()) return out;
    // Every command goes into the current step's record, started or not.
    CommandRecord record;
    record.pipeline = cmds;
    const RunRecord* runRecord = StepScope::currentRecord();
    // Taken before the wait for a slot, as is the start offset, so the recorded duration includes
    // the wait: 2 s in the queue and 3 s of running give 5 s.
    const auto began = RunRecord::Clock::now();
    if (runRecord) record.startOffset = runRecord->sinceStart();
    // Moves the record away, so it must be the last thing done with it; each use returns at once.
    // The outcome it gives back still has started false.
    auto notStarted = [&](std::string why, StepOutcome outcome = StepOutcome::Failed) {
        StepScope::report(outcome, std::move(why));
        StepScope::addCommand(std::move(record));
        return out;
    };
    if (auto why = whyNotRunnable(cmds, workingDirectory)) return notStarted(std::move(*why));

    platform::ProcessOptions options;
    options.workingDirectory = workingDirectory;
    options.captureStderr = captureStderr;
    options.timeout = timeout ? *timeout : context.commandTimeout;
    if (cancellable) options.cancel = &context.cancelled;
    // At most `jobs` commands of the run at a time, and a few probes
    // beside them.
    const bool probe = slot == Utils::Slot::NetworkProbe;
    CommandSlots& slots = probe ? context.probeSlots : context.commandSlots;
    // Stands in for the run's flag when the command is not cancellable, so a cancelled run does
    // not end its wait for a slot. For the same reason options.cancel is left unset above.
    const std::atomic<bool> never{false};
    // Tools and probes draw on separate slots with separate limits. On false no slot is held, so
    // this path must not release one.
    if (!slots.acquire(cancellable ? context.cancelled : never,
                       probe ? RunContext::kProbeJobs : context.jobs)) {
        out.cancelled = true;
        return notStarted("the run was stopped", StepOutcome::Cancelled);
    }
    uint64_t bytes = 0;
    // Counts the raw bytes before the sink sees them, so the record includes bytes that the sink
    // cuts off, and its figure can differ from the length of the repaired text.
    options.sink = [&](std::string_view piece) {
        bytes += piece.size();
        return sink(piece);
    };
    // Strips the leading bracket and the closing bracket with its newline: "[/bin/ps aux]" plus
    // newline has 14 characters, and 11 remain. It is a view into h, which outlives both
    // notifications.
    const std::string_view commandLine = std::string_view(h).substr(1, h.size() - 3);
    StepScope::notifyCommand(StepEvent::Kind::CommandBegan, commandLine);
    auto result = platform::runPipeline(cmds, options);
    // Released before any of the returns below, so a failed start gives its slot back too, and a
    // waiting command need not sit through the recording and logging.
    slots.release();
    StepScope::notifyCommand(StepEvent::Kind::CommandEnded, commandLine);
    record.duration =
        std::chrono::duration_cast<std::chrono::milliseconds>(RunRecord::Clock::now() - began);
    // Tested before the plain start failure; otherwise a command held back by the cancelled run
    // would be recorded as one that could not be started.
    if (result.cancelled && !result.started) {
        out.cancelled = true;
        return notStarted("the run was stopped", StepOutcome::Cancelled);
    }
    if (!result.started) return notStarted(cmds.front().front() + " could not be started");
    recordResult(record, result, bytes);
    reportStopInStep(cmds, result, options.timeout);
    out.started = true;
    out.timedOut = result.timedOut;
    out.cancelled = result.cancelled;
    // Exit code and signal are copied from the record while it is still whole; addCommand() below
    // takes it by move.
    out.exitCode = record.exitCode;
    out.signal = record.signal;
    StepScope::addCommand(std::move(record));
    logStop(context, h, result, options.timeout);
    return out;
}

}  // namespace

namespace {

// Shared by run() and runWithStatus(). A pipeline that did not start comes back with empty text,
// without even the header.
Utils::RunOutcome runHeld(const RunContext& context, const std::vector<Command>& cmds,
                          const std::optional<std::string>& workingDirectory, bool prepend,
                          bool captureStderr, std::optional<std::chrono::milliseconds> timeout,
                          bool cancellable, Utils::Slot slot) {
    const std::string h = header(cmds);
    // The text is built in place: header first, then each read repaired
    // as it arrives, so the output is never copied whole.
    std::string text = prepend ? h : std::string();
    platform::Utf8StreamRepairer repairer;
    size_t taken = 0;
    bool truncated = false;
    auto sink = [&](std::string_view piece) {
        // taken never exceeds the cap, so the subtraction cannot wrap. With 10 bytes left, a piece
        // of 4096 gives 10, sets truncated and returns false to say no more is wanted. A piece
        // that fits exactly is not a truncation. The header and any growth through repair are not
        // counted.
        size_t take = std::min(piece.size(), kMaxHeldOutput - taken);
        taken += take;
        repairer.feed(piece.substr(0, take), text);
        truncated = take < piece.size();
        return !truncated;
    };
    Utils::RunOutcome out = runWithSink(context, cmds, workingDirectory, captureStderr, timeout, h,
                                        sink, cancellable, slot);
    if (!out.started) return out;
    // One repairer serves the whole stream because a read can end in the middle of a character;
    // finish() belongs after the last piece.
    repairer.finish(text);
    if (truncated) {
        context.error("Output too large, the rest was dropped: " + h.substr(0, h.size() - 1),
                      kRunFunction);
    }
    out.text = std::move(text);
    return out;
}

}  // namespace

Utils::RunOutcome Utils::runWithStatus(const RunContext& context, const std::vector<Command>& cmds,
                                       const std::optional<std::string>& workingDirectory,
                                       bool prepend, bool captureStderr,
                                       std::optional<std::chrono::milliseconds> timeout,
                                       bool cancellable) {
    return runHeld(context, cmds, workingDirectory, prepend, captureStderr, timeout, cancellable,
                   Slot::Tool);
}

std::string Utils::run(const RunContext& context, const std::vector<Command>& cmds,
                       const std::optional<std::string>& workingDirectory, bool prepend,
                       bool captureStderr, Slot slot) {
    // Only the text survives, so without the header a failed start looks like a command that
    // printed nothing. The nullopt selects the run's own command bound.
    return runHeld(context, cmds, workingDirectory, prepend, captureStderr, std::nullopt, true,
                   slot)
        .text;
}

Utils::RunOutcome Utils::runDiscardingOutput(const RunContext& context,
                                             const std::vector<Command>& cmds,
                                             const std::optional<std::string>& workingDirectory,
                                             std::optional<std::chrono::milliseconds> timeout,
                                             bool cancellable) {
    // The sink accepts every piece, so the command is never held up by unread output. The header
    // is built only for events and log lines.
    return runWithSink(
        context, cmds, workingDirectory, false, timeout, header(cmds),
        [](std::string_view) { return true; }, cancellable);
}

Utils::RunOutcome Utils::runInto(const RunContext& context, ReportFile& report,
                                 const std::vector<Command>& cmds,
                                 const std::optional<std::string>& workingDirectory, bool prepend,
                                 bool captureStderr, Slot slot, const std::vector<Command>* runAs) {
    // Built from cmds even when runAs is given, so the report, the events and the log show the
    // command that was asked for, while the step's record gets the pipeline that ran.
    const std::string h = header(cmds);
    platform::Utf8StreamRepairer repairer;
    const platform::Utf8StreamRepairer::Emit emit = [&](std::string_view v) { report.write(v); };
    bool headerWritten = false;
    // The header goes out with the first read (or at the end), so nothing
    // is written for a pipeline that cannot be started.
    auto sink = [&](std::string_view piece) {
        if (!headerWritten && prepend) report.write(h);
        // Set even when no header is wanted; the flag then just means that the first read has
        // come.
        headerWritten = true;
        repairer.feed(piece, emit);
        // Once a write has failed, false tells the runner that further output has no use.
        return report.good();
    };
    RunOutcome out = runWithSink(context, runAs ? *runAs : cmds, workingDirectory, captureStderr,
                                 std::nullopt, h, sink, true, slot);
    if (!out.started) return out;
    // A command that started but printed nothing still leaves its header, so the report shows that
    // it ran.
    if (!headerWritten && prepend) report.write(h);
    repairer.finish(emit);
    return out;
}

// The outcome is not looked at here: a failed start or a stop has already been noted in the step
// by runWithSink().
void Utils::dump(const RunContext& context, const Command& command, const std::string& at) {
    ReportFile report(context, at, "dump(command:at:)");
    runInto(context, report, {command}, std::nullopt, true, false);
    report.close();
}

void Utils::createDir(const std::string& dirPath) {
    // Whatever is reachable at the path counts, a plain file included. The caller is not told when
    // creation fails, so it finds out at its first write.
    if (platform::isReachable(dirPath)) return;
    platform::createDirectories(dirPath);
}

std::optional<std::string> Utils::getVersionFromItem(const std::string& at) {
    // An item without a readable list, or whose list is no dictionary, has no version; so has one
    // that carries neither key.
    auto info = platform::signedInfoDictionary(at);
    if (!info || !info->isDict()) return std::nullopt;
    if (auto v = info->stringFor(BundleVersionKey())) return v;
    return info->stringFor("CFBundleShortVersionString");
}

const std::string& Utils::BundleVersionKey() {
    // A function-local static is built at first use and lives to the end of the program, so
    // callers may keep the reference.
    static const std::string key = "CFBundleVersion";
    return key;
}

std::string Utils::listForm(const Command& command) {
    std::string s = "[";
    for (size_t i = 0; i < command.size(); ++i) {
        if (i) s += ", ";
        s += '"';
        for (char c : command[i]) {
            // Quotes and backslashes get a backslash in front, so an argument a"b prints as "a\"b"
            // and its end stays clear. Other characters, line breaks included, pass unchanged, and
            // an empty command gives "[]".
            if (c == '"' || c == '\\') s += '\\';
            s += c;
        }
        s += '"';
    }
    s += ']';
    return s;
}

}  // namespace kelvarin
