#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Plist.h"
#include "platform/Users.h"
#include "redaction/Redactor.h"

// The values a run knows to be personal, learned from the machine itself
// (its account database, the names it gives itself, its hardware query,
// its Wi-Fi preferences) and from the reports the run wrote. A failed or
// skipped report does not switch hiding off for its values. Parsers take
// text; learnKnownValues asks the machine.
namespace kelvarin::redaction {

// Names, full names (whole, and each part of three or more characters that
// is no ordinary word) and homes of the accounts of people (system accounts
// are no one's personal data).
void addAccountValues(Redactor& r, const std::vector<platform::UserAccount>& accounts);
// The same for accounts known to be people's (hidden and system accounts
// are not looked at again).
void addPeople(Redactor& r, const std::vector<platform::UserAccount>& accounts);
// root, nobody, daemon, the "_" names of services, and the full names
// macOS gives such accounts ("System Administrator"): never a person.
bool isSystemAccount(std::string_view name, std::string_view fullName);
// A host name, and its short form without the domain.
void addHostValues(Redactor& r, const std::string& hostName);
// "Serial Number (system)", "Hardware UUID" and "Provisioning UDID" of the
// hardware report.
void addHardwareValues(Redactor& r, std::string_view hardwareReport);
// "IOPlatformSerialNumber" and "IOPlatformUUID" of the platform device as
// ioreg prints it.
void addIoregValues(Redactor& r, std::string_view ioreg);
// "Computer Name", host names and "User Name: Full Name (short)" of the
// software report.
void addSoftwareValues(Redactor& r, std::string_view softwareReport);
// Wi-Fi network names of network reports and of networksetup: "SSID",
// "Network Name", "Current Wi-Fi Network" and the entry under "Current
// Network Information".
void addNetworkValues(Redactor& r, std::string_view networkReport);
// The known networks of the system's Wi-Fi preferences (either layout).
// False when the property list holds neither.
bool addKnownNetworks(Redactor& r, const platform::PlistValue& preferences);
// The device of the "Wi-Fi" hardware port of `networksetup
// -listallhardwareports`; empty when there is none.
std::string wifiDevice(std::string_view hardwarePorts);

// The host name an older crash, hang, spin, panic or diag report carries
// in its file name ("Safari_2023-04-01-101500_Old-MacBook-Pro.crash": the
// field after the date), when it is a plausible one; empty otherwise.
std::string reportHostName(std::string_view fileName);
// The host names of the reports in a folder's listing, as the names the
// Mac gives itself are taken (also their ".local" forms). How many were
// found.
size_t addReportHostNames(Redactor& r, const std::vector<std::string>& fileNames);

// How the machine answers: a tool's standard output when it ended with 0,
// a file's bytes, a folder's names. Tests feed their own.
struct Machine {
    std::function<std::optional<std::string>(const std::vector<std::string>&)> run;
    std::function<std::optional<std::string>(const std::string&)> read;
    std::function<std::optional<std::vector<platform::UserAccount>>()> accounts;
    std::function<std::string()> kernelHostName;
    // A system folder's names, and a collected user's folder's names (read
    // with that user's rights in a root run); unset reads nothing.
    std::function<std::optional<std::vector<std::string>>(const std::string&)> list;
    std::function<std::optional<std::vector<std::string>>(const std::string&)> listAsUser;
    // The collected users' report folders (~/Library/Logs/DiagnosticReports).
    std::vector<std::string> userReportFolders;
};
// The machine this runs on, through the platform layer; each tool gets
// `timeout`.
Machine thisMachine(std::chrono::milliseconds timeout);

// Whether the values of a kind could be learned; a kind the machine would
// not tell is hidden nowhere, which the summary says.
using Readable = std::array<bool, kKindCount>;

// Learns every personal value of the machine into `r`; `reports` is the
// run's folder of system reports (their values count too). The host names
// of older reports are taken from the system's and the users' report
// folders (with their Retired folders).
Readable learnKnownValues(Redactor& r, const Machine& machine, const std::string& reports);

}  // namespace kelvarin::redaction
