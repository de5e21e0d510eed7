/*
 * Runs real child processes, mostly small shell scripts written on the spot, and checks the text,
 * the exit status and the cleanup that come back. Utils::run returns text only, runWithStatus adds
 * how the last process ended, and dump writes to a file. Cases that need a time bound or a log
 * build their own context; the others that go through Utils share one. Several end by looking in
 * /proc for zombies, which expects children to be reaped before a call returns.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <vector>

#include "ScopedTempDir.h"
#include "core/Logger.h"
#include "core/RunContext.h"
#include "core/Utils.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

using kelvarin::Utils;
namespace platform = kelvarin::platform;

namespace {

// A run without a log: what these cases check is the returned text.
const kelvarin::RunContext& quietRun() {
    static const kelvarin::RunContext context;
    return context;
}

struct TempDir : kelvarin::test::ScopedTempDir {
    TempDir() : ScopedTempDir("kelvarin-runner") {}
    std::string script(const std::string& name, const std::string& body, mode_t mode = 0755) const {
        std::string p = path + "/" + name;
        platform::writeFileAtomically(p, "#!/bin/sh\n" + body + "\n", mode);
        ::chmod(p.c_str(), mode);
        return p;
    }
};

// Children of this process that have exited but were not reaped.
int zombieChildren() {
    int zombies = 0;
    std::string self = std::to_string(::getpid());
    DIR* d = ::opendir("/proc");
    while (dirent* e = ::readdir(d)) {
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string pid, comm, state, ppid;
        // The fields are pid, command name, state and parent pid. An entry without a readable stat
        // file, or a process that ends meanwhile, fails the extraction and is passed over.
        if (stat >> pid >> comm >> state >> ppid && ppid == self && state == "Z") ++zombies;
    }
    ::closedir(d);
    return zombies;
}

}  // namespace

TEST(Runner, ProgramsThatCannotRunGiveEmptyTextEvenWithHeader) {
    TempDir t;
    // No execute bit for anybody, so the script cannot be started even by root.
    std::string notExec = t.script("plain", "echo no", 0644);
    struct Case {
        const char* what;
        std::vector<std::string> cmd;
    } cases[] = {
        {"missing", {"/nonexistent/tool"}},
        {"folder", {t.path}},
        {"not executable", {notExec}},
    };
    for (const auto& c : cases) {
        // Asked for the header and yet empty: the header is added only when the pipeline did
        // start.
        EXPECT_EQ(Utils::run(quietRun(), {c.cmd}, std::nullopt, true, false), "") << c.what;
    }
    std::string ok = t.script("ok", "echo hi");
    EXPECT_EQ(Utils::run(quietRun(), {{ok}}, notExec, true, false), "")
        << "working directory is a file";
    EXPECT_EQ(Utils::run(quietRun(), {{"/bin/echo", "a"}, {notExec}}, std::nullopt, true, false),
              "")
        << "a later command that cannot run starts nothing";
}

TEST(Runner, HeaderOutputAndStreams) {
    TempDir t;
    std::string both = t.script("both", "echo out; echo err >&2");
    std::string quiet = t.script("quiet", "true");
    EXPECT_EQ(Utils::run(quietRun(), {{both, "x y"}}, std::nullopt, true, false),
              "[" + both + " x y]\nout\n");
    EXPECT_EQ(Utils::run(quietRun(), {{both}}, std::nullopt, true, true), "[" + both + "]\nerr\n");
    EXPECT_EQ(Utils::run(quietRun(), {{both}}, std::nullopt, false, false), "out\n");
    // Ran but printed nothing: the bare header tells this apart from a program that could not
    // start, which gives "".
    EXPECT_EQ(Utils::run(quietRun(), {{quiet}}, std::nullopt, true, false), "[" + quiet + "]\n");
    std::string pwd = t.script("pwd", "pwd");
    EXPECT_EQ(Utils::run(quietRun(), {{pwd}}, t.path, false, false), t.path + "\n");
}

TEST(Runner, PipelineFeedsCapturedStreamToNextCommand) {
    TempDir t;
    std::string first = t.script("first", "echo one; echo two >&2");
    std::string upper = t.script("upper", "tr a-z A-Z");
    EXPECT_EQ(Utils::run(quietRun(), {{first}, {upper}}, std::nullopt, true, false),
              "[" + first + " | " + upper + "]\nONE\n");
    // Only the last command's stream comes back. tr writes nothing to stderr, so the text is empty
    // although first wrote "two" to its own.
    EXPECT_EQ(Utils::run(quietRun(), {{first}, {upper}}, std::nullopt, false, true), "");
}

TEST(Runner, InvalidUtf8KeepsItsTextWithReplacementCharacters) {
    TempDir t;
    std::string bad = t.script("bad", "printf 'ok \\377 end\\n'");
    EXPECT_EQ(Utils::run(quietRun(), {{bad}}, std::nullopt, false, false), "ok \xEF\xBF\xBD end\n");
}

TEST(Runner, HungCommandIsStoppedAtTheBoundAndReported) {
    TempDir t;
    // The child in the background leaves its pid: the bound must end it too
    // (the whole group), not the leader alone.
    std::string hang = t.script("hang", "echo started; sleep 30 & echo $! > " + t.path +
                                            "/child.pid; sleep 30; echo never");
    auto logPath = t.path + "/tool.log";
    auto log = std::make_shared<kelvarin::Logger>(logPath);
    kelvarin::RunContext run(log);
    run.commandTimeout = std::chrono::milliseconds(300);
    auto start = std::chrono::steady_clock::now();
    // The background sleep inherits the script's output, so the pipe would stay open if only the
    // shell were killed.
    auto outcome = Utils::runWithStatus(run, {{hang}}, std::nullopt, true, false);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(outcome.timedOut);
    EXPECT_EQ(outcome.text, "[" + hang + "]\nstarted\n");
    EXPECT_LT(took, std::chrono::seconds(10));
    auto text = platform::readFile(logPath).value_or("");
    EXPECT_NE(text.find("[error][run(cmds:workingDirectory:prepend:stderr:)]"), std::string::npos);
    EXPECT_NE(text.find(hang), std::string::npos);
    EXPECT_EQ(zombieChildren(), 0);
    std::string pid = platform::readFile(t.path + "/child.pid").value_or("");
    while (!pid.empty() && pid.back() == '\n') pid.pop_back();
    ASSERT_FALSE(pid.empty());
    // Gone, or a zombie waiting for init: never still sleeping.
    std::string stat;
    // The background sleep is not a direct child of this process, so zombieChildren() cannot be
    // relied on for it and its pid is polled instead, for up to 100 x 20 ms = 2 s.
    for (int i = 0; i < 100; ++i) {
        std::ifstream in("/proc/" + pid + "/stat");
        stat.clear();
        std::getline(in, stat);
        // An empty line means the stat file is gone. The state follows the name in parentheses,
        // hence ") Z".
        if (stat.empty() || stat.find(") Z") != std::string::npos) break;
        ::usleep(20000);
    }
    EXPECT_TRUE(stat.empty() || stat.find(") Z") != std::string::npos) << stat;
}

TEST(Runner, ExitCodesAndNoZombies) {
    TempDir t;
    std::string fail = t.script("fail", "exit 3");
    for (int i = 0; i < 20; ++i) {
        auto o = Utils::runWithStatus(quietRun(), {{fail}}, std::nullopt, false, false);
        EXPECT_EQ(o.exitCode, 3);
    }
    Utils::run(quietRun(), {{"/bin/echo", "x"}, {fail}}, std::nullopt, false, false);
    EXPECT_EQ(zombieChildren(), 0);
}

TEST(Runner, TellsHowTheLastProcessEnded) {
    TempDir t;
    struct Case {
        const char* name;
        std::string body;
        int exitCode;
        int signal;
        bool timedOut;
    };
    // An exit code and a signal exclude each other: exitCode is -1 after a signal, signal is 0
    // after an exit.
    const std::vector<Case> cases = {
        {"exits", "exit 7", 7, 0, false},
        {"crashes", "kill -SEGV $$", -1, SIGSEGV, false},
        {"aborts", "kill -ABRT $$", -1, SIGABRT, false},
        // Stopped at the bound: the signal the bound sent.
        {"hangs", "sleep 30", -1, SIGKILL, true},
    };
    kelvarin::RunContext run;
    run.commandTimeout = std::chrono::milliseconds(300);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string tool = t.script(c.name, c.body);
        auto o = Utils::runWithStatus(run, {{tool}}, std::nullopt, false, false);
        EXPECT_TRUE(o.started);
        EXPECT_EQ(o.exitCode, c.exitCode);
        EXPECT_EQ(o.signal, c.signal);
        EXPECT_EQ(o.timedOut, c.timedOut);
        // Only the last process of a pipeline counts.
        auto piped = Utils::runWithStatus(run, {{tool}, {"/bin/cat"}}, std::nullopt, false, false);
        // cat ends normally once a crashed tool's end of the pipe closes, so no signal is
        // reported. Behind the hanging tool it waits for input until the bound kills it too.
        EXPECT_EQ(piped.signal, c.timedOut ? SIGKILL : 0);
    }
    EXPECT_EQ(zombieChildren(), 0);
}

TEST(Runner, LargeOutputIsCapturedWhole) {
    TempDir t;
    // Far more than a pipe holds, so the output must be read while the child still runs. The zero
    // bytes are turned into "a".
    std::string big = t.script("big", "head -c 5000000 /dev/zero | tr '\\0' a");
    auto text = Utils::run(quietRun(), {{big}}, std::nullopt, false, false);
    EXPECT_EQ(text.size(), 5000000u);
}

TEST(Runner, ListForm) {
    EXPECT_EQ(Utils::listForm({"/bin/ps", "aux"}), R"(["/bin/ps", "aux"])");
    EXPECT_EQ(Utils::listForm({"/x", "a\"b"}), R"(["/x", "a\"b"])");
}

// A sink that can take no more (a full disk) must not leave the child
// blocked on a full pipe: the rest is read and dropped until it ends.
TEST(Runner, RefusedOutputIsDrainedSoTheChildEnds) {
    TempDir t;
    std::string flood = t.script("flood", "head -c 20000000 /dev/zero; exit 7");
    size_t calls = 0;
    platform::ProcessOptions options;
    options.timeout = std::chrono::seconds(60);
    options.sink = [&](std::string_view) {
        ++calls;
        return false;
    };
    auto result = platform::runPipeline({{flood}}, options);
    EXPECT_TRUE(result.started);
    EXPECT_FALSE(result.timedOut);
    EXPECT_TRUE(result.sinkFailed);
    // After the first refusal the sink is not called again, while reading goes on.
    EXPECT_EQ(calls, 1u);
    EXPECT_EQ(result.exitCodes, std::vector<int>{7});
    EXPECT_TRUE(result.output.empty());
}

// A report keeps, at the bound, what was streamed before it: header first,
// invalid bytes repaired, NUL bytes kept.
TEST(Runner, DumpAtTheBoundKeepsWhatWasStreamed) {
    TempDir t;
    // The three bytes of the euro sign, e2 82 ac, are split over two writes, so an unfinished
    // sequence must wait for its rest and not be repaired at once; \377 can never be valid.
    std::string slow =
        t.script("slow", "printf 'a\\0b \\342\\202'; printf '\\254 \\377\\n'; sleep 30");
    kelvarin::RunContext run;
    run.commandTimeout = std::chrono::milliseconds(500);
    const std::string out = t.path + "/report.txt";
    Utils::dump(run, {slow}, out);
    // The length is given because the NUL would end the literal early: 4 bytes up to the first
    // space, 3 for the euro sign, a space, 3 for the replacement character and the newline make
    // 12.
    EXPECT_EQ(platform::readFile(out).value_or("<none>"),
              "[" + slow + "]\n" + std::string("a\0b \xE2\x82\xAC \xEF\xBF\xBD\n", 12));
    EXPECT_EQ(zombieChildren(), 0);
}
