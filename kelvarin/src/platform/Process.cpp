#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/ChildEnvironment.h"

namespace kelvarin::platform {

namespace {

using Clock = std::chrono::steady_clock;

// The widest pipe an unprivileged process may ask for by default.
constexpr int kLargePipe = 1 << 20;

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
    Fd& operator=(Fd&& o) noexcept {
        reset();
        fd = o.fd;
        o.fd = -1;
        return *this;
    }
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

bool makePipe(Fd& r, Fd& w) {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return false;
    r = Fd(p[0]);
    w = Fd(p[1]);
    return true;
}

// How a reaped child ended: its exit status, or the signal that ended it.
struct Ending {
    int code = -1;
    int signal = 0;
};

Ending endingOf(int status) {
    Ending e;
    if (WIFEXITED(status)) e.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
    return e;
}

// Waits for a child until the deadline; true when it was reaped. The
// output has ended by now, so the child is usually moments from its exit:
// a process descriptor wakes us right then; where there is none, pauses
// start short and grow, for long runners, to 5 ms.
bool cancelRequested(const std::atomic<bool>* cancel) { return cancel && cancel->load(); }

// The longest a wait may sleep before it looks at the cancel flag again.
long long wakeInterval(const std::atomic<bool>* cancel) {
    return cancel ? kCancelCheckInterval.count() : 1000;
}

bool reapUntil(pid_t pid, Clock::time_point deadline, Ending& ending,
               const std::atomic<bool>* cancel = nullptr) {
    auto tryReap = [&](bool& done) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) ending = endingOf(status);
        done = r == pid || (r < 0 && errno != EINTR);
    };
    bool done = false;
    tryReap(done);
    if (done) return true;
#ifdef SYS_pidfd_open
    int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidFd >= 0) {
        for (;;) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            if (left < 0) left = 0;
            pollfd p{pidFd, POLLIN, 0};
            int pr = ::poll(&p, 1,
                            static_cast<int>(std::min<long long>(left + 1, wakeInterval(cancel))));
            if (pr < 0 && errno != EINTR) break;
            tryReap(done);
            if (done || Clock::now() >= deadline || cancelRequested(cancel)) break;
        }
        ::close(pidFd);
        return done;
    }
#endif
    auto pause = std::chrono::microseconds(20);
    for (;;) {
        if (Clock::now() >= deadline || cancelRequested(cancel)) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(5));
        tryReap(done);
        if (done) return true;
    }
}

Ending reapBlocking(pid_t pid) {
    int status = 0;
    for (;;) {
        pid_t r = ::waitpid(pid, &status, 0);
        if (r == pid) return endingOf(status);
        if (r < 0 && errno != EINTR) return {};
    }
}

}  // namespace

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return ::access(path.c_str(), X_OK) == 0;
}

namespace {

// Why a pipeline cannot start at all; nullopt when it may.
std::optional<std::string> whyNotStartable(const std::vector<std::vector<std::string>>& commands) {
    if (commands.empty()) return "no command";
    for (const auto& c : commands)
        if (c.empty() || c.front().empty()) return "empty command";
    return std::nullopt;
}

// Starts one process of the pipeline in `group` (0: a new group of its
// own) with standard input from `inFd` and its captured stream into
// `outFd`; every other descriptor closed, the signals a shell would reset
// reset. The spawn's error, 0 on success.
int spawnOne(const std::vector<std::string>& command, int inFd, int outFd, pid_t group,
             const ProcessOptions& options, pid_t& pid) {
    posix_spawn_file_actions_t fa;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&fa);
    posix_spawnattr_init(&attr);
    if (inFd >= 0) posix_spawn_file_actions_adddup2(&fa, inFd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&fa, outFd,
                                     options.captureStderr ? STDERR_FILENO : STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
    if (options.workingDirectory)
        posix_spawn_file_actions_addchdir_np(&fa, options.workingDirectory->c_str());
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setpgroup(&attr, group);
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> argv;
    for (const auto& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int rc = ::posix_spawn(&pid, argv[0], &fa, &attr, argv.data(), childEnvironmentBlock());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    return rc;
}

// The processes of a started pipeline and the read end of its last pipe.
struct Pipeline {
    std::vector<pid_t> pids;
    pid_t group = 0;
    Fd lastRead;
    int error = 0;  // why a start failed; 0 when every process runs
};

// Starts every command, each reading the one before (the first /dev/null).
// A start that fails stops the others: they are killed and reaped.
Pipeline startPipeline(const std::vector<std::vector<std::string>>& commands,
                       const ProcessOptions& options) {
    Pipeline pipeline;
    Fd devNull(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    Fd previousRead;
    for (size_t i = 0; i < commands.size(); ++i) {
        Fd readEnd, writeEnd;
        if (!makePipe(readEnd, writeEnd)) {
            pipeline.error = errno;
            break;
        }
        pid_t pid = 0;
        const int inFd = i == 0 ? devNull.fd : previousRead.fd;
        const int rc = spawnOne(commands[i], inFd, writeEnd.fd, pipeline.group, options, pid);
        if (rc != 0) {
            pipeline.error = rc;
            break;
        }
        if (pipeline.group == 0) pipeline.group = pid;
        pipeline.pids.push_back(pid);
        writeEnd.reset();
        previousRead = std::move(readEnd);
    }
    if (pipeline.error != 0 || pipeline.pids.size() != commands.size()) {
        // Stop what was started; leave nothing running or unreaped.
        if (pipeline.group > 0) ::kill(-pipeline.group, SIGKILL);
        for (pid_t p : pipeline.pids) reapBlocking(p);
        if (pipeline.error == 0) pipeline.error = EINVAL;
        pipeline.pids.clear();
        return pipeline;
    }
    pipeline.lastRead = std::move(previousRead);
    return pipeline;
}

// How the reading of the output ended.
struct Stop {
    bool killed = false;
    bool cancelled = false;
};

// Hands one piece of output to the sink, or keeps it within the bound.
// False when the sink refused it and the pipeline is to stop at once.
bool takeOutput(std::string_view piece, const ProcessOptions& options, ProcessResult& result) {
    if (options.sink) {
        if (!result.sinkFailed && !options.sink(piece)) result.sinkFailed = true;
        return !(result.sinkFailed && options.stopWhenSinkRefuses);
    }
    const size_t room = options.maxOutputBytes > result.output.size()
                            ? options.maxOutputBytes - result.output.size()
                            : 0;
    const size_t take = std::min(room, piece.size());
    result.output.append(piece.data(), take);
    if (take < piece.size()) result.truncated = true;
    return true;
}

// Reads the last process's output until it ends, the deadline passes (the
// group is killed) or the run is cancelled (killed, and what is still in
// the pipe kept).
Stop readOutput(Pipeline& pipeline, Clock::time_point deadline, const ProcessOptions& options,
                ProcessResult& result) {
    // Most commands print a little; one that fills a whole read gets a
    // wider pipe and a larger buffer, so a flood costs fewer wake-ups of
    // both sides.
    char small[1 << 16];
    std::vector<char> large;
    char* buf = small;
    size_t bufSize = sizeof small;
    Stop stop;
    const int fd = pipeline.lastRead.fd;
    std::optional<Clock::time_point> drainUntil;
    for (;;) {
        if (!large.empty()) {
            buf = large.data();
            bufSize = large.size();
        }
        auto now = Clock::now();
        if (drainUntil) {
            if (now >= *drainUntil) break;
        } else if (now >= deadline) {
            ::kill(-pipeline.group, SIGKILL);
            stop.killed = true;
            break;
        }
        if (!drainUntil && cancelRequested(options.cancel)) {
            ::kill(-pipeline.group, SIGKILL);
            stop.killed = stop.cancelled = true;
            // What the tool printed before the stop is still in the pipe:
            // keep it (its writers are gone, so the end comes soon).
            drainUntil = Clock::now() + kCancelCheckInterval * 5;
            continue;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        (drainUntil ? *drainUntil : deadline) - now)
                        .count();
        pollfd p{fd, POLLIN, 0};
        int pr = ::poll(&p, 1,
                        static_cast<int>(std::min<long long>(left, wakeInterval(options.cancel))));
        if (pr < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (pr == 0) continue;
        ssize_t n = ::read(fd, buf, bufSize);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            break;
        }
        if (n == 0) break;
        if (static_cast<size_t>(n) == sizeof small && large.empty()) {
            ::fcntl(fd, F_SETPIPE_SZ, kLargePipe);
            large.resize(kLargePipe);
        }
        if (!takeOutput(std::string_view(buf, static_cast<size_t>(n)), options, result)) {
            ::kill(-pipeline.group, SIGKILL);
            stop.killed = result.stoppedAtSink = true;
            break;
        }
    }
    pipeline.lastRead.reset();
    return stop;
}

// Reaps every process: within the deadline while none was killed (one that
// outlives it, or a cancel, kills the group), then without a bound.
void reapAll(const Pipeline& pipeline, Clock::time_point deadline, const ProcessOptions& options,
             Stop& stop, ProcessResult& result) {
    for (pid_t p : pipeline.pids) {
        Ending ending;
        bool reaped = false;
        if (!stop.killed) {
            reaped = reapUntil(p, deadline, ending, options.cancel);
            if (!reaped) {
                ::kill(-pipeline.group, SIGKILL);
                stop.killed = true;
                stop.cancelled = cancelRequested(options.cancel) && Clock::now() < deadline;
            }
        }
        if (!reaped) ending = reapBlocking(p);
        result.exitCodes.push_back(ending.code);
        result.signals.push_back(ending.signal);
    }
}

}  // namespace

ProcessResult runPipeline(const std::vector<std::vector<std::string>>& commands,
                          const ProcessOptions& options) {
    ProcessResult result;
    if (auto why = whyNotStartable(commands)) {
        result.error = std::move(*why);
        return result;
    }
    if (cancelRequested(options.cancel)) {
        result.cancelled = true;
        result.error = "cancelled";
        return result;
    }
    const auto deadline = Clock::now() + options.timeout;
    Pipeline pipeline = startPipeline(commands, options);
    if (pipeline.error != 0) {
        result.error = std::strerror(pipeline.error);
        return result;
    }
    result.started = true;
    Stop stop = readOutput(pipeline, deadline, options, result);
    reapAll(pipeline, deadline, options, stop, result);
    result.cancelled = stop.cancelled;
    result.timedOut = stop.killed && !stop.cancelled && !result.stoppedAtSink;
    return result;
}

}  // namespace kelvarin::platform
