#include "upload/TusSender.h"

#include <algorithm>

#include "platform/SystemInfo.h"

namespace kelvarin::upload {

namespace {

using Clock = std::chrono::steady_clock;

bool listHas(const std::optional<std::string>& list, std::string_view item) {
    if (!list) return false;
    size_t pos = 0;
    while (pos <= list->size()) {
        size_t comma = list->find(',', pos);
        std::string_view entry(list->data() + pos,
                               (comma == std::string::npos ? list->size() : comma) - pos);
        while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
        while (!entry.empty() && entry.back() == ' ') entry.remove_suffix(1);
        if (entry == item) return true;
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return false;
}

SendProblem problemOf(HttpFailure failure) {
    switch (failure) {
        case HttpFailure::Certificate:
            return SendProblem::Certificate;
        case HttpFailure::ProxyRefused:
            return SendProblem::ProxyRefused;
        case HttpFailure::Stopped:
            return SendProblem::Cancelled;
        case HttpFailure::Network:
            return SendProblem::NoConnection;
        case HttpFailure::Other:
            break;
    }
    return SendProblem::Protocol;
}

std::string wordsFor(HttpFailure failure, const std::string& detail) {
    switch (failure) {
        case HttpFailure::Certificate:
            return "the server's certificate could not be verified (" + detail + ")";
        case HttpFailure::ProxyRefused:
            return "the proxy refused the credentials (407)";
        case HttpFailure::Network:
            return "the server could not be reached (" + detail + ")";
        case HttpFailure::Stopped:
            return "the upload was cancelled";
        case HttpFailure::Other:
            break;
    }
    return detail;
}

SendProblem problemOf(TusProblem p) {
    switch (p) {
        case TusProblem::WrongCode:
            return SendProblem::WrongCode;
        case TusProblem::TooLarge:
            return SendProblem::TooLarge;
        case TusProblem::HashMismatch:
            return SendProblem::HashMismatch;
        case TusProblem::Protocol:
        case TusProblem::None:
            break;
    }
    return SendProblem::Protocol;
}

}  // namespace

TusSender::TusSender(SenderSettings settings) : settings_(std::move(settings)) {}

void TusSender::cancel() {
    cancelled_ = true;
    std::lock_guard lock(mutex_);
    wake_.notify_all();
}

bool TusSender::wait(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, delay, [&] { return cancelled_.load(); });
    return !cancelled_;
}

SendResult TusSender::check(uint64_t bytes) {
    SendResult result;
    HttpClient http(settings_.http);
    HttpRequest options;
    options.method = "OPTIONS";
    options.url = settings_.endpoint;
    options.headers = {{"Tus-Resumable", "1.0.0"}};
    auto answer = http.perform(options);
    if (!answer.response) {
        result.problem = problemOf(answer.failure);
        result.reason = wordsFor(answer.failure, answer.message);
        return result;
    }
    const auto& r = *answer.response;
    if (r.status < 200 || r.status >= 300 || !listHas(r.header("Tus-Version"), "1.0.0")) {
        result.problem = SendProblem::NotTus;
        result.reason = "the address does not take resumable uploads (no tus 1.0 answer, status " +
                        std::to_string(r.status) + ")";
        return result;
    }
    if (!listHas(r.header("Tus-Extension"), "creation")) {
        result.problem = SendProblem::NotTus;
        result.reason = "the server does not let clients create uploads";
        return result;
    }
    termination_ = listHas(r.header("Tus-Extension"), "termination");
    if (auto max = r.header("Tus-Max-Size")) {
        uint64_t limit = std::strtoull(max->c_str(), nullptr, 10);
        if (limit > 0 && limit < bytes) {
            result.problem = SendProblem::TooLarge;
            result.reason = "the server takes at most " + std::to_string(limit) +
                            " bytes, the archive is " + std::to_string(bytes) + " bytes";
            return result;
        }
    }
    // The code, tried where no upload is: a server that checks it answers
    // 401 or 403, else 404; nothing is created.
    HttpRequest probe;
    probe.method = "HEAD";
    probe.url = TusUpload::resolve(settings_.endpoint + "/", "check-" + platform::makeUniqueName());
    probe.headers = {{"Tus-Resumable", "1.0.0"}, {"Authorization", "Bearer " + settings_.code}};
    answer = http.perform(probe);
    if (!answer.response) {
        result.problem = problemOf(answer.failure);
        result.reason = wordsFor(answer.failure, answer.message);
        return result;
    }
    long s = answer.response->status;
    if (s == 401 || s == 403) {
        result.problem = SendProblem::WrongCode;
        result.reason = "the server did not accept the upload code (" + std::to_string(s) + ")";
    } else if (s >= 500) {
        result.problem = SendProblem::Protocol;
        result.reason = "the server failed (" + std::to_string(s) + ")";
    }
    return result;
}

void TusSender::terminate(HttpClient& http, const std::string& url) {
    if (!termination_ || url.empty()) return;
    HttpRequest del;
    del.method = "DELETE";
    del.url = url;
    del.headers = {{"Tus-Resumable", "1.0.0"}, {"Authorization", "Bearer " + settings_.code}};
    http.perform(del);
}

SendResult TusSender::send(int fd, const TusUpload::File& file, const std::string& resumeUrl,
                           const std::function<void(const std::string&, uint64_t)>& onState,
                           const std::function<void(uint64_t)>& onProgress) {
    SendResult result;
    HttpClient http(settings_.http);
    {
        // Whether the server offers termination (for a cancel or a wrong hash).
        HttpRequest options;
        options.method = "OPTIONS";
        options.url = settings_.endpoint;
        options.headers = {{"Tus-Resumable", "1.0.0"}};
        auto answer = http.perform(options);
        if (answer.response)
            termination_ = listHas(answer.response->header("Tus-Extension"), "termination");
    }
    TusUpload upload(settings_.endpoint, settings_.code, file, settings_.chunkBytes, resumeUrl,
                     settings_.maxChunkBytes);
    constexpr unsigned kMaxIdleSteps = 32;
    unsigned failures = 0;
    unsigned idle = 0;
    Clock::time_point firstFailure;
    std::string lastFailure;
    SendProblem lastProblem = SendProblem::NoConnection;
    std::string knownUrl = upload.uploadUrl();
    uint64_t knownOffset = 0;
    auto fill = [&](SendProblem problem, std::string reason) {
        result.problem = problem;
        result.reason = std::move(reason);
        result.uploadUrl = upload.uploadUrl();
        result.uploadId = upload.uploadId();
        result.serverSha256 = upload.serverSha256();
        result.hashConfirmed = upload.hashConfirmed();
        result.offset = upload.offset();
        return result;
    };
    while (true) {
        if (cancelled_) {
            terminate(http, upload.uploadUrl());
            return fill(SendProblem::Cancelled, "the upload was cancelled");
        }
        TusStep step = upload.next();
        HttpRequest request;
        request.method = step.method;
        request.url = step.url;
        request.headers = step.headers;
        if (step.bodyLength > 0) {
            request.bodyFd = fd;
            request.bodyOffset = step.bodyOffset;
            request.bodyLength = step.bodyLength;
            request.onProgress = [&, base = step.bodyOffset](uint64_t sent) {
                if (onProgress) onProgress(base + sent);
                return !cancelled_.load();
            };
        }
        auto answer = http.perform(request);
        bool retry = false;
        if (!answer.response) {
            if (answer.failure == HttpFailure::Stopped || cancelled_) {
                terminate(http, upload.uploadUrl());
                return fill(SendProblem::Cancelled, "the upload was cancelled");
            }
            if (answer.failure != HttpFailure::Network)
                return fill(problemOf(answer.failure), wordsFor(answer.failure, answer.message));
            upload.onInterrupted();
            lastFailure = wordsFor(answer.failure, answer.message);
            lastProblem = SendProblem::NoConnection;
            retry = true;
        } else {
            const uint64_t before = upload.offset();
            auto verdict = upload.onResponse(*answer.response);
            if (upload.uploadUrl() != knownUrl || upload.offset() != knownOffset) {
                knownUrl = upload.uploadUrl();
                knownOffset = upload.offset();
                if (onState) onState(knownUrl, knownOffset);
            }
            if (verdict == TusUpload::Verdict::Done) {
                if (onProgress) onProgress(file.length);
                return fill(SendProblem::None, {});
            }
            if (verdict == TusUpload::Verdict::Failed) {
                if (upload.problem() == TusProblem::HashMismatch)
                    terminate(http, upload.uploadUrl());
                return fill(problemOf(upload.problem()), upload.reason());
            }
            if (verdict == TusUpload::Verdict::Retry) {
                lastFailure = "the server failed (" + std::to_string(answer.response->status) + ")";
                lastProblem = SendProblem::Protocol;
                retry = true;
            } else if (upload.offset() > before) {
                // The upload moved on: the retry budget starts afresh.
                failures = 0;
                idle = 0;
            } else if (++idle > kMaxIdleSteps) {
                // A server that keeps sending us round (409, a new upload
                // that vanishes) must not hold the customer forever.
                return fill(SendProblem::Protocol, "the server does not take the data");
            }
        }
        if (!retry) continue;
        if (failures == 0) firstFailure = Clock::now();
        ++failures;
        auto spent = Clock::now() - firstFailure;
        if (failures > settings_.maxRetries || spent >= settings_.retryTime)
            return fill(lastProblem,
                        lastFailure + "; gave up after " + std::to_string(failures) + " attempts");
        auto delay = settings_.firstBackoff * (1u << std::min(failures - 1, 10u));
        delay = std::min(delay, settings_.maxBackoff);
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(settings_.retryTime - spent);
        if (!wait(std::min(delay, left))) {
            terminate(http, upload.uploadUrl());
            return fill(SendProblem::Cancelled, "the upload was cancelled");
        }
    }
}

}  // namespace kelvarin::upload
