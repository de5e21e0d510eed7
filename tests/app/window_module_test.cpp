// Which libraries the executable loads: the window's only for a window, so
// that headless runs and sends stay small and need no display libraries.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ScopedTempDir.h"

// Starts the built program as a child process with the dynamic loader's tracing switched on, then
// searches the trace for libraries whose initialisers ran. One test lets console runs exit before
// reading the trace; the other polls it while the window is up and then kills the child. Each test
// gives its traces a directory of its own, and both need a loader that honours LD_DEBUG, as
// glibc's does.
extern char** environ;

namespace {

using namespace std::chrono_literals;

// The dynamic loader's account of what it loaded, one file per process.
std::string loaderLog(const std::string& dir) {
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        all += text.str();
    }
    return all;
}

// Returns the child's pid, or -1 when the spawn failed, so callers check it before waiting.
pid_t start(const std::vector<std::string>& args, const std::string& logPrefix) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view v(*e);
        // Inherited values go first, or the child would have two entries of one name. The LD_DEBUG
        // prefix covers LD_DEBUG_OUTPUT too.
        if (v.rfind("LD_DEBUG", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0) continue;
        env.emplace_back(v);
    }
    env.push_back("LD_DEBUG=libs");
    // The loader adds a dot and the pid to this prefix; the directory must already exist.
    env.push_back("LD_DEBUG_OUTPUT=" + logPrefix);
    env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> argv{const_cast<char*>(KELVARIN_PROFILER_BIN)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // These pointers lead into env's strings, so env must not change from here until the spawn.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

int finish(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Whether the loader ran the initialisers of `library`, i.e. loaded it.
bool loaded(const std::string& log, const char* library) {
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        // Both parts must be on one line: the loader also names libraries it is merely searching
        // for.
        if (line.find("calling init: ") != std::string::npos &&
            line.find(library) != std::string::npos)
            return true;
    }
    return false;
}

TEST(WindowModule, ConsoleModesNeverLoadTheWindowLibraries) {
    kelvarin::test::ScopedTempDir dir;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, std::vector<std::string>{"--help"},
          std::vector<std::string>{"--send", "/nonexistent.zip", "--upload",
                                   "https://127.0.0.1:9/files"}}) {
        SCOPED_TRACE(args.front());
        // Emptied for each run, or the traces of the previous arguments would count for these.
        std::filesystem::remove_all(dir.path + "/log");
        std::filesystem::create_directories(dir.path + "/log");
        pid_t pid = start(args, dir.path + "/log/ld");
        ASSERT_GT(pid, 0);
        finish(pid);
        std::string log = loaderLog(dir.path + "/log");
        // Without this positive check an empty log would let the three negative ones below pass.
        ASSERT_TRUE(loaded(log, "libQt6Core")) << "the loader's log was not written";
        EXPECT_FALSE(loaded(log, "libvandrell_window")) << log.substr(0, 4000);
        EXPECT_FALSE(loaded(log, "libQt6Gui"));
        EXPECT_FALSE(loaded(log, "libQt6Widgets"));
    }
}

TEST(WindowModule, TheWindowLoadsItsModule) {
    kelvarin::test::ScopedTempDir dir;
    std::filesystem::create_directories(dir.path + "/log");
    pid_t pid = start({}, dir.path + "/log/ld");
    ASSERT_GT(pid, 0);
    // At most 600 polls of 100 ms, so about a minute, for the window to come up.
    std::string log;
    // The window's event loop runs until it is told to quit.
    for (int i = 0; i < 600 && !loaded(log, "libQt6Widgets"); ++i) {
        std::this_thread::sleep_for(100ms);
        log = loaderLog(dir.path + "/log");
    }
    ::kill(pid, SIGKILL);
    finish(pid);
    EXPECT_TRUE(loaded(log, "libvandrell_window.so"));
    EXPECT_TRUE(loaded(log, "libQt6Widgets"));
}

}  // namespace
