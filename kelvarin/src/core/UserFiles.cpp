/*
 * Sends each read or copy of a place the collected user controls either straight to the platform
 * calls or through a helper that works with that user's rights. Every public function first
 * derives a State from the run context, apart from a shared-folder copy that is settled before it
 * needs one. Without separation the plain calls run; with it the helper does the work, and when no
 * helper was found the request fails instead of falling back to a direct read. Helper copies meet
 * in copyAsUser(), which draws on one byte budget shared by the whole run and reports copies that
 * were cut. An observer puts the helper's calls into the record of the current step.
 */
#include "core/UserFiles.h"

#include <cerrno>

#include "core/RunContext.h"
#include "core/RunRecord.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/SystemInfo.h"
#include "platform/UserSide.h"

namespace kelvarin {

namespace {

// Three combinations occur: not separated, separated with a helper, and separated without one. A
// set helper implies separated, so callers test separated first and then refuse when helper is
// empty.
struct State {
    bool separated = false;
    std::optional<platform::UserSide> helper;  // set when separated and found
};

// The helper's runs are commands of the step that made them.
void recordHelperCall(const platform::UserSide::Call& call) {
    CommandRecord record;
    record.pipeline = {call.command};
    record.started = call.started;
    record.exitCode = call.exitCode;
    record.timedOut = call.timedOut;
    record.duration = call.duration;
    record.outputBytes = call.outputBytes;
    // The observer is told of a call with its duration already known, so the start is worked out
    // backwards: a call of 1200 ms seen 5000 ms into the run starts at 3800 ms. Outside a recorded
    // run the offset keeps its default.
    if (const RunRecord* run = StepScope::currentRecord())
        record.startOffset = run->sinceStart() - call.duration;
    StepScope::addCommand(std::move(record));
}

// Where the helper lies is a fact of the installation, looked up once.
const std::optional<std::string>& helperPath() {
    // A function-local static is initialised once even when several steps arrive together. A
    // failed lookup is kept as well, so a helper installed during the run is not noticed.
    static const std::optional<std::string> path = platform::UserSide::helperPath();
    return path;
}

// From the run's collected user.
State state(const RunContext& context) {
    State s;
    const auto& user = context.user.account;
    // No account to collect for means plain reads with the process's own rights.
    if (!user) return s;
    // Set before the lookup, so a missing helper still leaves the state separated. Otherwise
    // callers would take the plain path and read the user's files with the wrong rights.
    s.separated = true;
    if (const auto& path = helperPath()) {
        s.helper.emplace(*user, *path);
        // Each State holds a new helper object, so the observer has to be attached every time or
        // its calls would be absent from the step's record.
        s.helper->setObserver(recordHelperCall);
    }
    return s;
}

// Only logs. The caller still has to return its own error, and passes the function name the log
// line shall carry.
void missing(const RunContext& context, const char* function) {
    context.error("The user-side helper was not found; nothing below the user's home is read",
                  function);
}

}  // namespace

bool UserFiles::separated(const RunContext& context) { return state(context).separated; }

platform::Result<std::vector<std::string>> UserFiles::list(const RunContext& context,
                                                           const std::string& dir) {
    const State s = state(context);
    if (!s.separated) return platform::listDirectory(dir);
    // EIO stands for a helper that is not there, so the caller does not mistake it for an empty or
    // absent folder.
    if (!s.helper) return platform::Error{EIO};
    return s.helper->list(dir, context.commandTimeout);
}

std::optional<std::string> UserFiles::read(const RunContext& context, const std::string& file) {
    const State s = state(context);
    if (!s.separated) return platform::readFile(file);
    if (!s.helper) return std::nullopt;
    return s.helper->read(file, context.commandTimeout);
}

std::vector<bool> UserFiles::exist(const RunContext& context,
                                   const std::vector<std::string>& paths) {
    const State s = state(context);
    // The answer keeps the order and length of the paths. Everything starts as false, so a missing
    // helper or one that gives no answer reads as "not found"; an empty list does not start the
    // helper at all.
    std::vector<bool> found(paths.size(), false);
    if (!s.separated) {
        for (size_t i = 0; i < paths.size(); ++i) found[i] = platform::fileExists(paths[i]);
    } else if (s.helper && !paths.empty()) {
        if (auto answer = s.helper->exist(paths, context.commandTimeout)) found = *answer;
    }
    return found;
}

bool UserFiles::isFolder(const RunContext& context, const std::string& path) {
    const State s = state(context);
    if (!s.separated) {
        auto attributes = platform::attributesOfItem(path);
        return attributes && attributes->kind == platform::FileKind::Directory;
    }
    return s.helper && s.helper->isFolder(path, context.commandTimeout);
}

platform::Status UserFiles::copy(const RunContext& context, const std::string& source,
                                 const std::string& destination, const platform::CopyVeto& veto) {
    const State s = state(context);
    if (!s.separated) return platform::copyItem(source, destination, veto);
    if (!s.helper) {
        missing(context, "copy(source:destination:)");
        return platform::Error{EIO};
    }
    // The target is named after the destination, not the source: copying a.log to /out/b.log gives
    // the target name b.log.
    return copyAsUser(context, {{platform::lastPathComponent(destination), source, destination}},
                      veto);
}

void UserFiles::copyEntries(const RunContext& context, const std::string& sourceDir,
                            const std::vector<std::string>& names,
                            const std::string& destinationDir) {
    const State s = state(context);
    // Without a usable helper the names go one by one through copy(), which picks the plain copy
    // or the refusal. When the helper is missing, three names therefore give three error lines.
    if (!s.separated || !s.helper) {
        for (const auto& name : names) {
            copy(context, platform::joinPath(sourceDir, name),
                 platform::joinPath(destinationDir, name));
        }
        return;
    }
    std::vector<platform::TreeTarget> targets;
    for (const auto& name : names) {
        targets.push_back(
            {name, platform::joinPath(sourceDir, name), platform::joinPath(destinationDir, name)});
    }
    // Each item that did not arrive is told as it would be in the user's
    // own run; a cut copy is told by copyAsUser.
    auto copied = copyAsUser(context, targets, nullptr);
    // EFBIG and ETIMEDOUT mark a cut that copyAsUser() has already reported, so they are passed
    // over here to avoid telling it twice. With several targets the failed items were reported
    // there too and success came back.
    if (!copied && copied.error().code != EFBIG && copied.error().code != ETIMEDOUT)
        StepScope::reportError(copied.error(),
                               targets.size() == 1 ? targets.front().source : sourceDir);
}

platform::Status UserFiles::copyAsUser(const RunContext& context,
                                       const std::vector<platform::TreeTarget>& targets,
                                       const platform::CopyVeto& veto) {
    // The helper is dereferenced below without a check, so callers must have seen separated and
    // helper both set. An empty target list returns success before that.
    const State s = state(context);
    if (targets.empty()) return {};
    const char* fn = "copy(source:destination:)";
    // fetch_add() returns the old total, so adding bytes again gives the new one. With a bound of
    // 1000 and 900 used, a piece of 100 passes (1000) and one more byte fails (1001). Refused
    // bytes stay counted, so once the bound is passed later copies in the run are refused as well.
    auto limit = [&context](uint64_t bytes) {
        return context.userSideBytes.fetch_add(bytes) + bytes <= context.userSideByteBound;
    };
    auto out = s.helper->copy(targets, veto, context.commandTimeout, limit);
    if (!out.cutAt.empty()) {
        // Never archived as if whole: the cut file is gone, and the step
        // and the log say which item and which bound.
        const std::string bound =
            out.cutBy == EFBIG ? "the run's bound of " + std::to_string(context.userSideByteBound) +
                                     " bytes taken from the user's side"
                               : "the command bound of " +
                                     std::to_string(context.commandTimeout.count() / 1000) + " s";
        StepScope::report(StepOutcome::Failed, out.cutAt + " was cut short by " + bound);
        context.error("Copy of " + out.cutAt + " cut short by " + bound + "; the copy was removed",
                      fn);
        return platform::Error{out.cutBy};
    }
    if (out.ok) return {};
    // One item's error for a single target: its own errno (ENOENT: missing).
    if (targets.size() == 1) {
        // A folder target may list failures of items inside it. The target's own failure wins,
        // then the first one listed, then EIO when the helper named none.
        for (const auto& f : out.failures)
            if (f.source == targets.front().source) return platform::Error{f.error};
        if (!out.failures.empty()) return platform::Error{out.failures.front().error};
        return platform::Error{EIO};
    }
    // Success is returned although items may have failed, because each was just reported; the
    // caller must not read it as "everything arrived".
    for (const auto& f : out.failures) StepScope::reportError(platform::Error{f.error}, f.source);
    return {};
}

platform::Result<std::string> UserFiles::saveArchive(const RunContext& context,
                                                     const std::string& source,
                                                     const std::string& dir,
                                                     const std::string& stem,
                                                     const std::string& extension) {
    const State s = state(context);
    if (s.separated) {
        if (!s.helper) {
            missing(context, "makeArchive(customArchiveName:)");
            return platform::Error{ENOENT};
        }
        auto saved = s.helper->save(source, dir, stem, context.commandTimeout, extension);
        // The helper gives a path or nothing, so every failure on its side becomes EIO.
        if (!saved) return platform::Error{EIO};
        return *saved;
    }
    // Cleared first so that an errno left by an earlier call is not taken for the reason of this
    // failure.
    errno = 0;
    auto saved = platform::saveExclusively(source, dir, stem, extension);
    if (!saved) return platform::Error::fromErrno();
    return *saved;
}

platform::Status UserFiles::copyFromSharedFolder(const RunContext& context,
                                                 const std::string& source,
                                                 const std::string& destination) {
    // A process that is not root has no extra rights to guard, so the plain copy serves. Only root
    // goes on to ask whose file it is.
    if (platform::effectiveUserId() != 0) return platform::copyItem(source, destination);
    switch (platform::copySoleRootFile(source, destination)) {
        case platform::SharedFileCopy::Copied:
            return {};
        case platform::SharedFileCopy::Failed:
            // An absent item is the common case (the product is not there).
            return platform::Error{platform::attributesOfItem(source) ? EIO : ENOENT};
        case platform::SharedFileCopy::NotRootsOwn:
            break;
    }
    // Someone else's item: only the collected user's rights may read it.
    const State s = state(context);
    // Running as root with no separated user or no helper, the item is refused; a plain copy here
    // would read another account's file with root's rights.
    if (!s.separated || !s.helper) return platform::Error{EIO};
    return copyAsUser(context, {{platform::lastPathComponent(destination), source, destination}},
                      nullptr);
}

}  // namespace kelvarin

namespace kelvarin {

std::optional<std::vector<std::string>> UserFiles::helperCommand(
    const RunContext& context, const std::vector<std::string>& args) {
    // nullopt covers both a run that is not separated and a missing helper; a caller that must
    // tell them apart asks separated(). The command line has the form that Utils::runInto() takes
    // as runAs.
    const State s = state(context);
    if (!s.separated || !s.helper) return std::nullopt;
    return s.helper->command(args);
}

}  // namespace kelvarin
