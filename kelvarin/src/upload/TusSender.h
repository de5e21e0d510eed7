#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "upload/HttpClient.h"
#include "upload/TusUpload.h"

namespace kelvarin::upload {

// The bounds are those of UploadSettings (see there).
struct SenderSettings {
    std::string endpoint;
    std::string code;
    HttpSettings http;
    uint64_t chunkBytes = UploadSettings::kDefaultChunkBytes;
    uint64_t maxChunkBytes = UploadSettings::kDefaultMaxChunkBytes;
    unsigned maxRetries = UploadSettings::kDefaultRetries;
    std::chrono::seconds retryTime = UploadSettings::kDefaultRetryTime;
    std::chrono::seconds requestTime = UploadSettings::kDefaultRequestTime;
    std::chrono::seconds patchTime = UploadSettings::kDefaultPatchTime;
    std::chrono::milliseconds firstBackoff{1000};
    std::chrono::milliseconds maxBackoff{30000};
};

// What the sender is doing, for the customer.
struct SenderState {
    enum class Stage { Connecting, Sending, Waiting } stage = Stage::Connecting;
    uint64_t sent = 0;             // bytes the server holds plus those under way
    unsigned attempt = 0;          // Waiting: the attempt that comes next (1-based)
    unsigned attempts = 0;         // Waiting: of how many at most
    std::chrono::seconds wait{0};  // Waiting: before it
};

// Requests one upload may make at most: a few for its start and end, about
// four for each PATCH the archive needs and for each retry.
uint64_t requestLimit(uint64_t length, uint64_t chunkBytes, unsigned maxRetries);

struct SendResult {
    UploadProblem problem = UploadProblem::None;
    std::string reason;
    ConnectionFailure connection = ConnectionFailure::Unknown;
    std::string uploadUrl;
    std::string uploadId;
    std::optional<std::string> serverSha256;
    bool hashConfirmed = false;
    uint64_t offset = 0;    // what the server holds, as last known
    uint64_t requests = 0;  // made for this upload
};

// Drives a TusUpload over HTTP: the requests, the waits between retries,
// the resume after a broken connection, and the check before a run.
class TusSender {
  public:
    explicit TusSender(SenderSettings settings);

    // Whether the endpoint answers, speaks tus 1.0 with creation, takes
    // `bytes` (its Tus-Max-Size), and accepts the code: the code is tried
    // on the address of an upload that does not exist, so nothing is left
    // on the server.
    SendResult check(uint64_t bytes);

    // Sends `file` from the open descriptor `fd`. `onState` is told the
    // upload's URL and offset whenever they change (to keep for a later
    // resume); `onProgress` what is happening and how far it got. Only an
    // https:// endpoint is taken (NotHttps, nothing sent); every request
    // goes to its origin.
    SendResult send(int fd, const TusUpload::File& file, const std::string& resumeUrl,
                    const std::function<void(const std::string&, uint64_t)>& onState,
                    const std::function<void(const SenderState&)>& onProgress);

    // From any thread: the transfer stops soon and send() returns Cancelled.
    // With `keep`, the partial upload stays on the server for a later
    // resume; else it is deleted where the server offers that.
    void cancel(bool keep = false);

  private:
    class Run;  // one send()
    bool wait(std::chrono::milliseconds delay);
    void terminate(HttpClient& http, const std::string& url);
    SendResult refuseUnlessHttps() const;

    SenderSettings settings_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> keep_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool termination_ = false;  // the server offers DELETE of an upload
};

}  // namespace kelvarin::upload
