#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Users.h"
#include "redaction/Redactor.h"

// The values a run knows to be personal, taken from the platform and from
// the reports the run wrote. Parsers take text; the pass reads the files.
namespace kelvarin::redaction {

// Names, full names and homes of the accounts of people (hidden system
// accounts are no one's personal data).
void addAccountValues(Redactor& r, const std::vector<platform::UserAccount>& accounts);
// The machine's host name, and its short form without the domain.
void addHostValues(Redactor& r, const std::string& hostName);
// "Serial Number (system)", "Hardware UUID" and "Provisioning UDID" of the
// hardware report.
void addHardwareValues(Redactor& r, std::string_view hardwareReport);
// "Computer Name", host names and "User Name: Full Name (short)" of the
// software report.
void addSoftwareValues(Redactor& r, std::string_view softwareReport);
// Wi-Fi network names of network reports: "SSID", "Network Name",
// "Current Wi-Fi Network" and the entry under "Current Network Information".
void addNetworkValues(Redactor& r, std::string_view networkReport);

}  // namespace kelvarin::redaction
