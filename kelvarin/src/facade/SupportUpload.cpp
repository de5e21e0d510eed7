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

namespace kelvarin {

namespace {

using Clock = std::chrono::steady_clock;

UploadProblem publicProblem(upload::SendProblem p) {
    using S = upload::SendProblem;
    switch (p) {
        case S::None:
            return UploadProblem::None;
        case S::WrongCode:
            return UploadProblem::WrongCode;
        case S::TooLarge:
            return UploadProblem::TooLarge;
        case S::HashMismatch:
            return UploadProblem::HashMismatch;
        case S::NotTus:
            return UploadProblem::NotTus;
        case S::Protocol:
            return UploadProblem::Protocol;
        case S::Certificate:
            return UploadProblem::Certificate;
        case S::ProxyRefused:
            return UploadProblem::ProxyRefused;
        case S::NoConnection:
            return UploadProblem::NoConnection;
        case S::Unreadable:
            return UploadProblem::Unreadable;
        case S::Cancelled:
            return UploadProblem::Cancelled;
    }
    return UploadProblem::Protocol;
}

}  // namespace

struct SupportUpload::Impl {
    UploadSettings settings;
    std::mutex mutex;
    upload::TusSender* active = nullptr;  // the sender of a send() under way
    bool cancelled = false;
    // The user a root run works for (sudo); none in a user's own run.
    std::optional<platform::UserAccount> user = CollectedUser::current().account;

    upload::SenderSettings senderSettings() const {
        upload::SenderSettings s;
        s.endpoint = settings.endpoint;
        s.code = settings.code;
        s.chunkBytes = settings.chunkBytes;
        s.maxChunkBytes = settings.maxChunkBytes;
        s.maxRetries = settings.maxRetries;
        s.retryTime = settings.retryTime;
        s.http.extraCaFile = settings.extraCaFile;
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

void SupportUpload::cancel() {
    std::lock_guard lock(d->mutex);
    d->cancelled = true;
    if (d->active) d->active->cancel();
}

UploadResult SupportUpload::preflight(uint64_t likelyBytes) {
    upload::TusSender sender(d->senderSettings());
    auto r = sender.check(likelyBytes);
    UploadResult result;
    result.problem = publicProblem(r.problem);
    result.reason = r.reason;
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
    d->asUser([&] {
        if (auto text = platform::readFile(statePath, 64 * 1024)) {
            auto state = upload::UploadState::parse(*text);
            if (state && state->endpoint == d->settings.endpoint && state->length == length &&
                state->sha256 == *sha)
                resumeUrl = state->uploadUrl;
        }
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
    auto report = [&](uint64_t sent) {
        if (!progress) return;
        auto now = Clock::now();
        if (firstOffset == UINT64_MAX) firstOffset = sent;
        if (sent < length && now - lastReport < std::chrono::milliseconds(200)) return;
        lastReport = now;
        UploadProgress p;
        p.sent = sent;
        p.total = length;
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
    result.problem = publicProblem(r.problem);
    result.reason = r.reason;
    result.uploadUrl = r.uploadUrl;
    result.uploadId = r.uploadId;
    result.hashConfirmed = r.hashConfirmed;
    // Kept only while there is something to resume.
    if (r.problem == upload::SendProblem::None || r.problem == upload::SendProblem::HashMismatch ||
        r.problem == upload::SendProblem::Cancelled || r.problem == upload::SendProblem::WrongCode)
        d->asUser([&] { ::unlink(statePath.c_str()); });
    return result;
}

}  // namespace kelvarin
