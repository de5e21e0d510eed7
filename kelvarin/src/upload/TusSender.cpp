/*
 * Drives a resumable tus upload over HttpClient: check asks whether the server and the code will
 * do, and send carries the file across. Each send builds a Run, which loops over three steps: test
 * the budgets, perform the one request that TusUpload names next, and act on the verdict about its
 * answer. TusUpload holds the protocol state; Run adds time limits, retries, progress reports and
 * cancelling. The cancel flag belongs to the TusSender and is looked at between requests, while
 * body bytes go out and during pauses. What was learnt about termination is kept there too, and
 * decides whether an abandoned upload is deleted.
 */
#include "upload/TusSender.h"

#include <algorithm>

#include "platform/SystemInfo.h"
#include "upload/UploadUrl.h"

namespace kelvarin::upload {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Looks for a whole entry in a comma-separated header value, with case significant. A plain
// substring search would find creation inside creation-with-upload. For "creation, termination"
// the first entry ends at the comma at index 8, and the second starts at 9 and loses its leading
// space.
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

// An oversized answer and unsorted failures both become Protocol. The switch has no default, so a
// compiler can warn when a new HttpFailure is not handled.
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

// An empty code leaves Authorization out, which the OPTIONS requests rely on to ask without
// showing the code.
HttpHeaders tusHeaders(const std::string& code) {
    HttpHeaders h = {{"Tus-Resumable", "1.0.0"}};
    if (!code.empty()) h.emplace_back("Authorization", "Bearer " + code);
    return h;
}

}  // namespace

// Allows four requests per expected PATCH and per retry, plus 100. For 10 MiB in 4 MiB chunks with
// 5 retries: 10 / 4 + 1 = 3 patches, so 100 + 12 + 20 = 132. The max avoids a division by zero.
uint64_t requestLimit(uint64_t length, uint64_t chunkBytes, unsigned maxRetries) {
    const uint64_t patches = length / std::max<uint64_t>(chunkBytes, 1) + 1;
    return 100 + 4 * patches + 4 * uint64_t{maxRetries};
}

TusSender::TusSender(SenderSettings settings) : settings_(std::move(settings)) {}

void TusSender::cancel(bool keep) {
    // Written before cancelled_, so that a sender that sees the cancel also sees whether the
    // upload is to be kept.
    keep_ = keep;
    cancelled_ = true;
    // Taking the lock before notifying closes a gap: a waiter that has just found the flag unset,
    // but is not yet asleep, would otherwise miss the wake-up and sleep out its whole delay.
    std::lock_guard lock(mutex_);
    wake_.notify_all();
}

// Sleeps for the delay and returns true, or returns false as soon as a cancel arrives. If one came
// earlier it does not sleep at all, and the predicate absorbs spurious wake-ups.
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

// Two requests: OPTIONS for what the server offers, then a HEAD that tries the code. The first
// obstacle ends the check, and a problem of None means nothing stood in the way.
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
        // Text without digits parses as 0, which counts as no limit. A limit of 1000 lets 1000
        // bytes pass and refuses 1001.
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
    // When no probe address can be formed, the endpoint itself is asked.
    probe.url = url.value_or(settings_.endpoint);
    probe.headers = tusHeaders(settings_.code);
    probe.timeout = settings_.requestTime;
    // `r` refers into `answer`, so the OPTIONS values must not be read through it after this
    // assignment.
    answer = http.perform(probe);
    if (!answer.response) {
        result.problem = problemOf(answer.failure);
        result.reason = wordsFor(answer.failure, answer.message);
        result.connection = answer.connection;
        return result;
    }
    // Only 401, 403 and 5xx count against the server here. Any other status, the expected 404
    // included, leaves the problem at None.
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

// Does nothing unless the server offers termination, an upload address is known and the cancel did
// not ask to keep the upload.
void TusSender::terminate(HttpClient& http, const std::string& url) {
    if (!termination_ || url.empty() || keep_) return;
    HttpRequest del;
    del.method = "DELETE";
    del.url = url;
    del.headers = tusHeaders(settings_.code);
    del.timeout = settings_.requestTime;
    // The outcome is dropped, so a failed DELETE does not change the result. The call bypasses
    // Run::perform: it is not counted and gets its full time even when the upload's own has run
    // out.
    http.perform(del);
}

// One send: the upload's requests in turn, within its budgets. Whatever
// the server does, the upload ends `retryTime` after the last byte it
// confirmed by accepting a PATCH (or after the start), after a bounded
// number of requests, of retries in a row and of steps that take nothing.
class TusSender::Run {
  public:
    using OnState = std::function<void(const std::string&, uint64_t)>;
    using OnProgress = std::function<void(const SenderState&)>;
    // Members are initialised in the order they are declared, and that order matters: upload_ and
    // http_ read settings_, and knownUrl_ reads upload_. The callbacks are kept as references and
    // must outlive the Run. A resume address counts as already known, so it is not reported back
    // by itself.
    Run(TusSender& sender, int fd, const TusUpload::File& file, const std::string& resumeUrl,
        const OnState& onState, const OnProgress& onProgress)
        : sender_(sender),
          settings_(sender.settings_),
          fd_(fd),
          length_(file.length),
          upload_(settings_.endpoint, settings_.code, file, settings_.chunkBytes, resumeUrl,
                  settings_.maxChunkBytes),
          onState_(onState),
          onProgress_(onProgress),
          http_(settings_.http),
          limit_(requestLimit(file.length, settings_.chunkBytes, settings_.maxRetries)),
          knownUrl_(upload_.uploadUrl()) {}

    // Loops until a step returns End, by which time result_ is filled. backOff turns a Retry into
    // Next after its pause, or into End, so the budgets are tested again before each request.
    SendResult go() {
        say(SenderState::Stage::Connecting, 0);
        askTermination();
        for (;;) {
            After after = withinBudgets() ? exchange() : After::End;
            if (after == After::Retry) after = backOff();
            if (after == After::End) return result_;
        }
    }

  private:
    // What follows an exchange: the next step, a retry after a pause, or
    // the end with `result_` filled.
    enum class After { Next, Retry, End };
    // The 33rd step in a row without new bytes ends the upload.
    static constexpr unsigned kMaxIdleSteps = 32;

    void say(SenderState::Stage stage, uint64_t sent) const {
        if (!onProgress_) return;
        SenderState s;
        s.stage = stage;
        s.sent = sent;
        onProgress_(s);
    }
    // Can be zero or negative once the time is used up, so callers clamp it or compare it with
    // zero.
    milliseconds left() const {
        return std::chrono::duration_cast<milliseconds>(renewed_ + settings_.retryTime -
                                                        Clock::now());
    }
    // Cuts the request's time to what the upload has left: with a bound of 60 s and 5 s left, it
    // gets 5000 ms. The floor of 1 ms keeps the time-out positive.
    HttpOutcome perform(HttpRequest& request, std::chrono::seconds bound) {
        request.timeout = std::min<milliseconds>(bound, std::max(left(), milliseconds(1)));
        ++result_.requests;
        return http_.perform(request);
    }
    // Copies the upload's address and offset on failures as well as on success, so a caller can
    // use them to resume later.
    After end(UploadProblem problem, std::string reason,
              ConnectionFailure connection = ConnectionFailure::Unknown) {
        result_.problem = problem;
        result_.reason = std::move(reason);
        result_.connection = connection;
        result_.uploadUrl = upload_.uploadUrl();
        result_.uploadId = upload_.uploadId();
        result_.serverSha256 = upload_.serverSha256();
        result_.hashConfirmed = upload_.hashConfirmed();
        result_.offset = upload_.offset();
        return After::End;
    }
    After cancelled() {
        sender_.terminate(http_, upload_.uploadUrl());
        return end(UploadProblem::Cancelled, "the upload was cancelled");
    }

    void askTermination();
    bool withinBudgets();
    HttpRequest requestFor(const TusStep& step);
    After exchange();
    After onFailure(const HttpOutcome& answer);
    After onAnswer(const HttpResponse& response);
    After backOff();

    TusSender& sender_;
    const SenderSettings& settings_;
    // Borrowed from the caller; Run does not close it.
    const int fd_;
    const uint64_t length_;
    TusUpload upload_;
    const OnState& onState_;
    const OnProgress& onProgress_;
    HttpClient http_;
    const uint64_t limit_;  // requests at most
    SendResult result_;
    Clock::time_point renewed_ = Clock::now();  // when the budgets last started afresh
    unsigned failures_ = 0;                     // retries in a row
    unsigned idle_ = 0;                         // steps in a row that took nothing
    uint64_t accepted_ = 0;                     // the most a PATCH had the server take
    // These defaults are reported when the time runs out before any request has failed.
    std::string lastFailure_ = "the server could not be reached";
    UploadProblem lastProblem_ = UploadProblem::NoConnection;
    ConnectionFailure lastConnection_ = ConnectionFailure::Unknown;
    std::string knownUrl_;  // as last told through onState
    // Starts at 0, so the first non-zero offset the server reports for a resumed upload is passed
    // to onState.
    uint64_t knownOffset_ = 0;
};

// Whether the server offers termination (for a cancel or a wrong hash).
void TusSender::Run::askTermination() {
    // Counts towards the request limit. A failure here does not end the upload; it only leaves
    // termination_ as it was.
    HttpRequest options;
    options.method = "OPTIONS";
    options.url = settings_.endpoint;
    options.headers = tusHeaders({});
    auto answer = perform(options, settings_.requestTime);
    if (answer.response)
        sender_.termination_ = listHas(answer.response->header("Tus-Extension"), "termination");
}

// False, with `result_` filled, when the upload must end before its next
// request: cancelled, too many requests, or no time left.
bool TusSender::Run::withinBudgets() {
    // Tested first, so a cancel is reported as such even when a budget has run out too.
    if (sender_.cancelled_) {
        cancelled();
        return false;
    }
    if (result_.requests >= limit_) {
        end(UploadProblem::Protocol, "the server kept the upload going round without taking it (" +
                                         std::to_string(result_.requests) + " requests)");
        return false;
    }
    if (left() <= milliseconds(0)) {
        end(lastProblem_,
            lastFailure_ + "; gave up after " + std::to_string(settings_.retryTime.count()) +
                " s without progress",
            lastConnection_);
        return false;
    }
    return true;
}

HttpRequest TusSender::Run::requestFor(const TusStep& step) {
    HttpRequest request;
    request.method = step.method;
    request.url = step.url;
    request.headers = step.headers;
    // Without a body, bodyFd stays at -1 and no onProgress is set, so a cancel during such a
    // request takes effect only once the request is over.
    if (step.bodyLength > 0) {
        request.bodyFd = fd_;
        request.bodyOffset = step.bodyOffset;
        request.bodyLength = step.bodyLength;
        // Turns bytes of this request into a position in the whole file: at base 8000 with 500
        // sent, it reports 8500. Returning false on a cancel makes the client stop with Stopped,
        // which onFailure turns into a cancelled result.
        request.onProgress = [this, base = step.bodyOffset](uint64_t sent) {
            say(SenderState::Stage::Sending, base + sent);
            return !sender_.cancelled_.load();
        };
    }
    return request;
}

// The upload's next request and what its answer means.
TusSender::Run::After TusSender::Run::exchange() {
    TusStep step = upload_.next();
    HttpRequest request = requestFor(step);
    auto answer =
        perform(request, step.method == "PATCH" ? settings_.patchTime : settings_.requestTime);
    return answer.response ? onAnswer(*answer.response) : onFailure(answer);
}

// No answer: a broken connection is retried (the upload asks the server
// for its offset first); anything else ends the upload.
TusSender::Run::After TusSender::Run::onFailure(const HttpOutcome& answer) {
    // The flag is tested as well, because a connection can break just as the user cancels, and
    // that must not lead to a retry.
    if (answer.failure == HttpFailure::Stopped || sender_.cancelled_) return cancelled();
    if (answer.failure != HttpFailure::Network)
        return end(problemOf(answer.failure), wordsFor(answer.failure, answer.message),
                   answer.connection);
    upload_.onInterrupted();
    lastFailure_ = wordsFor(answer.failure, answer.message);
    lastProblem_ = UploadProblem::NoConnection;
    lastConnection_ = answer.connection;
    return After::Retry;
}

TusSender::Run::After TusSender::Run::onAnswer(const HttpResponse& response) {
    auto verdict = upload_.onResponse(response);
    // Reported before the verdict is acted on, so the caller learns of a new address or offset
    // even when this answer ends the upload.
    if (upload_.uploadUrl() != knownUrl_ || upload_.offset() != knownOffset_) {
        knownUrl_ = upload_.uploadUrl();
        knownOffset_ = upload_.offset();
        if (onState_) onState_(knownUrl_, knownOffset_);
    }
    if (verdict == TusUpload::Verdict::Done) {
        // Brings the progress to the full length, also when the last progress call fell short of
        // it.
        say(SenderState::Stage::Sending, length_);
        return end(UploadProblem::None, {});
    }
    if (verdict == TusUpload::Verdict::Failed) {
        // Bytes that do not match the hash are of no use for resuming, so the upload is removed
        // where the server allows it.
        if (upload_.problem() == UploadProblem::HashMismatch)
            sender_.terminate(http_, upload_.uploadUrl());
        return end(upload_.problem(), upload_.reason());
    }
    if (verdict == TusUpload::Verdict::Retry) {
        lastFailure_ = "the server failed (" + std::to_string(response.status) + ")";
        lastProblem_ = UploadProblem::Protocol;
        lastConnection_ = ConnectionFailure::Unknown;
        return After::Retry;
    }
    // With 8000 bytes accepted before, a server that starts over and takes 4000 again does not
    // pass this test, and the step counts as idle.
    if (upload_.acceptedOffset() > accepted_) {
        // New bytes taken by a PATCH: the budgets start afresh. A HEAD's
        // claim, or bytes taken again after the server forgot them, never
        // renew them.
        accepted_ = upload_.acceptedOffset();
        renewed_ = Clock::now();
        failures_ = 0;
        idle_ = 0;
    } else if (++idle_ > kMaxIdleSteps) {
        // A server that keeps sending us round (409, a new upload that
        // vanishes) must not hold the customer forever.
        return end(UploadProblem::Protocol, "the server does not take the data");
    }
    return After::Next;
}

// The pause before a retry, doubling from the first up to the longest and
// never past the time left; the customer is told which attempt comes.
TusSender::Run::After TusSender::Run::backOff() {
    // With maxRetries 3, failures one to three lead to a pause and the fourth ends the upload
    // after 4 attempts.
    ++failures_;
    if (failures_ > settings_.maxRetries)
        return end(lastProblem_,
                   lastFailure_ + "; gave up after " + std::to_string(failures_) + " attempts",
                   lastConnection_);
    // From a first pause of 1 s this gives 1, 2, 4, 8 s and so on. The shift stops at 10, a factor
    // of 1024, so a long row of failures cannot overflow it.
    auto delay = settings_.firstBackoff * (1u << std::min(failures_ - 1, 10u));
    // A pause cut to the time left uses that time up, so withinBudgets then ends the upload
    // without another request.
    delay = std::min({delay, settings_.maxBackoff, std::max(left(), milliseconds(0))});
    if (onProgress_) {
        SenderState s;
        s.stage = SenderState::Stage::Waiting;
        s.sent = upload_.offset();
        s.attempt = failures_ + 1;
        s.attempts = settings_.maxRetries + 1;
        // Rounded up, so a pause of 1200 ms is shown as 2 s and a short one never as 0.
        s.wait = std::chrono::ceil<std::chrono::seconds>(delay);
        onProgress_(s);
    }
    if (!sender_.wait(delay)) return cancelled();
    say(SenderState::Stage::Connecting, upload_.offset());
    return After::Next;
}

// Blocks until the upload is done, failed or cancelled, and calls both callbacks on the calling
// thread. The Run is a temporary that lives until go returns, so the references it holds stay
// valid.
SendResult TusSender::send(int fd, const TusUpload::File& file, const std::string& resumeUrl,
                           const std::function<void(const std::string&, uint64_t)>& onState,
                           const std::function<void(const SenderState&)>& onProgress) {
    SendResult refused = refuseUnlessHttps();
    if (refused.problem != UploadProblem::None) return refused;
    return Run(*this, fd, file, resumeUrl, onState, onProgress).go();
}

}  // namespace kelvarin::upload
