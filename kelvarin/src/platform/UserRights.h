#pragma once

#include <functional>

#include "platform/Users.h"

namespace kelvarin::platform {

// Runs `work` on a thread of its own that holds only `user`'s rights (the
// user's groups, group id and user id, set for that thread alone) and waits
// for it. Descriptors it opens stay open for the whole process, so root can
// read a file of the user's through a descriptor the user opened, and what
// the work creates belongs to the user. False, `work` not run, when the
// rights could not be taken.
bool withUserRights(const UserAccount& user, const std::function<void()>& work);

}  // namespace kelvarin::platform
