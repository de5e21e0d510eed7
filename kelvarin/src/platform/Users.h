#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"

namespace kelvarin::platform {

struct UserAccount {
    uint32_t uid = 0;
    uint32_t gid = 0;  // primary group
    std::string name;
    std::string home;
    // The account's full name (first field of the comment); may be empty.
    std::string fullName;
    // The macOS rule for accounts kept out of user lists: a user id below
    // 500 or a name that begins with "_".
    bool hidden = false;
};

// Stand-in for the identity authority's query of all user identities: the
// user database, in its own order. An error when it cannot be read whole.
Result<std::vector<UserAccount>> allUserAccounts();
// One account; ENOENT when there is no such account, else the error the
// user database reported.
Result<UserAccount> userAccountByName(const std::string& name);
Result<UserAccount> userAccountById(uid_t uid);
// Home folder of a named user; ENOENT also when the account has no home.
Result<std::string> homeDirectoryForUser(const std::string& name);

}  // namespace kelvarin::platform
