/*
 * Encrypts a finished zip into a new file beside it and reports the outcome as a value. Both
 * check() and seal() load the key files into a fresh encryptor through takeKeys, so a check leaves
 * no state behind for a later seal. seal() opens the files only after the keys are accepted, and
 * calls the result sealed only once the output has closed without an error.
 */
#include "sealing/ArchiveSealer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/FileDescriptor.h"
#include "platform/Path.h"
#include "sealing/OpenPgpEncryptor.h"

namespace kelvarin {

namespace {

// Takes every key file; false, with why (naming the file), at the first
// that cannot be encrypted to.
bool takeKeys(sealing::OpenPgpEncryptor& encryptor, const std::vector<std::string>& keyFiles,
              std::string& why) {
    if (keyFiles.empty()) {
        why = "no key to encrypt to";
        return false;
    }
    for (const auto& keyFile : keyFiles) {
        std::string reason;
        if (!encryptor.addRecipients(keyFile, reason)) {
            why = keyFile + ": " + reason;
            return false;
        }
    }
    return true;
}

}  // namespace

std::string ArchiveSealer::check() const {
    sealing::OpenPgpEncryptor encryptor;
    std::string why;
    return takeKeys(encryptor, keyFiles_, why) ? std::string() : why;
}

ArchiveSealer::Outcome ArchiveSealer::seal(const std::string& zip) const {
    Outcome outcome;
    sealing::OpenPgpEncryptor encryptor;
    if (!takeKeys(encryptor, keyFiles_, outcome.why)) return outcome;
    platform::UniqueFd in(::open(zip.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in) {
        outcome.why = zip + ": " + std::strerror(errno);
        return outcome;
    }
    const std::string sealed = zip + ".gpg";
    // O_EXCL makes an existing sealed file an error, and the return below comes before the unlink,
    // so that file is left untouched.
    platform::UniqueFd out(
        ::open(sealed.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out) {
        outcome.why = sealed + ": " + std::strerror(errno);
        return outcome;
    }
    std::string why;
    bool ok = encryptor.encrypt(in.get(), out.get(), platform::lastPathComponent(zip), why);
    // A write error may surface only at close, so success waits for it.
    if (ok && !out.close()) {
        ok = false;
        why = std::string("cannot write the encrypted file: ") + std::strerror(errno);
    }
    if (!ok) {
        out.reset();
        ::unlink(sealed.c_str());
        outcome.why = why;
        return outcome;
    }
    outcome.sealed = true;
    outcome.path = sealed;
    // Taken from the encryptor rather than from keyFiles_, since one file may hold several keys.
    for (const auto& r : encryptor.recipients())
        outcome.recipients.push_back(r.userId.empty() ? r.fingerprint
                                                      : r.fingerprint + " (" + r.userId + ")");
    return outcome;
}

}  // namespace kelvarin
