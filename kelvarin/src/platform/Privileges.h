#pragma once

#include <sys/types.h>

#include <string>

namespace kelvarin::platform {

// Drops this process for good to a user's rights: the user's supplementary
// groups, then the group id, then the user id (in that order: each later
// step takes away the right to do the earlier ones). Checked afterwards:
// real and effective ids are the user's and regaining root fails. False,
// with the reason in `error`, when any step or check fails; the caller
// must then stop rather than go on with whatever rights it still holds.
bool dropPrivileges(const std::string& userName, uid_t uid, gid_t gid, std::string& error);

}  // namespace kelvarin::platform
