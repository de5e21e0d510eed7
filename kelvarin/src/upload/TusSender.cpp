#include "upload/TusSender.h"

#include <algorithm>

#include "platform/SystemInfo.h"
#include "upload/UploadUrl.h"

namespace kelvarin::upload {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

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

UploadProblem problemOf(HttpFailure failure) {
    switch (failure) {
        case HttpFailure::Certificate:
            return UploadProblem::Certificate;
        case HttpFailure::ProxyRefused:
            return UploadProblem::ProxyRefused;
        case HttpFailure::Stopped:
            return UploadProblem::Cancelled;
        case HttpFailure::Network:
            return UploadProblem::NoConnection;
        case HttpFailure::TooLarge:
        case HttpFailure::Other:
            break;
    }
    return UploadProblem::Protocol;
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
        case HttpFailure::TooLarge:
        case HttpFailure::Other:
            break;
    }
    return detail;
}

HttpHeaders tusHeaders(const std::string& code) {
    HttpHeaders h = {{"Tus-Resumable", "1.0.0"}};
    if (!code.empty()) h.emplace_back("Authorization", "Bearer " + code);
    return h;
}

}  // namespace

uint64_t requestLimit(uint64_t length, uint64_t chunkBytes, unsigned maxRetries) {
    const uint64_t patches = length / std::max<uint64_t>(chunkBytes, 1) + 1;
    return 100 + 4 * patches + 4 * uint64_t{maxRetries};
}

TusSender::TusSender(SenderSettings settings) : settings_(std::move(settings)) {}

void TusSender::cancel(bool keep) {
    keep_ = keep;
    cancelled_ = true;
    std::lock_guard lock(mutex_);
    wake_.notify_all();
}

bool TusSender::wait(milliseconds delay) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, delay, [&] { return cancelled_.load(); });
    return !cancelled_;
}

SendResult TusSender::refuseUnlessHttps() const {
    SendResult result;
    if (!isHttps(settings_.endpoint)) {
        result.problem = UploadProblem::NotHttps;
        result.reason = "the upload address must begin with https://";
    }
    return result;
}

SendResult TusSender::check(uint64_t bytes) {
    SendResult result = refuseUnlessHttps();
    if (result.problem != UploadProblem::None) return result;
    HttpClient http(settings_.http);
    HttpRequest options;
    options.method = "OPTIONS";
    options.url = settings_.endpoint;
    options.headers = tusHeaders({});
    options.timeout = settings_.requestTime;
    auto answer = http.perform(options);
    if (!answer.response) {
        result.problem = problemOf(answer.failure);
        result.reason = wordsFor(answer.failure, answer.message);
        result.connection = answer.connection;
        return result;
    }
    const auto& r = *answer.response;
    if (r.status < 200 || r.status >= 300 || !listHas(r.header("Tus-Version"), "1.0.0")) {
        result.problem = UploadProblem::NotTus;
        result.reason = "the address does not take resumable uploads (no tus 1.0 answer, status " +
                        std::to_string(r.status) + ")";
        return result;
    }
    if (!listHas(r.header("Tus-Extension"), "creation")) {
        result.problem = UploadProblem::NotTus;
        result.reason = "the server does not let clients create uploads";
        return result;
    }
    termination_ = listHas(r.header("Tus-Extension"), "termination");
    if (auto max = r.header("Tus-Max-Size")) {
        uint64_t limit = std::strtoull(max->c_str(), nullptr, 10);
        if (limit > 0 && limit < bytes) {
            result.problem = UploadProblem::TooLarge;
            result.reason = "the server takes at most " + std::to_string(limit) +
                            " bytes, the archive is " + std::to_string(bytes) + " bytes";
            return result;
        }
    }
    // The code, tried where no upload is: a server that checks it answers
    // 401 or 403, else 404; nothing is created.
    HttpRequest probe;
    probe.method = "HEAD";
    auto url = resolveUrl(settings_.endpoint + "/", "check-" + platform::makeUniqueName());
    probe.url = url.value_or(settings_.endpoint);
    probe.headers = tusHeaders(settings_.code);
    probe.timeout = settings_.requestTime;
    answer = http.perform(probe);
    if (!answer.response) {
        result.problem = problemOf(answer.failure);
        result.reason = wordsFor(answer.failure, answer.message);
        result.connection = answer.connection;
        return result;
    }
    long s = answer.response->status;
    if (s == 401 || s == 403) {
        result.problem = UploadProblem::WrongCode;
        result.reason = "the server did not accept the upload code (" + std::to_string(s) + ")";
    } else if (s >= 500) {
        result.problem = UploadProblem::Protocol;
        result.reason = "the server failed (" + std::to_string(s) + ")";
    }
    return result;
}

void TusSender::terminate(HttpClient& http, const std::string& url) {
    if (!termination_ || url.empty() || keep_) return;
    HttpRequest del;
    del.method = "DELETE";
    del.url = url;
    del.headers = tusHeaders(settings_.code);
    del.timeout = settings_.requestTime;
    http.perform(del);
}

SendResult TusSender::send(int fd, const TusUpload::File& file, const std::string& resumeUrl,
                           const std::function<void(const std::string&, uint64_t)>& onState,
                           const std::function<void(const SenderState&)>& onProgress) {
    SendResult result = refuseUnlessHttps();
    if (result.problem != UploadProblem::None) return result;
    TusUpload upload(settings_.endpoint, settings_.code, file, settings_.chunkBytes, resumeUrl,
                     settings_.maxChunkBytes);
    auto say = [&](SenderState::Stage stage, uint64_t sent) {
        if (!onProgress) return;
        SenderState s;
        s.stage = stage;
        s.sent = sent;
        onProgress(s);
    };
    // Whatever the server does, the upload ends `retryTime` after the last
    // byte it confirmed by accepting a PATCH (or after the start), and
    // after a bounded number of requests.
    Clock::time_point renewed = Clock::now();
    auto left = [&] {
        return std::chrono::duration_cast<milliseconds>(renewed + settings_.retryTime -
                                                        Clock::now());
    };
    const uint64_t limit = requestLimit(file.length, settings_.chunkBytes, settings_.maxRetries);
    constexpr unsigned kMaxIdleSteps = 32;
    unsigned failures = 0;
    unsigned idle = 0;
    uint64_t accepted = 0;
    std::string lastFailure = "the server could not be reached";
    UploadProblem lastProblem = UploadProblem::NoConnection;
    ConnectionFailure lastConnection = ConnectionFailure::Unknown;
    std::string knownUrl = upload.uploadUrl();
    uint64_t knownOffset = 0;
    auto fill = [&](UploadProblem problem, std::string reason,
                    ConnectionFailure connection = ConnectionFailure::Unknown) {
        result.problem = problem;
        result.reason = std::move(reason);
        result.connection = connection;
        result.uploadUrl = upload.uploadUrl();
        result.uploadId = upload.uploadId();
        result.serverSha256 = upload.serverSha256();
        result.hashConfirmed = upload.hashConfirmed();
        result.offset = upload.offset();
        return result;
    };
    HttpClient http(settings_.http);
    auto perform = [&](HttpRequest& request, std::chrono::seconds bound) {
        request.timeout = std::min<milliseconds>(bound, std::max(left(), milliseconds(1)));
        ++result.requests;
        return http.perform(request);
    };
    auto cancelled = [&] {
        terminate(http, upload.uploadUrl());
        return fill(UploadProblem::Cancelled, "the upload was cancelled");
    };
    say(SenderState::Stage::Connecting, 0);
    {
        // Whether the server offers termination (for a cancel or a wrong hash).
        HttpRequest options;
        options.method = "OPTIONS";
        options.url = settings_.endpoint;
        options.headers = tusHeaders({});
        auto answer = perform(options, settings_.requestTime);
        if (answer.response)
            termination_ = listHas(answer.response->header("Tus-Extension"), "termination");
    }
    while (true) {
        if (cancelled_) return cancelled();
        if (result.requests >= limit)
            return fill(UploadProblem::Protocol,
                        "the server kept the upload going round without taking it (" +
                            std::to_string(result.requests) + " requests)");
        if (left() <= milliseconds(0))
            return fill(lastProblem,
                        lastFailure + "; gave up after " +
                            std::to_string(settings_.retryTime.count()) + " s without progress",
                        lastConnection);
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
                say(SenderState::Stage::Sending, base + sent);
                return !cancelled_.load();
            };
        }
        auto answer =
            perform(request, step.method == "PATCH" ? settings_.patchTime : settings_.requestTime);
        bool retry = false;
        if (!answer.response) {
            if (answer.failure == HttpFailure::Stopped || cancelled_) return cancelled();
            if (answer.failure != HttpFailure::Network)
                return fill(problemOf(answer.failure), wordsFor(answer.failure, answer.message),
                            answer.connection);
            upload.onInterrupted();
            lastFailure = wordsFor(answer.failure, answer.message);
            lastProblem = UploadProblem::NoConnection;
            lastConnection = answer.connection;
            retry = true;
        } else {
            auto verdict = upload.onResponse(*answer.response);
            if (upload.uploadUrl() != knownUrl || upload.offset() != knownOffset) {
                knownUrl = upload.uploadUrl();
                knownOffset = upload.offset();
                if (onState) onState(knownUrl, knownOffset);
            }
            if (verdict == TusUpload::Verdict::Done) {
                say(SenderState::Stage::Sending, file.length);
                return fill(UploadProblem::None, {});
            }
            if (verdict == TusUpload::Verdict::Failed) {
                if (upload.problem() == UploadProblem::HashMismatch)
                    terminate(http, upload.uploadUrl());
                return fill(upload.problem(), upload.reason());
            }
            if (verdict == TusUpload::Verdict::Retry) {
                lastFailure = "the server failed (" + std::to_string(answer.response->status) + ")";
                lastProblem = UploadProblem::Protocol;
                lastConnection = ConnectionFailure::Unknown;
                retry = true;
            } else if (upload.acceptedOffset() > accepted) {
                // New bytes taken by a PATCH: the budgets start afresh. A
                // HEAD's claim, or bytes taken again after the server forgot
                // them, never renew them.
                accepted = upload.acceptedOffset();
                renewed = Clock::now();
                failures = 0;
                idle = 0;
            } else if (++idle > kMaxIdleSteps) {
                // A server that keeps sending us round (409, a new upload
                // that vanishes) must not hold the customer forever.
                return fill(UploadProblem::Protocol, "the server does not take the data");
            }
        }
        if (!retry) continue;
        ++failures;
        if (failures > settings_.maxRetries)
            return fill(lastProblem,
                        lastFailure + "; gave up after " + std::to_string(failures) + " attempts",
                        lastConnection);
        auto delay = settings_.firstBackoff * (1u << std::min(failures - 1, 10u));
        delay = std::min({delay, settings_.maxBackoff, std::max(left(), milliseconds(0))});
        if (onProgress) {
            SenderState s;
            s.stage = SenderState::Stage::Waiting;
            s.sent = upload.offset();
            s.attempt = failures + 1;
            s.attempts = settings_.maxRetries + 1;
            s.wait = std::chrono::ceil<std::chrono::seconds>(delay);
            onProgress(s);
        }
        if (!wait(delay)) return cancelled();
        say(SenderState::Stage::Connecting, upload.offset());
    }
}

}  // namespace kelvarin::upload
