#include "apps/products/VPNProfiler.h"

#include "core/RunContext.h"
#include "core/UserFiles.h"
#include "core/Utils.h"
#include "platform/CopyEngine.h"
#include "platform/Path.h"

namespace kelvarin {

VPNProfiler::VPNProfiler(std::weak_ptr<AppsProfilerAPI> api)
    : ProductProfiler("vpn", std::move(api)) {}

void VPNProfiler::collectAdditionalData(const std::string& in) {
    // A folder anyone can write to: a planted link must not hand root's
    // files to the archive.
    UserFiles::copyFromSharedFolder(runContext(), "/private/var/tmp/vpn_install_info",
                                    platform::joinPath(in, "vpn_install_info.txt"));
    copyNetworkExtensionPlist(in);
    Utils::dump(runContext(), {"/usr/sbin/networksetup", "-listallhardwareports"},
                platform::joinPath(in, "networksetup.txt"));
    Utils::dump(runContext(), {"/usr/sbin/scutil", "--nc", "list"},
                platform::joinPath(in, "scutil.txt"));
}

void VPNProfiler::copyNetworkExtensionPlist(const std::string& in) {
    const std::string source = "/Library/Preferences/com.apple.networkextension.plist";
    platform::copyItem(source, platform::joinPath(in, platform::lastPathComponent(source)));
}

}  // namespace kelvarin
