/*
 * Switches the process to a user's ids one system call at a time, stopping at the first failure,
 * then tests the resulting ids.
 */
#include "platform/Privileges.h"

#include <grp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kelvarin::platform {

namespace {

// Reads errno, so call it straight after the failed step.
bool fail(std::string& error, const char* step) {
    error = std::string(step) + ": " + std::strerror(errno);
    return false;
}

}  // namespace

bool dropPrivileges(const std::string& userName, uid_t uid, gid_t gid, std::string& error) {
    if (uid == 0) {
        error = "refusing to run as root";
        return false;
    }
    if (::initgroups(userName.c_str(), gid) != 0) return fail(error, "initgroups");
    if (::setgid(gid) != 0) return fail(error, "setgid");
    if (::setuid(uid) != 0) return fail(error, "setuid");
    if (::getuid() != uid || ::geteuid() != uid || ::getgid() != gid || ::getegid() != gid) {
        error = "ids did not change";
        return false;
    }
    // Irreversible: neither root nor the old groups may come back.
    if (::setuid(0) == 0 || ::seteuid(0) == 0 || (gid != 0 && ::setgid(0) == 0)) {
        // For gid 0 the group test is skipped, since setgid(0) would succeed there without root
        // being regained.
        error = "root could be regained";
        return false;
    }
    return true;
}

}  // namespace kelvarin::platform
