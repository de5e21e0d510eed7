#include "platform/Users.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>

namespace kelvarin::platform {

namespace {

std::mutex& pwMutex() {
    static std::mutex m;
    return m;
}

UserAccount fromPasswd(const passwd& pw) {
    UserAccount a;
    a.uid = pw.pw_uid;
    a.gid = pw.pw_gid;
    a.name = pw.pw_name ? pw.pw_name : "";
    a.home = pw.pw_dir ? pw.pw_dir : "";
    std::string gecos = pw.pw_gecos ? pw.pw_gecos : "";
    a.fullName = gecos.substr(0, gecos.find(','));
    // System accounts are no one's: root, ids below 500 and negative ones
    // (nobody is -2, which the unsigned uid_t shows as 4294967294), and
    // the "_" names of services.
    const auto signedId = static_cast<int32_t>(pw.pw_uid);
    a.hidden = signedId < 500 || a.name == "root" || (!a.name.empty() && a.name[0] == '_');
    return a;
}

template <typename Lookup>
Result<UserAccount> lookup(Lookup fn) {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buf(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
    for (int attempt = 0; attempt < 6; ++attempt) {
        passwd pw{};
        passwd* result = nullptr;
        int rc = fn(&pw, buf.data(), buf.size(), &result);
        if (rc == EINTR) continue;
        if (rc == ERANGE) {
            buf.resize(buf.size() * 4);
            continue;
        }
        // No entry is no error of the database: the lookup found nothing.
        if (rc != 0) return Error{rc};
        if (!result) return Error{ENOENT};
        return fromPasswd(pw);
    }
    return Error{ERANGE};
}

}  // namespace

Result<std::vector<UserAccount>> allUserAccounts() {
    std::lock_guard<std::mutex> lock(pwMutex());
    std::vector<UserAccount> out;
    ::setpwent();
    int error = 0;
    for (;;) {
        errno = 0;
        passwd* pw = ::getpwent();
        if (!pw) {
            // The end of the database leaves errno at 0 (or ENOENT, "no more
            // entries"); anything else means the list is incomplete.
            if (errno != 0 && errno != ENOENT) error = errno;
            break;
        }
        out.push_back(fromPasswd(*pw));
    }
    ::endpwent();
    if (error != 0) return Error{error};
    return out;
}

Result<UserAccount> userAccountByName(const std::string& name) {
    if (name.empty()) return Error{ENOENT};
    return lookup([&](passwd* pw, char* b, size_t n, passwd** r) {
        return ::getpwnam_r(name.c_str(), pw, b, n, r);
    });
}

Result<UserAccount> userAccountById(uid_t uid) {
    return lookup(
        [&](passwd* pw, char* b, size_t n, passwd** r) { return ::getpwuid_r(uid, pw, b, n, r); });
}

Result<std::string> homeDirectoryForUser(const std::string& name) {
    auto a = userAccountByName(name);
    if (!a) return a.error();
    if (a->home.empty()) return Error{ENOENT};
    return a->home;
}

}  // namespace kelvarin::platform
