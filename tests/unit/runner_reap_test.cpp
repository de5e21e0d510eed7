#include <gtest/gtest.h>

#include <chrono>

#include "core/RunContext.h"
#include "core/Utils.h"

using kelvarin::Utils;

// The output ends before the process does: the wait for its exit is what
// the bound has to stop, and an early exit must be seen with its code.
TEST(RunnerReap, ChildThatOutlivesItsOutput) {
    struct Case {
        const char* script;
        bool timedOut;
        int exitCode;
    } cases[] = {
        {"echo out; exec >&-; sleep 30", true, -1},
        {"echo out; exec >&-; sleep 0.2; exit 4", false, 4},
    };
    for (const auto& c : cases) {
        kelvarin::RunContext run;
        run.commandTimeout = std::chrono::milliseconds(2000);
        auto start = std::chrono::steady_clock::now();
        auto o =
            Utils::runWithStatus(run, {{"/bin/sh", "-c", c.script}}, std::nullopt, false, false);
        auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(o.text, "out\n") << c.script;
        EXPECT_EQ(o.timedOut, c.timedOut) << c.script;
        EXPECT_EQ(o.exitCode, c.exitCode) << c.script;
        EXPECT_LT(took, std::chrono::seconds(20)) << c.script;
    }
}
