#include <fcntl.h>
#include <rnp/rnp.h>
#include <rnp/rnp_err.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"
#include "platform/StandardError.h"
#include "sealing/OpenPgpEncryptor.h"

namespace kelvarin::sealing {

using platform::readFile;
using platform::readSome;
using platform::UniqueFd;
using platform::writeAll;

namespace {

// A key file is a few kilobytes; anything far larger is not one.
constexpr size_t kMaxKeyFileSize = size_t{4} << 20;

// Frees what the library hands out.
struct Buffer {
    char* p = nullptr;
    ~Buffer() { rnp_buffer_destroy(p); }
    std::string text() const { return p ? std::string(p) : std::string(); }
};

struct KeyHandle {
    rnp_key_handle_t h = nullptr;
    KeyHandle() = default;
    KeyHandle(const KeyHandle&) = delete;
    KeyHandle& operator=(const KeyHandle&) = delete;
    KeyHandle(KeyHandle&& o) noexcept : h(o.h) { o.h = nullptr; }
    ~KeyHandle() { rnp_key_handle_destroy(h); }
};

bool flag(rnp_result_t (*query)(rnp_key_handle_t, bool*), rnp_key_handle_t key) {
    bool value = false;
    return query(key, &value) == RNP_SUCCESS && value;
}

// Usable for encryption now: allowed to encrypt, valid, neither expired
// nor revoked.
bool canEncryptNow(rnp_key_handle_t key) {
    bool allows = false;
    if (rnp_key_allows_usage(key, "encrypt", &allows) != RNP_SUCCESS || !allows) return false;
    return flag(rnp_key_is_valid, key) && !flag(rnp_key_is_expired, key) &&
           !flag(rnp_key_is_revoked, key);
}

// Why `primary` cannot be encrypted to, or "" when it can. A subkey is
// judged on its own: its usage flag says nothing of its expiry or
// revocation, which its own binding and revocation signatures carry.
std::string unusableReason(rnp_key_handle_t primary) {
    if (flag(rnp_key_is_revoked, primary)) return "the key is revoked";
    if (flag(rnp_key_is_expired, primary)) return "the key has expired";
    if (!flag(rnp_key_is_valid, primary)) return "the key is not valid (no good self-signature)";
    if (canEncryptNow(primary)) return "";
    size_t count = 0;
    if (rnp_key_get_subkey_count(primary, &count) != RNP_SUCCESS) count = 0;
    std::string why = "the key has no encryption subkey";
    for (size_t i = 0; i < count; ++i) {
        KeyHandle sub;
        if (rnp_key_get_subkey_at(primary, i, &sub.h) != RNP_SUCCESS || !sub.h) continue;
        if (canEncryptNow(sub.h)) return "";
        bool allows = false;
        if (rnp_key_allows_usage(sub.h, "encrypt", &allows) != RNP_SUCCESS || !allows) continue;
        if (flag(rnp_key_is_revoked, sub.h))
            why = "its encryption subkey is revoked";
        else if (flag(rnp_key_is_expired, sub.h))
            why = "its encryption subkey has expired";
        else
            why = "its encryption subkey is not valid";
    }
    return why;
}

// Debian's librnp is built with its logging always on, and much of it
// (parsing keys and armor, writing the message) goes straight to stderr,
// not to the descriptor the ffi is given. While a call into the library
// runs, the process's stderr therefore points at the encryptor's log too.
// Process-wide, so only around the calls and under the lock every other
// writer to stderr that may run meanwhile holds (the application's Qt
// messages, a host's): their words wait for the descriptor to come back
// instead of landing in the log.
class StderrToLog {
  public:
    explicit StderrToLog(int log) {
        if (log < 0) return;
        std::fflush(stderr);
        saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        wasClosed_ = saved_ < 0 && errno == EBADF;
        if ((saved_ >= 0 || wasClosed_) && ::dup2(log, STDERR_FILENO) >= 0) active_ = true;
    }
    ~StderrToLog() {
        if (active_) {
            std::fflush(stderr);
            if (wasClosed_)
                ::close(STDERR_FILENO);
            else
                ::dup2(saved_, STDERR_FILENO);
        }
        if (saved_ >= 0) ::close(saved_);
    }
    StderrToLog(const StderrToLog&) = delete;
    StderrToLog& operator=(const StderrToLog&) = delete;

  private:
    platform::StandardErrorLock lock_;
    int saved_ = -1;
    bool wasClosed_ = false;
    bool active_ = false;
};

struct Sink {
    int fd;
    int error = 0;
};

bool writeToFd(void* context, const void* data, size_t size) {
    auto* sink = static_cast<Sink*>(context);
    if (writeAll(sink->fd, std::string_view(static_cast<const char*>(data), size))) return true;
    sink->error = errno ? errno : EIO;
    return false;
}

struct Source {
    int fd;
    int error = 0;
};

bool readFromFd(void* context, void* buffer, size_t size, size_t* got) {
    auto* source = static_cast<Source*>(context);
    ssize_t n = readSome(source->fd, buffer, size);
    if (n < 0) {
        source->error = errno ? errno : EIO;
        return false;
    }
    *got = static_cast<size_t>(n);
    return true;
}

}  // namespace

struct OpenPgpEncryptor::Impl {
    rnp_ffi_t ffi = nullptr;
    // The library's own messages go here instead of the program's stderr;
    // its last line explains a failure.
    UniqueFd log;
    std::vector<Recipient> recipients;
    std::set<std::string> taken;  // fingerprints

    std::string lastLogLine() const {
        if (!log) return "";
        off_t end = ::lseek(log.get(), 0, SEEK_END);
        if (end <= 0) return "";
        size_t size = static_cast<size_t>(std::min<off_t>(end, 4096));
        std::string tail(size, '\0');
        ssize_t n = ::pread(log.get(), tail.data(), size, end - static_cast<off_t>(size));
        if (n <= 0) return "";
        tail.resize(static_cast<size_t>(n));
        while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r')) tail.pop_back();
        size_t start = tail.rfind('\n');
        return start == std::string::npos ? tail : tail.substr(start + 1);
    }

    std::string failure(const char* what, rnp_result_t result) const {
        std::string text = std::string(what) + ": " + rnp_result_to_string(result);
        return text;
    }
};

OpenPgpEncryptor::OpenPgpEncryptor() : d(std::make_unique<Impl>()) {
    if (rnp_ffi_create(&d->ffi, "GPG", "GPG") != RNP_SUCCESS) {
        d->ffi = nullptr;
        return;
    }
    // The library writes its diagnostics to the process's stderr, the
    // customer's terminal, unless given a descriptor of its own: a log in
    // memory, else /dev/null. Without either it is not used at all.
    d->log = UniqueFd(::memfd_create("openpgp-log", MFD_CLOEXEC));
    UniqueFd given(d->log ? ::fcntl(d->log.get(), F_DUPFD_CLOEXEC, 0)
                          : ::open("/dev/null", O_WRONLY | O_CLOEXEC));
    // The library takes the descriptor it is given and closes it.
    if (given && rnp_ffi_set_log_fd(d->ffi, given.get()) == RNP_SUCCESS) {
        given.release();
        return;
    }
    rnp_ffi_destroy(d->ffi);
    d->ffi = nullptr;
}

OpenPgpEncryptor::~OpenPgpEncryptor() {
    if (d->ffi) rnp_ffi_destroy(d->ffi);
}

const std::vector<OpenPgpEncryptor::Recipient>& OpenPgpEncryptor::recipients() const {
    return d->recipients;
}

bool OpenPgpEncryptor::addRecipients(const std::string& keyFile, std::string& why) {
    if (!d->ffi) {
        why = "the OpenPGP library could not start";
        return false;
    }
    errno = 0;
    auto bytes = readFile(keyFile, kMaxKeyFileSize);
    if (!bytes) {
        why = errno != 0 ? "cannot read the key file: " + std::string(std::strerror(errno))
                         : std::string("not a key file (not a regular file of at most 4 MiB)");
        return false;
    }
    StderrToLog quiet(d->log.get());
    rnp_input_t input = nullptr;
    if (rnp_input_from_memory(&input, reinterpret_cast<const uint8_t*>(bytes->data()),
                              bytes->size(), false) != RNP_SUCCESS) {
        why = "cannot read the key file";
        return false;
    }
    Buffer results;
    rnp_result_t imported = rnp_import_keys(d->ffi, input, RNP_LOAD_SAVE_PUBLIC_KEYS, &results.p);
    rnp_input_destroy(input);
    if (imported != RNP_SUCCESS) {
        // The library's own word for it ("Bad state", "Bad format") tells the
        // customer nothing more.
        why = "not an OpenPGP public key";
        return false;
    }
    std::vector<std::pair<std::string, KeyHandle>> primaries;
    nlohmann::json list = nlohmann::json::parse(results.text(), nullptr, false);
    if (list.is_object() && list.contains("keys") && list["keys"].is_array()) {
        for (const auto& entry : list["keys"]) {
            if (!entry.is_object() || !entry.contains("fingerprint") ||
                !entry["fingerprint"].is_string())
                continue;
            std::string fingerprint = entry["fingerprint"].get<std::string>();
            KeyHandle key;
            if (rnp_locate_key(d->ffi, "fingerprint", fingerprint.c_str(), &key.h) != RNP_SUCCESS ||
                !key.h)
                continue;
            if (flag(rnp_key_is_sub, key.h)) continue;
            // The form gpg shows: upper-case hex.
            Buffer shown;
            if (rnp_key_get_fprint(key.h, &shown.p) == RNP_SUCCESS && shown.p)
                fingerprint = shown.text();
            primaries.emplace_back(fingerprint, std::move(key));
        }
    }
    if (primaries.empty()) {
        why = "the file holds no OpenPGP public key";
        return false;
    }
    std::vector<Recipient> found;
    for (auto& [fingerprint, key] : primaries) {
        std::string reason = unusableReason(key.h);
        if (!reason.empty()) {
            why = "key " + fingerprint + ": " + reason;
            return false;
        }
        Buffer uid;
        rnp_key_get_primary_uid(key.h, &uid.p);
        found.push_back({keyFile, fingerprint, uid.text()});
    }
    for (auto& recipient : found) {
        if (d->taken.insert(recipient.fingerprint).second)
            d->recipients.push_back(std::move(recipient));
    }
    return true;
}

bool OpenPgpEncryptor::encrypt(int in, int out, const std::string& literalName, std::string& why) {
    if (!d->ffi || d->recipients.empty()) {
        why = "no key to encrypt to";
        return false;
    }
    // librnp reads and writes through these in pieces of its own size:
    // memory stays flat whatever the archive's size.
    StderrToLog quiet(d->log.get());
    Source source{in};
    Sink sink{out};
    rnp_input_t input = nullptr;
    rnp_output_t output = nullptr;
    rnp_op_encrypt_t op = nullptr;
    auto cleanup = [&] {
        if (op) rnp_op_encrypt_destroy(op);
        if (output) rnp_output_destroy(output);
        if (input) rnp_input_destroy(input);
    };
    rnp_result_t r = rnp_input_from_callback(&input, readFromFd, nullptr, &source);
    if (r == RNP_SUCCESS) r = rnp_output_to_callback(&output, writeToFd, nullptr, &sink);
    if (r == RNP_SUCCESS) r = rnp_op_encrypt_create(&op, d->ffi, input, output);
    if (r != RNP_SUCCESS) {
        why = d->failure("cannot start encrypting", r);
        cleanup();
        return false;
    }
    for (const auto& recipient : d->recipients) {
        KeyHandle key;
        r = rnp_locate_key(d->ffi, "fingerprint", recipient.fingerprint.c_str(), &key.h);
        if (r == RNP_SUCCESS && !key.h) r = RNP_ERROR_KEY_NOT_FOUND;
        if (r == RNP_SUCCESS) r = rnp_op_encrypt_add_recipient(op, key.h);
        if (r != RNP_SUCCESS) {
            why = "key " + recipient.fingerprint + ": " +
                  (r == RNP_ERROR_NO_SUITABLE_KEY ? std::string("no usable encryption key")
                                                  : std::string(rnp_result_to_string(r)));
            cleanup();
            return false;
        }
    }
    // Integrity-protected (MDC) rather than AEAD: stock gpg of current
    // distributions decrypts only the former.
    const char* step = "cannot set up the message";
    r = rnp_op_encrypt_set_cipher(op, "AES256");
    if (r == RNP_SUCCESS) r = rnp_op_encrypt_set_aead(op, "None");
    if (r == RNP_SUCCESS) r = rnp_op_encrypt_set_compression(op, "Uncompressed", 0);
    if (r == RNP_SUCCESS) r = rnp_op_encrypt_set_armor(op, false);
    if (r == RNP_SUCCESS) r = rnp_op_encrypt_set_file_name(op, literalName.c_str());
    if (r == RNP_SUCCESS) {
        step = "encrypting failed";
        r = rnp_op_encrypt_execute(op);
    }
    if (r == RNP_SUCCESS) r = rnp_output_finish(output);
    cleanup();
    if (r == RNP_SUCCESS && source.error == 0 && sink.error == 0) return true;
    if (sink.error != 0) {
        why = std::string("cannot write the encrypted file: ") + std::strerror(sink.error);
    } else if (source.error != 0) {
        why = std::string("cannot read the archive: ") + std::strerror(source.error);
    } else {
        why = d->failure(step, r);
        std::string detail = d->lastLogLine();
        if (!detail.empty()) why += " (" + detail + ")";
    }
    return false;
}

}  // namespace kelvarin::sealing
