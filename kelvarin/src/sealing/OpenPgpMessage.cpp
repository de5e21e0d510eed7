/*
 * Writes a binary OpenPGP message from one descriptor to another, encrypted with AES-256 under a
 * fresh session key. writeMessage first packs the session key for each recipient with RSA, Elgamal
 * or ECDH, then streams the input as a literal data packet, followed by its SHA-1, inside one
 * encrypted packet. The calling thread reads and encrypts, a second thread hashes the plaintext
 * and a third writes the ciphertext. Two plaintext buffers alternate between reading and hashing,
 * and a small pool of ciphertext buffers circulates through the writer. On failure the output may
 * hold part of a message.
 */
#include "sealing/OpenPgpMessage.h"

#include <fcntl.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/FileDescriptor.h"

namespace kelvarin::sealing::openpgp {

using platform::readSome;
using platform::writeAll;

namespace {

// These are OpenPGP's registered numbers and go into the message as they stand; the recipient
// picks its algorithms by them.
constexpr uint8_t kAes256 = 9;
constexpr uint8_t kRsaAlgorithm = 1;
constexpr uint8_t kEcdhAlgorithm = 18;
constexpr uint8_t kElgamalAlgorithm = 16;
constexpr size_t kSessionKeySize = 32;
// The base-two logarithm of kChunkSize, found at compile time: a chunk of 65536 bytes would give
// 16. It is stored in the low five bits of each partial length byte, so the chunk size and this
// number must stay tied together, which the assertion below enforces.
constexpr unsigned kChunkBits = [] {
    unsigned bits = 0;
    while ((size_t{1} << bits) < kChunkSize) ++bits;
    return bits;
}();
static_assert((size_t{1} << kChunkBits) == kChunkSize && kChunkSize >= 512 && kChunkBits <= 30,
              "a partial body length is a power of two, the first at least 512 bytes");

using Bytes = std::vector<uint8_t>;

// These deleters let the unique_ptr aliases below release OpenSSL's objects on each early return
// of the functions that use them.
struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
struct ParamBldFree {
    void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); }
};
struct ParamFree {
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
struct BnFree {
    void operator()(BIGNUM* p) const { BN_free(p); }
};
// For numbers that carry the session key or the secret exponent.
struct BnClearFree {
    void operator()(BIGNUM* p) const { BN_clear_free(p); }
};
struct BnCtxFree {
    void operator()(BN_CTX* p) const { BN_CTX_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using SecretBn = std::unique_ptr<BIGNUM, BnClearFree>;

// What OpenSSL said last, for a failure's message.
std::string cryptoError(const char* what) {
    // ERR_get_error takes the earliest entry of this thread's error queue. Clearing the rest keeps
    // leftovers of this failure out of the message for the next one. With an empty queue the
    // caller's words stand alone.
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    std::string text = what;
    if (code != 0) {
        char detail[256];
        ERR_error_string_n(code, detail, sizeof detail);
        text += std::string(" (") + detail + ")";
    }
    return text;
}

// A new-format length that ends a packet: its bytes into `out` (1, 2 or 5);
// how many.
size_t finalLength(size_t n, uint8_t out[5]) {
    // Up to 191 the length is its own byte. From 192 to 8383 two bytes are used: 1000 less 192 is
    // 0x328, which gives 0xC3 0x28. Longer ones take 0xFF and four bytes, highest first.
    if (n < 192) {
        out[0] = static_cast<uint8_t>(n);
        return 1;
    }
    if (n < 8384) {
        out[0] = static_cast<uint8_t>(((n - 192) >> 8) + 192);
        out[1] = static_cast<uint8_t>((n - 192) & 0xFF);
        return 2;
    }
    out[0] = 0xFF;
    for (int i = 0; i < 4; ++i) out[1 + i] = static_cast<uint8_t>(n >> (24 - 8 * i));
    return 5;
}

// A complete packet with a new-format header.
void appendPacket(Bytes& to, uint8_t tag, const Bytes& body) {
    uint8_t length[5];
    size_t used = finalLength(body.size(), length);
    // The two top bits mark a new-format header and the low six hold the tag, so tag 1 becomes
    // 0xC1.
    to.push_back(static_cast<uint8_t>(0xC0 | tag));
    to.insert(to.end(), length, length + used);
    to.insert(to.end(), body.begin(), body.end());
}

// The same length written so that it ends just before `end`; its first byte.
uint8_t* putFinalLength(uint8_t* end, size_t n) {
    uint8_t length[5];
    // The length is built aside first because its size, and with it the place where it must start,
    // depends on n. The caller must have up to five writable bytes before `end`.
    size_t used = finalLength(n, length);
    std::memcpy(end - used, length, used);
    return end - used;
}

// An MPI: bit count, then the number without leading zero bytes.
void appendMpi(Bytes& to, const uint8_t* p, size_t n) {
    // Leading zeros must go, since the bit count starts at the highest set bit. The bytes 00 01 FF
    // become 01 FF with a count of 9, written as 00 09 01 FF. An empty or all-zero number is
    // written as a count of 0 and no bytes.
    while (n > 0 && *p == 0) {
        ++p;
        --n;
    }
    size_t bits = 0;
    if (n > 0) {
        unsigned top = p[0];
        unsigned topBits = 0;
        while (top) {
            ++topBits;
            top >>= 1;
        }
        bits = (n - 1) * 8 + topBits;
    }
    to.push_back(static_cast<uint8_t>(bits >> 8));
    to.push_back(static_cast<uint8_t>(bits));
    to.insert(to.end(), p, p + n);
}

// What the session key packet carries inside its public-key encryption:
// cipher, key, checksum.
Bytes sessionKeyPayload(const Bytes& sessionKey) {
    Bytes m;
    m.push_back(kAes256);
    m.insert(m.end(), sessionKey.begin(), sessionKey.end());
    // The checksum covers the key bytes only, not the cipher number before them. For a 32-byte key
    // the payload is 1 + 32 + 2 = 35 bytes, and the sum is at most 8160, so it fits its two bytes.
    unsigned sum = 0;
    for (uint8_t b : sessionKey) sum += b;
    m.push_back(static_cast<uint8_t>((sum >> 8) & 0xFF));
    m.push_back(static_cast<uint8_t>(sum & 0xFF));
    return m;
}

Pkey keyFromParams(const char* type, OSSL_PARAM_BLD* bld) {
    // Builds a public key only. A null result leaves the reason in OpenSSL's error queue, where
    // the callers fetch it with cryptoError.
    std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(bld));
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
        EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0)
        return nullptr;
    return Pkey(key);
}

// RSA: PKCS#1 v1.5 encryption of the payload; the MPI m^e mod n.
bool rsaSessionKey(const EncryptionKey& key, const Bytes& payload, Bytes& fields,
                   std::string& why) {
    Bn n(BN_bin2bn(key.modulus.data(), static_cast<int>(key.modulus.size()), nullptr));
    Bn e(BN_bin2bn(key.exponent.data(), static_cast<int>(key.exponent.size()), nullptr));
    std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> bld(OSSL_PARAM_BLD_new());
    if (!n || !e || !bld || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get())) {
        why = cryptoError("cannot read the RSA key");
        return false;
    }
    Pkey pkey = keyFromParams("RSA", bld.get());
    PkeyCtx ctx(pkey ? EVP_PKEY_CTX_new_from_pkey(nullptr, pkey.get(), nullptr) : nullptr);
    // The first EVP_PKEY_encrypt call has no output buffer and only reports how much room is
    // needed; the second one encrypts and sets the size really used.
    size_t size = 0;
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0 ||
        EVP_PKEY_encrypt(ctx.get(), nullptr, &size, payload.data(), payload.size()) <= 0) {
        why = cryptoError("cannot encrypt to the RSA key");
        return false;
    }
    Bytes c(size);
    if (EVP_PKEY_encrypt(ctx.get(), c.data(), &size, payload.data(), payload.size()) <= 0) {
        why = cryptoError("cannot encrypt to the RSA key");
        return false;
    }
    appendMpi(fields, c.data(), size);
    return true;
}

// Elgamal: the payload in PKCS#1 v1.5 form (type 2, random non-zero
// padding) as long as p, as a number m; then g^k mod p and m * y^k mod p for
// a fresh secret k. OpenSSL has no Elgamal of its own, so this is done with
// its big numbers, the exponent in constant time.
bool elgamalSessionKey(const EncryptionKey& key, const Bytes& payload, Bytes& fields,
                       std::string& why) {
    std::unique_ptr<BN_CTX, BnCtxFree> ctx(BN_CTX_secure_new());
    Bn p(BN_bin2bn(key.prime.data(), static_cast<int>(key.prime.size()), nullptr));
    Bn g(BN_bin2bn(key.generator.data(), static_cast<int>(key.generator.size()), nullptr));
    Bn y(BN_bin2bn(key.publicValue.data(), static_cast<int>(key.publicValue.size()), nullptr));
    if (!ctx || !p || !g || !y) {
        why = cryptoError("cannot read the Elgamal key");
        return false;
    }
    const size_t size = static_cast<size_t>(BN_num_bytes(p.get()));
    // The generator and public value must lie between 1 and p - 1. The size test leaves room for
    // three fixed bytes and at least eight of padding: with a 35-byte payload, p must have 46
    // bytes or more.
    if (BN_is_zero(g.get()) || BN_is_zero(y.get()) || BN_cmp(g.get(), p.get()) >= 0 ||
        BN_cmp(y.get(), p.get()) >= 0 || size < payload.size() + 11) {
        why = "the Elgamal key is not usable";
        return false;
    }
    // The block is 00 02, padding, 00, payload. For a 256-byte p and a 35-byte payload the padding
    // is 218 bytes. The leading zero byte keeps the number below p, without which the recipient
    // could not get it back from the arithmetic modulo p.
    Bytes em(size, 0);
    em[1] = 2;
    const size_t padding = size - payload.size() - 3;
    if (RAND_bytes(em.data() + 2, static_cast<int>(padding)) != 1) {
        why = cryptoError("no random bytes");
        return false;
    }
    // The first zero after the padding marks where the payload starts, so a zero inside the
    // padding would end it too early. Each zero byte is drawn again until it is something else.
    for (size_t i = 2; i < 2 + padding; ++i) {
        while (em[i] == 0)
            if (RAND_bytes(&em[i], 1) != 1) {
                why = cryptoError("no random bytes");
                return false;
            }
    }
    std::memcpy(em.data() + 3 + padding, payload.data(), payload.size());
    SecretBn m(BN_secure_new());
    SecretBn k(BN_secure_new());
    SecretBn shared(BN_secure_new());
    // The random draw excludes its upper bound, so a range of p - 2 gives 0 to p - 3 and adding 1
    // gives 1 to p - 2. For p = 23 that is 0 to 20, then 1 to 21.
    Bn range(BN_dup(p.get())), c1(BN_new()), c2(BN_new());
    bool ok = m && k && shared && range && c1 && c2 &&
              BN_bin2bn(em.data(), static_cast<int>(em.size()), m.get()) &&
              BN_sub_word(range.get(), 2);
    // From here the payload lives on only in m, which is wiped when freed. This runs whether or
    // not the steps above worked.
    OPENSSL_cleanse(em.data(), em.size());
    // k in [1, p - 2]
    ok = ok && BN_priv_rand_range(k.get(), range.get()) && BN_add_word(k.get(), 1);
    // Must come before the two exponentiations, which look at this flag when they choose their
    // method.
    if (ok) BN_set_flags(k.get(), BN_FLG_CONSTTIME);
    ok = ok && BN_mod_exp(c1.get(), g.get(), k.get(), p.get(), ctx.get()) &&
         BN_mod_exp(shared.get(), y.get(), k.get(), p.get(), ctx.get()) &&
         BN_mod_mul(c2.get(), m.get(), shared.get(), p.get(), ctx.get());
    if (!ok) {
        why = cryptoError("cannot encrypt to the Elgamal key");
        return false;
    }
    // The order is part of the format: g^k first, then the masked payload.
    for (const BIGNUM* n : {c1.get(), c2.get()}) {
        Bytes bytes(static_cast<size_t>(BN_num_bytes(n)));
        BN_bn2bin(n, bytes.data());
        appendMpi(fields, bytes.data(), bytes.size());
    }
    return true;
}

// The numbers match those hashId gives. Its 0 for an unknown name would end in the null here, and
// ecdhSessionKey then refuses the key.
const EVP_MD* kdfDigest(uint8_t id) {
    switch (id) {
        case 8:
            return EVP_sha256();
        case 9:
            return EVP_sha384();
        case 10:
            return EVP_sha512();
        default:
            return nullptr;
    }
}

// kekSize is how many leading bytes of the KDF's digest serve as the wrapping key. It is left as
// it was when the cipher is not offered, so the returned pointer has to be tested.
const EVP_CIPHER* keyWrap(uint8_t id, size_t& kekSize) {
    switch (id) {
        case 7:
            kekSize = 16;
            return EVP_aes_128_wrap();
        case 8:
            kekSize = 24;
            return EVP_aes_192_wrap();
        case 9:
            kekSize = 32;
            return EVP_aes_256_wrap();
        default:
            return nullptr;
    }
}

// ECDH as OpenPGP defines it: an ephemeral key agrees a secret with the
// recipient's, a KDF bound to the recipient's key turns it into a key
// wrapping key, and that wraps the padded payload.
bool ecdhSessionKey(const EncryptionKey& key, const Bytes& payload, Bytes& fields,
                    std::string& why) {
    const bool x25519 = std::string_view(key.curve) == "X25519";
    Pkey peer;
    if (x25519) {
        // OpenPGP puts 0x40 before the 32 raw bytes of such a point. OpenSSL takes the raw bytes
        // only, so the prefix is checked and skipped here and put back for the ephemeral point
        // further down.
        if (key.point.size() != 33 || key.point[0] != 0x40) {
            why = "the Curve25519 key's point is malformed";
            return false;
        }
        peer.reset(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, key.point.data() + 1, 32));
    } else {
        std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> bld(OSSL_PARAM_BLD_new());
        if (bld &&
            OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME,
                                            key.curve.c_str(), 0) &&
            OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, key.point.data(),
                                             key.point.size()))
            peer = keyFromParams("EC", bld.get());
    }
    if (!peer) {
        why = cryptoError("cannot read the ECDH key");
        return false;
    }
    // A new key pair for every call, on the recipient's curve as the agreement requires. Its
    // public half goes into the packet so that the recipient can compute the same secret.
    Pkey ephemeral(x25519 ? EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519")
                          : EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", key.curve.c_str()));
    PkeyCtx derive(ephemeral ? EVP_PKEY_CTX_new_from_pkey(nullptr, ephemeral.get(), nullptr)
                             : nullptr);
    // Asked for without a buffer, the derivation only tells the size needed; the second call fills
    // the buffer and may report fewer bytes, hence the resize after it.
    size_t sharedSize = 0;
    if (!derive || EVP_PKEY_derive_init(derive.get()) <= 0 ||
        EVP_PKEY_derive_set_peer(derive.get(), peer.get()) <= 0 ||
        EVP_PKEY_derive(derive.get(), nullptr, &sharedSize) <= 0) {
        why = cryptoError("cannot agree a key with the ECDH key");
        return false;
    }
    Bytes shared(sharedSize);
    if (EVP_PKEY_derive(derive.get(), shared.data(), &sharedSize) <= 0) {
        why = cryptoError("cannot agree a key with the ECDH key");
        return false;
    }
    shared.resize(sharedSize);

    // The KDF's parameters: curve, algorithm, KDF and wrap algorithms, the
    // fixed sender string and the recipient key's fingerprint.
    const EVP_MD* md = kdfDigest(key.kdfHash);
    size_t kekSize = 0;
    const EVP_CIPHER* wrap = keyWrap(key.wrapCipher, kekSize);
    if (!md || !wrap) {
        why = "the ECDH key asks for a KDF or key wrap this program does not offer";
        return false;
    }
    // The recipient rebuilds these bytes from its own key, so order and content must agree
    // exactly; a single difference gives another wrapping key and the unwrapping fails. For P-256
    // with a 20-byte fingerprint they come to 1 + 8 + 1 + 4 + 20 + 20 = 54 bytes.
    Bytes param;
    param.push_back(static_cast<uint8_t>(key.oid.size()));
    param.insert(param.end(), key.oid.begin(), key.oid.end());
    for (uint8_t b : {kEcdhAlgorithm, uint8_t{3}, uint8_t{1}, key.kdfHash, key.wrapCipher})
        param.push_back(b);
    const std::string_view sender = "Anonymous Sender    ";
    param.insert(param.end(), sender.begin(), sender.end());
    param.insert(param.end(), key.fingerprint.begin(), key.fingerprint.end());
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned digestSize = 0;
    MdCtx mdCtx(EVP_MD_CTX_new());
    // The KDF hashes the counter, the shared secret and the parameters, in that order. Only the
    // round with counter 1 is made, so one digest must be long enough for the whole wrapping key.
    const uint8_t counter[4] = {0, 0, 0, 1};
    if (!mdCtx || !EVP_DigestInit_ex(mdCtx.get(), md, nullptr) ||
        !EVP_DigestUpdate(mdCtx.get(), counter, sizeof counter) ||
        !EVP_DigestUpdate(mdCtx.get(), shared.data(), shared.size()) ||
        !EVP_DigestUpdate(mdCtx.get(), param.data(), param.size()) ||
        !EVP_DigestFinal_ex(mdCtx.get(), digest, &digestSize) || digestSize < kekSize) {
        why = cryptoError("cannot derive the key wrapping key");
        return false;
    }

    // PKCS#5 padding to a multiple of 8, then AES key wrap.
    Bytes padded = payload;
    // Each added byte holds the number of bytes added. The 35-byte payload gets five bytes of
    // value 5 and becomes 40; a length already divisible by 8 would get eight more, so that the
    // padding can always be recognised and removed.
    const uint8_t pad = static_cast<uint8_t>(8 - padded.size() % 8);
    padded.insert(padded.end(), pad, pad);
    // Key wrap adds eight bytes, so 40 become 48. The buffer has some to spare and is cut to the
    // real size afterwards.
    Bytes wrapped(padded.size() + 16);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int n = 0;
    int tail = 0;
    // OpenSSL asks for this flag before a wrap-mode cipher is set, so it precedes the init call.
    // The null IV there selects key wrap's default initial value.
    if (ctx) EVP_CIPHER_CTX_set_flags(ctx.get(), EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    if (!ctx || !EVP_EncryptInit_ex(ctx.get(), wrap, nullptr, digest, nullptr) ||
        !EVP_EncryptUpdate(ctx.get(), wrapped.data(), &n, padded.data(),
                           static_cast<int>(padded.size())) ||
        !EVP_EncryptFinal_ex(ctx.get(), wrapped.data() + n, &tail)) {
        why = cryptoError("cannot wrap the session key");
        return false;
    }
    OPENSSL_cleanse(digest, sizeof digest);
    OPENSSL_cleanse(shared.data(), shared.size());
    OPENSSL_cleanse(padded.data(), padded.size());
    wrapped.resize(static_cast<size_t>(n + tail));

    size_t pointSize = 0;
    Bytes point;
    if (EVP_PKEY_get_octet_string_param(ephemeral.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY,
                                        nullptr, 0, &pointSize))
        point.resize(pointSize);
    if (point.empty() ||
        !EVP_PKEY_get_octet_string_param(ephemeral.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY,
                                         point.data(), point.size(), &pointSize)) {
        why = cryptoError("cannot encode the ephemeral key");
        return false;
    }
    point.resize(pointSize);
    // Restores the prefix that marks a raw point. The MPI of these 33 bytes then has 32 * 8 + 7 =
    // 263 bits, as 0x40 has its highest set bit in seventh place.
    if (x25519) point.insert(point.begin(), 0x40);
    appendMpi(fields, point.data(), point.size());
    fields.push_back(static_cast<uint8_t>(wrapped.size()));
    fields.insert(fields.end(), wrapped.begin(), wrapped.end());
    return true;
}

// A public-key encrypted session key packet (v3) for `key`.
bool appendSessionKeyPacket(Bytes& to, const EncryptionKey& key, const Bytes& sessionKey,
                            std::string& why) {
    Bytes body;
    body.push_back(3);
    // The last eight bytes of the fingerprint are the key ID by which the recipient finds its key.
    // The fingerprint must therefore have at least eight bytes.
    body.insert(body.end(), key.fingerprint.end() - 8, key.fingerprint.end());
    const Bytes payload = sessionKeyPayload(sessionKey);
    bool ok;
    if (key.algorithm == EncryptionKey::Algorithm::Rsa) {
        body.push_back(kRsaAlgorithm);
        ok = rsaSessionKey(key, payload, body, why);
    } else if (key.algorithm == EncryptionKey::Algorithm::Elgamal) {
        body.push_back(kElgamalAlgorithm);
        ok = elgamalSessionKey(key, payload, body, why);
    } else {
        body.push_back(kEcdhAlgorithm);
        ok = ecdhSessionKey(key, payload, body, why);
    }
    // The packet is added only when complete, so a failed key leaves `to` as it was. An algorithm
    // that is neither RSA nor Elgamal has been handled as ECDH.
    if (ok) appendPacket(to, 1, body);
    return ok;
}

// The SHA-1 of the MDC, on a thread of its own: one piece at a time, the
// next handed over once the last is done, so that it hashes one buffer
// while the caller encrypts it and reads the next.
class BackgroundSha1 {
  public:
    BackgroundSha1() : ctx_(EVP_MD_CTX_new()) {
        ok_ = ctx_ && EVP_DigestInit_ex(ctx_.get(), EVP_sha1(), nullptr);
        // The thread starts only once the digest is ready. If that failed there is nobody to take
        // a piece and add() would block on its second call, so the owner must ask started() first.
        if (ok_) thread_ = std::thread([this] { run(); });
    }
    ~BackgroundSha1() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    BackgroundSha1(const BackgroundSha1&) = delete;
    BackgroundSha1& operator=(const BackgroundSha1&) = delete;

    bool started() const { return ok_; }

    // Waits for the piece before, then hashes `data` (which must stay as it
    // is until the next call of add() or finish()).
    void add(const uint8_t* data, size_t size) {
        std::unique_lock lock(mutex_);
        // Once add() returns, the thread is done with the piece before, and that piece's buffer
        // may be filled again. The two alternating buffers in writeMessage rest on this.
        changed_.wait(lock, [this] { return !pending_; });
        data_ = data;
        size_ = size;
        pending_ = true;
        changed_.notify_all();
    }

    // Waits for every piece; the digest.
    bool finish(uint8_t (&digest)[20]) {
        std::unique_lock lock(mutex_);
        // With nothing pending the thread does not touch the digest context, so it can be
        // completed here on the caller's thread. A failed update of an earlier piece shows in ok_.
        // No add() may follow.
        changed_.wait(lock, [this] { return !pending_; });
        unsigned size = 0;
        return ok_ && EVP_DigestFinal_ex(ctx_.get(), digest, &size) && size == 20;
    }

  private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return pending_ || stop_; });
            // A pending piece is hashed even when stop_ is set, so the destructor may still read
            // the last buffer handed over, and that buffer has to outlive this object.
            if (!pending_) return;
            const uint8_t* data = data_;
            size_t size = size_;
            // Hashing runs without the lock. Nobody else uses the context meanwhile, because
            // pending_ stays true until the piece is done and both add() and finish() wait for
            // that.
            lock.unlock();
            bool hashed = EVP_DigestUpdate(ctx_.get(), data, size) == 1;
            lock.lock();
            ok_ = ok_ && hashed;
            pending_ = false;
            changed_.notify_all();
        }
    }

    MdCtx ctx_;
    bool ok_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    bool pending_ = false;
    bool stop_ = false;
    std::thread thread_;
};

// Writes finished pieces of the message on a thread of its own, in order,
// so that the copy into the file does not hold up the encryption. A few
// buffers go round: taken to fill, handed over, written, free again.
class BackgroundWriter {
  public:
    static constexpr size_t kBuffers = 4;

    BackgroundWriter(int out, size_t bufferSize) : out_(out) {
        for (auto& b : buffers_) {
            b.resize(bufferSize);
            free_.push_back(&b);
        }
        thread_ = std::thread([this] { run(); });
    }
    // Lets the write in progress end but drops what is queued. Whoever needs the whole output must
    // call drain() first.
    ~BackgroundWriter() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // A buffer to fill; waits for one.
    Bytes* take() {
        std::unique_lock lock(mutex_);
        // Blocks while no buffer is free. This bounds the memory used and slows the encryption
        // down to the speed of the output when that is the slower side.
        changed_.wait(lock, [this] { return !free_.empty(); });
        Bytes* b = free_.back();
        free_.pop_back();
        return b;
    }

    // Queues `size` bytes of `b` from `offset`; `b` comes back free once
    // written. False once a write has failed (errno of it in error()).
    bool submit(Bytes* b, size_t offset, size_t size) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back({b, offset, size});
        }
        changed_.notify_all();
        // Tells of failures known so far, not of this piece, which is usually still queued. A
        // failure of the last pieces is seen only by drain().
        return error() == 0;
    }

    // Waits until everything queued is written; the errno of a failed
    // write, or 0.
    int drain() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return queue_.empty() && !busy_; });
        return error_;
    }

    int error() {
        std::lock_guard lock(mutex_);
        return error_;
    }

  private:
    struct Job {
        Bytes* buffer;
        size_t offset;
        size_t size;
    };

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return !queue_.empty() || stop_; });
            if (stop_) return;  // what is still queued is worthless then
            Job job = queue_.front();
            queue_.pop_front();
            busy_ = true;
            // After a failed write the later pieces are no longer written, since a gap would spoil
            // the message anyway. Their buffers still go back to the free list, or take() would
            // wait forever.
            const bool skip = error_ != 0;
            lock.unlock();
            int failure = 0;
            if (!skip && !writeAll(out_, std::string_view(reinterpret_cast<const char*>(
                                                              job.buffer->data() + job.offset),
                                                          job.size)))
                failure = errno ? errno : EIO;
            lock.lock();
            // The first failure is kept, as it names the cause. EIO above stands in when errno is
            // 0, so that a failure is not mistaken for success.
            if (failure && !error_) error_ = failure;
            busy_ = false;
            free_.push_back(job.buffer);
            changed_.notify_all();
        }
    }

    int out_;
    // free_ and queue_ hold pointers into this array, which stay valid because the object cannot
    // be copied and the buffers are sized once, in the constructor.
    Bytes buffers_[kBuffers];
    std::vector<Bytes*> free_;
    std::deque<Job> queue_;
    bool busy_ = false;
    bool stop_ = false;
    int error_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};

// The encrypted packet's body, encrypted as it comes and written in
// partial-length pieces of kChunkSize.
class EncryptedPacketWriter {
  public:
    explicit EncryptedPacketWriter(int out) : out_(out) {}

    // Tag, version 1; AES-256 in OpenPGP's CFB mode (zero IV, no resync).
    // `head` (the session key packets) comes first.
    bool start(const Bytes& head, const Bytes& sessionKey, std::string& why) {
        ctx_.reset(EVP_CIPHER_CTX_new());
        if (!ctx_ || !EVP_EncryptInit_ex(ctx_.get(), EVP_aes_256_cfb128(), nullptr,
                                         sessionKey.data(), kZeroIv)) {
            why = cryptoError("cannot start AES-256");
            return false;
        }
        // The session key packets and the encrypted packet's tag are written directly, before the
        // writer thread exists, so they are sure to come ahead of the first piece.
        Bytes first = head;
        first.push_back(0xC0 | 18);
        if (!writeAll(out_,
                      std::string_view(reinterpret_cast<const char*>(first.data()), first.size())))
            return writeFailed(errno ? errno : EIO, why);
        writer_.emplace(out_, kHeadroom + kChunkSize);
        buffer_ = writer_->take();
        // The version byte is sent unencrypted but counts towards the packet's length, so the
        // first piece has room for one ciphertext byte fewer than the others.
        fill_ = 1;
        (*buffer_)[kHeadroom] = 1;  // version
        return true;
    }

    bool encrypt(const uint8_t* data, size_t size, std::string& why) {
        while (size > 0) {
            // Fills the current piece and no more. CFB yields as many bytes as it is given, so any
            // other count is treated as a failure, and input can be cut at any point without
            // changing the ciphertext.
            size_t n = std::min(size, kChunkSize - fill_);
            int written = 0;
            if (!EVP_EncryptUpdate(ctx_.get(), buffer_->data() + kHeadroom + fill_, &written, data,
                                   static_cast<int>(n)) ||
                static_cast<size_t>(written) != n) {
                why = cryptoError("encrypting failed");
                return false;
            }
            fill_ += n;
            data += n;
            size -= n;
            // A full piece leaves at once, with its one length byte directly before the data in
            // the headroom: 0xF0 for a chunk of 65536 bytes. fill_ is therefore below kChunkSize
            // between calls.
            if (fill_ == kChunkSize) {
                (*buffer_)[kHeadroom - 1] = static_cast<uint8_t>(0xE0 | kChunkBits);
                if (!writer_->submit(buffer_, kHeadroom - 1, 1 + kChunkSize))
                    return writeFailed(writer_->error(), why);
                buffer_ = writer_->take();
                fill_ = 0;
            }
        }
        return true;
    }

    // The last piece, with a length that ends the packet; waits until all
    // is written.
    bool finish(std::string& why) {
        // fill_ may be 0 here, when the data ended exactly with a full piece. A length of 0 is
        // then still written, because the packet must close with a length that is not partial.
        uint8_t* data = buffer_->data() + kHeadroom;
        uint8_t* start = putFinalLength(data, fill_);
        writer_->submit(buffer_, static_cast<size_t>(start - buffer_->data()),
                        static_cast<size_t>(data + fill_ - start));
        // The buffer now belongs to the writer, so neither encrypt() nor finish() may be called
        // again. The result of submit() can be ignored, as drain() reports the same error.
        buffer_ = nullptr;
        int error = writer_->drain();
        return error == 0 || writeFailed(error, why);
    }

  private:
    static bool writeFailed(int error, std::string& why) {
        why = std::string("cannot write the encrypted file: ") + std::strerror(error);
        return false;
    }

    // Space before the data for its length, which takes one byte for a partial piece and up to
    // five for the last.
    static constexpr size_t kHeadroom = 8;
    static constexpr uint8_t kZeroIv[16] = {};
    int out_;
    CipherCtx ctx_;
    std::optional<BackgroundWriter> writer_;
    Bytes* buffer_ = nullptr;
    size_t fill_ = 0;
};

// Reads until `size` bytes or the end; the count, -1 on an error.
ssize_t readFull(int fd, uint8_t* to, size_t size) {
    // One read may return fewer bytes than asked for before the end is reached. Looping makes a
    // short count mean the end of the input, which writeMessage relies on to recognise the last
    // piece.
    size_t got = 0;
    while (got < size) {
        ssize_t n = readSome(fd, to + got, size - got);
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

}  // namespace

// Gives OpenSSL's name for the curve together with the bytes of its object identifier, without DER
// tag or length; ecdhSessionKey puts the length in front itself. The name X25519 is also what
// makes that function take its raw-key path.
std::optional<Curve> curveNamed(const std::string& name) {
    if (name == "Curve25519")
        return Curve{"X25519", {0x2B, 0x06, 0x01, 0x04, 0x01, 0x97, 0x55, 0x01, 0x05, 0x01}};
    if (name == "NIST P-256")
        return Curve{"P-256", {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07}};
    if (name == "NIST P-384") return Curve{"P-384", {0x2B, 0x81, 0x04, 0x00, 0x22}};
    if (name == "NIST P-521") return Curve{"P-521", {0x2B, 0x81, 0x04, 0x00, 0x23}};
    if (name == "brainpoolP256r1")
        return Curve{"brainpoolP256r1", {0x2B, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x07}};
    if (name == "brainpoolP384r1")
        return Curve{"brainpoolP384r1", {0x2B, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x0B}};
    if (name == "brainpoolP512r1")
        return Curve{"brainpoolP512r1", {0x2B, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x0D}};
    if (name == "secp256k1") return Curve{"secp256k1", {0x2B, 0x81, 0x04, 0x00, 0x0A}};
    return std::nullopt;
}

// 0 stands for a name not offered; kdfDigest knows no such number.
uint8_t hashId(const std::string& name) {
    if (name == "SHA256") return 8;
    if (name == "SHA384") return 9;
    if (name == "SHA512") return 10;
    return 0;
}

// As with hashId, 0 means not offered, and keyWrap answers it with null.
uint8_t wrapCipherId(const std::string& name) {
    if (name == "AES128") return 7;
    if (name == "AES192") return 8;
    if (name == "AES256") return 9;
    return 0;
}

bool writeMessage(const std::vector<EncryptionKey>& keys, int in, int out,
                  const std::string& literalName, std::string& why) {
    if (keys.empty()) {
        why = "no key to encrypt to";
        return false;
    }
    // Errors left by earlier OpenSSL use on this thread would otherwise turn up in the messages
    // made here.
    ERR_clear_error();
    Bytes sessionKey(kSessionKeySize);
    uint8_t prefix[18];
    if (RAND_bytes(sessionKey.data(), static_cast<int>(sessionKey.size())) != 1 ||
        RAND_bytes(prefix, 16) != 1) {
        why = cryptoError("no random numbers");
        return false;
    }
    // OpenPGP starts the plaintext with one random cipher block, 16 bytes for AES, and repeats its
    // last two. The recipient can compare them to notice a wrong session key early.
    prefix[16] = prefix[14];
    prefix[17] = prefix[15];
    // Wipes the session key on every return below. Being declared after the vector, it is
    // destroyed first, while the bytes are still there.
    struct Cleanse {
        Bytes& key;
        ~Cleanse() { OPENSSL_cleanse(key.data(), key.size()); }
    } cleanse{sessionKey};

    // All session key packets are made in memory first, so a key that cannot be used fails the
    // call before anything is written to `out`.
    Bytes head;
    for (const auto& key : keys)
        if (!appendSessionKeyPacket(head, key, sessionKey, why)) return false;

    EncryptedPacketWriter writer(out);
    if (!writer.start(head, sessionKey, why)) return false;
    ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);

    // The literal packet's fields before its data: binary, the name, a date.
    Bytes fields;
    fields.push_back('b');
    // The name's length has a single byte, so the name is cut to 255 bytes. The fields then take
    // at most 1 + 1 + 255 + 4 = 261 bytes, which fit the first piece, whose size is at least 512.
    const std::string name = literalName.substr(0, 255);
    fields.push_back(static_cast<uint8_t>(name.size()));
    fields.insert(fields.end(), name.begin(), name.end());
    const auto now = static_cast<uint32_t>(std::time(nullptr));
    for (int shift = 24; shift >= 0; shift -= 8)
        fields.push_back(static_cast<uint8_t>(now >> shift));

    // Two buffers in turn: one is hashed while the other is filled and
    // encrypted. Each holds one piece of the literal packet, with room
    // before it for its length (and, first, the random prefix and the
    // packet's tag) and after it for the MDC packet's header.
    constexpr size_t kRoom = 32;
    // The first piece needs the most room in front: 18 bytes of prefix, one tag and up to five of
    // length make 24 of the 32. The two bytes behind are for the MDC packet's header.
    Bytes buffers[2] = {Bytes(kRoom + kChunkSize + 2), Bytes(kRoom + kChunkSize + 2)};
    // Declared after the buffers: gone before them, a piece in hand included.
    BackgroundSha1 mdc;
    if (!mdc.started()) {
        why = cryptoError("cannot start SHA-1");
        return false;
    }
    for (size_t round = 0;; ++round) {
        uint8_t* body = buffers[round % 2].data() + kRoom;
        // Only the first piece carries the fields, and they count towards its size. With the name
        // a.zip they take 11 bytes, so a chunk of 65536 leaves 65525 for the archive.
        const size_t lead = round == 0 ? fields.size() : 0;
        if (lead) std::memcpy(body, fields.data(), lead);
        ssize_t got = readFull(in, body + lead, kChunkSize - lead);
        if (got < 0) {
            why = std::string("cannot read the archive: ") + std::strerror(errno ? errno : EIO);
            return false;
        }
        const size_t size = lead + static_cast<size_t>(got);
        // Input that ends exactly on a piece boundary is not noticed until the next round, which
        // reads nothing and writes a last piece of length 0. An empty input ends in the first
        // round with the fields alone.
        const bool last = size < kChunkSize;
        uint8_t* start;
        uint8_t* end = body + size;
        if (last) {
            // The two header bytes of the MDC packet are added before hashing, because the digest
            // must cover them as well as the prefix and the literal packet.
            start = putFinalLength(body, size);
            *end++ = 0xC0 | 19;  // the MDC packet: tag, length 20
            *end++ = 20;
        } else {
            start = body - 1;
            *start = static_cast<uint8_t>(0xE0 | kChunkBits);
        }
        // The parts are put in from back to front: the length is already there, the tag goes
        // before it and the prefix before that. The prefix belongs to no packet but is hashed and
        // encrypted with the rest.
        if (round == 0) {
            *--start = 0xC0 | 11;  // the literal data packet
            start -= sizeof prefix;
            std::memcpy(start, prefix, sizeof prefix);
        }
        // Hashing and encrypting only read this buffer, so both may run at once. The next round
        // fills the other one, which the hashing thread has left by the time add() returns.
        mdc.add(start, static_cast<size_t>(end - start));
        if (!writer.encrypt(start, static_cast<size_t>(end - start), why)) return false;
        if (last) break;
    }
    uint8_t digest[20];
    if (!mdc.finish(digest)) {
        why = cryptoError("SHA-1 failed");
        return false;
    }
    // The digest is encrypted but not hashed, as the MDC packet's body. finish() then waits for
    // the writer, so true means that every write succeeded; `out` stays open for the caller to
    // close.
    return writer.encrypt(digest, sizeof digest, why) && writer.finish(why);
}

}  // namespace kelvarin::sealing::openpgp
