/*
 * Checks the table of step weights against the steps a run really reports, and the progress
 * figures that come out of them. The inner test takes the run's profilers one after another with a
 * shared RunContext, whose observer counts each step that begins and passes every event on to the
 * tracker. The tracker's own observer stores the progress events, which are examined after the run
 * is finished. The outer test only provides the fake Mac and starts the inner one there.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FakeMac.h"
#include "FakeMacTest.h"
#include "TestEdition.h"
#include "apps/AppsProfiler.h"
#include "browsers/BrowserProfiler.h"
#include "core/Logger.h"
#include "core/OEMData.h"
#include "core/RunContext.h"
#include "core/RunRecord.h"
#include "core/Stages.h"
#include "facade/ProgressTracker.h"
#include "facade/StepWeights.h"
#include "platform/FileSystem.h"
#include "system/SystemProfiler.h"

using kelvarin::test::FakeMac;

// A whole run's steps, as the facade takes them, with a recording observer:
// the weighting table knows every step the run reports, its budgets add up
// to the run (no step missing, none counted twice), and progress covers 0
// to 1, rising. The body runs inside the fake Mac.
TEST(ProgressInsideFakeMac, TheWeightsCoverEveryStepOfARun) {
    KELVARIN_SKIP_OUTSIDE_FAKE_MAC();
    namespace ws = kelvarin::StepWeights;
    const std::string work = "/private/tmp/progress-inner";
    ASSERT_TRUE(kelvarin::platform::createDirectories(work));

    kelvarin::ProgressTracker tracker;
    std::mutex mutex;
    std::vector<kelvarin::ProgressEvent> events;
    std::map<std::string, int> began;
    tracker.setObserver([&](const kelvarin::ProgressEvent& e) { events.push_back(e); });
    auto run = std::make_shared<kelvarin::RunContext>(
        std::make_shared<kelvarin::Logger>(work + "/tool.log"));
    run->record = std::make_shared<kelvarin::RunRecord>();
    run->observer = [&](const kelvarin::StepEvent& e) {
        if (e.kind == kelvarin::StepEvent::Kind::StepBegan) {
            // Guards the counts in case steps begin on different threads. It is released before
            // the tracker gets the event, so the tracker's observer does not run under this lock.
            std::lock_guard<std::mutex> lock(mutex);
            ++began[ws::stepKey(e.function, e.message)];
        }
        tracker.onStep(e);
    };

    tracker.beginRun();
    kelvarin::SystemProfiler(work + "/system", run).collect();
    kelvarin::BrowserProfiler(work + "/browsers", run).collect();
    kelvarin::AppsProfiler::create(
        work + "/apps", kelvarin::OEMData(std::make_shared<kelvarin::test::TestEdition>()), run)
        ->collect();
    {
        // No archive is made; opening and closing the scope reports the step, so that its budget
        // is part of the sum.
        kelvarin::StepScope archive(*run, kelvarin::stages::kArchive,
                                    "makeArchive(customArchiveName:)");
    }
    tracker.finish();

    std::chrono::milliseconds sum{0};
    for (const auto& [key, count] : began) {
        auto budget = ws::stepBudget(key);
        EXPECT_TRUE(budget.has_value()) << "no weight for " << key;
        EXPECT_EQ(count, 1) << key;
        if (budget) sum += *budget * count;
    }
    // Since each step may count once only, a smaller sum means that the table has a step the run
    // never took: budgets of 3 and 5 with only the first one taken give 3 against 8.
    EXPECT_EQ(sum, ws::runBudget()) << "steps of the table that the run did not take";

    ASSERT_FALSE(events.empty());
    double before = 0;
    for (const auto& e : events) {
        // Equal values are allowed, but the bar may never go back.
        EXPECT_GE(e.fraction, before) << e.stepKey;
        // Only the closing event may show a full bar.
        EXPECT_TRUE(e.fraction < 1 || e.stage == "done") << e.stepKey;
        before = e.fraction;
    }
    EXPECT_LT(events.front().fraction, 0.05);
    // The last event is always full, so the one before it tells how far the steps alone have
    // brought the bar.
    EXPECT_GT(events[events.size() - 2].fraction, 0.9) << "the bar ends far from full";
    EXPECT_EQ(events.back().fraction, 1);
}

TEST(ProgressEndToEnd, TheWeightsCoverEveryStepOfARun) {
    FakeMac mac;
    mac.mkdir("/Applications/Vandrell/Main.app/Contents");
    // Must repeat the inner test's suite and name exactly.
    kelvarin::test::expectPassesInside(mac, "ProgressInsideFakeMac.TheWeightsCoverEveryStepOfARun",
                                       {.user = "demo"});
}
