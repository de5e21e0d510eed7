// Steps that run at once write what they would write in turn: log lines in
// the order the steps were added, the run record in that order too, and
// a cancel keeps steps from starting and kills the tools that run.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ScopedTempDir.h"
#include "core/Logger.h"
#include "core/RunContext.h"
#include "core/RunRecord.h"
#include "core/StepScheduler.h"
#include "core/Utils.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

using kelvarin::RunContext;
using kelvarin::StepOutcome;
using kelvarin::StepScheduler;
using kelvarin::StepScope;
using Clock = std::chrono::steady_clock;
namespace platform = kelvarin::platform;

namespace {

struct TestRun : kelvarin::test::ScopedTempDir {
    std::string logPath;
    std::shared_ptr<RunContext> context;

    explicit TestRun(unsigned jobs) : ScopedTempDir("kelvarin-scheduler") {
        logPath = path + "/tool.log";
        context = std::make_shared<RunContext>(std::make_shared<kelvarin::Logger>(logPath));
        context->record = std::make_shared<kelvarin::RunRecord>();
        context->jobs = jobs;
    }
    // The messages of the log, without time stamps and levels.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        std::ifstream in(logPath);
        for (std::string line; std::getline(in, line);) {
            auto close = line.rfind(']');
            out.push_back(close == std::string::npos ? line : line.substr(close + 1));
        }
        return out;
    }
};

// "s<i>()" (built in place: g++ 12 warns wrongly about "s" + std::string).
std::string stepName(size_t i) {
    std::string name = "s";
    name += std::to_string(i);
    name += "()";
    return name;
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Steps whose later ones end first: step i sleeps (n - i) * 15 ms between
// its two lines, and logs a nested line from a helper of its own.
void addSteps(StepScheduler& steps, RunContext& context, int n) {
    for (int i = 0; i < n; ++i) {
        steps.add("system", "step" + std::to_string(i) + "()", [&context, i, n] {
            StepScope step(context, "system", "step" + std::to_string(i) + "()",
                           "begin " + std::to_string(i));
            sleepMs((n - i) * 15);
            StepScheduler::forEach(context, 3, [&](size_t k) {
                sleepMs(static_cast<int>(3 - k) * 5);
                context.info("part " + std::to_string(i) + "." + std::to_string(k), "f");
                kelvarin::CommandRecord command;
                command.pipeline = {{"part", std::to_string(k)}};
                StepScope::addCommand(std::move(command));
            });
            context.info("end " + std::to_string(i), "f");
        });
    }
}

std::vector<std::string> expectedMessages(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        out.push_back("begin " + std::to_string(i));
        for (int k = 0; k < 3; ++k)
            out.push_back("part " + std::to_string(i) + "." + std::to_string(k));
        out.push_back("end " + std::to_string(i));
    }
    return out;
}

}  // namespace

TEST(StepScheduler, LogAndRecordFollowTheOrderOfTheStepsHoweverTheyInterleave) {
    for (unsigned jobs : {1u, 2u, 4u, 8u}) {
        SCOPED_TRACE(jobs);
        TestRun run(jobs);
        StepScheduler steps(*run.context);
        addSteps(steps, *run.context, 6);
        steps.run();
        EXPECT_EQ(run.messages(), expectedMessages(6));
        auto records = run.context->record->steps();
        ASSERT_EQ(records.size(), 6u);
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].function, "step" + std::to_string(i) + "()");
            // A step's commands run at once are recorded in their order too.
            ASSERT_EQ(records[i].commands.size(), 3u);
            for (size_t k = 0; k < 3; ++k)
                EXPECT_EQ(records[i].commands[k].pipeline[0][1], std::to_string(k));
        }
        // Not a speed check: with one job nothing overlaps at all.
        if (jobs == 1) {
            for (size_t i = 1; i < records.size(); ++i)
                EXPECT_GE(records[i].startOffset,
                          records[i - 1].startOffset + records[i - 1].duration);
        }
    }
}

TEST(StepScheduler, OneJobRunsEveryStepInTurnOnTheCallingThread) {
    TestRun run(1);
    StepScheduler steps(*run.context);
    std::vector<std::thread::id> threads;
    std::vector<int> order;
    for (int i = 0; i < 5; ++i) {
        steps.add("apps", "s()", [&, i] {
            threads.push_back(std::this_thread::get_id());
            order.push_back(i);
        });
    }
    steps.run();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    for (auto id : threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(StepScheduler, AStepStartsOnlyAfterTheOneItFollows) {
    TestRun run(4);
    StepScheduler steps(*run.context);
    std::atomic<bool> folderMade{false};
    std::atomic<int> earlyStarts{0};
    size_t folder = steps.add({}, "collect()", [&] {
        sleepMs(60);
        folderMade = true;
    });
    for (int i = 0; i < 6; ++i) {
        steps.add(
            "apps", "s()", [&] { earlyStarts += folderMade ? 0 : 1; }, folder);
    }
    steps.run();
    EXPECT_EQ(earlyStarts, 0);
}

TEST(StepScheduler, ACancelLeavesTheRestOutAndRecordsThemCancelled) {
    for (unsigned jobs : {1u, 3u}) {
        SCOPED_TRACE(jobs);
        TestRun run(jobs);
        StepScheduler steps(*run.context);
        std::atomic<int> ran{0};
        for (int i = 0; i < 10; ++i) {
            steps.add("system", stepName(i), [&, i] {
                StepScope step(*run.context, "system", stepName(i));
                ++ran;
                if (i == 2) run.context->cancelled = true;
                sleepMs(20);
            });
        }
        steps.run();
        EXPECT_LE(ran, static_cast<int>(jobs) + 2);
        auto records = run.context->record->steps();
        ASSERT_EQ(records.size(), 10u);
        int cancelled = 0;
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].function, stepName(i));
            if (records[i].outcome == StepOutcome::Cancelled) ++cancelled;
        }
        EXPECT_EQ(cancelled, 10 - ran);
    }
}

TEST(StepScheduler, EveryStepRunsOnceWhenJobsExceedSteps) {
    TestRun run(16);
    StepScheduler steps(*run.context);
    std::atomic<int> ran{0};
    for (int i = 0; i < 3; ++i) steps.add("system", "s()", [&] { ++ran; });
    steps.run();
    EXPECT_EQ(ran, 3);
}

TEST(CommandSlots, NoMoreCommandsAtOnceThanJobs) {
    kelvarin::test::ScopedTempDir dir("kelvarin-slots");
    // Each child records itself in a folder while it runs; the most seen at
    // once is the bound.
    const std::string tool = dir.path + "/tool";
    platform::writeFileAtomically(tool,
                                  "#!/bin/sh\nd=\"$1\"\nmkdir -p \"$d/running\"\n"
                                  "touch \"$d/running/$$\"\n"
                                  "n=$(ls \"$d/running\" | wc -l)\necho $n >> \"$d/seen\"\n"
                                  "sleep 0.15\nrm \"$d/running/$$\"\n");
    ::chmod(tool.c_str(), 0755);
    for (unsigned jobs : {1u, 2u}) {
        SCOPED_TRACE(jobs);
        platform::removeItem(dir.path + "/seen");
        RunContext context;
        context.jobs = jobs;
        StepScheduler::forEach(context, 6, [&](size_t) {
            kelvarin::Utils::run(context, {{tool, dir.path}}, std::nullopt, false, false);
        });
        std::ifstream in(dir.path + "/seen");
        int most = 0, count = 0;
        for (int n; in >> n; ++count) most = std::max(most, n);
        EXPECT_EQ(count, 6);
        EXPECT_LE(most, static_cast<int>(jobs));
    }
}

TEST(RunnerCancel, ACancelKillsTheRunningGroupAndStartsNothingMore) {
    kelvarin::test::ScopedTempDir dir("kelvarin-cancel");
    const std::string pidFile = dir.path + "/pid";
    const std::string tool = dir.path + "/hang";
    // The tool's own child inherits its group: the cancel must reach it too.
    platform::writeFileAtomically(tool,
                                  "#!/bin/sh\nsleep 300 &\necho $! > \"$1\"\necho started\nwait\n");
    ::chmod(tool.c_str(), 0755);
    RunContext context;
    context.commandTimeout = std::chrono::minutes(5);
    std::thread canceller([&] {
        for (int i = 0; i < 500 && !platform::fileExists(pidFile); ++i) sleepMs(10);
        sleepMs(50);
        context.cancelled = true;
    });
    auto t0 = Clock::now();
    auto out =
        kelvarin::Utils::runWithStatus(context, {{tool, pidFile}}, std::nullopt, false, false);
    auto took = Clock::now() - t0;
    canceller.join();
    EXPECT_TRUE(out.started);
    EXPECT_TRUE(out.cancelled);
    EXPECT_FALSE(out.timedOut);
    EXPECT_EQ(out.text, "started\n");
    EXPECT_LT(took, std::chrono::seconds(60)) << "the cancel did not stop the command";
    std::ifstream in(pidFile);
    pid_t grandchild = 0;
    in >> grandchild;
    ASSERT_GT(grandchild, 0);
    // Killed with its group (it may linger as a zombie of init a moment).
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
        std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
        std::string s;
        std::getline(stat, s);
        gone = !stat || s.find(") Z") != std::string::npos;
        if (!gone) sleepMs(10);
    }
    EXPECT_TRUE(gone);

    // Once cancelled, nothing starts; the archive's zip still may.
    auto refused =
        kelvarin::Utils::runWithStatus(context, {{"/bin/echo", "x"}}, std::nullopt, false, false);
    EXPECT_FALSE(refused.started);
    EXPECT_TRUE(refused.cancelled);
    auto archive = kelvarin::Utils::runWithStatus(context, {{"/bin/echo", "x"}}, std::nullopt,
                                                  false, false, std::nullopt, false);
    EXPECT_TRUE(archive.started);
    EXPECT_EQ(archive.text, "x\n");
}

namespace {

// Waits until `done` holds, at most 10 s; false on the bound (a scheduler
// that cannot get there would otherwise hang the test).
template <typename Done>
bool waitFor(std::mutex& mutex, std::condition_variable& changed, Done done) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), done);
}

}  // namespace

TEST(StepScheduler, TheLongestStepThatMayStartStartsFirst) {
    // One worker is held by the longest step until the others have ended,
    // so the other worker shows the order: among the steps that may start,
    // the longest; among equals, the earlier.
    struct Row {
        const char* name;
        int usualMs;
        int after;  // -1: any time
    };
    const std::vector<Row> rows = {{"hold()", 1000, -1}, {"a()", 10, -1}, {"b()", 50, -1},
                                   {"c()", 30, 1},       {"d()", 100, 2}, {"e()", 30, -1}};
    TestRun run(2);
    StepScheduler steps(*run.context, [&](std::string_view function, std::string_view) {
        for (const auto& r : rows)
            if (function == r.name) return std::chrono::milliseconds(r.usualMs);
        return std::chrono::milliseconds(0);
    });
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> order;
    bool held = false;
    for (const auto& r : rows) {
        const std::string name = r.name;
        auto work = [&, name] {
            if (name == "hold()") {
                held = waitFor(mutex, changed, [&] { return order.size() == rows.size() - 1; });
            } else {
                std::lock_guard<std::mutex> lock(mutex);
                order.push_back(name);
            }
            changed.notify_all();
            run.context->info(name, "f");
        };
        steps.add("apps", name, work, r.after < 0 ? StepScheduler::kAnyTime : size_t(r.after));
    }
    steps.run();
    EXPECT_TRUE(held);
    EXPECT_EQ(order, (std::vector<std::string>{"b()", "d()", "e()", "a()", "c()"}));
    // The log still reads in the order the steps were added.
    EXPECT_EQ(run.messages(),
              (std::vector<std::string>{"hold()", "a()", "b()", "c()", "d()", "e()"}));
}

TEST(StepScheduler, NetworkProbesRunBesideTheJobsWithinTheirOwnBound) {
    // Two jobs, one held by a step that waits for every probe to have
    // started and another step to have ended: probes that took a job would
    // leave no room for the rest.
    TestRun run(2);
    StepScheduler steps(*run.context);
    std::mutex mutex;
    std::condition_variable changed;
    const unsigned probes = kelvarin::RunContext::kProbeJobs + 2;
    unsigned started = 0, running = 0, most = 0;
    bool otherEnded = false, held = false;
    steps.add("apps", "hold()", [&] {
        held = waitFor(mutex, changed, [&] { return started == probes && otherEnded; });
    });
    for (unsigned i = 0; i < probes; ++i) {
        kelvarin::StepTraits probe;
        probe.networkProbe = true;
        steps.add(
            "apps", "probe()",
            [&] {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    ++started;
                    most = std::max(most, ++running);
                }
                changed.notify_all();
                sleepMs(30);
                std::lock_guard<std::mutex> lock(mutex);
                --running;
            },
            StepScheduler::kAnyTime, probe);
    }
    steps.add("apps", "other()", [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            otherEnded = true;
        }
        changed.notify_all();
    });
    steps.run();
    EXPECT_TRUE(held);
    EXPECT_EQ(started, probes);
    EXPECT_LE(most, kelvarin::RunContext::kProbeJobs);
}

TEST(CommandSlots, AProbeDoesNotWaitForACommandSlot) {
    RunContext context;
    context.jobs = 1;
    // The run's one command slot is taken for the whole test.
    ASSERT_TRUE(context.commandSlots.acquire(context.cancelled, context.jobs));
    // A command would now wait; the cancel after 10 s ends this test if
    // the probe waits too.
    std::thread bound([&] {
        for (int i = 0; i < 1000 && !context.isCancelled(); ++i) sleepMs(10);
        context.cancelled = true;
    });
    auto text = kelvarin::Utils::run(context, {{"/bin/echo", "probe"}}, std::nullopt, false, false,
                                     kelvarin::Utils::Slot::NetworkProbe);
    const bool waited = context.isCancelled();
    context.cancelled = true;
    bound.join();
    EXPECT_FALSE(waited);
    EXPECT_EQ(text, "probe\n");
    context.commandSlots.release();
}
