#pragma once

#include <string>
#include <vector>

namespace kelvarin {

// Seals a finished zip for support: one OpenPGP message to the support
// team's public keys (any one of them decrypts it), written beside the zip
// as "<zip>.gpg". Fails closed: whatever goes wrong, no sealed file is left
// and the caller is told why in words fit for a log line.
class ArchiveSealer {
  public:
    explicit ArchiveSealer(std::vector<std::string> keyFiles) : keyFiles_(std::move(keyFiles)) {}

    struct Outcome {
        bool sealed = false;
        std::string path;  // "<zip>.gpg" once sealed
        std::string why;   // when not sealed: what failed, naming the key file
        // "FINGERPRINT (user id)" of every key the file is sealed for.
        std::vector<std::string> recipients;
    };

    // Streams `zip` (a file in a private staging folder) through encryption
    // into "<zip>.gpg", created exclusively with mode 0600. Every key file
    // is checked before anything is written.
    Outcome seal(const std::string& zip) const;

    // The check seal() makes first, on its own: "" when every key file can
    // be encrypted to now, else why not (naming the key file, as seal()
    // does). Lets a host refuse a run before collecting anything.
    std::string check() const;

    const std::vector<std::string>& keyFiles() const { return keyFiles_; }

  private:
    std::vector<std::string> keyFiles_;
};

}  // namespace kelvarin
