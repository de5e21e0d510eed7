#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kelvarin::sealing {

// One OpenPGP message to one or more public keys, each of which alone
// decrypts it. Keys come from files (armored or binary, one or several keys
// each); no keyring or agent is involved. Symmetric part: AES-256 in an
// integrity-protected packet (SEIPD with MDC), which every current OpenPGP
// implementation decrypts; no compression (what is sealed is a zip).
class OpenPgpEncryptor {
  public:
    struct Recipient {
        std::string keyFile;
        std::string fingerprint;  // of the primary key, upper-case hex
        std::string userId;       // its primary user ID; may be empty
    };

    OpenPgpEncryptor();
    ~OpenPgpEncryptor();
    OpenPgpEncryptor(const OpenPgpEncryptor&) = delete;
    OpenPgpEncryptor& operator=(const OpenPgpEncryptor&) = delete;

    // Takes every public key in `keyFile` as a recipient. Each must be valid
    // now (not expired, not revoked, self-signatures good) and hold a usable
    // encryption key. False, with `why` in a few words, when the file cannot
    // be read, holds no public key, or any key in it cannot be encrypted to;
    // no key of that file is taken then.
    bool addRecipients(const std::string& keyFile, std::string& why);
    const std::vector<Recipient>& recipients() const;

    // Reads `in` to its end and writes the encrypted message to `out`,
    // streaming: memory stays flat whatever the size. `literalName` is the
    // file name recorded inside the message. False, with `why`, when there
    // is no recipient or reading, encrypting or writing failed (what was
    // written to `out` is then worthless).
    bool encrypt(int in, int out, const std::string& literalName, std::string& why);

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace kelvarin::sealing
