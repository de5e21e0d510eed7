#include "kelvarin/SupportUpload.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <mutex>
#include <vector>

#include "core/CollectedUser.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/Sha256.h"
#include "platform/SystemInfo.h"
#include "platform/UserRights.h"
#include "platform/Users.h"
#include "upload/HttpClient.h"
#include "upload/TusSender.h"
#include "upload/UploadStateFile.h"
#include "upload/UploadUrl.h"

namespace kelvarin {

namespace {

using Clock = std::chrono::steady_clock;

// The user a root run works for (sudo); none in a user's own run.
std::optional<platform::UserAccount> invokingUser() { return CollectedUser::current().account; }

// Why a named file could not be opened, in plain words and as a value.
void whyNotOpened(platform::Error error, NamedFile& out) {
    using R = NamedFile::Refusal;
    if (error.code == ENOENT) {
        out = {std::nullopt, "it does not exist", R::Missing, {}};
    } else if (error.denied()) {
        out = {std::nullopt, "it may not be read", R::MayNotRead, {}};
    } else if (error.code == ELOOP) {
        out = {std::nullopt, "it is a symbolic link", R::SymbolicLink, {}};
    } else {
        out = {std::nullopt, "it could not be opened (" + error.message() + ")", R::CannotOpen, {}};
    }
}

// Why an open named file was not taken, in plain words and as a value.
void whyNotRead(platform::Error error, size_t maxBytes, NamedFile& out) {
    using R = NamedFile::Refusal;
    if (error.code == EINVAL) {
        out = {std::nullopt, "it is not a regular file", R::NotRegular, {}};
    } else if (error.code == EFBIG) {
        out = {std::nullopt,
               "it is larger than " + std::to_string(maxBytes / 1024) + " KiB",
               R::TooLarge,
               {}};
    } else {
        out = {std::nullopt, "it could not be read", R::CannotRead, {}};
    }
}

// Turns the sender's states into the caller's progress: stage changes at
// once, bytes at most every 0.2 s (and the last), with the rate of this
// process's own sending.
class ProgressReport {
  public:
    ProgressReport(const UploadProgressObserver& observer, uint64_t length)
        : observer_(observer), length_(length) {}

    void operator()(const upload::SenderState& state) {
        if (!observer_) return;
        UploadProgress p;
        p.sent = state.sent;
        p.total = length_;
        if (state.stage != upload::SenderState::Stage::Sending) {
            // Said at once: these come seldom and tell why nothing moves.
            p.stage = state.stage == upload::SenderState::Stage::Waiting
                          ? UploadProgress::Stage::Waiting
                          : UploadProgress::Stage::Connecting;
            p.attempt = state.attempt;
            p.attempts = state.attempts;
            p.wait = state.wait;
            observer_(p);
            return;
        }
        const auto now = Clock::now();
        if (firstOffset_ == UINT64_MAX) firstOffset_ = p.sent;
        if (p.sent < length_ && now - lastReport_ < std::chrono::milliseconds(200)) return;
        lastReport_ = now;
        addRate(p, now);
        observer_(p);
    }

  private:
    // The rate of this process's sending: bytes resumed from an earlier
    // attempt took no time here.
    void addRate(UploadProgress& p, Clock::time_point now) const {
        const double seconds = std::chrono::duration<double>(now - started_).count();
        if (seconds <= 0.2 || p.sent <= firstOffset_) return;
        p.bytesPerSecond = static_cast<double>(p.sent - firstOffset_) / seconds;
        p.remaining = std::chrono::seconds(
            static_cast<int64_t>(static_cast<double>(length_ - p.sent) / p.bytesPerSecond + 0.5));
    }

    const UploadProgressObserver& observer_;
    const uint64_t length_;
    const Clock::time_point started_ = Clock::now();
    Clock::time_point lastReport_{};
    uint64_t firstOffset_ = UINT64_MAX;
};

// The archive as it is sent: open, its length, and its SHA-256.
struct OpenArchive {
    platform::UniqueFd fd;
    uint64_t length = 0;
    std::string sha256;
};

}  // namespace

NamedFile readNamedFile(const std::string& path, size_t maxBytes) {
    NamedFile out;
    platform::Result<platform::UniqueFd> fd = platform::Error{EBADF};
    const auto open = [&] { fd = platform::openForReading(path, platform::LinkAtEnd::Refuse); };
    const auto user = invokingUser();
    if (user) {
        // With the rights of whoever ran sudo: a root-only file stays closed.
        if (!platform::withUserRights(*user, open)) {
            out.problem = "it could not be opened with " + user->name + "'s rights";
            out.refusal = NamedFile::Refusal::UserRights;
            out.user = user->name;
            return out;
        }
    } else {
        open();
    }
    if (!fd) {
        whyNotOpened(fd.error(), out);
        return out;
    }
    struct stat st {};
    if (!user && platform::effectiveUserId() == 0 && ::fstat(fd->get(), &st) == 0 &&
        (st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)) {
        out.problem = "a run as root takes only a file of root's that no one else may write";
        out.refusal = NamedFile::Refusal::NotRootsAlone;
        return out;
    }
    auto text = platform::readBounded(fd->get(), maxBytes);
    if (text)
        out.text = std::move(*text);
    else
        whyNotRead(text.error(), maxBytes, out);
    return out;
}

// A nested type takes the exported class's visibility: keep the private part out of the API.
struct __attribute__((visibility("hidden"))) SupportUpload::Impl {
    UploadSettings settings;
    std::mutex mutex;
    upload::TusSender* active = nullptr;  // the sender of a send() under way
    bool cancelled = false;
    bool keep = false;  // the cancel keeps the partial upload
    // The user a root run works for (sudo); none in a user's own run.
    std::optional<platform::UserAccount> user = invokingUser();

    upload::SenderSettings senderSettings() const {
        upload::SenderSettings s;
        s.endpoint = settings.endpoint;
        s.code = settings.code;
        s.chunkBytes = settings.chunkBytes;
        s.maxChunkBytes = settings.maxChunkBytes;
        s.maxRetries = settings.maxRetries;
        s.retryTime = settings.retryTime;
        s.requestTime = settings.requestTime;
        s.patchTime = settings.patchTime;
        s.http.extraCaPem = settings.extraCaPem;
        if (!settings.proxy.empty()) {
            s.http.proxy.url = settings.proxy;
        } else if (auto system = upload::systemProxyFor(settings.endpoint)) {
            s.http.proxy.url = *system;
        }
        s.http.proxy.user = settings.proxyUser;
        s.http.proxy.password = settings.proxyPassword;
        return s;
    }

    // File work beside the archive is done with the invoking user's rights
    // in a root run, so root never opens a path in the user's folders.
    bool asUser(const std::function<void()>& work) const {
        if (!user) {
            work();
            return true;
        }
        return platform::withUserRights(*user, work);
    }

    std::optional<OpenArchive> openArchive(const std::string& path, const std::string& knownSha256,
                                           std::string& why) const;
    std::string resumeUrlFor(const std::string& statePath, const OpenArchive& archive) const;
    void saveState(const std::string& statePath, const OpenArchive& archive, const std::string& url,
                   uint64_t offset) const;
    void keepOrDropState(const std::string& statePath, const upload::SendResult& sent,
                         UploadResult& result);
    // Registers the sender for cancel(); false when the send was cancelled already.
    bool begin(upload::TusSender& sender);
    void end();
};

// Opened as its owner; the digest the caller took is trusted when it is one.
std::optional<OpenArchive> SupportUpload::Impl::openArchive(const std::string& path,
                                                            const std::string& knownSha256,
                                                            std::string& why) const {
    platform::Result<platform::UniqueFd> fd = platform::Error{EBADF};
    if (!asUser([&] { fd = platform::openForReading(path); })) {
        why = "the archive could not be opened as its owner";
        return std::nullopt;
    }
    if (!fd) {
        why = "the archive could not be opened: " + fd.error().message();
        return std::nullopt;
    }
    const auto length = platform::regularFileSize(fd->get());
    if (!length) {
        why = "the archive is not a regular file";
        return std::nullopt;
    }
    const bool known = knownSha256.size() == 64 &&
                       knownSha256.find_first_not_of("0123456789abcdef") == std::string::npos;
    platform::Result<std::string> sha = known ? platform::Result<std::string>(knownSha256)
                                              : platform::sha256OfRange(fd->get(), *length);
    if (!sha) {
        why = "the archive could not be read";
        return std::nullopt;
    }
    return OpenArchive{std::move(*fd), *length, std::move(*sha)};
}

// The state file is the user's: it names an upload of this very archive
// (length and digest) on this endpoint, or it is not followed (the upload
// also keeps only an address under the endpoint).
std::string SupportUpload::Impl::resumeUrlFor(const std::string& statePath,
                                              const OpenArchive& archive) const {
    std::string resumeUrl;
    asUser([&] {
        auto fd = platform::openForReading(statePath, platform::LinkAtEnd::Refuse);
        if (!fd) return;
        auto text = platform::readBounded(fd->get(), 4096);
        auto state = text ? upload::UploadState::parse(*text) : std::nullopt;
        if (state && state->endpoint == settings.endpoint && state->length == archive.length &&
            state->sha256 == archive.sha256 &&
            upload::underEndpoint(settings.endpoint, state->uploadUrl))
            resumeUrl = state->uploadUrl;
    });
    return resumeUrl;
}

void SupportUpload::Impl::saveState(const std::string& statePath, const OpenArchive& archive,
                                    const std::string& url, uint64_t offset) const {
    if (url.empty()) return;
    upload::UploadState state{settings.endpoint, url, archive.length, archive.sha256, offset};
    asUser([&] { platform::writeFileAtomically(statePath, state.format(), 0600); });
}

// The state stays only while there is something to resume.
void SupportUpload::Impl::keepOrDropState(const std::string& statePath,
                                          const upload::SendResult& sent, UploadResult& result) {
    bool keepPartial;
    {
        std::lock_guard lock(mutex);
        keepPartial = keep;
    }
    using P = UploadProblem;
    if (sent.problem == P::None || sent.problem == P::HashMismatch ||
        sent.problem == P::WrongCode || sent.problem == P::Unconfirmed ||
        (sent.problem == P::Cancelled && !keepPartial))
        asUser([&] { ::unlink(statePath.c_str()); });
    else
        result.resumable = !sent.uploadUrl.empty();
}

bool SupportUpload::Impl::begin(upload::TusSender& sender) {
    std::lock_guard lock(mutex);
    if (cancelled) return false;
    active = &sender;
    return true;
}

void SupportUpload::Impl::end() {
    std::lock_guard lock(mutex);
    active = nullptr;
}

SupportUpload::SupportUpload(UploadSettings settings) : d(std::make_unique<Impl>()) {
    d->settings = std::move(settings);
}

SupportUpload::~SupportUpload() = default;

uint64_t SupportUpload::likelyArchiveBytes() { return uint64_t{64} << 20; }

void SupportUpload::cancel(bool keep) {
    std::lock_guard lock(d->mutex);
    d->cancelled = true;
    d->keep = keep;
    if (d->active) d->active->cancel(keep);
}

UploadResult SupportUpload::preflight(uint64_t likelyBytes) {
    upload::TusSender sender(d->senderSettings());
    auto r = sender.check(likelyBytes);
    UploadResult result;
    result.problem = r.problem;
    result.reason = upload::printable(r.reason, 300);
    result.connection = r.connection;
    return result;
}

UploadResult SupportUpload::send(const std::string& path, const UploadProgressObserver& progress,
                                 const std::string& knownSha256) {
    UploadResult result;
    auto failWith = [&](UploadProblem p, std::string reason) {
        result.problem = p;
        result.reason = std::move(reason);
        return result;
    };
    // Before anything is opened or read: the code never travels in clear.
    if (!upload::isHttps(d->settings.endpoint))
        return failWith(UploadProblem::NotHttps, "the upload address must begin with https://");
    std::string why;
    auto archive = d->openArchive(path, knownSha256, why);
    if (!archive) return failWith(UploadProblem::Unreadable, why);
    result.sha256 = archive->sha256;

    const std::string statePath = upload::UploadState::pathFor(path);
    const std::string resumeUrl = d->resumeUrlFor(statePath, *archive);
    upload::TusSender sender(d->senderSettings());
    if (!d->begin(sender)) return failWith(UploadProblem::Cancelled, "the upload was cancelled");
    ProgressReport report(progress, archive->length);
    const upload::TusUpload::File file{platform::lastPathComponent(path), archive->sha256,
                                       archive->length};
    auto r = sender.send(
        archive->fd.get(), file, resumeUrl,
        [&](const std::string& url, uint64_t offset) {
            d->saveState(statePath, *archive, url, offset);
        },
        std::ref(report));
    d->end();
    // What the server said reaches a terminal, a window or a log.
    result.problem = r.problem;
    result.reason = upload::printable(r.reason, 300);
    result.connection = r.connection;
    result.uploadUrl = upload::printable(r.uploadUrl, 300);
    result.uploadId = upload::printable(r.uploadId, 100);
    result.hashConfirmed = r.hashConfirmed;
    d->keepOrDropState(statePath, r, result);
    return result;
}

}  // namespace kelvarin
