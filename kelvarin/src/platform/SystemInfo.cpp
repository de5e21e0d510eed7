/*
 * Answers small questions about the process and its host, and builds unique names and timestamps.
 */
#include "platform/SystemInfo.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <random>

#include "platform/FileDescriptor.h"
#include "platform/Hex.h"
#include "platform/Users.h"

namespace kelvarin::platform {

std::string makeUniqueName() {
    std::array<unsigned char, 16> b{};
    bool filled = false;
    UniqueFd fd(retryOnInterrupt([] { return ::open("/dev/urandom", O_RDONLY | O_CLOEXEC); }));
    if (fd) filled = readSome(fd.get(), b.data(), b.size()) == static_cast<ssize_t>(b.size());
    // A short read counts as failure too, and then all 16 bytes are drawn again.
    if (!filled) {
        std::random_device rd;
        for (auto& c : b) c = static_cast<unsigned char>(rd());
    }
    // Marks the bytes as a version 4 UUID: 0xFF becomes 0x4F here and 0xBF in b[8].
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    // 8-4-4-4-12 upper-case hex digits.
    std::string out;
    out.reserve(36);
    for (size_t i = 0; i < b.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        appendHexByte(out, b[i], HexCase::Upper);
    }
    return out;
}

mode_t currentUmask() {
    static std::mutex m;
    std::lock_guard<std::mutex> lock(m);
    // The mask can only be read by replacing it; the lock keeps a second caller from taking this
    // temporary 022 for the old mask.
    mode_t old = ::umask(022);
    ::umask(old);
    return old;
}

uid_t effectiveUserId() { return ::geteuid(); }

std::optional<std::string> environmentVariable(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

Result<std::string> hostName() {
    char buf[256] = {};
    // The last byte stays zero, so a name cut to fit is still terminated.
    if (::gethostname(buf, sizeof buf - 1) != 0) return Error::fromErrno();
    return std::string(buf);
}

std::string processHomeDirectory() {
    // The account's own home wins over HOME, which may be inherited from another user.
    if (auto acct = userAccountById(::geteuid()); acct && !acct->home.empty()) return acct->home;
    if (auto h = environmentVariable("HOME"); h && !h->empty()) return *h;
    return "/";
}

std::string utcTimestamp(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(when.time_since_epoch()).count();
    time_t seconds = static_cast<time_t>(ms / 1000);
    long millis = static_cast<long>(ms % 1000);
    // Division truncates toward zero, so times before 1970 need a borrow: -1 ms gives 0 s and -1,
    // corrected to -1 s and 999.
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    struct tm t {};
    // A year that does not fit struct tm yields an empty string.
    if (!::gmtime_r(&seconds, &t)) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, millis);
    return text;
}

}  // namespace kelvarin::platform
