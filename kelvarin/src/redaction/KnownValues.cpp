#include "redaction/KnownValues.h"

#include "platform/Unicode.h"

namespace kelvarin::redaction {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Calls fn(key, value) for every "Key: Value" line; value may be empty.
template <typename Fn>
void forEachEntry(std::string_view report, Fn fn) {
    for (std::string_view line : platform::splitLines(report)) {
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        fn(trim(line.substr(0, colon)), trim(line.substr(colon + 1)), line);
    }
}

}  // namespace

void addAccountValues(Redactor& r, const std::vector<platform::UserAccount>& accounts) {
    // Names first: a full name or home equal to a name stays an account.
    for (const auto& a : accounts)
        if (!a.hidden) r.addKnownValue(Kind::Account, a.name);
    for (const auto& a : accounts)
        if (!a.hidden && a.fullName != a.name) r.addKnownValue(Kind::FullName, a.fullName);
    for (const auto& a : accounts)
        if (!a.hidden && a.home.size() > 1) r.addKnownValue(Kind::Home, a.home, a.name);
}

void addHostValues(Redactor& r, const std::string& hostName) {
    if (hostName.empty() || hostName == "localhost") return;
    r.addKnownValue(Kind::Host, hostName);
    size_t dot = hostName.find('.');
    if (dot != std::string::npos && dot > 0) r.addKnownValue(Kind::Host, hostName.substr(0, dot));
}

void addHardwareValues(Redactor& r, std::string_view report) {
    forEachEntry(report, [&](std::string_view key, std::string_view value, std::string_view) {
        if (value.empty()) return;
        if (key == "Serial Number (system)" || key == "Serial Number")
            r.addKnownValue(Kind::Serial, value);
        else if (key == "Hardware UUID")
            r.addKnownValue(Kind::HardwareUUID, value);
        else if (key == "Provisioning UDID")
            r.addKnownValue(Kind::ProvisioningID, value);
    });
}

void addSoftwareValues(Redactor& r, std::string_view report) {
    forEachEntry(report, [&](std::string_view key, std::string_view value, std::string_view) {
        if (value.empty()) return;
        if (key == "Computer Name" || key == "Local Host Name" || key == "Host Name") {
            addHostValues(r, std::string(value));
        } else if (key == "User Name") {
            // "Alice Smith (alice)"
            size_t open = value.rfind(" (");
            if (open != std::string_view::npos && value.back() == ')') {
                r.addKnownValue(Kind::Account, value.substr(open + 2, value.size() - open - 3));
                r.addKnownValue(Kind::FullName, trim(value.substr(0, open)));
            } else {
                r.addKnownValue(Kind::Account, value);
            }
        }
    });
}

void addNetworkValues(Redactor& r, std::string_view report) {
    bool underCurrent = false;
    forEachEntry(report, [&](std::string_view key, std::string_view value, std::string_view line) {
        if (underCurrent) {
            // The first entry below the heading is the network's name.
            underCurrent = false;
            if (value.empty() && line.back() == ':') {
                r.addKnownValue(Kind::WiFi, key);
                return;
            }
        }
        if (key == "Current Network Information" && value.empty()) {
            underCurrent = true;
        } else if (!value.empty() &&
                   (key == "SSID" || key == "Network Name" || key == "Current Wi-Fi Network" ||
                    key == "Current AirPort Network")) {
            r.addKnownValue(Kind::WiFi, value);
        }
    });
}

}  // namespace kelvarin::redaction
