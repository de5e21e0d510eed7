/*
 * Gets the executable's path on Linux by reading the kernel's /proc/self/exe link.
 */
#include "platform/BundleDetail.h"
#include "platform/FileSystem.h"

namespace kelvarin::platform::detail {

std::optional<std::string> mainExecutablePath() {
    auto p = readSymbolicLink("/proc/self/exe");
    if (!p || p->empty()) return std::nullopt;
    return p;
}

}  // namespace kelvarin::platform::detail
