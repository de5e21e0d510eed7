/*
 * Holds the names, identifiers and cloud host of one edition as plain strings and answers the
 * Rebranding interface from them. The constructor fills in this edition's values, reading the host
 * from the application's information dictionary and the others from literals. The setters replace
 * single values afterwards, and the getters report whatever is stored at the time of the call.
 */
#pragma once

#include <string>

#include "kelvarin/Rebranding.h"

// The identity of this edition, handed to the collector at start. A partner
// edition carries other values in the same fields.
class RebrandData : public kelvarin::Rebranding {
  public:
    // Reads the main bundle for the cloud host, so a host passed to setOrlumeHost later wins over
    // both the dictionary and the default.
    RebrandData();

    // The getters return copies: a string fetched before a setter call keeps the old value.
    std::string companyName() const override { return companyName_; }
    std::string partnerPrefix() const override { return partnerPrefix_; }
    std::string partnerIdentifier() const override { return partnerIdentifier_; }
    std::string orlumeHost() const override { return orlumeHost_; }
    std::string korvoDaemonCoreIssues() const override { return korvoDaemonCoreIssues_; }
    std::string korvoDaemonUpdate() const override { return korvoDaemonUpdate_; }
    std::string korvoDaemonScan() const override { return korvoDaemonScan_; }
    std::string korvoDaemonUpgrade() const override { return korvoDaemonUpgrade_; }
    std::string korvoKextSafeFiles() const override { return korvoKextSafeFiles_; }
    std::string korvoKextQuillon() const override { return korvoKextQuillon_; }
    std::string korvoApp() const override { return korvoApp_; }
    std::string vpnApp() const override { return vpnApp_; }
    // Where this edition sends archives to support by default; empty: none
    // (the customer is given an address with the case).
    std::string supportUploadUrl() const { return supportUploadUrl_; }

    // The setters store the value unchecked, an empty string included. There is no lock here, so a
    // set must not overlap a read on another thread.
    void setCompanyName(std::string v) { companyName_ = std::move(v); }
    void setPartnerPrefix(std::string v) { partnerPrefix_ = std::move(v); }
    void setPartnerIdentifier(std::string v) { partnerIdentifier_ = std::move(v); }
    void setOrlumeHost(std::string v) { orlumeHost_ = std::move(v); }
    void setKorvoDaemonCoreIssues(std::string v) { korvoDaemonCoreIssues_ = std::move(v); }
    void setKorvoDaemonUpdate(std::string v) { korvoDaemonUpdate_ = std::move(v); }
    void setKorvoDaemonScan(std::string v) { korvoDaemonScan_ = std::move(v); }
    void setKorvoDaemonUpgrade(std::string v) { korvoDaemonUpgrade_ = std::move(v); }
    void setKorvoKextSafeFiles(std::string v) { korvoKextSafeFiles_ = std::move(v); }
    void setKorvoKextQuillon(std::string v) { korvoKextQuillon_ = std::move(v); }
    void setKorvoApp(std::string v) { korvoApp_ = std::move(v); }
    void setVpnApp(std::string v) { vpnApp_ = std::move(v); }

    // Key of the information dictionary that overrides the cloud host.
    static constexpr const char* kOrlumeHostKey = "VLOrlumeHost";
    // Taken when the information dictionary yields no value for kOrlumeHostKey.
    static constexpr const char* kDefaultOrlumeHost = "orlume.vandrell.com";

  private:
    std::string supportUploadUrl_;
    // Members are initialized in the order of declaration, which the constructor's initializer
    // list follows; keep the two in step when adding a field.
    std::string companyName_;
    std::string partnerPrefix_;
    std::string partnerIdentifier_;
    std::string orlumeHost_;
    std::string korvoDaemonCoreIssues_;
    std::string korvoDaemonUpdate_;
    std::string korvoDaemonScan_;
    std::string korvoDaemonUpgrade_;
    std::string korvoKextSafeFiles_;
    std::string korvoKextQuillon_;
    std::string korvoApp_;
    std::string vpnApp_;
};
