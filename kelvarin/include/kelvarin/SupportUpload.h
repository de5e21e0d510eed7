#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kelvarin/Export.h"

namespace kelvarin {

// How an archive goes to support: a resumable upload (tus 1.0) over HTTPS.
struct UploadSettings {
    std::string endpoint;  // the upload address support names
    std::string code;      // the case's upload code, sent as a bearer token
    // A proxy URL; empty: the one the system names for the endpoint.
    std::string proxy;
    std::string proxyUser;
    std::string proxyPassword;
    // CA certificates (PEM text, see readNamedFile) trusted besides the
    // system's (private endpoints).
    std::string extraCaPem;
    static constexpr uint64_t kDefaultChunkBytes = 8u << 20;
    static constexpr uint64_t kDefaultMaxChunkBytes = 64u << 20;
    static constexpr unsigned kDefaultRetries = 10;
    static constexpr std::chrono::seconds kDefaultRetryTime{600};
    static constexpr std::chrono::seconds kDefaultRequestTime{30};
    static constexpr std::chrono::seconds kDefaultPatchTime{120};
    // The body goes in PATCH requests: the first of chunkBytes, each one
    // that went through doubles the next up to maxChunkBytes; a broken
    // connection or a refused large request goes back to chunkBytes.
    uint64_t chunkBytes = kDefaultChunkBytes;
    uint64_t maxChunkBytes = kDefaultMaxChunkBytes;
    // After a broken connection: attempts, and the time they may take.
    // Both count from the last byte the server confirmed by accepting a
    // PATCH (a HEAD's claim never renews them): the whole upload ends at
    // most `retryTime` after that.
    unsigned maxRetries = kDefaultRetries;
    std::chrono::seconds retryTime = kDefaultRetryTime;
    // Each request's overall bound: OPTIONS, HEAD, POST and DELETE; a PATCH
    // (of any size up to maxChunkBytes).
    std::chrono::seconds requestTime = kDefaultRequestTime;
    std::chrono::seconds patchTime = kDefaultPatchTime;
};

struct UploadProgress {
    // Connecting: before the first answer and after each wait; Waiting: a
    // request failed and the next attempt comes after `wait`.
    enum class Stage { Preparing, Connecting, Sending, Waiting } stage = Stage::Sending;
    uint64_t sent = 0;  // bytes the server holds or that are under way
    uint64_t total = 0;
    double bytesPerSecond = 0;
    std::optional<std::chrono::seconds> remaining;
    unsigned attempt = 0;   // Waiting: the next attempt (1-based) ...
    unsigned attempts = 0;  // ... of at most this many
    std::chrono::seconds wait{0};
};
using UploadProgressObserver = std::function<void(const UploadProgress&)>;

enum class UploadProblem {
    None,
    WrongCode,     // 401/403
    TooLarge,      // 413 or Tus-Max-Size
    HashMismatch,  // the server computed another SHA-256
    NotTus,        // the address does not take resumable uploads
    Protocol,      // an answer that makes no sense
    Certificate,   // the server's certificate did not verify
    ProxyRefused,  // 407
    NoConnection,  // no network, server gone (after the retries)
    Unreadable,    // the archive could not be read
    Cancelled,
    NotHttps,     // the endpoint is not an https:// address
    Unconfirmed,  // the server claims an upload finished that this run cannot confirm
};

// Why no answer came (NoConnection, Certificate), as a value a host words
// in its customer's language; `reason` keeps the connection library's own
// words for a log.
enum class ConnectionFailure {
    Unknown,
    NameNotFound,       // the server's name is not known (DNS)
    Refused,            // nothing takes connections at the server's address
    TimedOut,           // no answer in time
    Cut,                // the connection broke off midway
    SecureConnection,   // a secure (TLS) connection could not be set up
    NotTrusted,         // the server's certificate is not trusted
    ProxyNameNotFound,  // the proxy's name is not known
    ProxyFailed,        // the proxy could not be reached or refused the way on
};

struct UploadResult {
    UploadProblem problem = UploadProblem::None;
    std::string reason;  // plain words, when problem != None
    ConnectionFailure connection = ConnectionFailure::Unknown;
    std::string uploadId;
    std::string uploadUrl;
    std::string sha256;          // of the archive, as sent
    bool hashConfirmed = false;  // the server computed the same SHA-256
    // Not sent, but the partial upload and its state beside the archive
    // stay: the next send() of the archive goes on from there.
    bool resumable = false;
    bool sent() const { return problem == UploadProblem::None; }
};

// A small file named on the command line or in the settings (the upload
// code, proxy credentials, a CA bundle): `text` holds its content, or
// `problem` says in plain words why it was not taken. In a root run for a
// user (sudo) it is opened with that user's rights; in another root run
// only a root-owned file that no one else may write is taken. Never through
// a symbolic link, never a FIFO or device (a regular file only), never more
// than `maxBytes`.
struct NamedFile {
    std::optional<std::string> text;
    std::string problem;
    // The same as a value, for a host's own words.
    enum class Refusal {
        None,
        Missing,
        MayNotRead,
        SymbolicLink,
        CannotOpen,
        NotRegular,
        CannotRead,
        TooLarge,      // more than the bound's bytes
        UserRights,    // not openable with `user`'s rights
        NotRootsAlone  // a root run's file that is not root's alone
    } refusal = Refusal::None;
    std::string user;  // UserRights: whose rights
};
KELVARIN_EXPORT NamedFile readNamedFile(const std::string& path, size_t maxBytes);
inline constexpr size_t kSecretFileBytes = 4096;   // a code, "user:password"
inline constexpr size_t kCaFileBytes = 64 * 1024;  // a few PEM certificates

// Sends an archive to support and checks an endpoint before a run.
class KELVARIN_EXPORT SupportUpload {
  public:
    explicit SupportUpload(UploadSettings settings);
    ~SupportUpload();
    SupportUpload(const SupportUpload&) = delete;
    SupportUpload& operator=(const SupportUpload&) = delete;

    // Before collecting: the endpoint answers, speaks tus, takes an archive
    // of `likelyBytes` and accepts the code. Nothing is left on the server.
    UploadResult preflight(uint64_t likelyBytes);

    // Sends the archive at `path`. In a root run on behalf of a user it is
    // opened with that user's rights. An earlier unfinished upload of the
    // same file to the same endpoint is resumed (its state lies in a hidden
    // file beside the archive, which is removed once the upload is
    // confirmed). The archive itself is only read.
    // `knownSha256`: the digest the caller just took of this very file (a
    // run's archive step); the pass over the file is then saved. The server
    // still checks the bytes it receives against it, so a file changed in
    // between is refused (HashMismatch), never confirmed.
    UploadResult send(const std::string& path, const UploadProgressObserver& progress = {},
                      const std::string& knownSha256 = {});

    // From any thread: send() stops soon and returns Cancelled. With
    // `keep`, the partial upload stays on the server and its state beside
    // the archive, and the next send() resumes it; else the server drops it
    // when it offers termination.
    void cancel(bool keep = false);

    // What a run will likely produce, for preflight().
    static uint64_t likelyArchiveBytes();

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace kelvarin
