/*
 * Holds an edition's names as plain strings, filled by the constructor from a shared rebranding
 * record that it also keeps.
 */
#pragma once

#include <memory>
#include <string>

#include "kelvarin/Rebranding.h"

namespace kelvarin {

// The edition's identity, read once from the rebranding record.
struct OEMData {
    explicit OEMData(std::shared_ptr<const Rebranding> record);

    // May be null; the strings below are then all empty.
    std::shared_ptr<const Rebranding> rebranding;
    std::string companyName;
    std::string partnerPrefix;
    std::string partnerID;
    std::string coreIssuesName;
    std::string upgDaemonName;
    std::string updDaemonName;
    std::string scanDaemonName;
    std::string kextQuillon;
    std::string kextSafeFiles;
    std::string korvoAppName;
    std::string vpnAppName;
    // partnerPrefix followed by ".vpn".
    std::string vpnBundleName;
    std::string toolName;
    std::string orlumeHost;
};

}  // namespace kelvarin
