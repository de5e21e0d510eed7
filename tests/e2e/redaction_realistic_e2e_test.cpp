// A redacted collection of a lived-in Mac whose data was written apart from
// the redactor: a person whose names mix scripts and marks, whose account is
// an English word and whose Mac is named after her, with the networks,
// crash reports and logs such a Mac has. The archive is searched for every
// personal value in every spelling a Mac writes; the diagnostics must come
// out byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FakeMacTest.h"
#include "platform/Plist.h"
#include "platform/Unicode.h"

using kelvarin::platform::PlistValue;
using kelvarin::test::FakeMac;
using kelvarin::test::runHost;
using kelvarin::test::RunOptions;

namespace {

// No --archive-name is passed in this test, so the archive is looked for under this one name on
// mark's desktop, in the sudo run as well.
const std::string kArchive = "/Users/mark/Desktop/VLProfilerTool_Output.zip";

// ---------------------------------------------------------------- the person

// Composed as typed; the decomposed forms are written out where a file
// holds them, as the Mac's file system stores names.
const std::string kFullName = "Zo\u00eb \u00c5ngstr\u00f6m-Nakamura";
// Here e is followed by U+0308 and A by U+030A, so the bytes differ from kFullName although both
// display alike. A plain byte search for one form does not find the other.
const std::string kFullNameNfd = "Zoe\u0308 A\u030angstro\u0308m-Nakamura";
const std::string kComputerName = "Zo\u00eb\u2019s MacBook Pro";
// "Zoes" has neither the mark nor the apostrophe, so no spelling derived from the full name or the
// computer name matches it. The host names therefore need their own entries in personalValues.
const std::string kLocalHostName = "Zoes-MBP";
const std::string kHostName = "zoes-mbp.fritz.box";
const std::string kOldHost = "Zoes-Air-2";
const std::string kSerial = "C02ZK1XYMD6R";
const std::string kHardwareUuid = "6D3A2B1C-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
const std::string kUdid = "00008103-001A2B3C4D5E001E";
const std::string kWifi = "Nakamura Family 5G";
const std::string kKnownWifi = "Caf\u00e9 \u0141ukasz";
const std::string kMail = "zoe.angstrom@example.org";
const std::string kOtherMail = "lukasz.zolc@example.pl";
const std::string kOwnIPv4 = "192.168.178.23";
const std::string kRouterIPv4 = "192.168.178.1";
const std::string kRemoteIPv4 = "17.253.144.10";
const std::string kPhoneIPv4 = "192.168.178.31";
const std::string kIPv6 = "2a02:8109:9a3f:1200:8d2:1f0e:7c3b:11aa";
const std::string kLinkLocal = "fe80::1c42:a6ff:fe3b:9c10";
const std::string kMac = "a4:83:e7:12:34:56";
const std::string kRouterMac = "3c:a6:2f:0a:0b:0c";
const std::string kBssid = "3c:a6:2f:9a:bc:de";
// Differs from kBssid only in the last digit, so hiding one does not cover the other; a roaming
// line in networkDiagnostics names both.
const std::string kNextBssid = "3c:a6:2f:9a:bc:df";
const std::string kPhoneMac = "6e:2f:11:aa:bb:cc";

// The other people of the family Mac, and a full name made of words.
struct Person {
    std::string account;
    uid_t uid;
    std::string fullName;
};
// The names cover Latin letters with marks, Japanese, Cyrillic and a typographic apostrophe. The
// accounts admin and will, and the name "Admin User", are ordinary words that the logs also use in
// their plain sense, so they can only be judged by where they stand.
const std::vector<Person> kOthers = {
    {"lukasz", 503, "\u0141ukasz \u017b\u00f3\u0142\u0107"},
    {"yamada", 504, "\u5c71\u7530 \u592a\u90ce"},
    {"olga", 505, "\u041e\u043b\u044c\u0433\u0430 \u041f\u0435\u0442\u0440\u043e\u0432\u0430"},
    {"jose", 506, "Jos\u00e9 Mar\u00eda Garc\u00eda"},
    {"admin", 507, "Admin User"},
    {"will", 508, "Will O\u2019Brien"},
};

// Values that must be gone in every spelling, wherever they stand.
std::vector<std::string> personalValues() {
    // The bare words mark, will, admin and User are absent because lines that must survive contain
    // them, such as "Bookmarks", "will restart" and "Admin privileges". accountLeaks looks for
    // those words at particular places instead. Name parts are listed beside full names, so a
    // half-hidden name is also found.
    std::vector<std::string> v = {
        kFullName,
        "Zo\u00eb",
        "\u00c5ngstr\u00f6m",
        "Nakamura",
        "Angstrom",
        "Zoe Angstrom",
        kComputerName,
        kLocalHostName,
        kHostName,
        kOldHost,
        kSerial,
        kHardwareUuid,
        kUdid,
        kWifi,
        kKnownWifi,
        kMail,
        kOtherMail,
        kOwnIPv4,
        kRouterIPv4,
        kRemoteIPv4,
        kPhoneIPv4,
        kIPv6,
        kLinkLocal,
        kMac,
        kRouterMac,
        kBssid,
        kNextBssid,
        kPhoneMac,
        "\u0141ukasz",
        "\u017b\u00f3\u0142\u0107",
        "\u041e\u043b\u044c\u0433\u0430",
        "\u041f\u0435\u0442\u0440\u043e\u0432\u0430",
        "Jos\u00e9",
        "Mar\u00eda",
        "Garc\u00eda",
        "Admin User",
        "/Users/lukasz",
        "/Users/yamada",
        "/Users/olga",
        "yamada",
        "lukasz",
        "\u5c71\u7530",
        "O\u2019Brien",
        "\u592a\u90ce",
    };
    return v;
}

// ------------------------------------------------------- what must stay

// Lines support reads; each stands in a file that also holds personal
// values, and must come out byte for byte.
const std::vector<std::string> kInstallLogKept = {
    "2026-12-18 08:59:58+01 localhost installd[611]: PackageKit: Installed \"Vandrell "
    "KorvoGuard\" (7.1.2.3)",
    "2026-12-18 08:59:59+01 localhost installd[611]: Vandrell: extracting "
    "/Library/Vandrell/ZOR/7.1.2.3/antivirus.bundle",
    "2026-12-18 09:00:00+01 localhost installer[602]: Vandrell KorvoGuard 7.1.2.3 installed, "
    "Admin privileges granted by the User",
};
const std::vector<std::string> kProductLogKept = {
    "KorvoGuard 7.1.2.3 started",
    "agent: updater KorvoGuard/7.1.2.3 (Mac OS X 14.2.1) checking for updates",
    "kext com.vandrell.Quillon (7.1.2.3) loaded",
    "manifest {\"product\":\"KorvoGuard\",\"build\":\"7.1.2.3\",\"channel\":\"release\"}",
    "The daemon will restart in 5 seconds; Bookmarks and willing helpers are left alone",
    "User Manual opened from the Help menu; Mac User Guide is bundled",
    "korvod: update from https://update.vandrell.example/korvo/7.1.2.3/KorvoGuard.pkg",
};
const std::string kCrashImageLine =
    "       0x104a2c000 -        0x104b8ffff com.vandrell.KorvoGuard (6.0 - 6.0.1.234) "
    "<0C1D2E3F-4A5B-6C7D-8E9F-A0B1C2D3E4F5> /Applications/KorvoGuard.app/Contents/MacOS/"
    "KorvoGuard";
const std::string kIpsBuildField = "\"CFBundleVersion\":\"7.1.2.3\"";

// -------------------------------------------------------------- the Mac

std::string systemProfilerScript() {
    // The heredoc delimiter is unquoted, so the shell runs the $(...) in the User Name line when
    // the tool is called. Under uid 0 it prints "System Administrator (root)", otherwise the full
    // name with (mark). Quoting EOF would print the command itself, and the sudo run's check on
    // that line would fail.
    return "case \"$1\" in\n"
           "SPSoftwareDataType) cat <<EOF\n"
           "Software:\n\n    System Software Overview:\n\n"
           "      System Version: macOS 14.2.1 (23C71)\n"
           "      Kernel Version: Darwin 23.2.0\n"
           "      Boot Volume: Macintosh HD\n"
           "      Computer Name: " +
           kComputerName +
           "\n"
           "      User Name: $(if [ \"$(id -u)\" = 0 ]; then echo 'System Administrator (root)'; "
           "else echo '" +
           kFullName +
           " (mark)'; fi)\n"
           "      Secure Virtual Memory: Enabled\n\nEOF\n;;\n"
           "SPHardwareDataType) cat <<EOF\n"
           "Hardware:\n\n    Hardware Overview:\n\n"
           "      Model Name: MacBook Pro\n      Model Identifier: MacBookPro18,3\n"
           "      Serial Number (system): " +
           kSerial + "\n      Hardware UUID: " + kHardwareUuid +
           "\n      Provisioning UDID: " + kUdid +
           "\n\nEOF\n;;\n"
           "SPNetworkDataType) cat <<EOF\n"
           "Network:\n\n    Wi-Fi:\n\n      Type: AirPort\n      BSD Device Name: en0\n"
           "      IPv4 Addresses: " +
           kOwnIPv4 +
           "\n      IPv4:\n"
           "          ARPResolvedHardwareAddress: " +
           kRouterMac + "\n          ARPResolvedIPAddress: " + kRouterIPv4 +
           "\n          Addresses: " + kOwnIPv4 +
           "\n          Configuration Method: DHCP\n"
           "          NetworkSignature: IPv4.Router=" +
           kRouterIPv4 + ";IPv4.RouterHardwareAddress=" + kRouterMac +
           "\n          Router: " + kRouterIPv4 + "\n      IPv6:\n          Addresses: " + kIPv6 +
           "\n      DNS:\n          Server Addresses: " + kRouterIPv4 +
           "\n      DHCP Server Responses:\n          Routers: " + kRouterIPv4 +
           "\n          Server Identifier: " + kRouterIPv4 +
           "\n      Ethernet:\n          MAC Address: " + kMac +
           "\n\nEOF\n;;\n"
           "*) echo \"fake system_profiler $*\";;\nesac";
}

std::string networkDiagnostics() {
    // Addresses stand here in the settings that make them hard to recognise. netstat appends the
    // port with a dot, giving 192.168.178.23.52344, ifconfig appends %en0 to the link-local
    // address, and two of them serve as JSON keys. The hardware address a4:83:e7:12:34:56 also
    // appears as a483e7123456 and as A4-83-E7-12-34-56.
    return "$ ifconfig en0\n"
           "en0: flags=8863<UP,BROADCAST,SMART,RUNNING,SIMPLEX,MULTICAST> mtu 1500\n"
           "\toptions=6463<RXCSUM,TXCSUM,TSO4,TSO6,CHANNEL_IO,PARTIAL_CSUM,ZEROINVERT_CSUM>\n"
           "\tether " +
           kMac + "\n\tinet6 " + kLinkLocal +
           "%en0 prefixlen 64 secured scopeid 0xe \n"
           "\tinet " +
           kOwnIPv4 +
           " netmask 0xffffff00 broadcast 192.168.178.255\n"
           "\tinet6 " +
           kIPv6 +
           " prefixlen 64 autoconf secured \n"
           "\tstatus: active\n"
           "$ netstat -rn -f inet\n"
           "Destination        Gateway            Flags               Netif Expire\n"
           "default            " +
           kRouterIPv4 +
           "      UGScg                 en0       \n"
           "127.0.0.1          127.0.0.1          UH                    lo0       \n"
           "$ netstat -an -p tcp\n"
           "Proto Recv-Q Send-Q  Local Address          Foreign Address        (state)    \n"
           "tcp4       0      0  " +
           kOwnIPv4 + ".52344   " + kRemoteIPv4 +
           ".443      ESTABLISHED\n"
           "$ ls -l /Users\n"
           "drwxr-xr-x+ 12 mark  staff  384 Dec 16 09:00 mark\n"
           "drwxrwxrwt   5 root  wheel  160 Dec 16 09:00 Shared\n"
           "$ arp -a\n"
           "? (" +
           kRouterIPv4 + ") at " + kRouterMac +
           " on en0 ifscope [ethernet]\n"
           "$ ping -c 1 " +
           kPhoneIPv4 + "\nPING " + kPhoneIPv4 + " (" + kPhoneIPv4 +
           "): 56 data bytes\n"
           "zoes-iphone.fritz.box at " +
           kPhoneMac +
           " on en0 ifscope [ethernet]\n"
           "$ ipconfig getpacket en0\n"
           "op = BOOTREPLY\nhtype = 1\nciaddr = " +
           kOwnIPv4 + "\nyiaddr = " + kOwnIPv4 + "\nsiaddr = " + kRouterIPv4 +
           "\ngiaddr = 0.0.0.0\nchaddr = " + kMac + "\nserver_identifier (ip): " + kRouterIPv4 +
           "\nrouter (ip_mult): {" + kRouterIPv4 +
           "}\n"
           "$ wdutil info\n"
           "    SSID                 : " +
           kWifi + "\n    BSSID                : " + kBssid +
           "\n"
           "Thu Dec 18 09:01:02.345 <airportd[412]> Roamed from " +
           kBssid + " to " + kNextBssid +
           "\n"
           "korvod: pairing with device id a483e7123456\n"
           "korvod: interfaces {\"" +
           kMac + "\":{\"name\":\"en0\"},\"" + kBssid +
           "\":{\"rssi\":-51}}\n"
           "korvod: printer A4-83-E7-12-34-56 registered\n";
}

std::string productLog() {
    // The lines to be kept come first and whole, so the final check can look each of them up
    // together with its line end. Each line after them plants personal values in one more form.
    std::string log;
    for (const auto& line : kProductLogKept) log += line + "\n";
    log += "Dec 18 09:00:01 " + kLocalHostName + " korvod[412]: scan started by mark (" +
           kFullName + ") for /Users/mark/Downloads\n";
    log += "Dec 18 09:00:02 " + kHostName + " korvod[412]: " + kComputerName + " enrolled as " +
           kMail + " (serial " + kSerial + ", hwid " + kHardwareUuid + ")\n";
    // The account is padded with spaces here; accountLeaks finds it by the text " mark : tty="
    // after folding.
    log += "Dec 18 09:00:03 " + kLocalHostName +
           " sudo[811]:     mark : TTY=ttys000 ; PWD=/Users/mark ; USER=root ; "
           "COMMAND=/usr/bin/true\n";
    // The same UUID without dashes, in lower case.
    log += "korvod: machine key 6d3a2b1c4e5f4a6b8c7d9e0f1a2b3c4d\n";
    // Decomposed, as a file name read from disk.
    log += "korvod: quarantined /Users/mark/Documents/" + kFullNameNfd + " Steuer.pdf\n";
    // In UTF-8 the letter U+00EB is C3 AB and the apostrophe U+2019 is E2 80 99, which gives
    // Zo%C3%AB%E2%80%99s. The percent form built by spellingsOf matches this.
    log +=
        "korvod: file:///Users/mark/Library/Application%20Support/Vandrell/ and "
        "file:///Users/" +
        std::string("mark/Desktop/Zo%C3%AB%E2%80%99s%20notes.txt") + "\n";
    // Encoded twice: @ becomes %40, whose percent sign then becomes %25, giving %2540.
    log += "korvod: redirect=mailto%3Azoe.angstrom%2540example.org\n";
    // Octal escapes of the UTF-8 bytes: C3 is \303 and AB is \253.
    log += "korvod: keychain item \"Zo\\303\\253\\342\\200\\231s MacBook Pro\" (security)\n";
    // Decimal escapes, as in a DNS service name: C3 is \195, AB is \171 and a space is \032.
    log += "korvod: browsing Zo\\195\\171\\226\\128\\153s\\032MacBook\\032Pro._smb._tcp.local.\n";
    log += "korvod: NSString ComputerName = \"Zo\\U00eb\\U2019s MacBook Pro\";\n";
    // A straight apostrophe, an HTML entity and capitals with marks; the last needs case folding
    // that goes beyond ASCII.
    log += "korvod: owner Zo\u00eb's laptop, Zo\u00eb&#39;s backup, ZO\u00cb \u00c5NGSTR\u00d6M\n";
    log +=
        "korvod: support ticket from " + kOtherMail + " for \u0141ukasz \u017b\u00f3\u0142\u0107\n";
    // The surname is followed directly by U+3055 U+3093 with no space between, so a match that
    // demands a word boundary after the name would miss it.
    log +=
        "korvod: share by \u5c71\u7530\u3055\u3093 (\u5c71\u7530 \u592a\u90ce), "
        "\u041e\u043b\u044c\u0433\u0430 \u041f\u0435\u0442\u0440\u043e\u0432\u0430\n";
    log += "korvod: Jose\u0301 Mari\u0301a Garci\u0301a signed in\n";
    // Without the marks, as she types her name on a US keyboard.
    log += "korvod: scanning /Users/Shared/Angstrom Family Photos/ for Zoe Angstrom\n";
    log += "korvod: shared folder /Users/will/Public of O'Brien\n";
    log += "korvod: joined " + kWifi + ", known " + kKnownWifi + "\n";
    log += "korvod: tmp ~mark/Library/Caches and mark@" + kLocalHostName + ".local\n";
    log += "Dec 18 09:00:03 Zoes-Air-2 korvod[412]: migrated from " + kOldHost + ".local\n";
    return log;
}

// A user's crash report as macOS 12 and later write it: a JSON header line,
// then a JSON body whose slashes are escaped.
std::string ipsReport() {
    return "{\"app_name\":\"KorvoGuard\",\"timestamp\":\"2026-12-18 09:15:00.00 +0100\","
           "\"app_version\":\"7.1.2\",\"build_version\":\"7.1.2.3\",\"bug_type\":\"309\","
           "\"os_version\":\"macOS 14.2.1 (23C71)\",\"name\":\"KorvoGuard\"}\n"
           "{\n  \"uptime\" : 7200,\n  \"procRole\" : \"Foreground\",\n  \"userID\" : 502,\n"
           "  \"procName\" : \"KorvoGuard\",\n"
           "  \"procPath\" : \"\\/Users\\/mark\\/Applications\\/KorvoGuard.app\\/Contents\\/"
           "MacOS\\/KorvoGuard\",\n"
           "  \"bundleInfo\" : {\"CFBundleShortVersionString\":\"7.1.2\"," +
           kIpsBuildField +
           ",\"CFBundleIdentifier\":\"com.vandrell.KorvoGuard\"},\n"
           "  \"crashReporterKey\" : \"" +
           kHardwareUuid +
           "\",\n"
           "  \"threads\" : [{\"triggered\":true,\"id\":1,\"queue\":\"com.apple.main-thread\","
           "\"frames\":[{\"imageOffset\":1234,\"symbol\":\"Db::add(Entry const&)\"}]}],\n"
           "  \"usedImages\" : [{\"path\":\"\\/Users\\/mark\\/Library\\/Application "
           "Support\\/Vandrell\\/plugin.dylib\",\"name\":\"plugin.dylib\"},"
           "{\"path\":\"\\/Users\\/mark\\/Documents\\/Zoe\\u0308 "
           "A\\u030angstro\\u0308m\\/scan.dylib\",\"name\":\"scan.dylib\"}],\n"
           "  \"vmSummary\" : \"ReadOnly portion of Libraries: Total=1.2G\"\n}\n";
}

std::string oldCrashReport() {
    // The plugin's path in a home folder directly follows the image line that must stay, so hiding
    // the one has to leave its neighbour untouched.
    return "Process:               VLUpdDaemon [812]\n"
           "Path:                  /Library/Vandrell/ZOR/antivirus.bundle/VLUpdDaemon\n"
           "Identifier:            VLUpdDaemon\n"
           "Version:               7.1.2 (7.1.2.3)\n"
           "Anonymous UUID:        " +
           kHardwareUuid +
           "\n"
           "Thread 1:: Dispatch queue: com.vandrell.update\n"
           "0   com.vandrell.KorvoGuard        0x0000000104a2d000 Db::add(Entry const&) + 12\n"
           "\nBinary Images:\n" +
           kCrashImageLine +
           "\n"
           "       0x104c00000 -        0x104c0ffff plugin.dylib (1) <AA> "
           "/Users/mark/Library/Application Support/Vandrell/plugin.dylib\n";
}

// The Mac of one person, with her family's accounts beside hers.
void buildMac(FakeMac& mac) {
    mac.addUser("mark", 502, "/Users/mark", kFullName);
    for (const auto& p : kOthers) mac.addUser(p.account, p.uid, "/Users/" + p.account, p.fullName);
    // macOS's nobody (-2), as getpwent shows it.
    mac.addUser("nobody", static_cast<uid_t>(-2), "/var/empty", "Unprivileged User");

    mac.tool("/usr/sbin/system_profiler", systemProfilerScript());
    // macOS's ls knows -O (file flags); the host's gets the rest.
    mac.write("/usr/bin/ls.host", runHost({"/bin/cat", "/bin/ls"}).out, 0755);
    // Each argument is shifted off the front and appended at the end, so after one pass the list
    // is back in its old order. On the way, O is removed from arguments that start with a dash:
    // -lO becomes -l.
    mac.tool("/bin/ls",
             "for a; do shift; case \"$a\" in -*O*) a=$(printf %s \"$a\" | tr -d O);; esac; "
             "set -- \"$@\" \"$a\"; done; exec /usr/bin/ls.host \"$@\"");
    // The computer name can stand inside single quotes because its apostrophe is U+2019; a
    // straight one would end the shell string.
    mac.tool("/usr/sbin/scutil", "case \"$2\" in ComputerName) echo '" + kComputerName +
                                     "';; LocalHostName) echo '" + kLocalHostName +
                                     "';; HostName) echo '" + kHostName +
                                     "';; *) echo \"fake scutil $*\";; esac");
    mac.tool("/usr/sbin/ioreg",
             "echo '+-o J316sAP  <class IOPlatformExpertDevice>'; "
             "echo '    \"IOPlatformSerialNumber\" = \"" +
                 kSerial + "\"'; echo '    \"IOPlatformUUID\" = \"" + kHardwareUuid + "\"'");
    mac.tool("/usr/sbin/networksetup",
             "case \"$1\" in -listallhardwareports) printf 'Hardware Port: Wi-Fi\\nDevice: "
             "en0\\nEthernet Address: " +
                 kMac + "\\n';; -getairportnetwork) echo 'Current Wi-Fi Network: " + kWifi +
                 "';; *) echo \"fake networksetup $*\";; esac");
    // The account starts in the first column, where accountLeaks looks for it. The header and the
    // rows of root and _windowserver are the counterpart: they must come out as they are, and root
    // with its spacing unchanged.
    mac.tool("/bin/ps",
             "echo 'USER               PID  %CPU %MEM      VSZ    RSS   TT  STAT STARTED      "
             "TIME COMMAND'; "
             "echo 'mark               812   0.3  0.2 34812345  40960   ??  S     9:00AM   "
             "0:01.02 /Applications/KorvoGuard.app/Contents/MacOS/KorvoGuard'; "
             "echo 'root               412   0.1  0.1 34567890  20480   ??  Ss    8:59AM   "
             "0:00.50 /Library/Vandrell/ZOR/korvod'; "
             "echo '_windowserver      160   2.0  0.9 36000000 150000   ??  Ss    8:58AM   "
             "1:02.00 WindowServer'");
    // A keychain of hers among the system's, listed by owner.
    mac.write("/Library/Keychains/mark.keychain-db", "k");
    // The owner puts mark into the owner column of a long listing. accountLeaks looks there for
    // the word with a space on both sides, so the file name mark.keychain-db does not count as a
    // hit.
    mac.chown("/Library/Keychains/mark.keychain-db", 502, 20);

    // The system's Wi-Fi preferences: the networks it knows.
    mac.plist("/Library/Preferences/com.apple.wifi.known-networks.plist",
              PlistValue::Dict{{"wifi.network.ssid." + kKnownWifi,
                                PlistValue::Dict{{"SSID", PlistValue::Data{kKnownWifi}}}},
                               {"wifi.network.ssid." + kWifi,
                                PlistValue::Dict{{"SSID", PlistValue::Data{kWifi}}}}},
              true);

    // The products and their logs.
    mac.mkdir("/Library/Vandrell/ZOR/KorvoGuard.app/Contents/MacOS");
    mac.write("/Library/Vandrell/ZOR/KorvoGuard.app/Contents/Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>CFBundleShortVersionString</key><string>7.1.2</string></dict></plist>\n");
    mac.write("/Library/Logs/Vandrell/korvoguard.log", productLog());
    mac.write("/Library/Logs/Vandrell/netdiag.log", networkDiagnostics());
    // Plants the account in a sentence and as a JSON value with spaces around the colon, next to a
    // product line.
    mac.write("/Users/mark/Library/Logs/Vandrell/korvoguard-ui.log",
              "User session of mark (" + kFullName + ") on " + kComputerName + "\n" +
                  kProductLogKept.front() + "\n" + "session {\"userName\" : \"mark\"}\n");
    mac.chown("/Users/mark/Library/Logs/Vandrell", 502, 502);
    mac.chown("/Users/mark/Library/Logs/Vandrell/korvoguard-ui.log", 502, 502);
    // After folding, accountLeaks looks for "firstname":"admin" and "lastname":"user", while the
    // build on the same line has to stay as it is.
    mac.write("/Library/Application Support/Vandrell/agent/enrollment.json",
              "{\"owner\":{\"firstName\":\"Admin\",\"lastName\":\"User\",\"email\":\"" +
                  kOtherMail + "\"},\"build\":\"7.1.2.3\"}\n");

    // The product's database: it cannot be rewritten and is left out.
    mac.mkdir("/Library/Application Support/Vandrell/agent");
    // Run by the host's sqlite3 on the file's real path, so this is a genuine database. Its row
    // holds the account and a home path, which is why the archive may not contain it unchanged.
    runHost({"/usr/bin/sqlite3", mac.path("/Library/Application Support/Vandrell/agent/history.db"),
             "create table scans(user text, path text);"
             "insert into scans values('mark', '/Users/mark/Downloads');"});

    std::string install;
    for (const auto& line : kInstallLogKept) install += line + "\n";
    // This line names the host, the account and a home path in the same file as lines that must
    // not change by a single byte.
    install += "2026-12-18 09:00:01+01 " + kLocalHostName +
               " installd[611]: Vandrell: installed for mark into /Users/mark/Applications\n";
    mac.write("/private/var/log/install.log", install);

    // Preferences: root's (a sudo run collects them), the user's, with her
    // e-mail address in UTF-16 inside data, as aliases and bookmarks hold it.
    mac.plist("/private/var/root/Library/Preferences/com.vandrell.korvoguard.plist",
              PlistValue::Dict{{"LastUser", "mark"}, {"ScanDepth", 3}});
    // Each character is followed by a zero byte, so z becomes 7A 00: UTF-16 with the low byte
    // first. This is right only because the text is pure ASCII. rawSpellingsOf builds the same
    // form to search for.
    std::string utf16;
    for (char c : "/Users/mark/ " + kMail) {
        utf16 += c;
        utf16 += '\0';
    }
    // The word "User" and the account must go from their fields, but the build, which looks like
    // an address, must stay. The final check parses this file again and tests both sides.
    mac.plist("/Users/mark/Library/Preferences/com.vandrell.agent.plist",
              PlistValue::Dict{{"RealName", kFullName},
                               {"LastName", "User"},
                               {"Bookmark", PlistValue::Data{utf16}},
                               // The login window's key of the last account, and a build.
                               {"lastUserName", "mark"},
                               {"Build", "7.1.2.3"}});
    mac.chown("/Users/mark/Library/Preferences/com.vandrell.agent.plist", 502, 502);

    // Her crash reports: a new-style one and, from the Mac's old name, an
    // old-style one and a resource report with two extensions.
    const std::string userReports = "/Users/mark/Library/Logs/DiagnosticReports/";
    mac.write(userReports + "KorvoGuard-2026-12-18-091500.ips", ipsReport());
    mac.chown(userReports + "KorvoGuard-2026-12-18-091500.ips", 502, 502);
    // The host name is part of the file name here, so the entry's name has to be rewritten while
    // its start and extension stay.
    mac.write(
        "/Library/Logs/DiagnosticReports/VLUpdDaemon_2025-04-01-101500_" + kOldHost + ".crash",
        oldCrashReport());
    mac.write("/Library/Logs/DiagnosticReports/VLUpdDaemon_2025-02-02-020202_" + kOldHost +
                  ".cpu_resource.diag",
              "Command: VLUpdDaemon\nPath: /Library/Vandrell/ZOR/VLUpdDaemon\n"
              "Version: 7.1.2 (7.1.2.3)\n");
}

// ------------------------------------------------------- the spellings

std::string hexByte(unsigned char b, bool upper = true) {
    // The high four bits pick the first digit and the low four the second, so 0xEB gives "EB", or
    // "eb" when upper is false.
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    return {digits[b >> 4], digits[b & 15]};
}

// Turns UTF-8 into code points. The lead byte tells the length, and each following byte adds six
// bits: C3 AB gives 3, then 3 * 64 + 0x2B = 0xEB. Input must be valid UTF-8, since neither the
// lead byte nor the bytes after it are checked.
std::u32string decode(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
        for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out += c;
        i += static_cast<size_t>(n);
    }
    return out;
}

// A value as it may be written anywhere, to be found by a search that
// folds letter case.
std::set<std::string> spellingsOf(const std::string& value) {
    // The bases are the value as given, its decomposed form and, where it has a typographic
    // apostrophe, one variant for each other way of writing that. Each base is then escaped in
    // seven ways. Variants that differ only in letter case, such as %c3%ab, are not built, because
    // leaks folds both sides.
    std::set<std::string> out;
    std::vector<std::string> bases = {value, kelvarin::platform::nfd(value)};
    for (const char* apostrophe : {"'", "&#39;", "&apos;", "\\'"}) {
        std::string v = value;
        // U+2019 takes three bytes in UTF-8, hence the 3. The loop ends because none of the
        // replacements contains that character, and a value without it adds no further base.
        for (size_t at; (at = v.find("\u2019")) != std::string::npos;) v.replace(at, 3, apostrophe);
        if (v != value) bases.push_back(v);
    }
    for (const auto& base : bases) {
        out.insert(base);
        std::string percent, twice, octal, decimal, json, ns, slashes;
        for (char c : base) {
            // The unsigned byte matters twice: isalnum is undefined for negative values, and the
            // shifts and comparisons below need 0 to 255.
            auto b = static_cast<unsigned char>(c);
            bool plain = std::isalnum(b) || std::strchr("-._~", c);
            percent += plain ? std::string(1, c) : "%" + hexByte(b);
            twice += plain ? std::string(1, c) : "%25" + hexByte(b);
            if (b >= 0x80) {
                // Three octal digits from 2, 3 and 3 bits: 195 gives 3, 0 and 3, so \303. The
                // decimal form needs no padding, since bytes from 0x80 up always have three
                // digits.
                octal += "\\" + std::to_string(b >> 6) + std::to_string((b >> 3) & 7) +
                         std::to_string(b & 7);
                decimal += "\\" + std::to_string(b);
            } else {
                octal += c;
                decimal += c == ' ' ? std::string("\\032") : std::string(1, c);
            }
            slashes += c == '/' ? std::string("\\/") : std::string(1, c);
        }
        for (char32_t c : decode(base)) {
            if (c < 0x80) {
                json += static_cast<char>(c);
                ns += static_cast<char>(c);
            } else {
                std::string four = hexByte(static_cast<unsigned char>(c >> 8), false) +
                                   hexByte(static_cast<unsigned char>(c & 0xFF), false);
                json += "\\u" + four;
                ns += "\\U" + four;
            }
        }
        // The set drops repeats: for a plain word such as "Nakamura" the seven forms equal the
        // base, and one search remains.
        for (const auto& s : {percent, twice, octal, decimal, json, ns, slashes}) out.insert(s);
    }
    return out;
}

// The raw spellings a case-folding search cannot see: UTF-16 of either byte
// order and Latin-1.
std::set<std::string> rawSpellingsOf(const std::string& value) {
    // These forms are searched in the bytes as they are, since folding is made for text. Letter
    // case is covered by building the value as written, in lower case and in upper case.
    std::set<std::string> out;
    for (const auto& form :
         {value, kelvarin::platform::lowercased(value), kelvarin::platform::uppercased(value)}) {
        std::string le, be, latin1;
        bool fits = true, wide = false;
        for (char32_t c : decode(form)) {
            le += static_cast<char>(c & 0xFF);
            le += static_cast<char>((c >> 8) & 0xFF);
            be += static_cast<char>((c >> 8) & 0xFF);
            be += static_cast<char>(c & 0xFF);
            fits = fits && c <= 0xFF;
            wide = wide || c >= 0x80;
            latin1 += static_cast<char>(c & 0xFF);
        }
        out.insert(le);
        out.insert(be);
        if (fits && wide) out.insert(latin1);
    }
    return out;
}

// Needle and text must both pass through here, or they would not meet. For bytes that are not
// valid UTF-8 only A to Z is lowered and the length stays the same, so binary files can still be
// searched for ASCII values.
std::string folded(const std::string& bytes) {
    if (kelvarin::platform::isValidUtf8(bytes)) return kelvarin::platform::lowercased(bytes);
    std::string out = bytes;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Characters outside the alphabet, such as line breaks, indentation and the closing =, are
// skipped, so a wrapped data block can be passed as it stands. Six bits are added per character
// and a byte is taken once eight are there: T (19) and W (22) give 1238, and 1238 >> 4 is 77, the
// letter M. Left-over bits are dropped.
std::string base64Decoded(const std::string& text) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        size_t v = alphabet.find(c);
        if (v == std::string::npos) continue;
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

// Every file of the archive, with the data blocks of XML property lists
// decoded beside it.
std::map<std::string, std::string> archiveContents(const FakeMac& mac, const std::string& zip) {
    std::map<std::string, std::string> out;
    for (const auto& entry : mac.zipEntries(zip)) {
        if (entry.empty() || entry.back() == '/') continue;
        std::string bytes = mac.zipRead(zip, entry);
        out[entry] = bytes;
        for (size_t at = bytes.find("<data>"); at != std::string::npos;
             at = bytes.find("<data>", at + 1)) {
            size_t end = bytes.find("</data>", at);
            if (end == std::string::npos) break;
            // The 6 is the length of "<data>". The decoded blocks of one file are joined under a
            // key of their own, so the entry's original bytes stay unchanged for the later checks,
            // while a value hidden by base64 becomes visible to leaks.
            out[entry + " <data>"] += base64Decoded(bytes.substr(at + 6, end - at - 6));
        }
    }
    return out;
}

// Where a personal value is still found: "file: spelling" lines.
std::vector<std::string> leaks(const std::map<std::string, std::string>& contents,
                               const std::vector<std::string>& entries,
                               const std::vector<std::string>& values) {
    // Collects findings instead of stopping at the first, so one run shows each place a value
    // survived. Text is folded once per file up front, as many spellings are then searched in it.
    std::vector<std::string> found;
    std::map<std::string, std::string> foldedContents;
    for (const auto& [name, bytes] : contents) {
        foldedContents[name] = folded(bytes);
        // Text whose marks are partly composed is found in its composed form.
        if (kelvarin::platform::isValidUtf8(bytes))
            foldedContents[name + " (NFC)"] = folded(kelvarin::platform::nfc(bytes));
    }
    // The entry names are joined into one more text under a made-up key, so a value in a file's
    // name is found and reported the same way as one in its contents.
    std::string names;
    for (const auto& e : entries) names += e + "\n";
    foldedContents["<entry names>"] = folded(names);
    for (const auto& value : values) {
        for (const auto& spelling : spellingsOf(value)) {
            const std::string needle = folded(spelling);
            // The excerpt starts up to 40 bytes before the hit and is 80 bytes longer than the
            // needle, which leaves about 40 bytes on either side. A hit nearer the start begins
            // the excerpt at 0.
            for (const auto& [name, text] : foldedContents)
                if (size_t at = text.find(needle); at != std::string::npos)
                    found.push_back(name + ": \"" + spelling + "\" in \"" +
                                    text.substr(at < 40 ? 0 : at - 40, needle.size() + 80) + "\"");
        }
        // Searched in the original bytes, not the folded ones; the report gives the value, because
        // the spelling itself would be unreadable.
        for (const auto& spelling : rawSpellingsOf(value)) {
            for (const auto& [name, bytes] : contents)
                if (bytes.find(spelling) != std::string::npos)
                    found.push_back(name + ": raw spelling of \"" + value + "\"");
        }
    }
    return found;
}

// An account that is a word, and the name words of "Admin User": hidden
// where they stand as the account or the name, in every escaping of a path.
std::vector<std::string> accountLeaks(const std::map<std::string, std::string>& contents) {
    std::vector<std::string> found;
    // These must be written in lower case, since the text they are compared with is folded first.
    // A surrounding slash, quote, bracket or line end marks the word as the account or name:
    // "/users/mark/" is a finding, while "bookmarks" is not.
    const std::vector<std::string> positions = {
        "/users/mark/",
        "/users/mark\n",
        "\\/users\\/mark\\/",
        "%2fusers%2fmark%2f",
        "%252fusers%252fmark",
        "~mark/",
        "mark@",
        "/users/admin/",
        "/users/will/",
        "/users/will]",
        "[will]",
        "\\/users\\/admin\\/",
        "\"lastname\":\"user\"",
        "\"firstname\":\"admin\"",
        "<string>user</string>",
        "(mark)",
        " mark : tty=",
        "\"username\" : \"mark\"",
        "<string>mark</string>",
    };
    for (const auto& [name, bytes] : contents) {
        std::string text = folded(bytes);
        for (const auto& p : positions)
            if (text.find(p) != std::string::npos) found.push_back(name + ": " + p);
        // ps's user column and ls -l's owner column.
        std::istringstream lines(text);
        // The columns are tested line by line. rfind with position 0 matches only at the start of
        // a line, and the first letter tells a listing's folders (d) from its files (-). Folders
        // are tested for a name column that ends in mark, files for the word standing free
        // anywhere in the line.
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("mark ", 0) == 0) found.push_back(name + ": ps user column: " + line);
            if (line.size() > 10 && line[0] == 'd' && line.size() >= 5 &&
                line.substr(line.size() - 5) == " mark")
                found.push_back(name + ": ls name column: " + line);
            if (line.size() > 10 && line[0] == '-' && line.find(" mark ") != std::string::npos)
                found.push_back(name + ": ls owner column: " + line);
        }
    }
    return found;
}

// Holds what one run produced, so the checks need not open the archive again. The keys of contents
// are whole entry names that include the top folder; has, at and under put that folder in front,
// so callers pass paths below it.
struct RedactedRun {
    kelvarin::test::RunResult result;
    std::vector<std::string> entries;
    std::map<std::string, std::string> contents;  // by path below the top folder
    std::string top;
    bool has(const std::string& rel) const { return contents.count(top + "/" + rel) != 0; }
    // A missing entry gives a text that names it instead of throwing, so a check that expects some
    // content fails with the path in its message.
    std::string at(const std::string& rel) const {
        auto it = contents.find(top + "/" + rel);
        return it == contents.end() ? "<missing " + rel + ">" : it->second;
    }
    // Entries below a folder.
    std::vector<std::string> under(const std::string& rel) const {
        // This compares plain text prefixes, so a caller adds a trailing slash to stay inside one
        // folder, or passes a file's full path to ask for that file. Folder entries are dropped
        // and results come back relative to the top folder, ready to be given to at.
        std::vector<std::string> out;
        for (const auto& e : entries)
            if (e.rfind(top + "/" + rel, 0) == 0 && e.back() != '/')
                out.push_back(e.substr(top.size() + 1));
        return out;
    }
};

RedactedRun collectRedacted(FakeMac& mac, const RunOptions& options) {
    RedactedRun run;
    run.result = mac.collect(options, {"--redact"});
    // The function returns a value, so a fatal ASSERT cannot be used here. A failed run goes on,
    // and expectRedactedArchive stops on the empty entry list.
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    run.entries = mac.zipEntries(kArchive);
    if (!run.entries.empty())
        run.top = run.entries.front().substr(0, run.entries.front().find('/'));
    run.contents = archiveContents(mac, kArchive);
    // If TRIAL_DUMP is set, the archive is copied to the path it names, so it can be looked at
    // after the fake Mac is gone.
    if (std::getenv("TRIAL_DUMP"))
        runHost({"/bin/cp", mac.path(kArchive), std::getenv("TRIAL_DUMP")});
    return run;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += "  " + l + "\n";
    return out;
}

// Shared by both runs; root turns on the checks that only a sudo run can meet. ASSERT guards the
// places where later code would index or dereference a missing result, and the trace tells which
// run failed.
void expectRedactedArchive(const RedactedRun& run, bool root) {
    SCOPED_TRACE(root ? "sudo run" : "user run");
    ASSERT_FALSE(run.entries.empty()) << run.result.err;

    // The run record and every crash report are there; the old report's
    // host name is gone from its name, which is still a report's name.
    EXPECT_TRUE(run.has("run.json")) << joined(run.entries);
    auto userReports = run.under("apps/diagnostics/user/");
    // Fatal because userReports[0] is read right after it and again further down.
    ASSERT_EQ(userReports.size(), 1u) << joined(run.entries);
    EXPECT_NE(userReports[0].find("KorvoGuard-2026-12-18-091500.ips"), std::string::npos);
    auto systemReports = run.under("apps/diagnostics/system/");
    ASSERT_EQ(systemReports.size(), 2u) << joined(run.entries);
    for (const auto& report : systemReports) {
        // The start of the name must survive, while "_host" stands where the old host name was.
        EXPECT_NE(report.find("VLUpdDaemon_2025-"), std::string::npos) << report;
        EXPECT_TRUE(report.find("_host") != std::string::npos) << report;
    }

    // No personal value in any spelling, in contents or names.
    std::vector<std::string> entries = run.entries;
    // The two searches complement each other: leaks looks for values wherever they stand,
    // accountLeaks for ordinary words only where they act as an account or a name. Their findings
    // are reported together.
    auto found = leaks(run.contents, entries, personalValues());
    auto inPositions = accountLeaks(run.contents);
    found.insert(found.end(), inPositions.begin(), inPositions.end());
    EXPECT_TRUE(found.empty()) << joined(found);

    // System accounts are no one: nobody is no user, root stays root.
    std::string users = run.at("system/users.txt");
    EXPECT_EQ(users.find("nobody"), std::string::npos) << users;
    EXPECT_EQ(users.find("4294967294"), std::string::npos) << users;
    std::string ps = run.at("system/ps.txt");
    // The spacing is part of the expected text, so a rewritten account in another row may not
    // shift root's columns.
    EXPECT_NE(ps.find("\nroot               412"), std::string::npos) << ps;
    EXPECT_NE(ps.find("USER               PID"), std::string::npos) << ps;
    EXPECT_NE(ps.find("_windowserver"), std::string::npos) << ps;
    // Only as root does the fake system_profiler print this name, and only this run collects
    // root's preferences.
    if (root) {
        EXPECT_TRUE(run.has("apps/preferences/root/com.vandrell.korvoguard.plist"))
            << joined(run.entries);
        EXPECT_NE(
            run.at("system/SPSoftwareDataType.txt").find("User Name: System Administrator (root)"),
            std::string::npos)
            << run.at("system/SPSoftwareDataType.txt");
    }

    // Diagnostics byte for byte, ordinary words and the archive's own names.
    std::string install = run.at("apps/install.log");
    // The line end is part of the search, so text appended to a kept line is noticed too.
    for (const auto& line : kInstallLogKept)
        EXPECT_NE(install.find(line + "\n"), std::string::npos) << line << "\n" << install;
    std::string product = run.at("apps/applogs/system/korvoguard.log");
    for (const auto& line : kProductLogKept)
        EXPECT_NE(product.find(line + "\n"), std::string::npos) << line << "\n" << product;
    EXPECT_FALSE(run.under("apps/applogs/user/").empty()) << joined(run.entries);
    for (const auto& report : systemReports) {
        // The other system report ends in .diag and has no image line, so only the one ending in
        // .crash (6 characters) is tested.
        if (report.size() > 6 && report.substr(report.size() - 6) == ".crash") {
            EXPECT_NE(run.at(report).find(kCrashImageLine), std::string::npos) << run.at(report);
        }
    }
    EXPECT_NE(run.at(userReports[0]).find(kIpsBuildField), std::string::npos)
        << run.at(userReports[0]);
    EXPECT_NE(run.at(userReports[0]).find("Db::add(Entry const&)"), std::string::npos);
    // The user's preferences: the build stays, the last account goes.
    size_t prefsSeen = 0;
    for (const auto& e : run.entries) {
        // 24 is the length of "com.vandrell.agent.plist"; the size is tested first so that the
        // subtraction cannot wrap around.
        if (e.size() < 24 || e.substr(e.size() - 24) != "com.vandrell.agent.plist") continue;
        ++prefsSeen;
        auto prefs = kelvarin::platform::parsePlist(run.contents.at(e));
        ASSERT_TRUE(prefs && prefs->dict()) << e;
        const auto& d = *prefs->dict();
        ASSERT_TRUE(d.count("Build") && d.at("Build").string()) << e;
        EXPECT_EQ(*d.at("Build").string(), "7.1.2.3");
        ASSERT_TRUE(d.count("lastUserName") && d.at("lastUserName").string()) << e;
        EXPECT_NE(*d.at("lastUserName").string(), "mark");
    }
    // Without this count, the loop above would pass even if the file had not been collected at
    // all.
    EXPECT_EQ(prefsSeen, 1u) << joined(run.entries);
    EXPECT_NE(run.at("apps/application_support/system/agent/enrollment.json")
                  .find("\"build\":\"7.1.2.3\""),
              std::string::npos)
        << run.at("apps/application_support/system/agent/enrollment.json");

    // The summary, tool.log and run.json tell the same: what was hidden,
    // what the final check hid, and what was left out (the product's
    // database, which cannot be rewritten, and nothing else), which is gone.
    auto record = nlohmann::json::parse(run.at("run.json"), nullptr, false);
    // The parser was told not to throw, so broken JSON shows up as a discarded value that has to
    // be caught before anything is read from it.
    ASSERT_FALSE(record.is_discarded()) << run.at("run.json");
    const auto& redaction = record["redaction"];
    std::map<std::string, std::string> leftOut;  // path -> reason, as the summary says
    std::map<std::string, std::pair<uint64_t, uint64_t>> hidden;
    std::istringstream err(run.result.err);
    for (std::string line; std::getline(err, line);) {
        if (line.rfind("left out: ", 0) == 0) {
            // The last " (" separates path and reason, so a path may itself contain one. The 10 is
            // the length of "left out: ", and the 3 takes off the opening " (" and the closing
            // bracket.
            size_t open = line.rfind(" (");
            leftOut[line.substr(10, open - 10)] = line.substr(open + 2, line.size() - open - 3);
        } else if (line.rfind("hidden: ", 0) == 0) {
            // "hidden: full name 9 18"
            size_t last = line.rfind(' '), before = line.rfind(' ', last - 1);
            // The numbers are cut from the right because a kind may contain spaces. In "hidden:
            // full name 9 18" the last two spaces are at 17 and 19, so the kind is the 9
            // characters from position 8. stoull reads "9 18" as 9, since it stops at the space.
            hidden[line.substr(8, before - 8)] = {std::stoull(line.substr(before + 1)),
                                                  std::stoull(line.substr(last + 1))};
        }
    }
    std::map<std::string, std::string> recorded;
    for (const auto& item : redaction["leftOut"]) {
        recorded[item["path"].get<std::string>()] = item["reason"].get<std::string>();
        EXPECT_FALSE(item["failure"].get<bool>()) << item.dump();
    }
    // Comparing whole maps catches an item that only one of the two reports names, as well as a
    // differing reason.
    EXPECT_EQ(recorded, leftOut);
    // Fatal because the next check reads the first element, which an empty map does not have.
    ASSERT_EQ(leftOut.size(), 1u) << run.result.err;
    EXPECT_NE(leftOut.begin()->first.find("history.db"), std::string::npos);
    EXPECT_TRUE(run.under("apps/application_support/system/agent/history.db").empty());
    const std::string log = run.at("tool.log");
    for (const auto& [path, reason] : leftOut)
        EXPECT_NE(log.find("Left out of the archive: " + path + " (" + reason + ")"),
                  std::string::npos)
            << log;
    EXPECT_FALSE(redaction["failed"].get<bool>());
    const auto& masked = redaction["maskedByCheck"];
    // With nothing hidden by the final check, tool.log is not required to mention it.
    if (masked["places"].get<uint64_t>() > 0) {
        EXPECT_NE(log.find("The final check hid " +
                           std::to_string(masked["places"].get<uint64_t>()) + " more place(s) in " +
                           std::to_string(masked["files"].get<uint64_t>()) + " file(s)"),
                  std::string::npos)
            << log;
    }
    std::map<std::string, std::pair<uint64_t, uint64_t>> inRecord;
    for (const auto& c : redaction["hidden"])
        inRecord[c["kind"].get<std::string>()] = {c["values"].get<uint64_t>(),
                                                  c["occurrences"].get<uint64_t>()};
    // Both the number of values and the number of places must agree for each kind between the
    // summary and run.json.
    EXPECT_EQ(inRecord, hidden) << run.at("run.json");
    // tool.log's line: "Hidden personal data: account 2 (9 places), ...".
    std::map<std::string, std::pair<uint64_t, uint64_t>> inLog;
    const std::string tag = "Hidden personal data: ";
    size_t at = log.find(tag);
    ASSERT_NE(at, std::string::npos) << log;
    std::string line = log.substr(at + tag.size(), log.find('\n', at) - at - tag.size());
    // Splits the line at ", ". In "account 2 (9 places)" the bracket's space is at 9 and the one
    // before the number at 7, giving the kind "account", 2 values and 9 places. The last item has
    // no separator, so its end is the line's end, and adding 2 then ends the loop.
    for (size_t from = 0; from < line.size();) {
        size_t end = line.find(", ", from);
        if (end == std::string::npos) end = line.size();
        std::string item = line.substr(from, end - from);
        size_t open = item.rfind(" ("), space = item.rfind(' ', open - 1);
        if (open != std::string::npos && space != std::string::npos)
            inLog[item.substr(0, space)] = {std::stoull(item.substr(space + 1, open - space - 1)),
                                            std::stoull(item.substr(open + 2))};
        from = end + 2;
    }
    // A kind that the log lacks is created here with zeros, and the comparison fails. The loop
    // after this one checks the other direction and passes over kinds with a count of zero, which
    // the summary need not list.
    for (const auto& [kind, counts] : hidden)
        EXPECT_EQ(inLog[kind], counts) << kind << " in " << line;
    for (const auto& [kind, counts] : inLog)
        if (counts.first > 0) {
            EXPECT_TRUE(hidden.count(kind)) << kind << " in " << line;
        }
}

}  // namespace

// Runs as mark, without root's rights, so the checks for root's preferences and root's profiler
// line are off. The test process itself must be root, or the test is skipped.
TEST(RedactionRealisticMac, UserRunHidesEveryPersonalValue) {
    KELVARIN_SKIP_UNLESS_ROOT();
    FakeMac mac;
    buildMac(mac);
    RedactedRun run = collectRedacted(mac, {.user = "mark", .timeoutSeconds = 300});
    expectRedactedArchive(run, false);
}

// Runs as root with SUDO_USER set, as sudo does for the command it starts. The archive is still
// expected on mark's desktop, and her values must be hidden just as in her own run, although the
// process belongs to root.
TEST(RedactionRealisticMac, SudoRunKeepsRootAndHidesEveryPersonalValue) {
    KELVARIN_SKIP_UNLESS_ROOT();
    FakeMac mac;
    buildMac(mac);
    RedactedRun run =
        collectRedacted(mac, {.user = "root", .env = {"SUDO_USER=mark"}, .timeoutSeconds = 300});
    expectRedactedArchive(run, true);
}
