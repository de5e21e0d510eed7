/*
 * Copies the strings of a rebranding record into plain fields and derives a few more names from
 * them, all in the constructor.
 */
#include "core/OEMData.h"

#include "platform/Unicode.h"

namespace kelvarin {

OEMData::OEMData(std::shared_ptr<const Rebranding> record) : rebranding(std::move(record)) {
    // A null record leaves every string empty, the derived ones included, so no bare ".app" or
    // ".vpn" appears.
    if (!rebranding) return;
    const Rebranding& r = *rebranding;
    companyName = r.companyName();
    partnerPrefix = r.partnerPrefix();
    partnerID = r.partnerIdentifier();
    coreIssuesName = r.korvoDaemonCoreIssues();
    upgDaemonName = r.korvoDaemonUpgrade();
    updDaemonName = r.korvoDaemonUpdate();
    scanDaemonName = r.korvoDaemonScan();
    kextQuillon = r.korvoKextQuillon();
    kextSafeFiles = r.korvoKextSafeFiles();
    korvoAppName = r.korvoApp();
    vpnAppName = r.vpnApp() + ".app";
    vpnBundleName = partnerPrefix + ".vpn";
    toolName = platform::uppercased(partnerPrefix) + "ProfilerTool";
    orlumeHost = r.orlumeHost();
}

}  // namespace kelvarin
