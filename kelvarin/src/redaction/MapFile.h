#pragma once

#include <chrono>
#include <string>

#include "platform/UserSide.h"

namespace kelvarin::redaction {

// Writes the map of hidden values (0600) at `path`, atomically. With
// `asUser`, the user-side helper writes it with only that user's rights
// (its groups, group and user): the map belongs to the user, and a link
// planted at its name is replaced, never followed. The text reaches the
// helper as a file in a folder only this process can reach.
bool writeMap(const std::string& path, const std::string& text, const platform::UserSide* asUser,
              std::chrono::milliseconds bound);

}  // namespace kelvarin::redaction
