#include "facade/PreflightCheck.h"

#include <chrono>

#include "platform/Path.h"
#include "platform/SystemInfo.h"

namespace kelvarin {

void judgeSpace(PreflightReport& p, const std::optional<platform::VolumeSpace>& temporary,
                const std::optional<platform::VolumeSpace>& desktop) {
    p.temporaryFolder.neededBytes = 2 * p.estimateBytes;
    p.desktop.neededBytes = p.estimateBytes;
    p.temporaryFolder.freeBytes.reset();
    p.desktop.freeBytes.reset();
    if (temporary) p.temporaryFolder.freeBytes = temporary->availableBytes;
    if (desktop) p.desktop.freeBytes = desktop->availableBytes;
    p.sameVolume = temporary && desktop && temporary->device == desktop->device;
    if (p.sameVolume) {
        // One volume holds both at the end: the need adds up.
        p.temporaryFolder.neededBytes += p.estimateBytes;
        p.desktop.neededBytes = p.temporaryFolder.neededBytes;
    }
}

PreflightReport checkBeforeRun(const PreflightPlaces& places) {
    using std::chrono::milliseconds;
    PreflightReport p;
    p.performed = true;
    p.userRun = platform::effectiveUserId() != 0;
    p.untrustedPlace = places.untrustedPlace;
    // The system's own privacy database: only Full Disk Access opens it, for
    // root as for a user.
    p.protectedFile = "/Library/Application Support/com.apple.TCC/TCC.db";
    switch (platform::probeRead(p.protectedFile)) {
        case platform::ReadProbe::Readable:
            p.fullDiskAccess = PreflightReport::Access::Granted;
            break;
        case platform::ReadProbe::Denied:
            p.fullDiskAccess = PreflightReport::Access::Denied;
            break;
        case platform::ReadProbe::Missing:
        case platform::ReadProbe::Failed:
            p.fullDiskAccess = PreflightReport::Access::Unknown;
            break;
    }
    // The reports and log extracts of a run come to well under this; the
    // products' own folders are copied whole. Each walk has a short budget:
    // the check must not hold up the run it guards.
    constexpr uint64_t kReports = 100ull << 20;
    const std::string& home = places.home;
    const std::string& company = places.companyName;
    uint64_t products = 0;
    for (const std::string& folder :
         {platform::joinPath("/Library/Application Support", company),
          platform::joinPath("/Library/Logs", company),
          platform::joinPath({home, "Library/Application Support", company}),
          platform::joinPath({home, "Library/Logs", company})})
        products += platform::sizeOfTree(folder, milliseconds(500));
    p.estimateBytes = kReports + products;
    p.temporaryFolder.path = places.temporaryFolder;
    p.desktop.path = platform::joinPath(home, "Desktop");
    // A missing Desktop is made by the run, on its home's volume.
    auto desktop = platform::volumeSpace(p.desktop.path);
    if (!desktop) desktop = platform::volumeSpace(home);
    judgeSpace(p, platform::volumeSpace(p.temporaryFolder.path), desktop);
    return p;
}

}  // namespace kelvarin
