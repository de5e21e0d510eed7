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

ProcessResult runPipeline(const std::vector<std::vector<std::string>>& commands,
                          const ProcessOptions& options) {
    ProcessResult result;
    if (commands.empty()) {
        result.error = "no command";
        return result;
    }
    for (const auto& c : commands) {
        if (c.empty() || c.front().empty()) {
            result.error = "empty command";
            return result;
        }
    }

    if (cancelRequested(options.cancel)) {
        result.cancelled = true;
        result.error = "cancelled";
        return result;
    }
    const auto deadline = Clock::now() + options.timeout;
    std::vector<pid_t> pids;
    pid_t group = 0;
    Fd previousRead;
    Fd lastRead;
    int spawnError = 0;

    Fd devNull(::open("/dev/null", O_RDONLY | O_CLOEXEC));

    for (size_t i = 0; i < commands.size(); ++i) {
        Fd readEnd, writeEnd;
        if (!makePipe(readEnd, writeEnd)) {
            spawnError = errno;
            break;
        }
        posix_spawn_file_actions_t fa;
        posix_spawnattr_t attr;
        posix_spawn_file_actions_init(&fa);
        posix_spawnattr_init(&attr);
        int inFd = i == 0 ? devNull.fd : previousRead.fd;
        if (inFd >= 0) posix_spawn_file_actions_adddup2(&fa, inFd, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&fa, writeEnd.fd,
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
        for (const auto& a : commands[i]) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = 0;
        int rc = ::posix_spawn(&pid, argv[0], &fa, &attr, argv.data(), childEnvironmentBlock());
        posix_spawn_file_actions_destroy(&fa);
        posix_spawnattr_destroy(&attr);
        if (rc != 0) {
            spawnError = rc;
            break;
        }
        if (group == 0) group = pid;
        pids.push_back(pid);
        writeEnd.reset();
        previousRead = std::move(readEnd);
    }

    if (spawnError != 0 || pids.size() != commands.size()) {
        // Stop what was started; leave nothing running or unreaped.
        if (group > 0) ::kill(-group, SIGKILL);
        for (pid_t p : pids) reapBlocking(p);
        result.error = std::strerror(spawnError ? spawnError : EINVAL);
        return result;
    }
    result.started = true;
    lastRead = std::move(previousRead);

    // Most commands print a little; one that fills a whole read gets a
    // wider pipe and a larger buffer, so a flood costs fewer wake-ups of
    // both sides.
    char small[1 << 16];
    std::vector<char> large;
    char* buf = small;
    size_t bufSize = sizeof small;
    bool killed = false;
    bool cancelled = false;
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
            ::kill(-group, SIGKILL);
            killed = true;
            break;
        }
        if (!drainUntil && cancelRequested(options.cancel)) {
            ::kill(-group, SIGKILL);
            killed = cancelled = true;
            // What the tool printed before the stop is still in the pipe:
            // keep it (its writers are gone, so the end comes soon).
            drainUntil = Clock::now() + kCancelCheckInterval * 5;
            continue;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        (drainUntil ? *drainUntil : deadline) - now)
                        .count();
        pollfd p{lastRead.fd, POLLIN, 0};
        int pr = ::poll(&p, 1,
                        static_cast<int>(std::min<long long>(left, wakeInterval(options.cancel))));
        if (pr < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (pr == 0) continue;
        ssize_t n = ::read(lastRead.fd, buf, bufSize);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            break;
        }
        if (n == 0) break;
        if (static_cast<size_t>(n) == sizeof small && large.empty()) {
            ::fcntl(lastRead.fd, F_SETPIPE_SZ, kLargePipe);
            large.resize(kLargePipe);
        }
        if (options.sink) {
            if (!result.sinkFailed && !options.sink(std::string_view(buf, static_cast<size_t>(n))))
                result.sinkFailed = true;
            if (result.sinkFailed && options.stopWhenSinkRefuses) {
                ::kill(-group, SIGKILL);
                killed = result.stoppedAtSink = true;
                break;
            }
            continue;
        }
        size_t room = options.maxOutputBytes > result.output.size()
                          ? options.maxOutputBytes - result.output.size()
                          : 0;
        size_t take = std::min(room, static_cast<size_t>(n));
        result.output.append(buf, take);
        if (take < static_cast<size_t>(n)) result.truncated = true;
    }
    lastRead.reset();

    for (pid_t p : pids) {
        Ending ending;
        bool reaped = false;
        if (!killed) {
            reaped = reapUntil(p, deadline, ending, options.cancel);
            if (!reaped) {
                ::kill(-group, SIGKILL);
                killed = true;
                cancelled = cancelRequested(options.cancel) && Clock::now() < deadline;
            }
        }
        if (!reaped) ending = reapBlocking(p);
        result.exitCodes.push_back(ending.code);
        result.signals.push_back(ending.signal);
    }
    result.cancelled = cancelled;
    result.timedOut = killed && !cancelled && !result.stoppedAtSink;
    return result;
}

}  // namespace kelvarin::platform
