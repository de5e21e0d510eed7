#include "platform/ChildEnvironment.h"

#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string_view>

#include "platform/Users.h"

extern char** environ;

namespace kelvarin::platform {

namespace {

bool allowed(std::string_view name) {
    if (name == "LANG" || name == "TZ") return true;
    if (name.rfind("LC_", 0) == 0) return true;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Instrumented test builds only: their helper reads its options too.
    for (const char* sanitizer : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
        if (name == sanitizer) return true;
#endif
    return false;
}

}  // namespace

std::vector<std::string> childEnvironment() {
    std::vector<std::string> env;
    env.push_back(std::string("PATH=") + kChildPath);
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        const size_t eq = entry.find('=');
        if (eq == std::string_view::npos || !allowed(entry.substr(0, eq))) continue;
        env.emplace_back(entry);
    }
    // The effective user's own home, never one the caller named: a tool
    // run as root must not read settings from another user's home.
    if (auto self = userAccountById(::geteuid()); self && !self->home.empty())
        env.push_back("HOME=" + self->home);
    return env;
}

char* const* childEnvironmentBlock() {
    static std::vector<std::string> strings;
    static std::vector<char*> block;
    static std::once_flag once;
    std::call_once(once, [] {
        strings = childEnvironment();
        for (auto& s : strings) block.push_back(s.data());
        block.push_back(nullptr);
    });
    return block.data();
}

}  // namespace kelvarin::platform
