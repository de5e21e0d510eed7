/*
 * Checks how a run's steps and commands become the progress a host sees. StepScope objects report
 * to the run's observer, which hands each event to the tracker; the tracker's own observer records
 * the resulting ProgressEvents. The tests then look at the newest event or at the whole sequence,
 * whose share of work done must not fall. Steps are opened on several threads in places, so what
 * is recorded is kept under a mutex.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "core/RunContext.h"
#include "core/RunRecord.h"
#include "facade/ProgressTracker.h"
#include "facade/StepWeights.h"

namespace {

using kelvarin::ProgressEvent;
using kelvarin::ProgressTracker;
using kelvarin::RunContext;
using kelvarin::StepScope;
using namespace std::chrono_literals;

// A tracker fed by a run's step scopes, recording what a host would see.
struct Recorded {
    ProgressTracker tracker;
    RunContext run;
    std::mutex mutex;
    std::vector<ProgressEvent> events;

    // The default tick of an hour keeps the ticker out of the short tests, so their events come
    // from steps, commands and the run's beginning and end. Both observers are in place before
    // beginRun, so nothing it reports is lost.
    explicit Recorded(std::chrono::milliseconds tick = 1h) : tracker(tick) {
        tracker.setObserver([this](const ProgressEvent& e) {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back(e);
        });
        run.observer = [this](const kelvarin::StepEvent& e) { tracker.onStep(e); };
        tracker.beginRun();
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return events.size();
    }
    // Returns a copy, since other threads may append meanwhile. At least one event must have been
    // recorded; a caller unsure of that checks count() first.
    ProgressEvent last() {
        std::lock_guard<std::mutex> lock(mutex);
        return events.back();
    }
    // notifyCommand takes no step: the command belongs to the step current on the calling thread,
    // so a StepScope has to be open there.
    void command(const char* line) {
        StepScope::notifyCommand(kelvarin::StepEvent::Kind::CommandBegan, line);
        StepScope::notifyCommand(kelvarin::StepEvent::Kind::CommandEnded, line);
    }
};

// Equal neighbours pass, as not every event moves the bar. A share of 1 is allowed only in stage
// "done". The list is read without the mutex, so no other thread may be reporting by then.
void expectRising(const std::vector<ProgressEvent>& events) {
    double before = 0;
    for (const auto& e : events) {
        EXPECT_GE(e.fraction, before) << e.stepKey;
        EXPECT_TRUE(e.fraction < 1 || e.stage == "done") << e.stepKey;
        before = e.fraction;
    }
}

}  // namespace

TEST(StepWeights, KeysNameTheToolOfADumpAndTheProductOfAProductStep) {
    struct Case {
        const char* function;
        const char* message;
        const char* key;
    };
    // A dump's message is its printed argument list, of which the tool's name without its folder
    // goes into the key; for collect() it is the product's name. With an empty message the key is
    // the function alone.
    for (const Case& c : {
             Case{"dump(command:filename:)", R"(["/usr/sbin/spctl", "-v", "--status"])",
                  "dump(command:filename:) spctl"},
             Case{"dump(command:filename:)", "", "dump(command:filename:)"},
             Case{"collect()", "Start collecting data for korvonix", "collect() korvonix"},
             Case{"dumpTop()", "", "dumpTop()"},
         }) {
        EXPECT_EQ(kelvarin::StepWeights::stepKey(c.function, c.message), c.key) << c.message;
    }
    EXPECT_EQ(kelvarin::StepWeights::activityKey("dumpSystemProfile()",
                                                 "/usr/sbin/system_profiler SPHardwareDataType"),
              "dumpSystemProfile() SPHardwareDataType");
    // Only the report type of system_profiler refines the key here; the arguments of top do not.
    EXPECT_EQ(kelvarin::StepWeights::activityKey("dumpTop()", "/usr/bin/top -o cpu"), "dumpTop()");
    // The slow system report types weigh what they take on a Mac.
    EXPECT_GT(
        kelvarin::StepWeights::commandCost("/usr/sbin/system_profiler SPApplicationsDataType"),
        10 * kelvarin::StepWeights::commandCost("/usr/sbin/system_profiler SPHardwareDataType"));
}

TEST(ProgressTracker, CommandsMoveTheBarWithinAStepAndOnlyTheEndReachesOne) {
    Recorded r;
    {
        StepScope step(r.run, "system", "dumpSystemProfile()");
        double before = r.last().fraction;
        for (const char* type : {"SPApplicationsDataType", "SPConfigurationProfileDataType",
                                 "SPInstallHistoryDataType"}) {
            std::string line = std::string("/usr/sbin/system_profiler ") + type;
            StepScope::notifyCommand(kelvarin::StepEvent::Kind::CommandBegan, line);
            // While the command runs the key names its report type; once it has ended, the plain
            // step key returns, as checked after the loop.
            EXPECT_EQ(r.last().stepKey, std::string("dumpSystemProfile() ") + type);
            StepScope::notifyCommand(kelvarin::StepEvent::Kind::CommandEnded, line);
            EXPECT_GT(r.last().fraction, before) << type;
            before = r.last().fraction;
        }
        EXPECT_EQ(r.last().stepKey, "dumpSystemProfile()");
    }
    // Every step of a whole run ended: still short of 1 until the run ends.
    {
        StepScope archive(r.run, "archive", "makeArchive(customArchiveName:)");
        // Far more commands than a step would normally run: their added costs must not push the
        // bar to 1.
        for (int i = 0; i < 1000; ++i) r.command("/usr/bin/zip -r -y a.zip b");
    }
    EXPECT_LT(r.last().fraction, 1);
    r.tracker.finish();
    EXPECT_EQ(r.last().fraction, 1);
    EXPECT_EQ(r.last().stage, "done");
    expectRising(r.events);
}

TEST(ProgressTracker, ConcurrentStepsNameTheLongestRunningAndCountTheOthers) {
    Recorded r;
    // Held by this thread from the start, the gate blocks the workers inside their open steps
    // until hold.unlock().
    std::mutex gate;
    std::unique_lock<std::mutex> hold(gate);
    std::thread longer([&] {
        StepScope step(r.run, "apps", "extractOSLog()");
        StepScope::notifyCommand(kelvarin::StepEvent::Kind::CommandBegan, "/usr/bin/log show");
        std::lock_guard<std::mutex> wait(gate);
        StepScope::notifyCommand(kelvarin::StepEvent::Kind::CommandEnded, "/usr/bin/log show");
    });
    while (r.count() == 0 || r.last().running != 1) std::this_thread::sleep_for(1ms);
    // Gives the first step a clear lead, so that it is the longest running one and its elapsed
    // time has a known lower bound.
    std::this_thread::sleep_for(20ms);
    std::vector<std::thread> others;
    for (const char* product : {"korvonix", "vpn"}) {
        // product is captured by value because the loop variable changes while the threads run.
        others.emplace_back([&, product] {
            StepScope step(r.run, "apps", "collect()",
                           std::string("Start collecting data for ") + product);
            // A product's own step runs within it on the same thread.
            StepScope inner(r.run, "apps", "copyAvxFiles(in:)");
            std::lock_guard<std::mutex> wait(gate);
        });
    }
    while (r.last().running != 3) std::this_thread::sleep_for(1ms);
    // Five scopes are open now, but running is 3: the log step and two products, as a step nested
    // in another on the same thread is not counted.
    ProgressEvent seen = r.last();
    EXPECT_EQ(seen.stepKey, "extractOSLog()");
    EXPECT_GE(seen.stepElapsed, 20ms);
    // Must come before the joins, or the workers would wait for the gate forever.
    hold.unlock();
    longer.join();
    for (auto& t : others) t.join();
    EXPECT_EQ(r.last().running, 0);
    expectRising(r.events);
}

TEST(ProgressTracker, TheTickerShowsALongCommandAlive) {
    Recorded r(5ms);
    StepScope step(r.run, "apps", "logTraceroute()");
    StepScope::notifyCommand(kelvarin::StepEvent::Kind::CommandBegan,
                             "/usr/sbin/traceroute -I -q 1 -w 3 -m 15 orlume.example");
    // Taken after the command began, so whatever follows until finish() comes from the ticker.
    size_t began = r.count();
    double fraction = r.last().fraction;
    std::this_thread::sleep_for(200ms);
    ProgressEvent now = r.last();
    // 200 ms hold about 40 ticks of 5 ms; asking for more than five leaves room for a busy
    // machine.
    EXPECT_GT(r.count(), began + 5) << "no ticks while the command runs";
    EXPECT_EQ(now.stepKey, "logTraceroute()");
    EXPECT_GE(now.stepElapsed, 150ms);
    EXPECT_GT(now.elapsed, now.stepElapsed - 1ms);
    EXPECT_GT(now.fraction, fraction) << "the bar stands still during a long command";
    r.tracker.finish();
    size_t finished = r.count();
    // Time for about six more ticks, had the ticker not stopped.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(r.count(), finished) << "ticks after the end";
    StepScope::notifyCommand(kelvarin::StepEvent::Kind::CommandEnded,
                             "/usr/sbin/traceroute -I -q 1 -w 3 -m 15 orlume.example");
}

TEST(ProgressTracker, CommandsOfAStepsHelperThreadsCountForThatStep) {
    // Several commands of one step at once (the system report's types) run
    // on helper threads that report for the step.
    Recorded r;
    StepScope step(r.run, "system", "dumpSystemProfile()");
    // The current step is kept per thread, so the helpers get this pointer and adopt it for as
    // long as their Adopt object lives.
    StepScope* owner = StepScope::current();
    double before = r.last().fraction;
    const char* line = "/usr/sbin/system_profiler SPApplicationsDataType";
    std::thread helper([&] {
        StepScope::Adopt adopt(owner);
        StepScope::notifyCommand(kelvarin::StepEvent::Kind::CommandBegan, line);
    });
    helper.join();
    EXPECT_EQ(r.last().stepKey, "dumpSystemProfile() SPApplicationsDataType");
    // A second thread ends what the first began: the two reports meet through the adopted step,
    // not through the thread.
    std::thread ender([&] {
        StepScope::Adopt adopt(owner);
        StepScope::notifyCommand(kelvarin::StepEvent::Kind::CommandEnded, line);
    });
    ender.join();
    EXPECT_GT(r.last().fraction, before) << "the helper's command did not count";
    // The helpers add commands to the step but do not count as steps of their own.
    EXPECT_EQ(r.last().running, 1);
    expectRising(r.events);
}

// A stop asked for during a run: the steps it cuts short end at once, and
// each end would add its whole usual time. The bar keeps the share it had
// when the stop was asked for, through the archive, to the "stopped" end.
TEST(ProgressTracker, AStoppedRunKeepsTheShareItHadWhenTheStopWasAsked) {
    Recorded r;
    { StepScope step(r.run, "system", "dumpSystemProfile()"); }
    // Stays open to the end of the test, as a step still under way when the stop is asked for.
    StepScope cut(r.run, "system", "dumpTop()");
    r.command("/usr/bin/top -l 2");
    const double atStop = r.last().fraction;
    // With a share of 0 the comparisons below could not tell a held share from one that never
    // moved.
    ASSERT_GT(atStop, 0);
    r.tracker.holdShare();
    for (const char* function : {"dumpUsers()", "dumpLaunchdPlists()", "copyAppLogs()"}) {
        StepScope never(r.run, "apps", function);
    }
    {
        StepScope archive(r.run, "archive", "makeArchive(customArchiveName:)");
        r.command("/usr/bin/zip -r -y a.zip b");
    }
    // Compared exactly: three steps and a whole archive step have ended since, and none may add to
    // the share.
    EXPECT_EQ(r.last().fraction, atStop);
    // A stopped end reports its own stage and leaves the bar where it was instead of jumping to 1.
    r.tracker.finish(/*stopped=*/true);
    EXPECT_EQ(r.last().stage, "stopped");
    EXPECT_EQ(r.last().fraction, atStop);
    expectRising(r.events);
}
