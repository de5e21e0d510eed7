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

struct SenderSettings {
    std::string endpoint;
    std::string code;
    HttpSettings http;
    uint64_t chunkBytes = 8u << 20;
    uint64_t maxChunkBytes = 8u << 20;
    // Retries after a broken connection or a passing server failure, counted
    // from the last request that moved the upload on, and the time they may
    // take together.
    unsigned maxRetries = 10;
    std::chrono::seconds retryTime{600};
    std::chrono::milliseconds firstBackoff{1000};
    std::chrono::milliseconds maxBackoff{30000};
};

enum class SendProblem {
    None,
    WrongCode,
    TooLarge,
    HashMismatch,
    NotTus,
    Protocol,
    Certificate,
    ProxyRefused,
    NoConnection,
    Unreadable,
    Cancelled,
};

struct SendResult {
    SendProblem problem = SendProblem::None;
    std::string reason;
    std::string uploadUrl;
    std::string uploadId;
    std::optional<std::string> serverSha256;
    bool hashConfirmed = false;
    uint64_t offset = 0;  // what the server holds, as last known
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
    // resume); `onProgress` the bytes the server holds plus those under way.
    SendResult send(int fd, const TusUpload::File& file, const std::string& resumeUrl,
                    const std::function<void(const std::string&, uint64_t)>& onState,
                    const std::function<void(uint64_t)>& onProgress);

    // From any thread: the transfer stops soon and send() returns Cancelled.
    void cancel();

  private:
    bool wait(std::chrono::milliseconds delay);
    void terminate(HttpClient& http, const std::string& url);

    SenderSettings settings_;
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool termination_ = false;  // the server offers DELETE of an upload
};

}  // namespace kelvarin::upload
