/*
 * Checks the values a default-built RebrandData answers with, then that what its setters store is
 * read back through the kelvarin::Rebranding interface. The two tests share no state, so the
 * changed values of the second cannot reach the first.
 */
#include <gtest/gtest.h>

#include "RebrandData.h"

TEST(RebrandData, HoldsTheEditionsValues) {
    RebrandData r;
    EXPECT_EQ(r.companyName(), "Vandrell");
    EXPECT_EQ(r.partnerPrefix(), "vl");
    EXPECT_EQ(r.partnerIdentifier(), "com.vandrell");
    // The test program ships no Info.plist: the edition's default host.
    EXPECT_EQ(r.orlumeHost(), "orlume.vandrell.com");
    EXPECT_EQ(r.korvoDaemonCoreIssues(), "VLCoreIssuesDaemon");
    EXPECT_EQ(r.korvoDaemonUpdate(), "VLUpdDaemon");
    EXPECT_EQ(r.korvoDaemonScan(), "VLLDaemon");
    EXPECT_EQ(r.korvoDaemonUpgrade(), "VLUpgDaemon");
    EXPECT_EQ(r.korvoKextSafeFiles(), "com.vandrell.Sarnet");
    EXPECT_EQ(r.korvoKextQuillon(), "com.vandrell.Quillon");
    EXPECT_EQ(r.korvoApp(), "KorvoGuard");
    EXPECT_EQ(r.vpnApp(), "Vandrell VPN");
}

TEST(RebrandData, SettersStoreCopiesSeenThroughTheInterface) {
    RebrandData r;
    std::string prefix = "ab";
    r.setPartnerPrefix(prefix);
    // Changes the caller's string after the call: a setter that kept a reference would now answer
    // "xb" instead of "ab".
    prefix[0] = 'x';
    r.setVpnApp("Partner VPN");
    r.setOrlumeHost("cloud.partner.example");
    const kelvarin::Rebranding& asInterface = r;
    EXPECT_EQ(asInterface.partnerPrefix(), "ab");
    EXPECT_EQ(asInterface.vpnApp(), "Partner VPN");
    EXPECT_EQ(asInterface.orlumeHost(), "cloud.partner.example");
}
