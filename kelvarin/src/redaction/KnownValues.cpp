#include "redaction/KnownValues.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/Process.h"
#include "platform/SystemInfo.h"
#include "platform/Unicode.h"
#include "redaction/Normalization.h"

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

bool isSystemAccount(std::string_view name, std::string_view fullName) {
    if (name.empty() || name.front() == '_') return true;
    for (const char* system : {"root", "nobody", "daemon", "unknown"})
        if (name == system) return true;
    for (const char* full : {"System Administrator", "Unprivileged User", "System Services"})
        if (fullName == full) return true;
    return false;
}

void addAccountValues(Redactor& r, const std::vector<platform::UserAccount>& accounts) {
    std::vector<platform::UserAccount> people;
    for (const auto& a : accounts)
        if (!a.hidden && !isSystemAccount(a.name, a.fullName)) people.push_back(a);
    addPeople(r, people);
}

namespace {

// A name split into its parts: at blanks, commas, brackets, quotes and
// hyphens ("Anne-Marie" is two names), also as other scripts and keyboards
// write them (the ideographic space of Japanese input, the katakana middle
// dot between the names of a foreign person, no-break spaces and hyphens).
std::vector<std::string> nameParts(std::string_view fullName) {
    static constexpr std::u32string_view kSeparators =
        U" ,()\"\t-\u00a0\u00b7\u2010\u2011\u3000\u30fb\uff08\uff09\uff0c";
    std::vector<std::string> parts;
    auto cps = codePoints(fullName);
    if (!cps) return {std::string(fullName)};
    std::string part;
    auto flush = [&] {
        if (!part.empty()) parts.push_back(part);
        part.clear();
    };
    for (char32_t c : *cps) {
        if (kSeparators.find(c) != std::u32string_view::npos)
            flush();
        else
            appendUtf8(part, c);
    }
    flush();
    return parts;
}

// Letters of the scripts whose names are mostly one or two characters a
// part (Han, kana, Hangul): "山田 太郎" is two names of two.
bool eastAsianLetter(char32_t c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3040 && c <= 0x30FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x3134F);
}

// A part long enough to name someone rather than be an initial or a
// particle: three characters, or two of an East Asian script.
bool longEnoughPart(std::string_view part) {
    auto cps = codePoints(part);
    if (!cps) return part.size() >= 3;
    if (cps->size() >= 3) return true;
    return cps->size() == 2 && eastAsianLetter((*cps)[0]) && eastAsianLetter((*cps)[1]);
}

// A name as it is written without its marks ("\u00c5ngstr\u00f6m" as
// "Angstrom"): macOS writes the computer's name so into the local host
// name, and people write theirs so into addresses, folder and network
// names. Empty when that is not ASCII or not different.
std::string withoutMarks(std::string_view name) {
    auto cps = codePoints(decomposed(name));
    if (!cps) return {};
    std::string out;
    for (char32_t c : *cps) {
        const bool mark = (c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
                          (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
                          (c >= 0xFE20 && c <= 0xFE2F);
        if (mark) continue;
        if (c >= 0x80) return {};
        out += static_cast<char>(c);
    }
    return out == name ? std::string() : out;
}

}  // namespace

void addPeople(Redactor& r, const std::vector<platform::UserAccount>& accounts) {
    // Names first: a full name or home equal to a name stays an account.
    for (const auto& a : accounts)
        if (!a.hidden) r.addKnownValue(Kind::Account, a.name);
    for (const auto& a : accounts) {
        if (a.hidden || a.fullName == a.name) continue;
        r.addKnownValue(Kind::FullName, a.fullName);
        if (auto plain = withoutMarks(a.fullName); !plain.empty())
            r.addKnownValue(Kind::FullName, plain);
    }
    for (const auto& a : accounts)
        if (!a.hidden && a.home.size() > 1) r.addKnownValue(Kind::Home, a.home, a.name);
    // Each part of a full name names the person too ("Familie Brändle").
    for (const auto& a : accounts) {
        // A service account's description ("systemd Network Management")
        // is made of ordinary words, not of a person's names.
        bool serviceHome = a.home == "/";
        for (const char* system : {"/var/", "/run/", "/nonexistent", "/usr/", "/dev", "/proc",
                                   "/sys", "/bin", "/sbin", "/etc", "/private/var/"})
            serviceHome = serviceHome || a.home.rfind(system, 0) == 0;
        if (a.hidden || serviceHome) continue;
        auto parts = nameParts(a.fullName);
        if (parts.size() < 2) continue;
        for (const auto& given : parts) {
            for (const std::string& part : {given, withoutMarks(given)}) {
                if (part.empty() || !longEnoughPart(part)) continue;
                // An ordinary word ("User" of "Demo User") is hidden inside
                // the whole name and in a labelled name field, never on its
                // own.
                if (isOrdinaryWord(part) || isEnglishWord(part))
                    r.addNameWord(part);
                else
                    r.addKnownValue(Kind::FullName, part);
            }
        }
    }
}

void addHostValues(Redactor& r, const std::string& hostName) {
    if (hostName.empty() || hostName == "localhost") return;
    r.addKnownValue(Kind::Host, hostName);
    size_t dot = hostName.find('.');
    if (dot != std::string::npos && dot > 0) r.addKnownValue(Kind::Host, hostName.substr(0, dot));
}

namespace {

bool isDigitChar(char c) { return c >= '0' && c <= '9'; }

// "2023-04-01-101500" (seconds, sometimes more digits after a dash).
bool isReportDate(std::string_view field) {
    if (field.size() < 10 || field[4] != '-' || field[7] != '-') return false;
    for (size_t i = 0; i < field.size(); ++i) {
        if (i == 4 || i == 7) continue;
        if (!isDigitChar(field[i]) && !(field[i] == '-' && i > 9)) return false;
    }
    return true;
}

}  // namespace

std::string reportHostName(std::string_view fileName) {
    size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos) return {};
    std::string_view extension = fileName.substr(dot + 1);
    // Newer ".ips" reports name no host.
    bool old = false;
    for (const char* e : {"crash", "hang", "spin", "panic", "diag"}) old = old || extension == e;
    if (!old) return {};
    std::string_view stem = fileName.substr(0, dot);
    // Resource reports carry two extensions ("..._HOST.cpu_resource.diag").
    if (size_t inner = stem.rfind('.');
        extension == "diag" && inner != std::string_view::npos &&
        stem.substr(inner).find("_resource") != std::string_view::npos)
        stem = stem.substr(0, inner);
    size_t last = stem.rfind('_');
    if (last == std::string_view::npos || last == 0) return {};
    std::string_view host = stem.substr(last + 1);
    size_t previous = stem.rfind('_', last - 1);
    std::string_view date =
        stem.substr(previous == std::string_view::npos ? 0 : previous + 1,
                    last - (previous == std::string_view::npos ? 0 : previous + 1));
    // The host follows the date; a name without one ends in the date, and
    // the process's name comes before it.
    if (previous == std::string_view::npos || !isReportDate(date)) return {};
    // A host's label: letters, digits and dashes, a letter among them. An
    // ordinary word ("Server") would be hidden all through the text.
    if (host.size() < 3 || host == "localhost" || isOrdinaryWord(host)) return {};
    // A bare model name ("MacBook-Pro", the name of a Mac nobody named)
    // names no one, and hidden it would take the model out of every report.
    for (const char* model : {"imac", "imac-pro", "macbook", "macbook-air", "macbook-pro",
                              "mac-mini", "mac-pro", "mac-studio"})
        if (platform::lowercased(host) == model) return {};
    bool letter = false;
    for (char c : host) {
        bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        letter = letter || alpha;
        if (!alpha && !isDigitChar(c) && c != '-') return {};
    }
    if (!letter || host.front() == '-') return {};
    return std::string(host);
}

size_t addReportHostNames(Redactor& r, const std::vector<std::string>& fileNames) {
    size_t found = 0;
    for (const auto& name : fileNames) {
        std::string host = reportHostName(name);
        if (host.empty()) continue;
        ++found;
        addHostValues(r, host);
        addHostValues(r, host + ".local");
    }
    return found;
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

void addIoregValues(Redactor& r, std::string_view ioreg) {
    for (std::string_view line : platform::splitLines(ioreg)) {
        auto valueOf = [&](std::string_view key) -> std::string_view {
            size_t at = line.find(key);
            if (at == std::string_view::npos) return {};
            size_t open = line.find('"', line.find('=', at + key.size()));
            if (open == std::string_view::npos) return {};
            size_t close = line.find('"', open + 1);
            if (close == std::string_view::npos) return {};
            return line.substr(open + 1, close - open - 1);
        };
        if (auto v = valueOf("\"IOPlatformSerialNumber\""); !v.empty())
            r.addKnownValue(Kind::Serial, v);
        if (auto v = valueOf("\"IOPlatformUUID\""); !v.empty())
            r.addKnownValue(Kind::HardwareUUID, v);
    }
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
                std::string_view name = value.substr(open + 2, value.size() - open - 3);
                std::string_view full = trim(value.substr(0, open));
                // "System Administrator (root)" of a sudo run is no person.
                if (isSystemAccount(name, full)) return;
                platform::UserAccount a;
                a.name = std::string(name);
                a.fullName = std::string(full);
                addPeople(r, {a});
            } else if (!isSystemAccount(value, {})) {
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

bool addKnownNetworks(Redactor& r, const platform::PlistValue& preferences) {
    const auto* top = preferences.dict();
    if (!top) return false;
    bool found = false;
    // "wifi.network.ssid.<name>" entries, each with the name as data.
    constexpr std::string_view kPrefix = "wifi.network.ssid.";
    for (const auto& [key, entry] : *top) {
        if (key.compare(0, kPrefix.size(), kPrefix) != 0) continue;
        found = true;
        r.addKnownValue(Kind::WiFi, std::string_view(key).substr(kPrefix.size()));
        if (const auto* ssid = entry.get("SSID"); ssid && ssid->data())
            r.addKnownValue(Kind::WiFi, ssid->data()->bytes);
    }
    // The older layout: "KnownNetworks" by BSSID, each with "SSIDString".
    if (const auto* known = preferences.get("KnownNetworks"); known && known->dict()) {
        found = true;
        for (const auto& [key, entry] : *known->dict()) {
            if (auto name = entry.stringFor("SSIDString")) r.addKnownValue(Kind::WiFi, *name);
        }
    }
    return found;
}

std::string wifiDevice(std::string_view hardwarePorts) {
    bool wifi = false;
    for (std::string_view line : platform::splitLines(hardwarePorts)) {
        line = trim(line);
        if (line.rfind("Hardware Port:", 0) == 0) {
            std::string_view port = trim(line.substr(14));
            wifi = port == "Wi-Fi" || port == "AirPort";
        } else if (wifi && line.rfind("Device:", 0) == 0) {
            return std::string(trim(line.substr(7)));
        }
    }
    return {};
}

Machine thisMachine(std::chrono::milliseconds timeout) {
    Machine m;
    m.run = [timeout](const std::vector<std::string>& command) -> std::optional<std::string> {
        platform::ProcessOptions options;
        options.timeout = timeout;
        options.maxOutputBytes = size_t{4} << 20;
        auto result = platform::runPipeline({command}, options);
        if (!result.started || result.timedOut || result.exitCodes.empty() ||
            result.exitCodes.back() != 0)
            return std::nullopt;
        return result.output;
    };
    m.read = [](const std::string& path) { return platform::readFile(path); };
    m.accounts = []() -> std::optional<std::vector<platform::UserAccount>> {
        auto accounts = platform::allUserAccounts();
        if (!accounts) return std::nullopt;
        return *accounts;
    };
    m.kernelHostName = [] { return platform::hostName().value_or(std::string()); };
    m.list = [](const std::string& dir) -> std::optional<std::vector<std::string>> {
        auto names = platform::listDirectory(dir);
        if (!names) return std::nullopt;
        return *names;
    };
    m.listAsUser = m.list;
    return m;
}

namespace {

bool knows(const Redactor& r, Kind kind) {
    auto values = r.knownValues();
    return std::any_of(values.begin(), values.end(),
                       [&](const auto& v) { return v.first == kind; });
}

// A one-line answer of scutil ("ComputerName: not set" goes to standard
// error with status 1).
std::optional<std::string> oneLine(const std::optional<std::string>& out) {
    if (!out) return std::nullopt;
    std::string_view v = trim(*out);
    while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.remove_suffix(1);
    if (v.empty() || v.find('\n') != std::string_view::npos) return std::nullopt;
    return std::string(v);
}

// The names a Mac gives itself, the kernel's, and those it had before.
bool learnHostNames(Redactor& r, const Machine& machine) {
    bool host = false;
    for (const char* which : {"ComputerName", "LocalHostName", "HostName"}) {
        if (auto name = oneLine(machine.run({"/usr/sbin/scutil", "--get", which}))) {
            addHostValues(r, *name);
            if (std::string_view(which) == "LocalHostName") addHostValues(r, *name + ".local");
            host = true;
        }
    }
    std::string kernel = machine.kernelHostName();
    if (!kernel.empty()) {
        addHostValues(r, kernel);
        host = true;
    }
    // The names the Mac had before: older reports carry them in their names.
    auto reportNames = [&](const auto& list, const std::string& folder) {
        if (!list) return;
        for (const std::string& dir : {folder, platform::joinPath(folder, "Retired")})
            if (auto names = list(dir)) addReportHostNames(r, *names);
    };
    reportNames(machine.list, "/Library/Logs/DiagnosticReports");
    for (const auto& folder : machine.userReportFolders) reportNames(machine.listAsUser, folder);
    return host;
}

// The networks the system knows, and the one it is joined to.
bool learnWifiNetworks(Redactor& r, const Machine& machine) {
    bool wifi = false;
    for (const char* prefs : {"/Library/Preferences/com.apple.wifi.known-networks.plist",
                              "/Library/Preferences/SystemConfiguration/"
                              "com.apple.airport.preferences.plist"}) {
        if (auto bytes = machine.read(prefs)) {
            if (auto value = platform::parsePlist(*bytes))
                wifi = addKnownNetworks(r, *value) || wifi;
        }
    }
    if (auto ports = machine.run({"/usr/sbin/networksetup", "-listallhardwareports"})) {
        std::string device = wifiDevice(*ports);
        if (!device.empty()) {
            if (auto joined =
                    machine.run({"/usr/sbin/networksetup", "-getairportnetwork", device})) {
                addNetworkValues(r, *joined);
                wifi = true;
            }
        } else {
            wifi = true;  // no Wi-Fi hardware: nothing to hide
        }
    }
    return wifi;
}

}  // namespace

Readable learnKnownValues(Redactor& r, const Machine& machine, const std::string& reports) {
    Readable readable{};
    auto set = [&](std::initializer_list<Kind> kinds, bool ok) {
        for (Kind k : kinds)
            readable[static_cast<size_t>(k)] = readable[static_cast<size_t>(k)] || ok;
    };
    // Kinds found by pattern are always looked for.
    set({Kind::IPv4, Kind::IPv6, Kind::MAC, Kind::Email}, true);

    auto accounts = machine.accounts();
    if (accounts) addAccountValues(r, *accounts);
    set({Kind::Account, Kind::FullName, Kind::Home}, accounts.has_value());

    const bool host = learnHostNames(r, machine);

    auto report = [&](const char* name) { return machine.read(platform::joinPath(reports, name)); };
    // The hardware query itself, then the hardware report (this run's, or
    // asked anew when the run has none).
    if (auto ioreg = machine.run({"/usr/sbin/ioreg", "-rd1", "-c", "IOPlatformExpertDevice"}))
        addIoregValues(r, *ioreg);
    bool hardwareReport = false;
    auto hardware = report("SPHardwareDataType.txt");
    if (!hardware || hardware->find("Hardware UUID") == std::string::npos)
        hardware = machine.run({"/usr/sbin/system_profiler", "SPHardwareDataType"});
    if (hardware && hardware->find("Hardware Overview") != std::string::npos) {
        addHardwareValues(r, *hardware);
        hardwareReport = true;
    }
    set({Kind::Serial}, knows(r, Kind::Serial));
    set({Kind::HardwareUUID}, knows(r, Kind::HardwareUUID));
    set({Kind::ProvisioningID}, hardwareReport || knows(r, Kind::ProvisioningID));

    if (auto software = report("SPSoftwareDataType.txt")) addSoftwareValues(r, *software);
    set({Kind::Host}, host || knows(r, Kind::Host));

    bool wifi = learnWifiNetworks(r, machine);
    for (const char* name : {"SPNetworkDataType.txt", "SPAirPortDataType.txt"}) {
        if (auto text = report(name)) addNetworkValues(r, *text);
    }
    set({Kind::WiFi}, wifi || knows(r, Kind::WiFi));
    return readable;
}

}  // namespace kelvarin::redaction
