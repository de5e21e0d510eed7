/*
 * Checks how steps, their outcomes and their commands reach a run's record. A StepScope opens a
 * step, and the static report calls and Utils::run add to whichever step is innermost on the
 * calling thread, so no step is passed around by hand. The tests let the scopes close and then
 * read everything back through steps() or an observer. Each test starts from its own run with a
 * fresh record.
 */
#include <gtest/gtest.h>

#include <thread>

#include "ScopedTempDir.h"
#include "core/Logger.h"
#include "core/RunContext.h"
#include "core/RunRecord.h"
#include "core/Utils.h"
#include "platform/FileSystem.h"

namespace {

using kelvarin::RunContext;
using kelvarin::RunRecord;
using kelvarin::StepOutcome;
using kelvarin::StepScope;

std::shared_ptr<RunContext> recordingRun(const std::string& logPath = "") {
    auto run = std::make_shared<RunContext>(
        logPath.empty() ? nullptr : std::make_shared<kelvarin::Logger>(logPath));
    run->record = std::make_shared<RunRecord>();
    return run;
}

TEST(RunRecord, StepsKeepTheGravestReportAndItsDetail) {
    auto run = recordingRun();
    {
        StepScope step(*run, "system", "dumpUsers()");
        StepScope::report(StepOutcome::Empty, "nothing");
        StepScope::report(StepOutcome::Denied, "/Users/x: Permission denied");
        // Comes last but is milder than Denied, so neither outcome nor detail moves; keeping the
        // latest report would lose the denial.
        StepScope::report(StepOutcome::Missing, "later, milder");
    }
    { StepScope step(*run, "system", "dumpTop()"); }
    auto steps = run->record->steps();
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].function, "dumpUsers()");
    EXPECT_EQ(steps[0].outcome, StepOutcome::Denied);
    EXPECT_EQ(steps[0].detail, "/Users/x: Permission denied");
    // Nothing was reported in this step, so it keeps Ok and takes nothing over from the step
    // before it.
    EXPECT_EQ(steps[1].outcome, StepOutcome::Ok);
    EXPECT_EQ(kelvarin::outcomeName(steps[0].outcome), "denied");
}

TEST(RunRecord, NestedStepsRestoreTheOuterOneAndNoStepMeansNoRecord) {
    StepScope::report(StepOutcome::Failed, "outside any run");  // nowhere to go, no crash
    auto run = recordingRun();
    {
        StepScope outer(*run, "apps", "collect()", "Start collecting data for korvonix");
        {
            StepScope inner(*run, "apps", "copyAvxFiles(in:)");
            StepScope::report(StepOutcome::Missing, "no files");
        }
        // Reaches the outer step only because the end of inner made outer current again.
        StepScope::report(StepOutcome::Failed, "outer");
    }
    auto steps = run->record->steps();
    ASSERT_EQ(steps.size(), 2u);
    // Steps are listed in the order they were opened: outer is first although inner closed before
    // it.
    EXPECT_EQ(steps[0].outcome, StepOutcome::Failed);
    EXPECT_EQ(steps[1].outcome, StepOutcome::Missing);
    EXPECT_EQ(StepScope::currentRecord(), nullptr);
}

TEST(RunRecord, TheRunnerRecordsEveryCommandOfTheCurrentStep) {
    kelvarin::test::ScopedTempDir dir("kelvarin-record");
    auto run = recordingRun(dir.path + "/tool.log");
    run->commandTimeout = std::chrono::milliseconds(300);
    {
        StepScope step(*run, "system", "dump(command:filename:)", "[\"/bin/echo\", \"hi\"]");
        kelvarin::Utils::run(*run, {{"/bin/echo", "hi"}}, std::nullopt, true, false);
        kelvarin::Utils::run(*run, {{"/nonexistent/tool"}}, std::nullopt, true, false);
        kelvarin::Utils::run(*run, {{"/bin/sleep", "5"}}, std::nullopt, true, false);
    }
    auto steps = run->record->steps();
    ASSERT_EQ(steps.size(), 1u);
    const auto& c = steps[0].commands;
    ASSERT_EQ(c.size(), 3u);
    EXPECT_TRUE(c[0].started);
    EXPECT_EQ(c[0].exitCode, 0);
    // "hi" and its newline make 3 bytes; the header asked for in the call is not counted.
    EXPECT_EQ(c[0].outputBytes, 3u);
    EXPECT_FALSE(c[1].started);
    EXPECT_TRUE(c[2].timedOut);
    // The timeout decides the step's outcome even though an earlier command could not start.
    EXPECT_EQ(steps[0].outcome, StepOutcome::Timeout);
    auto log = kelvarin::platform::readFile(dir.path + "/tool.log").value_or("");
    EXPECT_NE(log.find("][info][dump(command:filename:)][\"/bin/echo\", \"hi\"]\n"),
              std::string::npos)
        << log;
}

TEST(RunRecord, StepsOnSeveralThreadsLandInTheirOwnRecords) {
    auto run = recordingRun();
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        // i is copied since the loop goes on changing it; run may be shared by reference because
        // the threads are joined before it goes away.
        threads.emplace_back([&run, i] {
            StepScope step(*run, "apps", "step" + std::to_string(i));
            if (i % 2) StepScope::report(StepOutcome::Empty, "odd");
        });
    }
    for (auto& t : threads) t.join();
    auto steps = run->record->steps();
    ASSERT_EQ(steps.size(), 4u);
    for (const auto& s : steps) {
        // Threads may open their steps in any order, so the number is read from the name: "step3"
        // gives 3, which is odd and expects Empty. This reads one digit only, so keep to 10
        // threads at most.
        int i = s.function.back() - '0';
        EXPECT_EQ(s.outcome, i % 2 ? StepOutcome::Empty : StepOutcome::Ok) << s.function;
    }
}

}  // namespace

namespace {

TEST(RunRecord, ObserversSeeStepsAndTheirCommandsInOrder) {
    auto run = recordingRun();
    std::vector<std::string> seen;
    run->observer = [&seen](const kelvarin::StepEvent& e) {
        // Indexed by the numeric value of the event kind, so this order has to match the enum's.
        static const char* kinds[] = {"began", "ended", "command", "command-ended"};
        seen.push_back(std::string(kinds[static_cast<int>(e.kind)]) + " " + std::string(e.stage) +
                       " " + std::string(e.function) + " " + std::string(e.message));
    };
    {
        StepScope step(*run, "system", "dumpTop()");
        kelvarin::Utils::run(*run, {{"/bin/echo", "a"}, {"/bin/cat"}}, std::nullopt, true, false);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "began system dumpTop() ",
                        "command system dumpTop() /bin/echo a | /bin/cat",
                        "command-ended system dumpTop() /bin/echo a | /bin/cat",
                        "ended system dumpTop() ",
                    }));
}

}  // namespace
