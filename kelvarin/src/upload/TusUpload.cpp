#include "upload/TusUpload.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "upload/UploadUrl.h"

namespace kelvarin::upload {

namespace {

constexpr const char* kVersion = "1.0.0";

std::optional<uint64_t> number(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

// A hex digest in lower case; anything else as the server sent it.
std::string lowerHex(std::string s) {
    if (s.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return s;
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

}  // namespace

std::string base64(std::string_view data) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        uint32_t v = static_cast<uint8_t>(data[i]) << 16 | static_cast<uint8_t>(data[i + 1]) << 8 |
                     static_cast<uint8_t>(data[i + 2]);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (size_t rest = data.size() - i; rest > 0) {
        uint32_t v = static_cast<uint8_t>(data[i]) << 16;
        if (rest == 2) v |= static_cast<uint8_t>(data[i + 1]) << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

TusUpload::TusUpload(std::string endpoint, std::string code, File file, uint64_t chunkBytes,
                     std::string resumeUrl, uint64_t maxChunkBytes)
    : endpoint_(std::move(endpoint)),
      code_(std::move(code)),
      file_(std::move(file)),
      chunkBytes_(std::max<uint64_t>(chunkBytes, 1)),
      maxChunkBytes_(std::max(chunkBytes_, maxChunkBytes)),
      sendBytes_(chunkBytes_),
      url_(underEndpoint(endpoint_, resumeUrl) ? std::move(resumeUrl) : std::string()),
      phase_(url_.empty() ? Phase::Create : Phase::Locate) {}

std::string TusUpload::metadata(const File& file) {
    return "filename " + base64(file.name) + ",sha256 " + base64(file.sha256);
}

std::string TusUpload::uploadId() const {
    std::string path = url_.substr(0, url_.find_first_of("?#"));
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path.substr(path.rfind('/') + 1);
}

TusStep TusUpload::next() const {
    TusStep step;
    step.headers = {{"Tus-Resumable", kVersion}};
    if (!code_.empty()) step.headers.emplace_back("Authorization", "Bearer " + code_);
    switch (phase_) {
        case Phase::Create:
            step.method = "POST";
            step.url = endpoint_;
            step.headers.emplace_back("Upload-Length", std::to_string(file_.length));
            step.headers.emplace_back("Upload-Metadata", metadata(file_));
            break;
        case Phase::Locate:
            step.method = "HEAD";
            step.url = url_;
            break;
        case Phase::Send:
            step.method = "PATCH";
            step.url = url_;
            step.headers.emplace_back("Upload-Offset", std::to_string(offset_));
            step.headers.emplace_back("Content-Type", "application/offset+octet-stream");
            step.bodyOffset = offset_;
            step.bodyLength = std::min(sendBytes_, file_.length - offset_);
            break;
        case Phase::Done:
        case Phase::Failed:
            break;
    }
    return step;
}

void TusUpload::stopGrowing() {
    sendBytes_ = chunkBytes_;
    maxChunkBytes_ = chunkBytes_;
}

TusUpload::Verdict TusUpload::fail(UploadProblem problem, std::string reason) {
    phase_ = Phase::Failed;
    problem_ = problem;
    reason_ = std::move(reason);
    return Verdict::Failed;
}

// What every request's answer can mean alike; Continue: look further.
TusUpload::Verdict TusUpload::common(const HttpResponse& r, const char* what) {
    const long s = r.status;
    if (s == 401 || s == 403)
        return fail(UploadProblem::WrongCode,
                    "the server did not accept the upload code (" + std::to_string(s) + ")");
    if (s == 413)
        return fail(UploadProblem::TooLarge, "the archive is larger than the server accepts (413)");
    if (s >= 500 || s == 423 || s == 429 || s == 408) {
        // The state on the server is unknown after a failed PATCH.
        if (phase_ == Phase::Send) phase_ = Phase::Locate;
        return Verdict::Retry;
    }
    if (s < 200 || s >= 300) {
        if (s != 404 && s != 410 && s != 409 && s != 460)
            return fail(UploadProblem::Protocol, std::string("the server refused the ") + what +
                                                     " (" + std::to_string(s) + ")");
    }
    return Verdict::Continue;
}

TusUpload::Verdict TusUpload::finish(const HttpResponse& r) {
    if (auto hash = r.header(kServerSha256Header)) serverSha256_ = lowerHex(*hash);
    if (serverSha256_ && *serverSha256_ != file_.sha256)
        return fail(UploadProblem::HashMismatch,
                    "the server computed another SHA-256 (" + serverSha256_->substr(0, 80) + ")");
    phase_ = Phase::Done;
    return Verdict::Done;
}

TusUpload::Verdict TusUpload::onResponse(const HttpResponse& r) {
    switch (phase_) {
        case Phase::Create:
            return onCreated(r);
        case Phase::Locate:
            return onLocated(r);
        case Phase::Send:
            return onSent(r);
        case Phase::Done:
            return Verdict::Done;
        case Phase::Failed:
            return Verdict::Failed;
    }
    return Verdict::Failed;
}

// The POST that creates the upload: its address, on the endpoint's origin.
TusUpload::Verdict TusUpload::onCreated(const HttpResponse& r) {
    if (auto v = common(r, "new upload"); v != Verdict::Continue) return v;
    auto location = r.header("Location");
    if (r.status != 201 || !location || location->empty())
        return fail(UploadProblem::Protocol,
                    "the server created no upload (" + std::to_string(r.status) + ")");
    auto url = resolveUrl(endpoint_, *location);
    // The code goes with every request: only to the endpoint's own scheme,
    // host and port.
    if (!url || !sameOrigin(endpoint_, *url))
        return fail(UploadProblem::Protocol, "the server named another address for the upload (" +
                                                 location->substr(0, 120) +
                                                 "); nothing was sent there");
    url_ = *url;
    created_ = true;
    offset_ = 0;
    // An empty upload is finished by its creation: the server's hash, when
    // it gives one, comes with this answer.
    if (file_.length == 0 && r.header(kServerSha256Header)) return finish(r);
    phase_ = file_.length == 0 ? Phase::Locate : Phase::Send;
    return Verdict::Continue;
}

// The HEAD that asks the server how much of the upload it holds.
TusUpload::Verdict TusUpload::onLocated(const HttpResponse& r) {
    if (auto v = common(r, "offset query"); v != Verdict::Continue) return v;
    if (r.status == 404 || r.status == 410) {
        // The server no longer holds it: start again.
        url_.clear();
        created_ = false;
        phase_ = Phase::Create;
        return Verdict::Continue;
    }
    auto at = number(r.header("Upload-Offset"));
    auto length = number(r.header("Upload-Length"));
    if (!at || *at > file_.length || (length && *length != file_.length))
        return fail(UploadProblem::Protocol,
                    "the server reported an offset that does not "
                    "fit the archive");
    offset_ = *at;
    if (offset_ == file_.length) {
        // An upload this process did not make stands only with the server's
        // hash of it (finish() compares it).
        if (created_ || r.header(kServerSha256Header)) return finish(r);
        return fail(UploadProblem::Unconfirmed,
                    "the server says it holds the whole archive; its SHA-256 was not "
                    "confirmed in this run");
    }
    phase_ = Phase::Send;
    return Verdict::Continue;
}

// The PATCH that carries data: the new offset, the next request's size.
TusUpload::Verdict TusUpload::onSent(const HttpResponse& r) {
    if (r.status == 460) {
        finish(r);
        return fail(
            UploadProblem::HashMismatch,
            "the server found that what arrived differs from the archive" +
                (serverSha256_ ? " (" + serverSha256_->substr(0, 80) + ")" : std::string()));
    }
    if (r.status == 413 && sendBytes_ > chunkBytes_) {
        // A body limit on the way (a proxy's) refused the grown request, not
        // the archive: smaller requests from here.
        stopGrowing();
        phase_ = Phase::Locate;
        return Verdict::Continue;
    }
    if (auto v = common(r, "data"); v != Verdict::Continue) {
        if (v == Verdict::Retry) stopGrowing();
        return v;
    }
    if (r.status == 409) {
        phase_ = Phase::Locate;  // our offset was not the server's
        return Verdict::Continue;
    }
    if (r.status == 404 || r.status == 410) {
        url_.clear();
        created_ = false;
        offset_ = 0;
        phase_ = Phase::Create;
        return Verdict::Continue;
    }
    auto at = number(r.header("Upload-Offset"));
    if (!at || *at <= offset_ || *at > file_.length)
        return fail(UploadProblem::Protocol, "the server answered with a wrong offset");
    if (*at - offset_ == sendBytes_) sendBytes_ = std::min(sendBytes_ * 2, maxChunkBytes_);
    offset_ = *at;
    accepted_ = std::max(accepted_, offset_);
    if (offset_ == file_.length) return finish(r);
    return Verdict::Continue;
}

void TusUpload::onInterrupted() {
    if (phase_ == Phase::Send) {
        phase_ = Phase::Locate;
        stopGrowing();
    }
    // A POST whose answer was lost may have created an upload we cannot
    // name; a new one is made, the lost one expires on the server.
}

}  // namespace kelvarin::upload
