// The whole collection in this process with its steps at once: "tool.log"
// reads line for line as in a run that takes them in turn, and progress
// only ever rises. (The machine's own folders are only read: its tools are
// mostly missing here, which the run logs and goes past; the working
// folder is removed afterwards and no archive is made.)
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TestEdition.h"
#include "kelvarin/Kelvarin.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace {

struct Collected {
    std::vector<std::string> logLines;
    std::vector<double> fraction;
};

Collected collectWith(unsigned jobs) {
    auto edition = std::make_shared<kelvarin::test::TestEdition>();
    // No traceroute leaves this machine: a host that looks like an option
    // is never traced.
    edition->host = "-no-host";
    kelvarin::Kelvarin facade(edition);
    facade.setJobs(jobs);
    facade.setCommandTimeout(std::chrono::seconds(20));
    Collected c;
    std::mutex mutex;
    facade.setProgressObserver([&](const kelvarin::ProgressEvent& e) {
        std::lock_guard<std::mutex> lock(mutex);
        c.fraction.push_back(e.fraction);
    });
    facade.collect();
    std::ifstream in(kelvarin::platform::joinPath(facade.workingDirectory(), "tool.log"));
    for (std::string line; std::getline(in, line);) {
        // Without the time stamp; the process table differs between runs.
        auto close = line.find(']');
        c.logLines.push_back(close == std::string::npos ? line : line.substr(close + 1));
    }
    kelvarin::platform::removeItem(facade.workingDirectory());
    return c;
}

}  // namespace

TEST(ConcurrentRunInProcess, TheLogReadsAsInTurnAndProgressOnlyRises) {
    Collected inTurn = collectWith(1);
    Collected atOnce = collectWith(4);
    ASSERT_GT(inTurn.logLines.size(), 40u);
    EXPECT_EQ(inTurn.logLines, atOnce.logLines);
    for (const auto* c : {&inTurn, &atOnce}) {
        ASSERT_FALSE(c->fraction.empty());
        for (size_t i = 1; i < c->fraction.size(); ++i)
            EXPECT_GE(c->fraction[i], c->fraction[i - 1]);
    }
}
