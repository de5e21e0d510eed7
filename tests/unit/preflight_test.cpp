// The checks before a run: the room it needs where it writes.
#include <gtest/gtest.h>

#include "ScopedTempDir.h"
#include "facade/PreflightCheck.h"
#include "platform/DiskSpace.h"
#include "platform/FileSystem.h"
#include "platform/SystemInfo.h"

namespace platform = kelvarin::platform;
using kelvarin::PreflightReport;

// The temporary folder holds the working folder and the staged archive, the
// Desktop the archive; on one volume (the usual Mac) both needs add up.
TEST(Preflight, OneVolumeMustHoldTheWorkingFolderAndTheArchiveTogether) {
    constexpr uint64_t kEstimate = 100;
    struct Case {
        const char* name;
        uint64_t temporaryDevice, desktopDevice;
        uint64_t temporaryFree, desktopFree;
        bool sameVolume;
        uint64_t temporaryNeeds, desktopNeeds;
        bool enough;
    } cases[] = {
        {"one volume with room for all", 1, 1, 300, 300, true, 300, 300, true},
        {"one volume with room for each apart", 1, 1, 299, 299, true, 300, 300, false},
        {"two volumes", 1, 2, 200, 100, false, 200, 100, true},
        {"two volumes, the Desktop's short", 1, 2, 900, 99, false, 200, 100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PreflightReport p;
        p.estimateBytes = kEstimate;
        kelvarin::judgeSpace(p, platform::VolumeSpace{c.temporaryFree, c.temporaryDevice},
                             platform::VolumeSpace{c.desktopFree, c.desktopDevice});
        EXPECT_EQ(p.sameVolume, c.sameVolume);
        EXPECT_EQ(p.temporaryFolder.neededBytes, c.temporaryNeeds);
        EXPECT_EQ(p.desktop.neededBytes, c.desktopNeeds);
        EXPECT_EQ(p.enoughSpace(), c.enough);
    }
    // A volume that cannot be read blocks nothing.
    PreflightReport unread;
    unread.estimateBytes = kEstimate;
    kelvarin::judgeSpace(unread, std::nullopt, platform::VolumeSpace{1, 1});
    EXPECT_FALSE(unread.sameVolume);
    EXPECT_FALSE(unread.temporaryFolder.freeBytes);
    EXPECT_FALSE(unread.enoughSpace());
}

// The whole check on one real volume: both folders lie in one temporary
// folder, and the products' folders of the home count into the estimate.
TEST(Preflight, TheCheckOnOneVolumeAddsTheNeeds) {
    kelvarin::test::ScopedTempDir t("kelvarin-preflight");
    // A company no machine has, so the system's own folders add nothing.
    const std::string company = "Kelvarin-Test-" + platform::makeUniqueName();
    ASSERT_TRUE(platform::createDirectories(t / "tmp"));
    ASSERT_TRUE(platform::createDirectories(t / "home/Desktop"));
    const std::string products = t / ("home/Library/Application Support/" + company);
    ASSERT_TRUE(platform::createDirectories(products));
    ASSERT_TRUE(platform::writeFileAtomically(products + "/data", std::string(4096, 'x')));
    PreflightReport p = kelvarin::checkBeforeRun({t / "tmp", t / "home", company, ""});
    EXPECT_TRUE(p.performed);
    EXPECT_TRUE(p.untrustedPlace.empty());
    EXPECT_EQ(p.estimateBytes, (uint64_t{100} << 20) + 4096);
    EXPECT_TRUE(p.sameVolume);
    EXPECT_EQ(p.temporaryFolder.path, t / "tmp");
    EXPECT_EQ(p.desktop.path, t / "home/Desktop");
    EXPECT_EQ(p.temporaryFolder.neededBytes, 3 * p.estimateBytes);
    EXPECT_EQ(p.desktop.neededBytes, 3 * p.estimateBytes);
    ASSERT_TRUE(p.temporaryFolder.freeBytes && p.desktop.freeBytes);
    EXPECT_EQ(p.enoughSpace(), *p.temporaryFolder.freeBytes >= 3 * p.estimateBytes);
}
