// Sending archives to the real tus server on the loopback interface, directly
// and through tinyproxy and squid.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "TestServers.h"
#include "kelvarin/SupportUpload.h"
#include "platform/Sha256.h"
#include "upload/HttpClient.h"

namespace kelvarin::test {
namespace {

class UploadServerTest : public ::testing::Test {
  protected:
    UploadServerTest() : cert(dir.path), server(dir / "server", cert) {
        std::filesystem::create_directories(dir / "server");
        archive = dir / "VLProfilerTool_Output.zip";
        bytes = randomBytes(20 << 20, 7);
        std::ofstream(archive, std::ios::binary) << bytes;
    }

    UploadSettings settings() const {
        UploadSettings s;
        s.endpoint = server.endpoint();
        s.code = "case-4711-code";
        s.extraCaPem = readText(cert.cert);
        s.chunkBytes = 4 << 20;
        s.maxRetries = 5;
        s.retryTime = std::chrono::seconds(60);
        return s;
    }

    TempDir dir{"kelvarin-upload"};
    TestCertificate cert;
    TusServer server;
    std::string archive;
    std::string bytes;
};

TEST_F(UploadServerTest, WholeUploadArrivesAndIsConfirmed) {
    server.start();
    SupportUpload upload(settings());
    std::vector<UploadProgress> seen;
    auto r = upload.send(archive, [&](const UploadProgress& p) { seen.push_back(p); });
    ASSERT_TRUE(r.sent()) << r.reason;
    EXPECT_TRUE(r.hashConfirmed);
    EXPECT_EQ(r.sha256, *platform::sha256Hex(bytes));
    EXPECT_EQ(r.uploadUrl, server.endpoint() + "/" + r.uploadId);
    EXPECT_EQ(server.upload(r.uploadId), bytes);
    // One creation, the body in PATCHes of 4 MiB, 8 MiB (each one taken
    // whole doubles the next) and the 8 MiB left.
    std::string log = server.logText();
    EXPECT_EQ(count(log, "\"method\":\"POST\""), 1u);
    EXPECT_EQ(count(log, "\"method\":\"PATCH\""), 3u);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().sent, bytes.size());
    EXPECT_EQ(seen.back().total, bytes.size());
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i].sent, seen[i - 1].sent);
    // Nothing left to resume; the archive is as it was.
    EXPECT_FALSE(std::filesystem::exists(dir / ".VLProfilerTool_Output.zip.upload"));
    EXPECT_EQ(readText(archive), bytes);
}

TEST_F(UploadServerTest, ConnectionCutMidwayResumesFromTheOffset) {
    server.start({.dieAfter = 9 << 20});
    SupportUpload upload(settings());
    UploadResult r;
    std::thread sending([&] { r = upload.send(archive); });
    ASSERT_TRUE(server.waitExit(std::chrono::seconds(120)));
    // The server is back a moment later; the client is waiting to retry.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    server.start();
    sending.join();
    ASSERT_TRUE(r.sent()) << r.reason;
    EXPECT_TRUE(r.hashConfirmed);
    EXPECT_EQ(server.upload(r.uploadId), bytes);
    std::string log = server.logText();
    EXPECT_EQ(count(log, "\"method\":\"POST\""), 1u) << log;
    // After the restart: a HEAD, then data from where the server stood.
    size_t died = log.find("\"event\":\"died\"");
    ASSERT_NE(died, std::string::npos);
    std::string after = log.substr(died);
    size_t head = after.find("\"method\":\"HEAD\"");
    size_t patch = after.find("\"method\":\"PATCH\"");
    ASSERT_NE(head, std::string::npos) << after;
    ASSERT_LT(head, patch);
    EXPECT_EQ(after.find("\"offset\":\"0\"", head), std::string::npos) << after;
}

TEST_F(UploadServerTest, RefusalsSayWhyAndKeepTheArchive) {
    struct Case {
        const char* name;
        TusServerOptions server;
        std::function<void(UploadSettings&)> change;
        UploadProblem problem;
        const char* words;
    };
    const Case cases[] = {
        {"wrong code",
         {},
         [](UploadSettings& s) { s.code = "guessed"; },
         UploadProblem::WrongCode,
         "did not accept the upload code (401)"},
        {"too large", {.maxSize = 1 << 20}, {}, UploadProblem::TooLarge, "larger"},
        {"wrong hash", {.wrongHash = true}, {}, UploadProblem::HashMismatch, "another SHA-256"},
        {"certificate",
         {},
         [](UploadSettings& s) { s.extraCaPem.clear(); },
         UploadProblem::Certificate,
         "certificate could not be verified"},
        {"no server",
         {},
         [](UploadSettings& s) {
             s.endpoint = "https://127.0.0.1:" + std::to_string(freePort()) + "/files";
             s.maxRetries = 2;
         },
         UploadProblem::NoConnection,
         "gave up after 3 attempts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.start(c.server);
        auto s = settings();
        if (c.change) c.change(s);
        SupportUpload upload(s);
        auto r = upload.send(archive);
        server.stop();
        EXPECT_EQ(r.problem, c.problem);
        EXPECT_NE(r.reason.find(c.words), std::string::npos) << r.reason;
        EXPECT_EQ(readText(archive), bytes);
    }
    // The wrong hash left no upload behind: the server offers termination.
    EXPECT_NE(server.logText().find("\"method\":\"DELETE\""), std::string::npos);
}

TEST_F(UploadServerTest, PreflightChecksWithoutLeavingAnUpload) {
    server.start({.maxSize = 32 << 20});
    struct Case {
        const char* name;
        std::function<void(UploadSettings&)> change;
        uint64_t likely;
        UploadProblem problem;
    };
    const Case cases[] = {
        {"fits", {}, 16 << 20, UploadProblem::None},
        {"too large", {}, 64 << 20, UploadProblem::TooLarge},
        {"wrong code", [](UploadSettings& s) { s.code = "nope"; }, 1, UploadProblem::WrongCode},
        {"not tus", [&](UploadSettings& s) { s.endpoint += "/../site"; }, 1, UploadProblem::NotTus},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = settings();
        if (c.change) c.change(s);
        SupportUpload upload(s);
        EXPECT_EQ(upload.preflight(c.likely).problem, c.problem);
    }
    EXPECT_TRUE(server.uploads().empty());
    EXPECT_EQ(server.logText().find("\"method\":\"POST\""), std::string::npos);
}

TEST_F(UploadServerTest, ThroughAProxyWithBasicCredentials) {
    server.start();
    TinyProxy proxy(dir.path, "support", "s3cret");
    std::ofstream(dir / "proxy-user") << "support:s3cret\n";
    {
        auto s = settings();
        s.proxy = proxy.url();
        s.proxyUser = "support";
        s.proxyPassword = "s3cret";
        SupportUpload upload(s);
        auto r = upload.send(archive);
        ASSERT_TRUE(r.sent()) << r.reason;
        EXPECT_EQ(server.upload(r.uploadId), bytes);
    }
    {
        // The environment names the proxy; no credentials.
        ::setenv("HTTPS_PROXY", proxy.url().c_str(), 1);
        SupportUpload upload(settings());
        auto r = upload.send(archive);
        ::unsetenv("HTTPS_PROXY");
        EXPECT_EQ(r.problem, UploadProblem::ProxyRefused) << r.reason;
        EXPECT_NE(r.reason.find("407"), std::string::npos);
    }
}

// The archive's SHA-256 is read and hashed a block (1 MiB) at a time on two
// threads: every size around the blocks is hashed right, and the server
// confirms it.
TEST_F(UploadServerTest, SizesAroundTheHashBlocksAreConfirmed) {
    server.start();
    for (size_t size : {size_t{0}, size_t{1}, size_t{1} << 20, (size_t{1} << 20) + 1,
                        (size_t{2} << 20) - 1, (size_t{3} << 20) + 3}) {
        SCOPED_TRACE(size);
        const std::string content = randomBytes(size, static_cast<unsigned>(size) + 1);
        const std::string file = dir / ("sized-" + std::to_string(size) + ".zip");
        std::ofstream(file, std::ios::binary) << content;
        SupportUpload upload(settings());
        auto r = upload.send(file);
        ASSERT_TRUE(r.sent()) << r.reason;
        EXPECT_EQ(r.sha256, *platform::sha256Hex(content));
        EXPECT_TRUE(r.hashConfirmed);
        EXPECT_EQ(server.upload(r.uploadId), content);
    }
}

// A run hands over the digest its archive step took; the upload announces
// it without reading the file twice, and the server's check still stands
// between a file changed since and a confirmation.
TEST_F(UploadServerTest, ADigestTakenEarlierIsAnnouncedAndStillChecked) {
    server.start();
    const std::string digest = *platform::sha256Hex(bytes);
    {
        SupportUpload upload(settings());
        auto r = upload.send(archive, {}, digest);
        ASSERT_TRUE(r.sent()) << r.reason;
        EXPECT_TRUE(r.hashConfirmed);
        EXPECT_EQ(server.upload(r.uploadId), bytes);
        EXPECT_NE(server.logText().find("\"announced\":\"" + digest + "\""), std::string::npos);
    }
    {
        // Changed after the digest was taken: refused, nothing confirmed.
        std::string changed = bytes;
        changed[changed.size() / 2] ^= 0x5a;
        std::ofstream(archive, std::ios::binary | std::ios::trunc) << changed;
        SupportUpload upload(settings());
        auto r = upload.send(archive, {}, digest);
        EXPECT_EQ(r.problem, UploadProblem::HashMismatch) << r.reason;
        EXPECT_FALSE(r.hashConfirmed);
        EXPECT_EQ(readText(archive), changed);
        // Not a digest at all: the file is read for its own.
        auto again = SupportUpload(settings()).send(archive, {}, "not-a-digest");
        ASSERT_TRUE(again.sent()) << again.reason;
        EXPECT_EQ(again.sha256, *platform::sha256Hex(changed));
        EXPECT_TRUE(again.hashConfirmed);
    }
}

// squid asks for credentials in one scheme at a time; libcurl answers the one
// it is offered, inside the tunnel's CONNECT (the proxy sees nothing else).
// NTLM is answered in three messages on one connection: the bare CONNECT is
// refused, the client's negotiation (type 1) draws the proxy's challenge, and
// its answer (type 3, naming the user) opens the tunnel. squid's only local
// NTLM helper takes any password, so a wrong one cannot be refused and is no
// case here; a client without credentials still cannot pass. That helper
// also misreads a name sent in single bytes by one character ("support"
// comes out as "s\supportw"): the user is checked in the answer itself.
TEST_F(UploadServerTest, ThroughSquidWithDigestBasicOrNtlmCredentials) {
    server.start();
    struct Case {
        const char* name;
        ProxyScheme scheme;
        const char* user;  // empty: no credentials at all
        const char* password;
        bool sent;
    };
    const Case cases[] = {
        {"Digest", ProxyScheme::Digest, "support", "s3cret", true},
        {"Digest, wrong password", ProxyScheme::Digest, "support", "guessed", false},
        {"Basic", ProxyScheme::Basic, "support", "s3cret", true},
        {"Basic, wrong password", ProxyScheme::Basic, "support", "guessed", false},
        {"NTLM", ProxyScheme::Ntlm, "support", "s3cret", true},
        {"NTLM, no credentials", ProxyScheme::Ntlm, "", "", false},
    };
    const std::string target = "127.0.0.1:" + std::to_string(server.port());
    const std::string connect = "CONNECT " + target + " ";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SquidProxy proxy(c.scheme, "support", "s3cret", server.port());
        auto s = settings();
        s.proxy = proxy.url();
        s.proxyUser = c.user;
        s.proxyPassword = c.password;
        const auto before = server.uploads();
        SupportUpload upload(s);
        auto r = upload.send(archive);
        const std::string result = c.sent ? "TCP_TUNNEL/200" : "TCP_DENIED/407";
        const std::string scheme = c.scheme == ProxyScheme::Digest  ? "Digest"
                                   : c.scheme == ProxyScheme::Basic ? "Basic"
                                                                    : "NTLM";
        // The line that shows the answer names the user squid took: none
        // without credentials, ours for Basic and Digest (NTLM's helper's
        // reading is not ours, below).
        const std::string user = !*c.user ? "-" : c.scheme == ProxyScheme::Ntlm ? "" : c.user;
        const std::string log = proxy.accessLog(result + " " + connect + user);
        if (c.sent) {
            ASSERT_TRUE(r.sent()) << r.reason;
            EXPECT_TRUE(r.hashConfirmed);
            EXPECT_EQ(server.upload(r.uploadId), bytes);
        } else {
            EXPECT_EQ(r.problem, UploadProblem::ProxyRefused) << r.reason;
            EXPECT_NE(r.reason.find("the proxy refused the credentials (407)"), std::string::npos)
                << r.reason;
            EXPECT_EQ(server.uploads(), before);
            EXPECT_EQ(log.find("TCP_TUNNEL"), std::string::npos) << log;
        }
        // Every request the proxy saw was the tunnel's; the last that shows
        // the answer has the scheme of what was sent.
        const auto lines = squidLogLines(log);
        size_t at = lines.size();
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].method, "CONNECT") << log;
            EXPECT_EQ(lines[i].target, target) << log;
            if (lines[i].result == result && (user.empty() || lines[i].user == user)) at = i;
        }
        ASSERT_LT(at, lines.size()) << log;
        const SquidLogLine& answered = lines[at];
        if (!*c.user) {
            EXPECT_EQ(answered.credentials, "-") << log;
        } else if (c.scheme != ProxyScheme::Ntlm) {
            EXPECT_TRUE(answered.credentials.starts_with(scheme + "%20")) << log;
        } else {
            // Negotiation, then the answer naming our user; squid took a user.
            const NtlmMessage answer = ntlmMessageOf(answered.credentials);
            EXPECT_EQ(answer.type, 3u) << log;
            EXPECT_EQ(answer.user, c.user) << log;
            EXPECT_NE(answered.user, "-") << log;
            ASSERT_GE(at, 1u) << log;
            EXPECT_EQ(lines[at - 1].result, "TCP_DENIED/407") << log;
            EXPECT_EQ(ntlmMessageOf(lines[at - 1].credentials).type, 1u) << log;
        }
        EXPECT_EQ(readText(archive), bytes);
    }
}

TEST(SystemProxyTest, EnvironmentNamesTheProxy) {
    struct Case {
        const char* https;
        const char* all;
        const char* noProxy;
        const char* url;
        std::optional<std::string> proxy;
    };
    const Case cases[] = {
        {"http://p:3128", nullptr, nullptr, "https://up.example/files", "http://p:3128"},
        {nullptr, "http://all:1", nullptr, "https://up.example/files", "http://all:1"},
        {"http://p:3128", nullptr, "example", "https://up.example/files", std::nullopt},
        {"http://p:3128", nullptr, ".example", "https://up.example:8443/x", std::nullopt},
        {"http://p:3128", nullptr, "ample", "https://up.example/files", "http://p:3128"},
        {"http://p:3128", nullptr, "*", "https://up.example/files", std::nullopt},
        {"http://p:3128", nullptr, "127.0.0.1, ::1", "https://127.0.0.1:9/files", std::nullopt},
        {"http://p:3128", nullptr, "::1", "https://[::1]:9/files", std::nullopt},
        {nullptr, nullptr, nullptr, "https://up.example/files", std::nullopt},
    };
    for (const char* v :
         {"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy", "NO_PROXY", "no_proxy"})
        ::unsetenv(v);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        if (c.https) ::setenv("HTTPS_PROXY", c.https, 1);
        if (c.all) ::setenv("ALL_PROXY", c.all, 1);
        if (c.noProxy) ::setenv("NO_PROXY", c.noProxy, 1);
        EXPECT_EQ(upload::systemProxyFor(c.url), c.proxy);
        for (const char* v : {"HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"}) ::unsetenv(v);
    }
}

}  // namespace
}  // namespace kelvarin::test
