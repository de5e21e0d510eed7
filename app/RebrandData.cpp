#include "RebrandData.h"

#include "kelvarin/MainBundle.h"

RebrandData::RebrandData()
    : companyName_("Vandrell"),
      partnerPrefix_("vl"),
      partnerIdentifier_("com.vandrell"),
      // The cloud host is a setting of the edition, kept in its Info.plist.
      orlumeHost_(kelvarin::mainBundleString(kOrlumeHostKey).value_or(kDefaultOrlumeHost)),
      korvoDaemonCoreIssues_("VLCoreIssuesDaemon"),
      korvoDaemonUpdate_("VLUpdDaemon"),
      korvoDaemonScan_("VLLDaemon"),
      korvoDaemonUpgrade_("VLUpgDaemon"),
      korvoKextSafeFiles_("com.vandrell.Sarnet"),
      korvoKextQuillon_("com.vandrell.Quillon"),
      korvoApp_("KorvoGuard"),
      vpnApp_("Vandrell VPN") {}
