/*
 * Turns each request on a user's files into one run of a helper program and judges the answer by
 * exit status and output. Requests with bounded answers pass through call, which gathers the
 * output in memory; copy streams it into a TreeReceiver instead. Both paths meet in run, which
 * times the process and reports it to the observer, so a new request built on either is observed
 * too.
 */
#include "platform/UserSide.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/Bundle.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/Process.h"
#include "platform/SystemInfo.h"

namespace kelvarin::platform {

std::optional<std::string> UserSide::helperPath() {
    return frameworkSibling(KELVARIN_HELPER_FROM_LIB "/kelvarin-userside",
                            "../libexec/kelvarin/kelvarin-userside",
                            [](const std::string& path) { return isExecutableFile(path); });
}

std::vector<std::string> UserSide::command(const std::vector<std::string>& args) const {
    std::vector<std::string> cmd = {helper_, user_.name, std::to_string(user_.uid),
                                    std::to_string(user_.gid)};
    cmd.insert(cmd.end(), args.begin(), args.end());
    return cmd;
}

// A status of 66 gives errno 2 (66 - 64). Plain failures such as 1, the bare base 64 and the -1 of
// a run without a usable status all give EIO.
int helperError(int exitCode) {
    return exitCode > kHelperErrnoBase && exitCode < 256 ? exitCode - kHelperErrnoBase : EIO;
}

ProcessResult UserSide::run(const std::vector<std::string>& args, ProcessOptions& options) const {
    Call call;
    call.command = command(args);
    const auto began = std::chrono::steady_clock::now();
    uint64_t bytes = 0;
    if (options.sink) {
        // The wrapper stays in the caller's options and refers to this call's counter, so options
        // with a sink serve one run only. A piece the inner sink refuses is counted too.
        options.sink = [&bytes, inner = std::move(options.sink)](std::string_view piece) {
            bytes += piece.size();
            return inner(piece);
        };
    }
    auto r = runPipeline({call.command}, options);
    call.duration = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - began);
    call.started = r.started;
    call.exitCode = r.exitCodes.empty() ? -1 : r.exitCodes.back();
    call.timedOut = r.timedOut;
    call.outputBytes = options.sink ? bytes : r.output.size();
    if (observer_) observer_(call);
    return r;
}

UserSide::Outcome UserSide::call(const std::vector<std::string>& args,
                                 std::chrono::milliseconds bound, size_t maxOutput) const {
    ProcessOptions options;
    options.timeout = bound;
    options.maxOutputBytes = maxOutput;
    auto r = run(args, options);
    Outcome o;
    // -1 makes helperError answer EIO for a run that never started or timed out.
    o.exitCode = r.started && !r.timedOut && r.exitCodes.size() == 1 ? r.exitCodes[0] : -1;
    // Cut output fails the call even with status 0, so no caller takes a partial answer for a
    // whole one.
    o.ok = o.exitCode == 0 && !r.truncated;
    o.output = std::move(r.output);
    return o;
}

Result<std::vector<std::string>> UserSide::list(const std::string& dir,
                                                std::chrono::milliseconds bound) const {
    auto o = call({"list", dir}, bound);
    if (!o.ok) return Error{helperError(o.exitCode)};
    std::vector<std::string> names;
    size_t start = 0;
    for (size_t i = 0; i < o.output.size(); ++i) {
        // Each name ends with a zero byte: "a\0bc\0" yields "a" at i = 1 and "bc" at i = 4. Bytes
        // after the last zero are dropped, and empty output is an empty list.
        if (o.output[i] != '\0') continue;
        names.emplace_back(o.output, start, i - start);
        start = i + 1;
    }
    return names;
}

std::optional<std::string> UserSide::read(const std::string& file,
                                          std::chrono::milliseconds bound) const {
    // A file beyond the cap gives nullopt, not its beginning; an empty file gives an empty string.
    auto o = call({"read", file}, bound, kDefaultReadCap);
    if (!o.ok) return std::nullopt;
    return std::move(o.output);
}

bool UserSide::isFolder(const std::string& path, std::chrono::milliseconds bound) const {
    auto o = call({"kind", path}, bound);
    return o.ok && o.output == "d";
}

std::optional<std::vector<bool>> UserSide::exist(const std::vector<std::string>& paths,
                                                 std::chrono::milliseconds bound) const {
    std::vector<std::string> args = {"exists"};
    args.insert(args.end(), paths.begin(), paths.end());
    auto o = call(args, bound);
    // The answer is one byte per path in the order asked; another length could not be matched to
    // the paths.
    if (!o.ok || o.output.size() != paths.size()) return std::nullopt;
    std::vector<bool> found;
    for (char c : o.output) found.push_back(c == '1');
    return found;
}

UserSide::CopyOutcome UserSide::copy(const std::vector<TreeTarget>& targets, const CopyVeto& veto,
                                     std::chrono::milliseconds bound,
                                     std::function<bool(uint64_t)> limit) const {
    CopyOutcome out;
    // No helper runs and the observer hears nothing; the fallback to targets.front() below also
    // relies on this return.
    if (targets.empty()) {
        out.ok = true;
        return out;
    }
    std::vector<std::string> args = {"copy"};
    for (const auto& t : targets) {
        args.push_back(t.source);
        args.push_back(t.name);
    }
    // What arrives goes to disk at once: root holds a piece, never a file.
    TreeReceiver receiver(targets, veto);
    if (limit) receiver.setLimit(std::move(limit));
    ProcessOptions options;
    options.timeout = bound;
    options.sink = [&receiver](std::string_view piece) { return receiver.feed(piece); };
    options.stopWhenSinkRefuses = true;
    auto r = run(args, options);
    const bool helperOk =
        r.started && !r.timedOut && !r.sinkFailed && r.exitCodes.size() == 1 && r.exitCodes[0] == 0;
    // Comes before finish and failures, because the search for the cut item below looks for
    // ETIMEDOUT among the failures.
    if (r.timedOut) receiver.stop(ETIMEDOUT);
    // What arrived whole is kept even when the helper failed half-way.
    const bool received = receiver.finish();
    out.failures = receiver.failures();
    // A cut by the limit takes precedence when time ran out as well.
    if (!receiver.cutAt().empty()) {
        out.cutAt = receiver.cutAt();
        out.cutBy = EFBIG;
    } else if (r.timedOut) {
        // The item being sent when time ran out.
        for (const auto& f : out.failures)
            if (f.error == ETIMEDOUT) out.cutAt = f.source;
        // With no failure marked ETIMEDOUT, the first target stands for the cut.
        if (out.cutAt.empty()) out.cutAt = targets.front().source;
        out.cutBy = ETIMEDOUT;
    }
    out.ok = helperOk && received;
    return out;
}

std::optional<std::string> UserSide::save(const std::string& source, const std::string& dir,
                                          const std::string& stem, std::chrono::milliseconds bound,
                                          const std::string& extension) const {
    auto o = call({"save", source, dir, stem, extension}, bound);
    // Success must name the path written, so empty output counts as failure.
    if (!o.ok || o.output.empty()) return std::nullopt;
    return o.output;
}

bool UserSide::replace(const std::string& source, const std::string& path,
                       std::chrono::milliseconds bound) const {
    return call({"replace", source, path}, bound).ok;
}

}  // namespace kelvarin::platform
