#include "apps/products/VPNProfiler.h"

#include "core/RunContext.h"
#include "core/RunRecord.h"
#include "core/UserFiles.h"
#include "core/Utils.h"
#include "platform/CopyEngine.h"
#include "platform/Path.h"

namespace kelvarin {

VPNProfiler::VPNProfiler(std::weak_ptr<AppsProfilerAPI> api)
    : ProductProfiler("vpn", std::move(api)) {}

void VPNProfiler::collectAdditionalData(const std::string& in) {
    // A folder anyone can write to: a planted link must not hand root's
    // files to the archive. Written by the product's installer: without it
    // the product is absent.
    const std::string installInfo = "/private/var/tmp/vpn_install_info";
    if (auto copied = UserFiles::copyFromSharedFolder(
            runContext(), installInfo, platform::joinPath(in, "vpn_install_info.txt"));
        !copied)
        StepScope::reportError(copied.error(), installInfo);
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
