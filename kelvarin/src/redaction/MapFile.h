#pragma once

#include <string>

#include "platform/Users.h"

namespace kelvarin::redaction {

// Writes the map of hidden values (0600) at `path`. With `owner`, as that
// user: a child process with only the user's rights (groups, group, user)
// creates and renames the file, so the map belongs to the user and a link
// planted on the way is never followed with more rights than the user's.
bool writeMap(const std::string& path, const std::string& text, const platform::UserAccount* owner);

}  // namespace kelvarin::redaction
