#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kelvarin/SupportUpload.h"
#include "upload/HttpClient.h"

namespace kelvarin::upload {

// The response header in which a server names the SHA-256 (hex) it computed
// over the whole upload.
inline constexpr const char* kServerSha256Header = "Upload-SHA256";

// One request the upload wants made next.
struct TusStep {
    std::string method;
    std::string url;
    HttpHeaders headers;
    uint64_t bodyOffset = 0;  // of the file
    uint64_t bodyLength = 0;  // 0: no body
};

// A tus 1.0 upload (core and creation) as a state machine: it says which
// request comes next and learns from each answer; the caller does the I/O.
// After a broken connection the caller reports it and the upload asks the
// server for its offset before sending again.
class TusUpload {
  public:
    struct File {
        std::string name;
        std::string sha256;  // hex
        uint64_t length = 0;
    };
    enum class Phase { Create, Locate, Send, Done, Failed };
    enum class Verdict { Continue, Retry, Done, Failed };

    // `resumeUrl`: an upload an earlier attempt created (read from a file
    // the user owns); its offset is asked for first. It is followed only when
    // it lies below `endpoint` on the same origin, else a new upload is made. PATCH bodies start at
    // `chunkBytes`; each one the server took whole doubles the next, up to `maxChunkBytes`
    // (per-request costs then weigh little on a large archive). After a broken request, a passing
    // server failure or a 413 for a grown request they stay at `chunkBytes` for the rest of the
    // upload.
    TusUpload(std::string endpoint, std::string code, File file, uint64_t chunkBytes,
              std::string resumeUrl = {}, uint64_t maxChunkBytes = 0);

    TusStep next() const;
    // The server's answer to next(). Retry: a passing failure of the server
    // (5xx, 423, 429); wait, then go on with next().
    // An upload counts as finished only when a PATCH of this process took
    // its last byte, or a HEAD says so of an upload this process created;
    // any other claim of a finished upload stands only with the server's
    // SHA-256 of it (else Unconfirmed).
    Verdict onResponse(const HttpResponse& response);
    // The request got no answer (connection broken, time-out).
    void onInterrupted();

    Phase phase() const { return phase_; }
    uint64_t offset() const { return offset_; }
    const File& file() const { return file_; }
    const std::string& uploadUrl() const { return url_; }
    // The last path segment of the upload's URL.
    std::string uploadId() const;
    const std::optional<std::string>& serverSha256() const { return serverSha256_; }
    bool hashConfirmed() const {
        return phase_ == Phase::Done && serverSha256_ && *serverSha256_ == file_.sha256;
    }
    UploadProblem problem() const { return problem_; }
    // The highest offset a PATCH of this process was answered with.
    uint64_t acceptedOffset() const { return accepted_; }
    const std::string& reason() const { return reason_; }

    // The Upload-Metadata value for a file: "filename <b64>,sha256 <b64>".
    static std::string metadata(const File& file);

  private:
    Verdict fail(UploadProblem problem, std::string reason);
    Verdict common(const HttpResponse& response, const char* what);
    Verdict finish(const HttpResponse& response);
    // The answer to each phase's request.
    Verdict onCreated(const HttpResponse& response);
    Verdict onLocated(const HttpResponse& response);
    Verdict onSent(const HttpResponse& response);

    std::string endpoint_;
    std::string code_;
    File file_;
    void stopGrowing();

    uint64_t chunkBytes_;
    uint64_t maxChunkBytes_;
    uint64_t sendBytes_;  // the next PATCH's body, at most
    std::string url_;
    Phase phase_;
    uint64_t offset_ = 0;
    std::optional<std::string> serverSha256_;
    uint64_t accepted_ = 0;
    bool created_ = false;  // by this process's POST
    UploadProblem problem_ = UploadProblem::None;
    std::string reason_;
};

// Base64 (RFC 4648, with padding).
std::string base64(std::string_view data);

}  // namespace kelvarin::upload
