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
#include "platform/FileSystem.h"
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
    auto fd = openForReading(path, LinkAtEnd::Refuse);
    if (!fd) return fd.error();
    return sha256OfDescriptor(fd->get());
}

Result<std::string> sha256OfDescriptor(int fd) {
    if (auto size = regularFileSize(fd); !size) return size.error();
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

namespace {

// The first `length` bytes of `fd` in blocks, read by a thread of its own
// into one of two buffers while the caller hashes the other.
class BlockReader {
  public:
    struct Block {
        std::vector<char> data = std::vector<char>(kBlock);
        size_t size = 0;
        bool full = false;
    };

    BlockReader(int fd, uint64_t length) : fd_(fd), length_(length) {}

    // One block at `at` into `block`: the pread's count (0 at a short end).
    ssize_t readInto(Block& block, uint64_t at) const {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kBlock, length_ - at));
        return retryOnInterrupt(
            [&] { return ::pread(fd_, block.data.data(), want, static_cast<off_t>(at)); });
    }

    // The reader thread's work: fills the blocks in turn as they are freed.
    void run() {
        int i = 0;
        for (uint64_t at = 0; at < length_;) {
            Block& block = blocks_[i];
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return !block.full || stop_; });
                if (stop_) return;
            }
            const ssize_t got = readInto(block, at);
            const int error = got < 0 ? errno : 0;
            {
                std::lock_guard lock(mutex_);
                if (got <= 0) {
                    failed_ = true;
                    readErrno_ = error;
                } else {
                    block.size = static_cast<size_t>(got);
                    block.full = true;
                }
            }
            changed_.notify_all();
            if (got <= 0) return;
            at += static_cast<uint64_t>(got);
            i ^= 1;
        }
    }

    // The caller's side: waits for block `i`; null when the reader failed.
    const Block* waitFull(int i) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return blocks_[i].full || failed_; });
        return blocks_[i].full ? &blocks_[i] : nullptr;
    }

    // Hands block `i` back to the reader.
    void release(int i) {
        {
            std::lock_guard lock(mutex_);
            blocks_[i].full = false;
        }
        changed_.notify_all();
    }

    // Tells the reader to end (it is joined by the caller).
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
    }

    // After the join: why the reader failed, if it did.
    std::optional<Error> failure() const {
        if (!failed_) return std::nullopt;
        return Error{readErrno_ != 0 ? readErrno_ : EIO};
    }

    Block& firstBlock() { return blocks_[0]; }

  private:
    const int fd_;
    const uint64_t length_;
    Block blocks_[2];
    std::mutex mutex_;
    std::condition_variable changed_;
    bool failed_ = false;
    int readErrno_ = 0;
    bool stop_ = false;
};

Result<std::string> finished(Sha256& digest) {
    auto sum = digest.finish();
    if (!sum) return Error{EIO};
    return std::move(*sum);
}

// Without a thread: read and hash in turn.
Result<std::string> hashInTurn(BlockReader& reader, uint64_t length) {
    Sha256 digest;
    BlockReader::Block& block = reader.firstBlock();
    for (uint64_t at = 0; at < length;) {
        const ssize_t got = reader.readInto(block, at);
        if (got < 0) return Error::fromErrno();
        if (got == 0) return Error{EIO};
        digest.update(std::string_view(block.data.data(), static_cast<size_t>(got)));
        at += static_cast<uint64_t>(got);
    }
    return finished(digest);
}

}  // namespace

// Reading and hashing overlap: a reader thread fills one block while this
// thread hashes the other, so the pass takes about the hash's time alone
// (copying from the page cache costs half as much again done in turn). A
// thread that cannot be had falls back to doing both in turn.
Result<std::string> sha256OfRange(int fd, uint64_t length) {
    BlockReader reader(fd, length);
    std::thread thread;
    try {
        thread = std::thread([&reader] { reader.run(); });
    } catch (const std::system_error&) {
        return hashInTurn(reader, length);
    }
    Sha256 digest;
    int i = 0;
    for (uint64_t at = 0; at < length; i ^= 1) {
        const BlockReader::Block* block = reader.waitFull(i);
        if (!block) break;
        digest.update(std::string_view(block->data.data(), block->size));
        at += block->size;
        reader.release(i);
    }
    reader.stop();
    thread.join();
    if (auto failure = reader.failure()) return *failure;
    return finished(digest);
}

}  // namespace kelvarin::platform
