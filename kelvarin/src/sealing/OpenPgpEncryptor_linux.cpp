#include <fcntl.h>
#include <rnp/rnp.h>
#include <rnp/rnp_err.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"
#include "sealing/OpenPgpEncryptor.h"
#include "sealing/OpenPgpMessage.h"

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

// Why `primary` cannot be encrypted to, or "" when it can.
std::string unusableReason(rnp_key_handle_t primary) {
    if (flag(rnp_key_is_revoked, primary)) return "the key is revoked";
    if (flag(rnp_key_is_expired, primary)) return "the key has expired";
    if (!flag(rnp_key_is_valid, primary)) return "the key is not valid (no good self-signature)";
    if (canEncryptNow(primary)) return "";
    size_t count = 0;
    rnp_key_get_subkey_count(primary, &count);
    bool anyEncryptionSubkey = false;
    for (size_t i = 0; i < count; ++i) {
        KeyHandle sub;
        if (rnp_key_get_subkey_at(primary, i, &sub.h) != RNP_SUCCESS || !sub.h) continue;
        if (canEncryptNow(sub.h)) return "";
        bool allows = false;
        if (rnp_key_allows_usage(sub.h, "encrypt", &allows) == RNP_SUCCESS && allows)
            anyEncryptionSubkey = true;
    }
    return anyEncryptionSubkey ? "its encryption subkey has expired or is not valid"
                               : "the key has no encryption subkey";
}

std::optional<std::vector<uint8_t>> fromHex(const nlohmann::json& value) {
    if (!value.is_string()) return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < text.size(); i += 2) {
        int high = digit(text[i]);
        int low = digit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return bytes;
}

// The public key material of the subkey (or key) a message to `primary`
// is encrypted to: the one librnp chooses. Nullopt when the message writer
// does not know its algorithm or curve; librnp then writes the message.
std::optional<openpgp::EncryptionKey> encryptionKeyOf(rnp_key_handle_t primary) {
    KeyHandle chosen;
    if (rnp_key_get_default_key(primary, "encrypt", 0, &chosen.h) != RNP_SUCCESS || !chosen.h)
        return std::nullopt;
    Buffer text;
    if (rnp_key_to_json(chosen.h, RNP_JSON_PUBLIC_MPIS, &text.p) != RNP_SUCCESS)
        return std::nullopt;
    const nlohmann::json json = nlohmann::json::parse(text.text(), nullptr, false);
    if (!json.is_object() || !json.contains("type") || !json["type"].is_string() ||
        !json.contains("fingerprint"))
        return std::nullopt;
    const nlohmann::json* mpis = nullptr;
    if (json.contains("public key") && json["public key"].is_object() &&
        json["public key"].contains("mpis") && json["public key"]["mpis"].is_object())
        mpis = &json["public key"]["mpis"];
    auto fingerprint = fromHex(json["fingerprint"]);
    if (!mpis || !fingerprint || fingerprint->size() != 20) return std::nullopt;
    openpgp::EncryptionKey key;
    std::copy(fingerprint->begin(), fingerprint->end(), key.fingerprint.begin());
    const std::string type = json["type"].get<std::string>();
    if (type == "RSA") {
        auto n = fromHex(mpis->value("n", nlohmann::json()));
        auto e = fromHex(mpis->value("e", nlohmann::json()));
        if (!n || !e || n->empty() || e->empty()) return std::nullopt;
        key.algorithm = openpgp::EncryptionKey::Algorithm::Rsa;
        key.modulus = std::move(*n);
        key.exponent = std::move(*e);
        return key;
    }
    if (type == RNP_ALGNAME_ELGAMAL) {
        auto p = fromHex(mpis->value("p", nlohmann::json()));
        auto g = fromHex(mpis->value("g", nlohmann::json()));
        auto y = fromHex(mpis->value("y", nlohmann::json()));
        if (!p || !g || !y || p->empty() || g->empty() || y->empty()) return std::nullopt;
        key.algorithm = openpgp::EncryptionKey::Algorithm::Elgamal;
        key.prime = std::move(*p);
        key.generator = std::move(*g);
        key.publicValue = std::move(*y);
        return key;
    }
    if (type == "ECDH") {
        auto curve = openpgp::curveNamed(json.value("curve", ""));
        auto point = fromHex(mpis->value("point", nlohmann::json()));
        key.kdfHash = openpgp::hashId(json.value("kdf hash", ""));
        key.wrapCipher = openpgp::wrapCipherId(json.value("key wrap cipher", ""));
        if (!curve || !point || point->empty() || !key.kdfHash || !key.wrapCipher)
            return std::nullopt;
        key.algorithm = openpgp::EncryptionKey::Algorithm::Ecdh;
        key.curve = curve->group;
        key.oid = curve->oid;
        key.point = std::move(*point);
        return key;
    }
    return std::nullopt;
}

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
    // Per recipient, what the message writer needs of its encryption key;
    // nullopt for an algorithm only librnp writes to.
    std::vector<std::optional<openpgp::EncryptionKey>> keys;

    bool encryptWithLibrary(int in, int out, const std::string& literalName, std::string& why);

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
    if (rnp_ffi_create(&d->ffi, "GPG", "GPG") != RNP_SUCCESS) d->ffi = nullptr;
    d->log = UniqueFd(::memfd_create("openpgp-log", MFD_CLOEXEC));
    if (d->ffi && d->log) {
        // The library takes the descriptor it is given and closes it.
        int mine = ::fcntl(d->log.get(), F_DUPFD_CLOEXEC, 0);
        if (mine >= 0 && rnp_ffi_set_log_fd(d->ffi, mine) != RNP_SUCCESS) ::close(mine);
    }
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
    std::vector<std::optional<openpgp::EncryptionKey>> material;
    for (auto& [fingerprint, key] : primaries) {
        std::string reason = unusableReason(key.h);
        if (!reason.empty()) {
            why = "key " + fingerprint + ": " + reason;
            return false;
        }
        Buffer uid;
        rnp_key_get_primary_uid(key.h, &uid.p);
        found.push_back({keyFile, fingerprint, uid.text()});
        material.push_back(encryptionKeyOf(key.h));
    }
    for (size_t i = 0; i < found.size(); ++i) {
        if (!d->taken.insert(found[i].fingerprint).second) continue;
        d->recipients.push_back(std::move(found[i]));
        d->keys.push_back(std::move(material[i]));
    }
    return true;
}

bool OpenPgpEncryptor::encrypt(int in, int out, const std::string& literalName, std::string& why) {
    if (!d->ffi || d->recipients.empty()) {
        why = "no key to encrypt to";
        return false;
    }
    // The message is written here (OpenSSL's AES and SHA-1, the hashing
    // and the writes on threads of their own) rather than by librnp, whose CFB mode runs the cipher
    // one block per call: half the time of a large archive. librnp still
    // reads, checks and chooses the keys, and writes to what the writer here
    // does not know (a curve or a key-wrap cipher outside its table).
    if (std::all_of(d->keys.begin(), d->keys.end(), [](const auto& k) { return k.has_value(); })) {
        std::vector<openpgp::EncryptionKey> keys;
        keys.reserve(d->keys.size());
        for (const auto& k : d->keys) keys.push_back(*k);
        try {
            return openpgp::writeMessage(keys, in, out, literalName, why);
        } catch (const std::exception& e) {
            // No thread or no memory for the buffers: fails closed as well.
            why = std::string("encrypting failed: ") + e.what();
            return false;
        }
    }
    return d->encryptWithLibrary(in, out, literalName, why);
}

bool OpenPgpEncryptor::Impl::encryptWithLibrary(int in, int out, const std::string& literalName,
                                                std::string& why) {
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
    if (r == RNP_SUCCESS) r = rnp_op_encrypt_create(&op, ffi, input, output);
    if (r != RNP_SUCCESS) {
        why = failure("cannot start encrypting", r);
        cleanup();
        return false;
    }
    for (const auto& recipient : recipients) {
        KeyHandle key;
        r = rnp_locate_key(ffi, "fingerprint", recipient.fingerprint.c_str(), &key.h);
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
        why = failure(step, r);
        std::string detail = lastLogLine();
        if (!detail.empty()) why += " (" + detail + ")";
    }
    return false;
}

}  // namespace kelvarin::sealing
