// Whose home a run collects, and with whose rights it reads there.
#include <gtest/gtest.h>

#include <map>

#include "core/CollectedUser.h"

using kelvarin::CollectedUser;
using kelvarin::platform::UserAccount;

namespace {

UserAccount account(uint32_t uid, const std::string& name, const std::string& home) {
    UserAccount a;
    a.uid = uid;
    a.gid = uid == 0 ? 0 : 20;
    a.name = name;
    a.home = home;
    return a;
}

}  // namespace

TEST(CollectedUser, OneRuleFromTheIdsSudoAndTheAccountDatabase) {
    const std::map<std::string, UserAccount> byName = {
        {"root", account(0, "root", "/var/root")},
        {"toor", account(0, "toor", "/var/toor")},  // a second name of root's
        {"demo", account(501, "demo", "/Users/demo")},
        {"nohome", account(502, "nohome", "")},
    };
    auto lookupName = [&](const std::string& name) -> std::optional<UserAccount> {
        auto it = byName.find(name);
        if (it == byName.end()) return std::nullopt;
        return it->second;
    };
    auto lookupId = [&](uid_t uid) -> std::optional<UserAccount> {
        for (const auto& [name, a] : byName)
            if (a.uid == uid && name != "toor") return a;
        return std::nullopt;
    };
    struct Case {
        const char* name;
        uid_t euid;
        std::optional<std::string> sudoUser;
        std::string wantName, wantHome;
        bool separated;
    } cases[] = {
        {"a user's own run", 501, std::nullopt, "demo", "/Users/demo", false},
        // A user's own run never takes another's name from the environment.
        {"a user's run with SUDO_USER", 501, "nohome", "demo", "/Users/demo", false},
        {"root for the invoking user", 0, "demo", "demo", "/Users/demo", true},
        {"root alone", 0, std::nullopt, "root", "/var/root", false},
        {"root by sudo from root", 0, "root", "root", "/var/root", false},
        {"root by sudo from root's second name", 0, "toor", "root", "/var/root", false},
        // Neither an unknown name nor a home-less account makes root work
        // in a home it cannot place: root's own home, not $HOME.
        {"root for an unknown name", 0, "ghost", "root", "/var/root", false},
        {"root for an account without a home", 0, "nohome", "root", "/var/root", false},
        {"root for an empty name", 0, "", "root", "/var/root", false},
        {"a user without an account", 777, std::nullopt, "", "/from/HOME", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CollectedUser u =
            CollectedUser::decide({c.euid, c.sudoUser, lookupName, lookupId, "/from/HOME"});
        EXPECT_EQ(u.name, c.wantName);
        EXPECT_EQ(u.home, c.wantHome);
        EXPECT_EQ(u.separated(), c.separated);
        if (c.separated) {
            ASSERT_TRUE(u.account);
            EXPECT_EQ(u.account->uid, 501u);
        }
    }
}
