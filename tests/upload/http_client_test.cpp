// The HTTP client alone, against the tests' lying server: what it sends
// where, and the bounds it keeps on an answer's size and time.
#include <gtest/gtest.h>

#include "TestServers.h"
#include "upload/HttpClient.h"

namespace kelvarin::upload {
namespace {

using test::HostileOptions;
using test::HostileServer;
using Clock = std::chrono::steady_clock;

class HttpClientTest : public ::testing::Test {
  protected:
    HttpClientTest() : cert(dir.path) {}
    HttpSettings settings() const {
        HttpSettings s;
        s.extraCaPem = test::readText(cert.cert);
        return s;
    }
    test::TempDir dir{"kelvarin-http-client"};
    test::TestCertificate cert;
};

TEST_F(HttpClientTest, AnswersComeWithTheirHeadersAndTheCaIsTakenAsText) {
    HostileOptions o;
    HostileServer server(dir / "server", cert, o);
    HttpClient http(settings());
    HttpRequest r;
    r.method = "OPTIONS";
    r.url = server.https();
    auto a = http.perform(r);
    ASSERT_TRUE(a.response) << a.message;
    EXPECT_EQ(a.response->status, 204);
    EXPECT_EQ(a.response->header("tus-version"), "1.0.0");
    // Without the test's CA (or with text that holds none) the server's
    // certificate does not verify.
    for (const char* pem : {"", "not a certificate"}) {
        HttpSettings s = settings();
        s.extraCaPem = pem;
        HttpClient plain(s);
        auto refused = plain.perform(r);
        EXPECT_FALSE(refused.response);
        EXPECT_EQ(refused.failure, HttpFailure::Certificate) << refused.message;
    }
}

TEST_F(HttpClientTest, PlainHttpIsNeverSpoken) {
    HostileServer server(dir / "server", cert, HostileOptions{});
    HttpClient http(settings());
    HttpRequest r;
    r.method = "HEAD";
    r.url = server.http();
    r.headers = {{"Authorization", "Bearer secret"}};
    auto a = http.perform(r);
    EXPECT_FALSE(a.response);
    EXPECT_EQ(a.failure, HttpFailure::Other);
    EXPECT_EQ(server.requests(), 0u);
}

// An answer larger than its bound ends the request at once; one that drips
// ends at the request's overall bound.
TEST_F(HttpClientTest, AnswersAreBoundedInSizeAndTime) {
    struct Case {
        const char* mode;
        const char* method;
        HttpFailure failure;
    };
    const Case cases[] = {
        {"endless", "OPTIONS", HttpFailure::TooLarge},
        {"endless", "HEAD", HttpFailure::TooLarge},
        {"drip", "OPTIONS", HttpFailure::Network},
        {"drip", "HEAD", HttpFailure::Network},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.method);
        HostileOptions o;
        o.mode = c.mode;
        o.on = c.method;
        HostileServer server(dir / std::to_string(n++), cert, o);
        HttpClient http(settings());
        HttpRequest r;
        r.method = c.method;
        r.url = server.https("/files/u1");
        // Long enough for a loaded machine's handshake; the drip never ends.
        r.timeout = std::chrono::seconds(c.failure == HttpFailure::Network ? 10 : 60);
        auto started = Clock::now();
        auto a = http.perform(r);
        EXPECT_FALSE(a.response);
        EXPECT_EQ(a.failure, c.failure) << a.message;
        EXPECT_LT(Clock::now() - started, std::chrono::seconds(90));
    }
}

}  // namespace
}  // namespace kelvarin::upload
