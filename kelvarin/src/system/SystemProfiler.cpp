#include "system/SystemProfiler.h"

#include "core/Logger.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace kelvarin {

SystemProfiler::SystemProfiler(std::string wd, std::shared_ptr<Logger> logger)
    : log(std::move(logger)), workingDirectory(std::move(wd)) {}

void SystemProfiler::collect() {
    if (!platform::createDirectories(workingDirectory)) {
        log->log("error", "Failed creating directory " + platform::fileUrlString(workingDirectory),
                 "collect()");
        return;
    }
    dumpSystemProfile();
    dumpFullDiskAccess();
    dumpTop();
    dumpLaunchdPlists();
    dumpUsers();
    dumpLaunchdConf();
    dumpMalware();
    dummpAppearanceStyle();
    // TODO(system profiler issue): the nine tool dumps and the kext policy.
    dumpKextPolicy();
}

void SystemProfiler::dumpTop() {}
void SystemProfiler::dump(const Command&, const std::optional<std::string>&) {}
void SystemProfiler::dumpKextPolicy() {}
void SystemProfiler::dumpSystemProfile() {}
void SystemProfiler::dumpFullDiskAccess() {}
void SystemProfiler::dumpLaunchdPlists() {}
void SystemProfiler::dumpLaunchdConf() {}
void SystemProfiler::dumpUsers() {}
void SystemProfiler::dumpMalware() {}
void SystemProfiler::dummpAppearanceStyle() {}

}  // namespace kelvarin
