// What the hand-off takes from outside and must not believe: a state file
// beside the archive (the user's), the server's answers (a lying server of
// the tests' own, hostile-server/hostile.mjs, on an HTTPS and a plain
// listener), a certificate for another host, a cancel in the middle of a
// request. Against real processes on the loopback interface.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <random>

#include "TestServers.h"
#include "kelvarin/SupportUpload.h"
#include "platform/Sha256.h"
#include "upload/TusSender.h"
#include "upload/UploadStateFile.h"

namespace kelvarin::test {
namespace {

using Clock = std::chrono::steady_clock;

std::string sha256Of(const std::string& bytes) { return platform::sha256Hex(bytes).value(); }

bool hasControlBytes(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char ch) {
        auto b = static_cast<unsigned char>(ch);
        return b < 0x20 || b == 0x7f;
    });
}

class UploadTrustTest : public ::testing::Test {
  protected:
    UploadTrustTest() : cert(dir.path), server(dir / "server", cert) {
        std::filesystem::create_directories(dir / "server");
        archive = dir / "case.zip";
        bytes = randomBytes(3 << 20, 11);
        std::ofstream(archive, std::ios::binary) << bytes;
        sha = sha256Of(bytes);
    }
    UploadSettings settings(const std::string& endpoint) const {
        UploadSettings s;
        s.endpoint = endpoint;
        s.code = code;
        s.extraCaPem = readText(cert.cert);
        s.chunkBytes = 1 << 20;
        s.maxChunkBytes = 1 << 20;
        s.maxRetries = 3;
        // Generous: a loaded machine must not turn a slow answer into a
        // failure. The tests of the bounds set their own.
        s.retryTime = std::chrono::seconds(120);
        s.requestTime = std::chrono::seconds(60);
        s.patchTime = std::chrono::seconds(60);
        return s;
    }
    std::string statePath() const { return upload::UploadState::pathFor(archive); }
    void plantState(const std::string& endpoint, const std::string& url,
                    const std::string& digest) const {
        upload::UploadState state{endpoint, url, bytes.size(), digest, 0};
        std::ofstream(statePath()) << state.format();
    }
    HostileOptions lying(std::string mode) const {
        HostileOptions o;
        o.mode = std::move(mode);
        o.length = bytes.size();
        return o;
    }

    TempDir dir{"kelvarin-upload-trust"};
    TestCertificate cert;
    TusServer server;
    std::string archive, bytes, sha;
    const std::string code = "case-4711-code";
};

// A state file names where an earlier upload went; the user can write it.
// Anything off the endpoint is ignored and the archive goes afresh to the
// real endpoint; the listener never hears from us, and never the code.
TEST_F(UploadTrustTest, APlantedStateFileIsFollowedOnlyToTheEndpoint) {
    server.start();
    HostileServer listener(dir / "hostile", cert, [&] {
        auto o = lying("complete");
        o.sha256 = sha;
        return o;
    }());
    struct Case {
        const char* name;
        std::string url;
    };
    const Case cases[] = {
        {"another host's https", listener.https("/files/u1")},
        {"plain http", listener.http("/files/u1")},
        {"the endpoint's host, another path",
         "https://127.0.0.1:" + std::to_string(server.port()) + "/elsewhere/u1"},
        {"the endpoint's path under another port",
         "https://127.0.0.1:" + std::to_string(listener.httpsPort()) + "/files/u1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plantState(server.endpoint(), c.url, sha);
        SupportUpload upload(settings(server.endpoint()));
        UploadResult r = upload.send(archive);
        ASSERT_TRUE(r.sent()) << r.reason;
        EXPECT_TRUE(r.hashConfirmed);
        EXPECT_EQ(server.upload(r.uploadId), bytes);
        EXPECT_FALSE(std::filesystem::exists(statePath()));
    }
    EXPECT_EQ(listener.requests(), 0u) << listener.logText();
}

// The server of the endpoint itself claims the whole archive on the first
// HEAD of a resume: without its hash of it, nothing counts as sent.
TEST_F(UploadTrustTest, AResumeFoundCompleteCountsOnlyWithTheServersHash) {
    struct Case {
        const char* name;
        std::string hash;
        UploadProblem problem;
    };
    const Case cases[] = {
        {"no hash", "", UploadProblem::Unconfirmed},
        {"the archive's hash", sha, UploadProblem::None},
        {"another hash", std::string(64, 'e'), UploadProblem::HashMismatch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto o = lying("complete");
        o.sha256 = c.hash;
        HostileServer endpoint(dir / ("complete-" + std::to_string(&c - cases)), cert, o);
        plantState(endpoint.https(), endpoint.https("/files/u1"), sha);
        SupportUpload upload(settings(endpoint.https()));
        UploadResult r = upload.send(archive);
        EXPECT_EQ(r.problem, c.problem) << r.reason;
        EXPECT_EQ(r.hashConfirmed, c.problem == UploadProblem::None);
        if (c.problem == UploadProblem::Unconfirmed) {
            EXPECT_EQ(r.reason,
                      "the server says it holds the whole archive; its SHA-256 was not confirmed "
                      "in this run");
        }
        EXPECT_EQ(endpoint.logText().find("\"PATCH\""), std::string::npos);
    }
    // The real server holds a finished upload of this archive that this run
    // did not make: it gives no hash on a HEAD, so it is not taken as sent.
    server.start();
    SupportUpload first(settings(server.endpoint()));
    UploadResult done = first.send(archive);
    ASSERT_TRUE(done.sent()) << done.reason;
    plantState(server.endpoint(), server.endpoint() + "/" + done.uploadId, sha);
    SupportUpload again(settings(server.endpoint()));
    EXPECT_EQ(again.send(archive).problem, UploadProblem::Unconfirmed);
}

// A state file left by another archive of the same length (an earlier run's
// archive that had the same name) is not followed: its digest differs.
TEST_F(UploadTrustTest, AStaleStateFileOfAnotherArchiveIsNotFollowed) {
    server.start({.dieAfter = 1 << 20});
    const std::string other = randomBytes(bytes.size(), 12);
    const std::string otherArchive = dir / "other/case.zip";
    std::filesystem::create_directories(dir / "other");
    std::ofstream(otherArchive, std::ios::binary) << other;
    auto s = settings(server.endpoint());
    s.maxRetries = 0;
    SupportUpload cut(s);
    UploadResult first = cut.send(otherArchive);
    ASSERT_TRUE(server.waitExit(std::chrono::seconds(60)));
    ASSERT_FALSE(first.sent());
    const std::string stale = upload::UploadState::pathFor(otherArchive);
    ASSERT_TRUE(std::filesystem::exists(stale));
    std::filesystem::copy_file(stale, statePath());

    server.start();
    SupportUpload upload(settings(server.endpoint()));
    UploadResult r = upload.send(archive);
    ASSERT_TRUE(r.sent()) << r.reason;
    EXPECT_NE(r.uploadId, first.uploadId);
    EXPECT_EQ(server.upload(r.uploadId), bytes);
    EXPECT_EQ(server.uploads().size(), 2u);
}

// The state beside the archive is private to its owner.
TEST_F(UploadTrustTest, TheStateFileIsTheOwnersAlone) {
    server.start({.dieAfter = 1 << 20});
    auto s = settings(server.endpoint());
    s.maxRetries = 0;
    SupportUpload upload(s);
    EXPECT_FALSE(upload.send(archive).sent());
    ASSERT_TRUE(server.waitExit(std::chrono::seconds(60)));
    struct stat st {};
    ASSERT_EQ(::stat(statePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());
}

// The code goes with every request to the upload's address: a Location off
// the endpoint's origin is refused and nothing goes there.
TEST_F(UploadTrustTest, ALocationOffTheEndpointsOriginIsRefused) {
    server.start();
    const std::string port = std::to_string(server.port());
    struct Case {
        const char* name;
        std::string location;
    };
    for (int i = 0; i < 4; ++i) {
        HostileServer endpoint(dir / ("location-" + std::to_string(i)), cert, lying("location"));
        const Case cases[] = {
            {"another host", "https://localhost:" + std::to_string(endpoint.httpsPort()) + "/u1"},
            {"scheme-relative", "//localhost:" + port + "/files/u1"},
            {"plain http", endpoint.http("/files/u1")},
            {"another port", server.endpoint() + "/u1"},
        };
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        auto o = lying("location");
        o.location = c.location;
        HostileServer lyingEndpoint(dir / ("lying-" + std::to_string(i)), cert, o);
        SupportUpload upload(settings(lyingEndpoint.https()));
        UploadResult r = upload.send(archive);
        EXPECT_EQ(r.problem, UploadProblem::Protocol);
        EXPECT_NE(r.reason.find("another address for the upload"), std::string::npos) << r.reason;
        std::string log = lyingEndpoint.logText();
        EXPECT_EQ(log.find("\"PATCH\""), std::string::npos) << log;
        EXPECT_EQ(log.find("\"http\""), std::string::npos) << log;
        EXPECT_EQ(endpoint.requests(), 0u);
    }
    EXPECT_EQ(server.logText().find("\"PATCH\""), std::string::npos);
}

// Every request has an overall bound and an answer a size bound: a server
// that drips or never ends its answer holds the upload no longer than the
// settings say. What the bound is: retryTime after the last byte a PATCH
// had accepted (here none), plus one request's bound.
TEST_F(UploadTrustTest, EndlessAndDrippingAnswersEndTheUploadWithinItsBound) {
    struct Case {
        const char* mode;
        const char* on;
        bool resume;     // a state file makes the first request a HEAD
        bool preflight;  // the check before a run instead of the upload
    };
    const Case cases[] = {
        {"endless", "OPTIONS", false, true}, {"endless", "POST", false, false},
        {"endless", "HEAD", true, false},    {"endless", "PATCH", false, false},
        {"endless", "HEAD", false, true},    {"drip", "OPTIONS", false, true},
        {"drip", "POST", false, false},      {"drip", "HEAD", true, false},
        {"drip", "PATCH", false, false},     {"drip", "OPTIONS", false, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.on + (c.preflight ? " (check)" : ""));
        auto o = lying(c.mode);
        o.on = c.on;
        HostileServer endpoint(dir / ("bound-" + std::to_string(n++)), cert, o);
        auto s = settings(endpoint.https());
        s.requestTime = s.patchTime = std::chrono::seconds(10);
        s.retryTime = std::chrono::seconds(25);
        if (c.resume) plantState(s.endpoint, endpoint.https("/files/u1"), sha);
        SupportUpload upload(s);
        auto started = Clock::now();
        UploadResult r = c.preflight ? upload.preflight(1000) : upload.send(archive);
        auto took = Clock::now() - started;
        // The OPTIONS of a send only asks whether the server deletes
        // uploads: its failure costs its bound, then the upload goes on.
        const bool sendsAnyway = std::string(c.on) == "OPTIONS" && !c.preflight;
        EXPECT_EQ(r.sent(), sendsAnyway) << r.reason;
        EXPECT_LT(took, s.retryTime + s.patchTime + std::chrono::seconds(20));
        EXPECT_FALSE(hasControlBytes(r.reason)) << r.reason;
    }
}

// A server that keeps the client going round: 409 on every PATCH while HEAD
// says 1, 0, 1, 0; one byte taken and then forgotten; one byte a request
// for ever. The upload ends within its bounds, with a bounded count of
// requests.
TEST_F(UploadTrustTest, ALivelockingServerCannotHoldTheUpload) {
    struct Case {
        const char* mode;
        const char* words;  // which bound ended it
    };
    // A claim of a HEAD, or a byte taken again, never renews the budgets:
    // the first two end at the bound of requests that take nothing new.
    const Case cases[] = {
        {"conflict", "the server does not take the data"},
        {"takeone", "the server does not take the data"},
        {"trickle", "the server kept the upload going round without taking it"},
    };
    for (const auto& [mode, words] : cases) {
        SCOPED_TRACE(mode);
        HostileServer endpoint(dir / mode, cert, lying(mode));
        auto s = settings(endpoint.https());
        s.retryTime = std::chrono::seconds(600);  // the request bound alone must end it
        SupportUpload upload(s);
        auto started = Clock::now();
        UploadResult r = upload.send(archive);
        EXPECT_FALSE(r.sent());
        EXPECT_EQ(r.problem, UploadProblem::Protocol) << r.reason;
        EXPECT_NE(r.reason.find(words), std::string::npos) << r.reason;
        EXPECT_LT(Clock::now() - started, std::chrono::seconds(120));
        const uint64_t limit = upload::requestLimit(bytes.size(), s.chunkBytes, s.maxRetries);
        EXPECT_LE(endpoint.requests(), limit + 1) << r.reason;  // and a DELETE
        std::cout << "[ " << mode << " ] " << endpoint.requests() << " requests (bound " << limit
                  << ")\n";
    }
}

// The code never travels in clear: an http:// endpoint is refused by the
// library itself, before anything is sent or the archive read.
TEST_F(UploadTrustTest, AnHttpEndpointIsRefusedWhoeverCalls) {
    HostileServer listener(dir / "hostile", cert, lying("tus"));
    for (const std::string& endpoint :
         {listener.http(), std::string("HTTP://127.0.0.1:1/files"), std::string("ftp://x/")}) {
        SCOPED_TRACE(endpoint);
        SupportUpload upload(settings(endpoint));
        EXPECT_EQ(upload.send(archive).problem, UploadProblem::NotHttps);
        EXPECT_EQ(upload.preflight(1000).problem, UploadProblem::NotHttps);
    }
    EXPECT_EQ(listener.requests(), 0u) << listener.logText();
}

// What a server says reaches a terminal: control bytes arrive escaped and
// the text is cut short.
TEST_F(UploadTrustTest, TheServersTextArrivesPrintable) {
    HostileServer endpoint(dir / "hostile", cert, lying("eschash"));
    SupportUpload upload(settings(endpoint.https()));
    UploadResult r = upload.send(archive);
    EXPECT_EQ(r.problem, UploadProblem::HashMismatch);
    EXPECT_FALSE(hasControlBytes(r.reason)) << r.reason;
    EXPECT_NE(r.reason.find("\\x1b]0;owned\\x07"), std::string::npos) << r.reason;
    EXPECT_LT(r.reason.size(), 400u);
}

// A certificate that verifies, but for another host: refused before the
// first request, so nothing (and no code) reaches that server.
TEST_F(UploadTrustTest, ACertificateForAnotherHostIsRefused) {
    ForeignCertificate foreign(dir.path);
    HostileServer endpoint(dir / "hostile", foreign, lying("tus"));
    auto s = settings(endpoint.https());
    s.extraCaPem = readText(foreign.cert);
    SupportUpload upload(s);
    UploadResult r = upload.send(archive);
    EXPECT_EQ(r.problem, UploadProblem::Certificate) << r.reason;
    EXPECT_EQ(upload.preflight(1000).problem, UploadProblem::Certificate);
    EXPECT_EQ(endpoint.requests(), 0u) << endpoint.logText();
    // The same server under its own name's certificate takes the upload: the
    // refusal above was the name's.
    HostileServer named(dir / "named", cert, lying("tus"));
    SupportUpload fine(settings(named.https()));
    EXPECT_TRUE(fine.send(archive).sent());
}

// A cancel in the middle of a PATCH: the real server drops the partial
// upload, unless the customer keeps it for a resume, which the next send
// then finishes.
TEST_F(UploadTrustTest, ACancelMidRequestDropsOrKeepsThePartialUpload) {
    server.start();
    // Large enough that progress is reported while PATCHes are under way.
    bytes = randomBytes(48 << 20, 13);
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "dropped");
        auto s = settings(server.endpoint());
        s.chunkBytes = s.maxChunkBytes = 4 << 20;
        SupportUpload upload(s);
        UploadResult r = upload.send(archive, [&](const UploadProgress& p) {
            if (p.stage == UploadProgress::Stage::Sending && p.sent > (1 << 20) &&
                p.sent < bytes.size())
                upload.cancel(keep);
        });
        EXPECT_EQ(r.problem, UploadProblem::Cancelled) << r.reason;
        EXPECT_EQ(r.resumable, keep);
        EXPECT_EQ(std::filesystem::exists(statePath()), keep);
        EXPECT_EQ(server.uploads().size(), keep ? 1u : 0u);
    }
    SupportUpload resume(settings(server.endpoint()));
    UploadResult r = resume.send(archive);
    ASSERT_TRUE(r.sent()) << r.reason;
    EXPECT_EQ(server.uploads().size(), 1u);
    EXPECT_EQ(server.upload(r.uploadId), bytes);
}

}  // namespace
}  // namespace kelvarin::test
