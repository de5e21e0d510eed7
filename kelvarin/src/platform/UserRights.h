#pragma once

#include <functional>

#include "platform/Users.h"

namespace kelvarin::platform {

// Runs `work` on a thread of its own whose file access is judged by
// `user`'s rights alone (the user's groups, group id and user id as the
// thread's file-system ids) and waits for it. The process's real and
// effective ids stay as they are, so the user cannot signal it meanwhile.
// Descriptors the work opens stay open for the whole process, so root can
// read a file of the user's through a descriptor opened with the user's
// rights, and what the work creates belongs to the user. False, `work` not
// run, when the rights could not be taken (checked after they were set).
bool withUserRights(const UserAccount& user, const std::function<void()>& work);

}  // namespace kelvarin::platform
