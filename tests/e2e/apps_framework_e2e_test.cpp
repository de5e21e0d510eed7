/*
 * Runs whole collections against a fake Mac and checks what they leave in the archive for the
 * product folders and the VPN data. A FakeMac is prepared first, then collect() runs as the user
 * demo, and the path it prints leads to the archive whose entries and log are read back. The exit
 * code is asserted before that, since the archive path comes from the run's own output.
 */
#include <gtest/gtest.h>

#include "FakeMac.h"

using kelvarin::test::FakeMac;
using kelvarin::test::trimmed;

TEST(AppsFrameworkEndToEnd, ProductFoldersInOrderBracketedByTheirLogLines) {
    FakeMac mac;
    auto r = mac.collect({.user = "demo"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto a = mac.archive(trimmed(r.out));
    std::string log = mac.zipRead(a.path, a.top + "/tool.log");
    // Each search starts where the previous one ended, so a line that is present but out of order
    // counts as not found: the start line of agent must come after the finish line of korvonix.
    size_t at = 0;
    for (const char* name : {"korvonix", "agent", "vpn", "mirel", "passwordmanager"}) {
        EXPECT_TRUE(a.has(std::string("apps/_") + name + "/")) << name;
        size_t start =
            log.find(std::string("][info][collect()]Start collecting data for ") + name + "\n", at);
        ASSERT_NE(start, std::string::npos) << name;
        size_t finish = log.find(
            std::string("][info][collect()]Finish collecting data for ") + name + "\n", start);
        ASSERT_NE(finish, std::string::npos) << name;
        at = finish;
    }
    EXPECT_LT(at, log.find("][info][collect()]Done\n"));
}

TEST(AppsFrameworkEndToEnd, VpnFolderWithAndWithoutInstallInformation) {
    for (bool installInfo : {false, true}) {
        FakeMac mac;
        if (installInfo) {
            mac.write("/private/var/tmp/vpn_install_info", "installed 1.2\n");
            mac.write("/Library/Preferences/com.apple.networkextension.plist", "<plist/>");
        }
        mac.tool("/usr/sbin/networksetup", "echo 'Hardware Port: Wi-Fi'");
        auto r = mac.collect({.user = "demo"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        auto a = mac.archive(trimmed(r.out));
        EXPECT_EQ(mac.zipRead(a.path, a.top + "/apps/_vpn/networksetup.txt"),
                  "[/usr/sbin/networksetup -listallhardwareports]\nHardware Port: Wi-Fi\n");
        EXPECT_EQ(mac.zipRead(a.path, a.top + "/apps/_vpn/scutil.txt"),
                  "[/usr/sbin/scutil --nc list]\nfake scutil --nc list\n");
        // The two copies appear only when their source files exist. Without them the run still
        // exits with 0 and both command outputs are still written.
        EXPECT_EQ(a.has("apps/_vpn/vpn_install_info.txt"), installInfo);
        EXPECT_EQ(a.has("apps/_vpn/com.apple.networkextension.plist"), installInfo);
        if (installInfo) {
            EXPECT_EQ(mac.zipRead(a.path, a.top + "/apps/_vpn/vpn_install_info.txt"),
                      "installed 1.2\n");
        }
    }
}
