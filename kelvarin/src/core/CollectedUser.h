#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/Users.h"

namespace kelvarin {

// The user whose home a run collects. A RunContext takes it when it is made
// and everyone of the run reads it there (the home's paths, the reads below
// it, the run's record, the map); the upload, which has no run, takes it
// once in facade/SupportUpload.cpp.
//
// A user's own run collects that user. A root run collects the user that
// sudo names (SUDO_USER) when the account database knows that name as a
// user other than root with a home; it then works for that user and reads
// below the home with that user's rights only. Otherwise (no SUDO_USER, a
// name the database does not know, root itself) a root run collects root's
// own home, as root. $HOME never decides: sudo may have kept the caller's.
struct CollectedUser {
    std::string name;  // empty when the process's user has no account
    std::string home;
    // Set when root works for another user: that user's account.
    std::optional<platform::UserAccount> account;

    // Root collecting for another user.
    bool separated() const { return account.has_value(); }

    // The process's collected user, decided on first use. Asked only where
    // a context is made (and by the upload and tests).
    static const CollectedUser& current();

    // The rule, from what it reads.
    struct Inputs {
        uid_t effectiveUid = 0;
        std::optional<std::string> sudoUser;
        std::function<std::optional<platform::UserAccount>(const std::string&)> accountByName;
        std::function<std::optional<platform::UserAccount>(uid_t)> accountById;
        // The process's own home (the account database, else $HOME): the
        // last resort of a run that finds no account of its own.
        std::string processHome;
    };
    static CollectedUser decide(const Inputs& inputs);
};

}  // namespace kelvarin
