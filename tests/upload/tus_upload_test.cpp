// The tus state machine fed with answers, without a network.
#include <gtest/gtest.h>

#include <functional>

#include "upload/TusUpload.h"
#include "upload/UploadStateFile.h"
#include "upload/UploadUrl.h"

namespace kelvarin::upload {
namespace {

using upload::HttpResponse;

// Plays the server by hand: next() says which request the upload would make, and onResponse() or
// onInterrupted() tells it how that request ended. A new upload starts with a POST that yields its
// address and goes on with PATCHes; a resumed one, or one whose last request broke, first asks for
// the server's offset with a HEAD. The tests compare verdict, phase and problem after each answer,
// and the requests that follow from them. The last tests cover the helpers for addresses, base64
// and the saved state, which work on text alone.
HttpResponse answer(long status, upload::HttpHeaders headers = {}) {
    return HttpResponse{status, std::move(headers), {}};
}

const std::string kSha(64, 'a');

// The usual upload: 10 bytes in chunks of 4, with no larger maximum given, so chunks stay at 4. A
// `resume` address on the endpoint makes it begin with HEAD; an empty one makes it begin with
// POST.
TusUpload makeUpload(uint64_t length = 10, std::string resume = {}) {
    return TusUpload("https://h.example/files", "code", {"a b.zip", kSha, length}, 4,
                     std::move(resume));
}

TEST(TusUploadTest, CreatesThenSendsChunksAndConfirmsTheHash) {
    TusUpload u = makeUpload();
    TusStep s = u.next();
    EXPECT_EQ(s.method, "POST");
    EXPECT_EQ(s.url, "https://h.example/files");
    // Captures `s` by reference, so after each `s = u.next()` it looks at the new request. Names
    // are compared exactly, case included.
    auto has = [&](const char* k, const std::string& v) {
        for (auto& [hk, hv] : s.headers)
            if (hk == k) return hv == v;
        return false;
    };
    EXPECT_TRUE(has("Upload-Length", "10"));
    EXPECT_TRUE(has("Authorization", "Bearer code"));
    EXPECT_TRUE(has("Tus-Resumable", "1.0.0"));
    // Metadata puts a space between key and value and a comma between pairs, so values travel in
    // base64; the file name `a b.zip` holds a space to prove it.
    EXPECT_TRUE(has("Upload-Metadata", "filename YSBiLnppcA==,sha256 " + base64(kSha)));
    ASSERT_EQ(u.onResponse(answer(201, {{"Location", "/files/abc123"}})),
              TusUpload::Verdict::Continue);
    EXPECT_EQ(u.uploadUrl(), "https://h.example/files/abc123");
    EXPECT_EQ(u.uploadId(), "abc123");
    // Chunks of 4 bytes: 0-4, 4-8, 8-10.
    for (uint64_t at : {0, 4, 8}) {
        s = u.next();
        EXPECT_EQ(s.method, "PATCH");
        EXPECT_EQ(s.bodyOffset, at);
        // The last chunk is what remains: at offset 8 that is min(4, 10 - 8) = 2 bytes.
        EXPECT_EQ(s.bodyLength, std::min<uint64_t>(4, 10 - at));
        EXPECT_TRUE(has("Upload-Offset", std::to_string(at)));
        // Written in lower case here and in capitals below, because header names have to match in
        // either case.
        upload::HttpHeaders h = {{"upload-offset", std::to_string(at + s.bodyLength)}};
        // The server's hash comes in capitals while ours is in small letters; the two must still
        // count as equal.
        if (at == 8) h.emplace_back("UPLOAD-SHA256", std::string(64, 'A'));
        auto v = u.onResponse(answer(204, h));
        EXPECT_EQ(v, at == 8 ? TusUpload::Verdict::Done : TusUpload::Verdict::Continue);
    }
    EXPECT_TRUE(u.hashConfirmed());
}

// What one answer to a PATCH at offset 4 does.
TEST(TusUploadTest, AnswersToAPatch) {
    struct Case {
        const char* name;
        HttpResponse response;
        TusUpload::Verdict verdict;
        TusUpload::Phase phase;
        UploadProblem problem;
    };
    using V = TusUpload::Verdict;
    using P = TusUpload::Phase;
    // After a 409 or 503 the offset is in doubt, so both lead back to Locate; a 404 means there is
    // nothing left to continue, so the upload is created anew. A new offset must be above the 4
    // already held and at most 10, so 4 and 11 both fail. A hash that comes with the last chunk
    // must match, but here a missing one still ends in Done.
    const Case cases[] = {
        {"conflict re-reads the offset", answer(409), V::Continue, P::Locate, UploadProblem::None},
        {"server failure waits, then asks", answer(503), V::Retry, P::Locate, UploadProblem::None},
        {"gone starts again", answer(404), V::Continue, P::Create, UploadProblem::None},
        {"wrong code", answer(401), V::Failed, P::Failed, UploadProblem::WrongCode},
        {"forbidden", answer(403), V::Failed, P::Failed, UploadProblem::WrongCode},
        {"too large", answer(413), V::Failed, P::Failed, UploadProblem::TooLarge},
        {"checksum refused", answer(460), V::Failed, P::Failed, UploadProblem::HashMismatch},
        {"offset not moved", answer(204, {{"Upload-Offset", "4"}}), V::Failed, P::Failed,
         UploadProblem::Protocol},
        {"offset past the end", answer(204, {{"Upload-Offset", "11"}}), V::Failed, P::Failed,
         UploadProblem::Protocol},
        {"last chunk, other hash",
         answer(204, {{"Upload-Offset", "10"}, {"Upload-SHA256", std::string(64, 'b')}}), V::Failed,
         P::Failed, UploadProblem::HashMismatch},
        {"last chunk, no hash", answer(204, {{"Upload-Offset", "10"}}), V::Done, P::Done,
         UploadProblem::None},
        {"bad request", answer(400), V::Failed, P::Failed, UploadProblem::Protocol},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TusUpload u = makeUpload(10, "https://h.example/files/x");
        // Answers the HEAD that a resumed upload starts with, which puts the next PATCH at offset
        // 4.
        ASSERT_EQ(u.onResponse(answer(200, {{"Upload-Offset", "4"}, {"Upload-Length", "10"}})),
                  TusUpload::Verdict::Continue);
        ASSERT_EQ(u.next().method, "PATCH");
        EXPECT_EQ(u.onResponse(c.response), c.verdict);
        EXPECT_EQ(u.phase(), c.phase);
        EXPECT_EQ(u.problem(), c.problem);
    }
}

// PATCH bodies double while the server takes them whole (4, 8, 16, then 16
// at most); whatever breaks a request brings them back to 4 for good, and a
// 413 for a grown request is a body limit on the way, not the archive's size.
TEST(TusUploadTest, PatchesGrowWhileTheyGoThroughAndShrinkAfterAFailure) {
    struct Case {
        const char* name;
        // After the PATCHes of 4, 8 and 16 bytes, the answer to the next.
        std::function<TusUpload::Verdict(TusUpload&)> fault;
        TusUpload::Verdict verdict;
    };
    const Case cases[] = {
        {"broken connection",
         [](TusUpload& u) {
             // An interruption has no verdict of its own; returning Continue lets this case share
             // the table's comparison.
             u.onInterrupted();
             return TusUpload::Verdict::Continue;
         },
         TusUpload::Verdict::Continue},
        {"server failure", [](TusUpload& u) { return u.onResponse(answer(503)); },
         TusUpload::Verdict::Retry},
        {"413 for a grown request", [](TusUpload& u) { return u.onResponse(answer(413)); },
         TusUpload::Verdict::Continue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TusUpload u("https://h.example/files", "code", {"a.zip", kSha, 100}, 4, {}, 16);
        ASSERT_EQ(u.onResponse(answer(201, {{"Location", "/files/x"}})),
                  TusUpload::Verdict::Continue);
        uint64_t at = 0;
        // Sizes double up to the maximum of 16, so the fourth request is 16 again and not 32.
        for (uint64_t length : {4, 8, 16, 16}) {
            TusStep s = u.next();
            ASSERT_EQ(s.method, "PATCH");
            EXPECT_EQ(s.bodyOffset, at);
            EXPECT_EQ(s.bodyLength, length);
            // Length 16 alone would also match the third request, which starts at 12; only the
            // fourth starts at 4 + 8 + 16 = 28. It is left unanswered for the case's fault.
            if (length == 16 && at == 28) break;  // the request that fails
            at += length;
            ASSERT_EQ(u.onResponse(answer(204, {{"Upload-Offset", std::to_string(at)}})),
                      TusUpload::Verdict::Continue);
        }
        EXPECT_EQ(c.fault(u), c.verdict);
        EXPECT_EQ(u.phase(), TusUpload::Phase::Locate);
        // Part of the failed request may have been stored, so the offset has to be asked for
        // before more is sent.
        EXPECT_EQ(u.next().method, "HEAD");
        // The server kept 6 bytes of the broken request.
        ASSERT_EQ(u.onResponse(answer(200, {{"Upload-Offset", "34"}, {"Upload-Length", "100"}})),
                  TusUpload::Verdict::Continue);
        // Starts at 28 + 6 = 34. Three successes in a row would have been enough to reach 16 again
        // if growth had started over.
        for (uint64_t from : {34, 38, 42}) {
            TusStep s = u.next();
            EXPECT_EQ(s.bodyOffset, from);
            EXPECT_EQ(s.bodyLength, 4u) << "no growth after a failure";
            ASSERT_EQ(u.onResponse(answer(204, {{"Upload-Offset", std::to_string(from + 4)}})),
                      TusUpload::Verdict::Continue);
        }
    }
    // A 413 for a request of the first size is the archive's: too large.
    TusUpload u("https://h.example/files", "code", {"a.zip", kSha, 100}, 4, {}, 16);
    ASSERT_EQ(u.onResponse(answer(201, {{"Location", "/files/x"}})), TusUpload::Verdict::Continue);
    EXPECT_EQ(u.onResponse(answer(413)), TusUpload::Verdict::Failed);
    EXPECT_EQ(u.problem(), UploadProblem::TooLarge);
}

// The code goes with every request to the upload's address: only an address
// on the endpoint's scheme, host and port is taken.
TEST(TusUploadTest, TheUploadAddressStaysOnTheEndpointsOrigin) {
    struct Case {
        const char* location;
        const char* url;  // nullptr: refused
    };
    const Case cases[] = {
        {"/files/abc", "https://h.example/files/abc"},
        {"abc", "https://h.example/abc"},
        {"https://H.EXAMPLE:443/files/abc", "https://H.EXAMPLE:443/files/abc"},
        {"http://h.example/files/abc", nullptr},
        {"https://other.example/files/abc", nullptr},
        {"//other.example/files/abc", nullptr},
        {"https://h.example:8443/files/abc", nullptr},
        {"https://h.example.other.example/files/abc", nullptr},
        {"https://h.example@other.example/files/abc", nullptr},
        {"file:///etc/passwd", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        TusUpload u = makeUpload();
        auto v = u.onResponse(answer(201, {{"Location", c.location}}));
        if (c.url) {
            EXPECT_EQ(v, TusUpload::Verdict::Continue);
            EXPECT_EQ(u.uploadUrl(), c.url);
            EXPECT_EQ(u.next().method, "PATCH");
        } else {
            EXPECT_EQ(v, TusUpload::Verdict::Failed);
            EXPECT_EQ(u.problem(), UploadProblem::Protocol);
            EXPECT_NE(u.reason().find("another address"), std::string::npos) << u.reason();
            // No address is kept after a refusal, so no later request could carry the code there.
            EXPECT_TRUE(u.uploadUrl().empty());
        }
    }
}

// A resume follows an address only below the endpoint on its origin; the
// upload it finds finished counts only with the server's hash of it.
TEST(TusUploadTest, AResumeIsFollowedOnlyToTheEndpointAndNeverTakenOnItsWord) {
    // Stricter than for a Location: the path must lie below the endpoint too. `/filesx` begins
    // with the same letters but is not below `/files`.
    const char* elsewhere[] = {"http://h.example/files/x",      "https://evil.example/files/x",
                               "https://h.example:444/files/x", "https://h.example/other/x",
                               "https://h.example/filesx",      "not a url"};
    for (const char* url : elsewhere) {
        SCOPED_TRACE(url);
        // An address that does not fit is dropped without an error, and the upload starts afresh.
        EXPECT_EQ(makeUpload(10, url).next().method, "POST");
    }
    struct Case {
        const char* name;
        upload::HttpHeaders headers;
        TusUpload::Verdict verdict;
        UploadProblem problem;
    };
    // Offset 10 is the full length, so there is nothing left to send and only the hash can tell
    // whether the stored bytes are ours.
    const Case cases[] = {
        {"claimed whole",
         {{"Upload-Offset", "10"}},
         TusUpload::Verdict::Failed,
         UploadProblem::Unconfirmed},
        {"claimed whole with our hash",
         {{"Upload-Offset", "10"}, {"Upload-SHA256", kSha}},
         TusUpload::Verdict::Done,
         UploadProblem::None},
        {"claimed whole with another hash",
         {{"Upload-Offset", "10"}, {"Upload-SHA256", std::string(64, 'b')}},
         TusUpload::Verdict::Failed,
         UploadProblem::HashMismatch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TusUpload u = makeUpload(10, "https://h.example/files/x");
        EXPECT_EQ(u.onResponse(answer(200, c.headers)), c.verdict);
        EXPECT_EQ(u.problem(), c.problem);
        EXPECT_EQ(u.hashConfirmed(), c.verdict == TusUpload::Verdict::Done);
    }
    // An upload this process created may be found finished by a HEAD.
    TusUpload own = makeUpload();
    own.onResponse(answer(201, {{"Location", "/files/y"}}));
    own.onInterrupted();
    EXPECT_EQ(own.next().method, "HEAD");
    // No hash is needed here, unlike for a resumed upload, because the address came from this
    // object's own POST.
    EXPECT_EQ(own.onResponse(answer(200, {{"Upload-Offset", "10"}})), TusUpload::Verdict::Done);
    // Stays 0 although the HEAD reported 10: no PATCH of this upload was ever answered.
    EXPECT_EQ(own.acceptedOffset(), 0u);
}

TEST(TusUploadTest, ResumesFromTheServersOffset) {
    TusUpload u = makeUpload(10, "https://h.example/files/x");
    EXPECT_EQ(u.next().method, "HEAD");
    // A server that holds a different length is not our upload.
    TusUpload other = makeUpload(10, "https://h.example/files/x");
    // 12 bytes on the server against our 10; going on would mix two archives, so the upload fails.
    EXPECT_EQ(other.onResponse(answer(200, {{"Upload-Offset", "4"}, {"Upload-Length", "12"}})),
              TusUpload::Verdict::Failed);
    // A vanished upload is created again.
    TusUpload gone = makeUpload(10, "https://h.example/files/x");
    gone.onResponse(answer(404));
    EXPECT_EQ(gone.next().method, "POST");

    // Without an Upload-Length there is nothing to compare, and the offset alone is enough to go
    // on.
    ASSERT_EQ(u.onResponse(answer(200, {{"Upload-Offset", "8"}})), TusUpload::Verdict::Continue);
    EXPECT_EQ(u.next().bodyOffset, 8u);
    // The connection breaks during the PATCH: ask again before sending.
    u.onInterrupted();
    EXPECT_EQ(u.next().method, "HEAD");
}

TEST(TusUploadTest, LocationsAndIds) {
    struct Case {
        const char* base;
        const char* location;
        const char* url;
        const char* id;
    };
    // Resolving an address does not judge its host, so other hosts are fine here. A location that
    // starts with `//` takes only the scheme from the base, and the slash after `42/` is not part
    // of the ID.
    const Case cases[] = {
        {"https://h:8443/files", "/files/abc", "https://h:8443/files/abc", "abc"},
        {"https://h/files/", "abc", "https://h/files/abc", "abc"},
        {"https://h/api/files", "https://u.example/up/42/", "https://u.example/up/42/", "42"},
        {"https://h/files", "//u.example/up/7", "https://u.example/up/7", "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        EXPECT_EQ(resolveUrl(c.base, c.location), c.url);
        // The same address serves as endpoint and as resume, so it passes the resume check and the
        // ID can be read without any answer.
        TusUpload u(c.url, "", {"f", kSha, 1}, 4, c.url);
        EXPECT_EQ(u.uploadId(), c.id);
    }
    // Lengths 0 to 3 cover each remainder of a three-byte group: one byte left over gives two `=`,
    // two bytes give one.
    EXPECT_EQ(base64(""), "");
    EXPECT_EQ(base64("f"), "Zg==");
    EXPECT_EQ(base64("fo"), "Zm8=");
    EXPECT_EQ(base64("foo"), "Zm9v");
}

TEST(UploadStateTest, RoundTripAndRejects) {
    UploadState s{"https://h/files", "https://h/files/x", 123, kSha, 64};
    auto back = UploadState::parse(s.format());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->uploadUrl, s.uploadUrl);
    EXPECT_EQ(back->length, 123u);
    EXPECT_EQ(back->offset, 64u);
    // The number has to be valid to its end: `12z` is rejected, not read as 12.
    EXPECT_FALSE(UploadState::parse("endpoint=x\nurl=y\nlength=12z\nsha256=" + kSha));
    // A state without endpoint and length is rejected as a whole, not filled in with defaults.
    EXPECT_FALSE(UploadState::parse("url=y\nsha256=" + kSha));
    // The state lies beside its archive, under the archive's name with a dot in front, so each
    // archive in a folder has its own.
    EXPECT_EQ(UploadState::pathFor("/Users/a/Desktop/VL.zip"), "/Users/a/Desktop/.VL.zip.upload");
}

}  // namespace
}  // namespace kelvarin::upload
