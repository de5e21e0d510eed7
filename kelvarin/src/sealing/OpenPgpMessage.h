#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvarin::sealing::openpgp {

// The public part of one encryption key (a v4 key or subkey), as much as
// writing a message to it needs. Which key to use, and whether it may be
// used, is decided before this (by the key reader).
struct EncryptionKey {
    enum class Algorithm { Rsa, Ecdh, Elgamal };
    Algorithm algorithm = Algorithm::Rsa;
    std::array<uint8_t, 20> fingerprint{};  // v4: the last 8 bytes are its key ID
    // RSA
    std::vector<uint8_t> modulus;
    std::vector<uint8_t> exponent;
    // Elgamal (encrypt-only, as older keys carry it)
    std::vector<uint8_t> prime;
    std::vector<uint8_t> generator;
    std::vector<uint8_t> publicValue;
    // ECDH
    std::string curve;           // OpenSSL's group name ("X25519", "P-256", ...)
    std::vector<uint8_t> oid;    // the curve's OID, without tag and length
    std::vector<uint8_t> point;  // as the key stores it (0x40 || X for Curve25519, 0x04 || X || Y)
    uint8_t kdfHash = 0;         // OpenPGP algorithm IDs
    uint8_t wrapCipher = 0;
};

// The ECDH curve of an OpenPGP key, by the name the key reader gives it
// ("Curve25519", "NIST P-256", "brainpoolP256r1", ...): OpenSSL's group name
// and the OID. Nullopt for a curve this writer does not know.
struct Curve {
    const char* group;
    std::vector<uint8_t> oid;
};
std::optional<Curve> curveNamed(const std::string& name);
// OpenPGP IDs of hash and key-wrap algorithms ECDH keys name, 0 when unknown.
uint8_t hashId(const std::string& name);
uint8_t wrapCipherId(const std::string& name);

// Bytes of the literal data packet inside the message in one partial-length
// piece (a power of two); the message is streamed in pieces of this size.
constexpr size_t kChunkSize = size_t{1} << 18;

// Writes one OpenPGP message to `keys` (each alone decrypts it) holding
// everything read from `in` up to its end: a public-key session key packet
// per key, then AES-256 in an integrity-protected packet (SEIPD v1 with
// MDC) around an uncompressed, binary literal data packet named
// `literalName`. Streaming, with bounded buffers; the MDC's SHA-1 and the
// writes run on threads of their own beside the encryption. False, with
// `why`, when reading, encrypting or writing failed; what was written is
// then worthless.
bool writeMessage(const std::vector<EncryptionKey>& keys, int in, int out,
                  const std::string& literalName, std::string& why);

}  // namespace kelvarin::sealing::openpgp
