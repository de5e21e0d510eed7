#include "core/Utils.h"

#include "core/RunContext.h"
#include "core/RunRecord.h"
#include "platform/CodeSigning.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/SystemInfo.h"
#include "platform/Unicode.h"
#include "platform/Users.h"

namespace kelvarin {

namespace {

constexpr std::string_view kRunFunction = "run(cmds:workingDirectory:prepend:stderr:)";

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
    return h;
}

}  // namespace

Utils::RunOutcome Utils::runWithStatus(const RunContext& context, const std::vector<Command>& cmds,
                                       const std::optional<std::string>& workingDirectory,
                                       bool prepend, bool captureStderr,
                                       std::optional<std::chrono::milliseconds> timeout) {
    RunOutcome out;
    if (cmds.empty()) return out;
    // Every command goes into the current step's record, started or not.
    CommandRecord record;
    record.pipeline = cmds;
    const RunRecord* runRecord = StepScope::currentRecord();
    const auto began = RunRecord::Clock::now();
    if (runRecord) record.startOffset = runRecord->sinceStart();
    auto notStarted = [&](std::string why) {
        StepScope::report(StepOutcome::Failed, std::move(why));
        StepScope::addCommand(std::move(record));
        return out;
    };
    for (const auto& c : cmds) {
        if (c.empty()) return notStarted("an empty command");
        if (!platform::isExecutableFile(c.front())) return notStarted(c.front() + " cannot run");
    }
    if (workingDirectory && !platform::isDirectory(*workingDirectory))
        return notStarted(*workingDirectory + " is no folder");

    platform::ProcessOptions options;
    options.workingDirectory = workingDirectory;
    options.captureStderr = captureStderr;
    options.timeout = timeout ? *timeout : context.commandTimeout;
    const std::string commandLine = header(cmds);
    StepScope::notifyCommand(StepEvent::Kind::CommandBegan,
                             std::string_view(commandLine).substr(1, commandLine.size() - 3));
    auto result = platform::runPipeline(cmds, options);
    StepScope::notifyCommand(StepEvent::Kind::CommandEnded,
                             std::string_view(commandLine).substr(1, commandLine.size() - 3));
    record.duration =
        std::chrono::duration_cast<std::chrono::milliseconds>(RunRecord::Clock::now() - began);
    if (!result.started) return notStarted(cmds.front().front() + " could not be started");
    record.started = true;
    record.timedOut = result.timedOut;
    record.exitCode = result.exitCodes.empty() ? -1 : result.exitCodes.back();
    record.outputBytes = result.output.size();
    if (result.timedOut) {
        StepScope::report(StepOutcome::Timeout, cmds.front().front() + " stopped after " +
                                                    std::to_string(options.timeout.count() / 1000) +
                                                    " s");
    }
    StepScope::addCommand(std::move(record));

    out.started = true;
    out.timedOut = result.timedOut;
    out.exitCode = result.exitCodes.empty() ? -1 : result.exitCodes.back();
    const std::string& h = commandLine;
    if (result.timedOut) {
        context.error("Stopped after " + std::to_string(options.timeout.count() / 1000) +
                          " s without finishing; output so far kept: " + h.substr(0, h.size() - 1),
                      kRunFunction);
    }
    if (result.truncated) {
        context.error("Output too large, the rest was dropped: " + h.substr(0, h.size() - 1),
                      kRunFunction);
    }
    std::string text = platform::isValidUtf8(result.output) ? std::move(result.output)
                                                            : platform::repairUtf8(result.output);
    out.text = prepend ? h + text : std::move(text);
    return out;
}

std::string Utils::run(const RunContext& context, const std::vector<Command>& cmds,
                       const std::optional<std::string>& workingDirectory, bool prepend,
                       bool captureStderr) {
    return runWithStatus(context, cmds, workingDirectory, prepend, captureStderr).text;
}

void Utils::dump(const RunContext& context, const Command& command, const std::string& at) {
    std::string text = run(context, {command}, std::nullopt, true, false);
    platform::writeFileAtomically(at, text);
}

std::string Utils::getHomeDirectory() {
    if (platform::effectiveUserId() != 0) return platform::processHomeDirectory();
    auto sudoUser = platform::environmentVariable("SUDO_USER");
    std::optional<std::string> home;
    if (sudoUser) {
        home = platform::homeDirectoryForUser(*sudoUser);
    } else if (auto self = platform::userAccountById(0); self && !self->home.empty()) {
        home = self->home;
    }
    return home ? *home : platform::processHomeDirectory();
}

void Utils::createDir(const std::string& dirPath) {
    if (platform::isReachable(dirPath)) return;
    platform::createDirectories(dirPath);
}

std::optional<std::string> Utils::getVersionFromItem(const std::string& at) {
    auto info = platform::signedInfoDictionary(at);
    if (!info || !info->isDict()) return std::nullopt;
    if (auto v = info->stringFor(BundleVersionKey())) return v;
    return info->stringFor("CFBundleShortVersionString");
}

const std::string& Utils::BundleVersionKey() {
    static const std::string key = "CFBundleVersion";
    return key;
}

std::string Utils::listForm(const Command& command) {
    std::string s = "[";
    for (size_t i = 0; i < command.size(); ++i) {
        if (i) s += ", ";
        s += '"';
        for (char c : command[i]) {
            if (c == '"' || c == '\\') s += '\\';
            s += c;
        }
        s += '"';
    }
    s += ']';
    return s;
}

}  // namespace kelvarin
