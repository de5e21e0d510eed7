#pragma once

#include <string>
#include <vector>

namespace kelvarin::platform {

// The fixed search path of every child: the system's own folders only.
inline constexpr const char* kChildPath = "/usr/bin:/bin:/usr/sbin:/sbin";

// The environment every child (tools, the archiver, the user-side helper)
// starts with, built from an allow-list instead of inherited: PATH fixed to
// the system folders, the locale (LANG, LC_*) and TZ as the caller has them,
// HOME from the account database for the effective user. Nothing else of
// the caller's passes: no loader or archiver options, no TMPDIR.
std::vector<std::string> childEnvironment();

// The same as a NULL-terminated block for posix_spawn, built once per process.
char* const* childEnvironmentBlock();

}  // namespace kelvarin::platform
