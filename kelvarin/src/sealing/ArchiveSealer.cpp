#include "sealing/ArchiveSealer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/FileDescriptor.h"
#include "platform/OpenPgpEncryptor.h"
#include "platform/Path.h"

namespace kelvarin {

ArchiveSealer::Outcome ArchiveSealer::seal(const std::string& zip) const {
    Outcome outcome;
    if (keyFiles_.empty()) {
        outcome.why = "no key to encrypt to";
        return outcome;
    }
    platform::OpenPgpEncryptor encryptor;
    for (const auto& keyFile : keyFiles_) {
        std::string why;
        if (!encryptor.addRecipients(keyFile, why)) {
            outcome.why = keyFile + ": " + why;
            return outcome;
        }
    }
    platform::UniqueFd in(::open(zip.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in) {
        outcome.why = zip + ": " + std::strerror(errno);
        return outcome;
    }
    const std::string sealed = zip + ".gpg";
    platform::UniqueFd out(
        ::open(sealed.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out) {
        outcome.why = sealed + ": " + std::strerror(errno);
        return outcome;
    }
    std::string why;
    bool ok = encryptor.encrypt(in.get(), out.get(), platform::lastPathComponent(zip), why);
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
    for (const auto& r : encryptor.recipients())
        outcome.recipients.push_back(r.userId.empty() ? r.fingerprint
                                                      : r.fingerprint + " (" + r.userId + ")");
    return outcome;
}

}  // namespace kelvarin
