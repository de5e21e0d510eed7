// The sender's loop alone: what it tells the customer while it waits, the
// bounds of its requests, and the endpoints it refuses.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <fstream>

#include "TestServers.h"
#include "platform/FileDescriptor.h"
#include "upload/TusSender.h"

namespace kelvarin::upload {
namespace {

SenderSettings settingsFor(const std::string& endpoint) {
    SenderSettings s;
    s.endpoint = endpoint;
    s.code = "code";
    s.maxRetries = 3;
    s.retryTime = std::chrono::seconds(60);
    s.firstBackoff = std::chrono::milliseconds(10);
    return s;
}

// Nobody listens: the customer hears that it connects, then that it waits
// before each attempt, counted up to the last one; then the reason.
TEST(TusSenderTest, WaitsAreToldWithTheAttemptAndItsNumber) {
    test::TempDir dir("kelvarin-tus-sender");
    const std::string file = dir / "a.zip";
    std::ofstream(file) << "0123456789";
    platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    const std::string endpoint = "https://127.0.0.1:" + std::to_string(test::freePort()) + "/files";
    TusSender sender(settingsFor(endpoint));
    std::vector<SenderState> states;
    auto r = sender.send(fd.get(), {"a.zip", std::string(64, 'a'), 10}, {}, {},
                         [&](const SenderState& s) { states.push_back(s); });
    EXPECT_EQ(r.problem, UploadProblem::NoConnection);
    EXPECT_NE(r.reason.find("gave up after 4 attempts"), std::string::npos) << r.reason;
    std::vector<unsigned> waits;
    for (const auto& s : states)
        if (s.stage == SenderState::Stage::Waiting) {
            waits.push_back(s.attempt);
            EXPECT_EQ(s.attempts, 4u);
        }
    EXPECT_EQ(waits, (std::vector<unsigned>{2, 3, 4}));
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front().stage, SenderState::Stage::Connecting);
    // OPTIONS, then the first POST and three more.
    EXPECT_EQ(r.requests, 5u);
}

TEST(TusSenderTest, OnlyHttpsEndpointsAreTaken) {
    for (const char* endpoint : {"http://127.0.0.1:9/files", "ftp://h/", "", "files"}) {
        SCOPED_TRACE(endpoint);
        TusSender sender(settingsFor(endpoint));
        EXPECT_EQ(sender.check(1).problem, UploadProblem::NotHttps);
        auto r = sender.send(-1, {"a", std::string(64, 'a'), 1}, {}, {}, {});
        EXPECT_EQ(r.problem, UploadProblem::NotHttps);
        EXPECT_EQ(r.requests, 0u);
    }
}

// The bound on requests grows with the archive and the retries it is
// allowed, and stays near the few an honest upload needs.
TEST(TusSenderTest, TheRequestBoundFollowsTheArchive) {
    constexpr uint64_t MiB = 1 << 20;
    EXPECT_EQ(requestLimit(0, 8 * MiB, 0), 104u);
    EXPECT_EQ(requestLimit(64 * MiB, 8 * MiB, 10), 100u + 4 * 9 + 40);
    EXPECT_GT(requestLimit(1024 * MiB, 8 * MiB, 10), 2 * (1024 / 8));
}

}  // namespace
}  // namespace kelvarin::upload
