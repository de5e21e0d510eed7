#include "kelvarin/SupportUpload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

// Opens `path` for reading without following a link at its end and without
// waiting on a FIFO; `why` says what went wrong in plain words.
platform::UniqueFd openPlain(const std::string& path, NamedFile& out) {
    std::string& why = out.problem;
    platform::UniqueFd fd(platform::retryOnInterrupt([&] {
        return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    }));
    if (fd) return fd;
    switch (errno) {
        case ENOENT:
            why = "it does not exist";
            out.refusal = NamedFile::Refusal::Missing;
            break;
        case EACCES:
        case EPERM:
            why = "it may not be read";
            out.refusal = NamedFile::Refusal::MayNotRead;
            break;
        case ELOOP:
            why = "it is a symbolic link";
            out.refusal = NamedFile::Refusal::SymbolicLink;
            break;
        default:
            why = std::string("it could not be opened (") + std::strerror(errno) + ")";
            out.refusal = NamedFile::Refusal::CannotOpen;
    }
    return fd;
}

// At most `maxBytes` of an open regular file; nullopt (with `why`) for
// anything else or anything larger.
std::optional<std::string> readBounded(int fd, size_t maxBytes, NamedFile& out) {
    std::string& why = out.problem;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "it is not a regular file";
        out.refusal = NamedFile::Refusal::NotRegular;
        return std::nullopt;
    }
    std::string text(maxBytes + 1, '\0');
    size_t got = 0;
    while (got < text.size()) {
        ssize_t n = platform::retryOnInterrupt([&] {
            return ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
        });
        if (n < 0) {
            why = "it could not be read";
            out.refusal = NamedFile::Refusal::CannotRead;
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    if (got > maxBytes) {
        why = "it is larger than " + std::to_string(maxBytes / 1024) + " KiB";
        out.refusal = NamedFile::Refusal::TooLarge;
        return std::nullopt;
    }
    text.resize(got);
    return text;
}

}  // namespace

NamedFile readNamedFile(const std::string& path, size_t maxBytes) {
    NamedFile out;
    platform::UniqueFd fd;
    const auto user = invokingUser();
    if (user) {
        // With the rights of whoever ran sudo: a root-only file stays closed.
        if (!platform::withUserRights(*user, [&] { fd = openPlain(path, out); })) {
            out.problem = "it could not be opened with " + user->name + "'s rights";
            out.refusal = NamedFile::Refusal::UserRights;
            out.user = user->name;
            return out;
        }
    } else {
        fd = openPlain(path, out);
    }
    if (!fd) return out;
    struct stat st {};
    if (!user && platform::effectiveUserId() == 0 && ::fstat(fd.get(), &st) == 0 &&
        (st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)) {
        out.problem = "a run as root takes only a file of root's that no one else may write";
        out.refusal = NamedFile::Refusal::NotRootsAlone;
        return out;
    }
    out.text = readBounded(fd.get(), maxBytes, out);
    return out;
}

struct SupportUpload::Impl {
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
};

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
    platform::UniqueFd fd;
    int openErrno = 0;
    if (!d->asUser([&] {
            fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
            openErrno = errno;
        }))
        return failWith(UploadProblem::Unreadable, "the archive could not be opened as its owner");
    if (!fd)
        return failWith(UploadProblem::Unreadable, "the archive could not be opened: " +
                                                       std::string(std::strerror(openErrno)));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return failWith(UploadProblem::Unreadable, "the archive is not a regular file");
    const uint64_t length = static_cast<uint64_t>(st.st_size);
    const bool known = knownSha256.size() == 64 &&
                       knownSha256.find_first_not_of("0123456789abcdef") == std::string::npos;
    platform::Result<std::string> sha = known ? platform::Result<std::string>(knownSha256)
                                              : platform::sha256OfRange(fd.get(), length);
    if (!sha) return failWith(UploadProblem::Unreadable, "the archive could not be read");
    result.sha256 = *sha;

    const std::string statePath = upload::UploadState::pathFor(path);
    std::string resumeUrl;
    // The state file is the user's: it names an upload of this very archive
    // (length and digest) on this endpoint, or it is not followed (the
    // upload below also keeps only an address under the endpoint).
    d->asUser([&] {
        NamedFile why;
        platform::UniqueFd stateFd = openPlain(statePath, why);
        if (!stateFd) return;
        auto text = readBounded(stateFd.get(), 4096, why);
        auto state = text ? upload::UploadState::parse(*text) : std::nullopt;
        if (state && state->endpoint == d->settings.endpoint && state->length == length &&
            state->sha256 == *sha && upload::underEndpoint(d->settings.endpoint, state->uploadUrl))
            resumeUrl = state->uploadUrl;
    });
    auto saveState = [&](const std::string& url, uint64_t offset) {
        if (url.empty()) return;
        upload::UploadState state{d->settings.endpoint, url, length, *sha, offset};
        d->asUser([&] { platform::writeFileAtomically(statePath, state.format(), 0600); });
    };

    upload::TusSender sender(d->senderSettings());
    {
        std::lock_guard lock(d->mutex);
        if (d->cancelled) return failWith(UploadProblem::Cancelled, "the upload was cancelled");
        d->active = &sender;
    }
    const auto started = Clock::now();
    Clock::time_point lastReport{};
    uint64_t firstOffset = UINT64_MAX;
    auto report = [&](const upload::SenderState& state) {
        if (!progress) return;
        const uint64_t sent = state.sent;
        auto now = Clock::now();
        UploadProgress p;
        p.sent = sent;
        p.total = length;
        if (state.stage != upload::SenderState::Stage::Sending) {
            // Said at once: these come seldom and tell why nothing moves.
            p.stage = state.stage == upload::SenderState::Stage::Waiting
                          ? UploadProgress::Stage::Waiting
                          : UploadProgress::Stage::Connecting;
            p.attempt = state.attempt;
            p.attempts = state.attempts;
            p.wait = state.wait;
            progress(p);
            return;
        }
        if (firstOffset == UINT64_MAX) firstOffset = sent;
        if (sent < length && now - lastReport < std::chrono::milliseconds(200)) return;
        lastReport = now;
        double seconds = std::chrono::duration<double>(now - started).count();
        // The rate of this process's sending: bytes resumed from an
        // earlier attempt took no time here.
        if (seconds > 0.2 && sent > firstOffset) {
            p.bytesPerSecond = static_cast<double>(sent - firstOffset) / seconds;
            p.remaining = std::chrono::seconds(
                static_cast<int64_t>(static_cast<double>(length - sent) / p.bytesPerSecond + 0.5));
        }
        progress(p);
    };
    upload::TusUpload::File file{platform::lastPathComponent(path), *sha, length};
    auto r = sender.send(fd.get(), file, resumeUrl, saveState, report);
    {
        std::lock_guard lock(d->mutex);
        d->active = nullptr;
    }
    // What the server said reaches a terminal, a window or a log.
    result.problem = r.problem;
    result.reason = upload::printable(r.reason, 300);
    result.connection = r.connection;
    result.uploadUrl = upload::printable(r.uploadUrl, 300);
    result.uploadId = upload::printable(r.uploadId, 100);
    result.hashConfirmed = r.hashConfirmed;
    // Kept only while there is something to resume.
    bool keep;
    {
        std::lock_guard lock(d->mutex);
        keep = d->keep;
    }
    using P = UploadProblem;
    if (r.problem == P::None || r.problem == P::HashMismatch || r.problem == P::WrongCode ||
        r.problem == P::Unconfirmed || (r.problem == P::Cancelled && !keep))
        d->asUser([&] { ::unlink(statePath.c_str()); });
    else
        result.resumable = !r.uploadUrl.empty();
    return result;
}

}  // namespace kelvarin
