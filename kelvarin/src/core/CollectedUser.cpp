/*
 * Settles which user's home a run works on. current() gathers the effective user id, the
 * environment and the account lookups, and decide() applies the rule to those inputs alone, so it
 * can be run with made-up ones.
 */
#include "core/CollectedUser.h"

#include "platform/SystemInfo.h"

namespace kelvarin {

CollectedUser CollectedUser::decide(const Inputs& in) {
    CollectedUser user;
    if (in.effectiveUid == 0 && in.sudoUser && !in.sudoUser->empty()) {
        if (auto invoker = in.accountByName(*in.sudoUser);
            invoker && invoker->uid != 0 && !invoker->home.empty()) {
            user.name = invoker->name;
            user.home = invoker->home;
            // Moved last, because name and home are copied from the same record first. A set
            // account is what makes separated() true.
            user.account = std::move(invoker);
            return user;
        }
    }
    // The process's own user (root's own home in a root run).
    auto self = in.accountById(in.effectiveUid);
    if (self) user.name = self->name;
    // An account without a home still gives its name, but the home then comes from the process.
    user.home = self && !self->home.empty() ? self->home : in.processHome;
    return user;
}

const CollectedUser& CollectedUser::current() {
    // Initialized once, even when several threads ask at the same time; later changes to the
    // environment have no effect.
    static const CollectedUser user = decide({
        platform::effectiveUserId(),
        platform::environmentVariable("SUDO_USER"),
        [](const std::string& userName) -> std::optional<platform::UserAccount> {
            if (auto found = platform::userAccountByName(userName)) return *found;
            return std::nullopt;
        },
        [](uid_t uid) -> std::optional<platform::UserAccount> {
            if (auto found = platform::userAccountById(uid)) return *found;
            return std::nullopt;
        },
        platform::processHomeDirectory(),
    });
    return user;
}

}  // namespace kelvarin
