#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/Error.h"

namespace kelvarin::platform {

// A fresh, collision-free name: a random (version 4) UUID in upper case.
std::string makeUniqueName();

mode_t currentUmask();
uid_t effectiveUserId();
std::optional<std::string> environmentVariable(const char* name);

// The machine's host name.
Result<std::string> hostName();

// Home folder of the process's own user (the user database, else $HOME).
std::string processHomeDirectory();

struct OsVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
    bool atLeast(int maj, int min = 0) const {
        return major > maj || (major == maj && minor >= min);
    }
};

// Stand-in for the OS version query: the ProductVersion of
// /System/Library/CoreServices/SystemVersion.plist when readable, otherwise
// the running system is taken for a current macOS (14.0).
OsVersion operatingSystemVersion();

// ISO 8601 in UTC with milliseconds, e.g. "2026-03-05T14:02:11.250Z".
std::string utcTimestamp(std::chrono::system_clock::time_point when);

}  // namespace kelvarin::platform
