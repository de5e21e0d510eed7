#include "platform/Sha256.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/FileDescriptor.h"
#include "platform/Hex.h"

namespace kelvarin::platform {

namespace {

// Fetched once: an implicit fetch on every init costs more than hashing a
// small file.
const EVP_MD* sha256Method() {
    static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return md;
}

std::string hex(const unsigned char* bytes, unsigned length) {
    return hexEncode(std::string_view(reinterpret_cast<const char*>(bytes), length));
}

constexpr size_t kBlock = 1 << 20;

}  // namespace

struct Sha256::State {
    EVP_MD_CTX* ctx = nullptr;
    bool ok = false;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    state_->ctx = EVP_MD_CTX_new();
    state_->ok = state_->ctx && sha256Method() &&
                 EVP_DigestInit_ex(state_->ctx, sha256Method(), nullptr) == 1;
}

Sha256::~Sha256() { EVP_MD_CTX_free(state_->ctx); }

void Sha256::update(std::string_view data) {
    if (state_->ok && !data.empty())
        state_->ok = EVP_DigestUpdate(state_->ctx, data.data(), data.size()) == 1;
}

std::optional<std::string> Sha256::finish() {
    if (!state_->ok) return std::nullopt;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    state_->ok = false;
    if (EVP_DigestFinal_ex(state_->ctx, digest, &length) != 1) return std::nullopt;
    return hex(digest, length);
}

std::optional<std::string> sha256Hex(std::string_view data) {
    Sha256 sha;
    sha.update(data);
    return sha.finish();
}

Result<std::string> sha256OfFile(const std::string& path) {
    // Never blocks on a FIFO or device: only a regular file is read.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
    if (!fd) return Error::fromErrno();
    return sha256OfDescriptor(fd.get());
}

Result<std::string> sha256OfDescriptor(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Error::fromErrno();
    if (!S_ISREG(st.st_mode)) return Error{EINVAL};
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    // One buffer per thread, reused: large reads keep the system calls few.
    thread_local std::vector<char> buffer(kBlock);
    Sha256 sha;
    for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error::fromErrno();
        }
        if (n == 0) break;
        sha.update(std::string_view(buffer.data(), static_cast<size_t>(n)));
    }
    auto digest = sha.finish();
    if (!digest) return Error{EIO};
    return std::move(*digest);
}

// Reading and hashing overlap: a reader thread fills one block while this
// thread hashes the other, so the pass takes about the hash's time alone
// (copying from the page cache costs half as much again done in turn). A
// thread that cannot be had falls back to doing both in turn.
Result<std::string> sha256OfRange(int fd, uint64_t length) {
    Sha256 digest;
    struct Block {
        std::vector<char> data = std::vector<char>(kBlock);
        size_t size = 0;
        bool full = false;
    };
    Block blocks[2];
    std::mutex mutex;
    std::condition_variable changed;
    bool failed = false;
    int readErrno = 0;
    bool stop = false;
    auto readAt = [&](Block& block, uint64_t at) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(kBlock, length - at));
        return retryOnInterrupt(
            [&] { return ::pread(fd, block.data.data(), want, static_cast<off_t>(at)); });
    };
    auto reader = [&] {
        int i = 0;
        for (uint64_t at = 0; at < length;) {
            Block& block = blocks[i];
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return !block.full || stop; });
                if (stop) return;
            }
            ssize_t got = readAt(block, at);
            const int error = got < 0 ? errno : 0;
            {
                std::lock_guard lock(mutex);
                if (got <= 0) {
                    failed = true;
                    readErrno = error;
                } else {
                    block.size = static_cast<size_t>(got);
                    block.full = true;
                }
            }
            changed.notify_all();
            if (got <= 0) return;
            at += static_cast<uint64_t>(got);
            i ^= 1;
        }
    };
    std::thread thread;
    try {
        thread = std::thread(reader);
    } catch (const std::system_error&) {
        for (uint64_t at = 0; at < length;) {
            ssize_t got = readAt(blocks[0], at);
            if (got < 0) return Error::fromErrno();
            if (got == 0) return Error{EIO};
            digest.update(std::string_view(blocks[0].data.data(), static_cast<size_t>(got)));
            at += static_cast<uint64_t>(got);
        }
        auto sum = digest.finish();
        if (!sum) return Error{EIO};
        return std::move(*sum);
    }
    int i = 0;
    for (uint64_t at = 0; at < length;) {
        Block& block = blocks[i];
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return block.full || failed; });
            if (!block.full) break;
        }
        digest.update(std::string_view(block.data.data(), block.size));
        at += block.size;
        {
            std::lock_guard lock(mutex);
            block.full = false;
        }
        changed.notify_all();
        i ^= 1;
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    changed.notify_all();
    thread.join();
    if (failed) return Error{readErrno != 0 ? readErrno : EIO};
    auto sum = digest.finish();
    if (!sum) return Error{EIO};
    return std::move(*sum);
}

}  // namespace kelvarin::platform
