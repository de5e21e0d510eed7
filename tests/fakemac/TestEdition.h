#pragma once

#include <string>

#include "kelvarin/Rebranding.h"

namespace kelvarin::test {

// The edition the tests collect for: the shipped edition's values, each
// settable so a test can try partner editions (empty prefix, other ids).
class TestEdition : public Rebranding {
  public:
    std::string company = "Vandrell";
    std::string prefix = "vl";
    std::string partner = "com.vandrell";
    std::string host = "orlume.vandrell.example";
    std::string app = "KorvoGuard";

    std::string korvoDaemonCoreIssues() const override { return "VLCoreIssuesDaemon"; }
    std::string korvoDaemonUpdate() const override { return "VLUpdDaemon"; }
    std::string korvoDaemonScan() const override { return "VLLDaemon"; }
    std::string korvoDaemonUpgrade() const override { return "VLUpgDaemon"; }
    std::string korvoKextSafeFiles() const override { return "com.vandrell.Sarnet"; }
    std::string korvoKextQuillon() const override { return "com.vandrell.Quillon"; }
    std::string korvoApp() const override { return app; }
    std::string vpnApp() const override { return "Vandrell VPN"; }
    std::string companyName() const override { return company; }
    std::string partnerPrefix() const override { return prefix; }
    std::string partnerIdentifier() const override { return partner; }
    std::string orlumeHost() const override { return host; }
};

}  // namespace kelvarin::test
