#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "FakeMac.h"
#include "ScopedTempDir.h"
#include "platform/FileSystem.h"
#include "platform/Hex.h"
#include "platform/Json.h"
#include "platform/Path.h"
#include "platform/Plist.h"
#include "platform/Sha256.h"
#include "platform/Unicode.h"

using kelvarin::test::FakeMac;
using kelvarin::test::runHost;
using kelvarin::test::trimmed;
namespace platform = kelvarin::platform;

namespace {

// A binary file with the serial number inside.
const char kBlob[] = "\x01\x02\x03\x04\x00\x00serial C02XK0ABJGH5\x00\x00";

// Everything personal the fixture plants.
const std::vector<std::string> kSecrets = {
    "alice",
    "Alice Smith",
    "/Users/alice",
    "Alices-MacBook-Pro",
    "Alice's MacBook Pro",
    "C02XK0ABJGH5",
    "4C4C4544-0031-3610-8051-B3C04F4C4B31",
    "00008103-001A2B3C4D5E6F70",
    "192.168.1.23",
    "10.20.30.40",
    "fe80::1c42:a6ff:fe3b:9c10",
    "2a02:1810:4d02:5b00:8d2:31f2:6e77:a8c1",
    "3c:22:fb:1a:2b:3c",
    "alice.smith@corp.example.com",
    "Alice Home WLAN",
};

// A Mac with one person's traces in the system reports, in a log, in a
// property list, in file names and inside a binary file.
void plantPersonalData(FakeMac& mac) {
    mac.addUser("alice", 502, "", "Alice Smith");
    mac.tool("/usr/sbin/system_profiler", R"(case "$1" in
SPHardwareDataType) cat <<'EOF'
Hardware:

    Hardware Overview:

      Model Name: MacBook Pro
      Serial Number (system): C02XK0ABJGH5
      Hardware UUID: 4C4C4544-0031-3610-8051-B3C04F4C4B31
      Provisioning UDID: 00008103-001A2B3C4D5E6F70
EOF
;;
SPSoftwareDataType) cat <<'EOF'
Software:

    System Software Overview:

      Computer Name: Alice's MacBook Pro
      Local Host Name: Alices-MacBook-Pro
      User Name: Alice Smith (alice)
EOF
;;
SPNetworkDataType) cat <<'EOF'
Network:

    Wi-Fi:

      Type: AirPort
      SSID: Alice Home WLAN
      IPv4 Addresses: 192.168.1.23
      IPv6 Addresses: fe80::1c42:a6ff:fe3b:9c10, 2a02:1810:4d02:5b00:8d2:31f2:6e77:a8c1
      Router: 192.168.1.1
      Ethernet:
          MAC Address: 3c:22:fb:1a:2b:3c
EOF
;;
*) echo "fake system_profiler $*";;
esac)");
    mac.write("/Users/alice/Documents/notes-alice.log",
              "Dec 16 10:00 Alices-MacBook-Pro agent[12]: user alice (Alice Smith) "
              "<alice.smith@corp.example.com> from 10.20.30.40 home /Users/alice\n"
              "Dec 16 10:01 file:///Users/alice/Library/ ALICE c02xk0abjgh5\n");
    mac.plist("/Users/alice/Documents/prefs.plist",
              platform::PlistValue::Dict{{"LastUser", "alice"},
                                         {"alice", "Alice Smith"},
                                         {"Paths", platform::PlistValue::Array{"/Users/alice/x"}}},
              true);
    mac.write("/Users/alice/Documents/blob.bin", std::string(kBlob, sizeof kBlob - 1));
    for (const char* f : {"notes-alice.log", "prefs.plist", "blob.bin"})
        mac.chown(std::string("/Users/alice/Documents/") + f, 502, 502);
}

std::vector<std::string> includes() {
    return {"--include", "notes-alice.log=/Users/alice/Documents/notes-alice.log",
            "--include", "prefs.plist=/Users/alice/Documents/prefs.plist",
            "--include", "blob.bin=/Users/alice/Documents/blob.bin"};
}

// The archive unpacked on the host: path below the top folder -> contents
// ("/" at the end of a folder's path).
std::map<std::string, std::string> unpack(const FakeMac& mac, const std::string& archive) {
    kelvarin::test::ScopedTempDir out("kelvarin-unzip");
    runHost({"/usr/bin/unzip", "-q", mac.path(archive), "-d", out.path});
    std::map<std::string, std::string> files;
    auto walk = platform::DirectoryEnumerator::open(out.path);
    if (!walk) return files;
    while (auto p = walk->next()) {
        std::string rel = p->substr(out.path.size() + 1);
        size_t slash = rel.find('/');
        if (slash == std::string::npos) continue;  // the top folder itself
        rel = rel.substr(slash + 1);
        auto attrs = platform::attributesOfItem(*p);
        if (attrs->kind == platform::FileKind::Directory)
            files[rel + "/"] = "";
        else if (attrs->kind == platform::FileKind::Symlink)
            files[rel] = platform::readSymbolicLink(*p).value_or("");
        else
            files[rel] = platform::readFile(*p).value_or("");
    }
    return files;
}

std::string lower(std::string s) { return platform::lowercased(s); }

}  // namespace

TEST(RedactionEndToEnd, ArchiveHoldsNoPersonalValueAndLosesNoReport) {
    FakeMac mac;
    plantPersonalData(mac);

    auto plainArgs = includes();
    plainArgs.insert(plainArgs.end(), {"--archive-name", "plain"});
    auto plain = mac.collect({.user = "alice"}, plainArgs);
    ASSERT_EQ(plain.exitCode, 0) << plain.err;

    auto args = includes();
    args.insert(args.end(), {"--archive-name", "redacted", "--redact", "--redaction-map",
                             "/Users/alice/map.tsv"});
    auto r = mac.collect({.user = "alice"}, args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(trimmed(r.out), "/Users/alice/Desktop/redacted.zip");

    auto files = unpack(mac, "/Users/alice/Desktop/redacted.zip");
    ASSERT_FALSE(files.empty());
    // Byte for byte, in any letter case: contents, plist values, names and
    // link targets.
    for (const auto& [name, contents] : files) {
        std::string n = lower(name), c = lower(contents);
        for (const auto& secret : kSecrets) {
            std::string s = lower(secret);
            EXPECT_EQ(n.find(s), std::string::npos) << secret << " in the name " << name;
            EXPECT_EQ(c.find(s), std::string::npos) << secret << " in " << name;
        }
    }

    // The mapping: only where asked, private, and never in the archive.
    std::string map = mac.read("/Users/alice/map.tsv");
    struct stat st {};
    ASSERT_EQ(::stat(mac.path("/Users/alice/map.tsv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    std::map<std::string, std::string> placeholderOf;  // value -> placeholder
    std::istringstream lines(map);
    for (std::string line; std::getline(lines, line);) {
        auto t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        placeholderOf[line.substr(t2 + 1)] = line.substr(0, t1);
    }
    for (const char* v : {"alice", "C02XK0ABJGH5", "Alices-MacBook-Pro", "192.168.1.23",
                          "alice.smith@corp.example.com", "3c:22:fb:1a:2b:3c", "Alice Home WLAN"})
        EXPECT_TRUE(placeholderOf.count(v)) << v << "\n" << map;
    for (const auto& [name, contents] : files)
        EXPECT_EQ(contents.find(map.substr(0, map.find('\n'))), std::string::npos) << name;

    // One placeholder for one value across files.
    const std::string user = placeholderOf["alice"];
    const std::string serial = placeholderOf["C02XK0ABJGH5"];
    std::string notes = files["extra/notes-" + user + ".log"];
    EXPECT_NE(notes.find("user " + user + " ("), std::string::npos) << notes;
    EXPECT_NE(notes.find(serial), std::string::npos) << notes;
    EXPECT_NE(files["system/SPHardwareDataType.txt"].find("Serial Number (system): " + serial),
              std::string::npos);
    EXPECT_NE(files["system/SPSoftwareDataType.txt"].find("(" + user + ")"), std::string::npos);
    auto prefs = platform::parsePlist(files["extra/prefs.plist"]);
    ASSERT_TRUE(prefs);
    EXPECT_EQ(prefs->stringFor("LastUser"), user);
    EXPECT_TRUE(prefs->get(user));

    // The binary holding the serial number is left out and named, in the
    // run's log and on standard error.
    EXPECT_FALSE(files.count("extra/blob.bin"));
    EXPECT_NE(files["tool.log"].find("Left out of the archive: extra/blob.bin (not rewritable)"),
              std::string::npos)
        << files["tool.log"];
    EXPECT_NE(r.err.find("left out: extra/blob.bin"), std::string::npos) << r.err;
    EXPECT_NE(files["tool.log"].find("]Hidden personal data: account "), std::string::npos);

    // The run record: the same counts and left-out items, placeholders only
    // (the loop above has looked for every value in it too).
    auto record = platform::parseJson(files["run.json"]);
    ASSERT_TRUE(record) << r.err;
    EXPECT_EQ((*record)["collectedUser"]["name"], user);
    const auto& redaction = (*record)["redaction"];
    EXPECT_EQ(redaction["failed"], false);
    EXPECT_EQ(redaction["hidden"][0]["kind"], "account");
    EXPECT_GE(redaction["hidden"][0]["values"], 1);
    EXPECT_NE(std::find(redaction["leftOut"].begin(), redaction["leftOut"].end(),
                        nlohmann::json{{"path", "extra/blob.bin"},
                                       {"reason", "not rewritable"},
                                       {"failure", false}}),
              redaction["leftOut"].end())
        << redaction.dump();
    // Hashes of the files as archived, after the rewrite.
    const std::string notesName = "extra/notes-" + user + ".log";
    const auto& listed = (*record)["files"];
    auto notesEntry = std::find_if(listed.begin(), listed.end(),
                                   [&](const auto& f) { return f["path"] == notesName; });
    ASSERT_NE(notesEntry, listed.end());
    EXPECT_EQ((*notesEntry)["sha256"], *platform::sha256Hex(files[notesName]));

    // Every file of the plain run is there under its redacted name, or named
    // as left out.
    auto plainFiles = unpack(mac, "/Users/alice/Desktop/plain.zip");
    std::vector<std::pair<std::string, std::string>> byLength(placeholderOf.begin(),
                                                              placeholderOf.end());
    std::sort(byLength.begin(), byLength.end(),
              [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    for (const auto& [name, contents] : plainFiles) {
        std::string expected = name;
        for (const auto& [value, placeholder] : byLength) {
            for (size_t at; (at = expected.find(value)) != std::string::npos;)
                expected.replace(at, value.size(), placeholder);
        }
        bool leftOut = files["tool.log"].find("Left out of the archive: " + expected + " (") !=
                       std::string::npos;
        EXPECT_TRUE(files.count(expected) || leftOut) << name << " as " << expected;
    }
}

TEST(RedactionEndToEnd, OffByDefault) {
    FakeMac mac;
    plantPersonalData(mac);
    auto r = mac.collect({.user = "alice"}, includes());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto files = unpack(mac, trimmed(r.out));
    EXPECT_TRUE(files.count("extra/blob.bin"));
    EXPECT_NE(files["extra/notes-alice.log"].find("alice.smith@corp.example.com"),
              std::string::npos);
    EXPECT_EQ(files["tool.log"].find("Hidden personal data"), std::string::npos);
    auto record = platform::parseJson(files["run.json"]);
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->contains("redaction"));
}

namespace {

// A Mac whose hardware report fails: the serial number and hardware UUID
// are known only from the hardware query itself; its names come from
// scutil, its Wi-Fi from the known-networks preferences and networksetup.
void plantMachineWithoutHardwareReport(FakeMac& mac) {
    // The process list is the fixture's: the host's would bring whatever
    // other tests run beside this one (addresses in a key's user ID).
    mac.tool("/bin/ps", R"(echo 'USER PID COMMAND'
echo 'root 1 /sbin/launchd'
echo 'demo 501 /Applications/Safari.app/Contents/MacOS/Safari')");
    mac.tool("/usr/sbin/system_profiler", R"(case "$1" in
SPHardwareDataType) echo "system_profiler: SPHardwareDataType failed" >&2; exit 1;;
*) echo "fake system_profiler $*";;
esac)");
    mac.tool("/usr/sbin/ioreg", R"(cat <<'EOF'
+-o J314sAP  <class IOPlatformExpertDevice>
    {
      "IOPlatformSerialNumber" = "C02ZK0ABJGH5"
      "IOPlatformUUID" = "4C4C4544-0031-3610-8051-B3C04F4C4B31"
    }
EOF)");
    mac.tool("/usr/sbin/scutil", R"(case "$1 $2" in
"--get ComputerName") echo "Demo's MacBook Pro";;
"--get LocalHostName") echo "Demos-MacBook-Pro";;
"--get HostName") echo "HostName: not set" >&2; exit 1;;
*) echo "fake scutil $*";;
esac)");
    mac.tool("/usr/sbin/networksetup", R"(case "$1" in
-listallhardwareports) printf 'Hardware Port: Wi-Fi\nDevice: en0\n';;
-getairportnetwork) echo "Current Wi-Fi Network: HomeNet 7590 JD";;
*) echo "fake networksetup $*";;
esac)");
    using V = platform::PlistValue;
    mac.plist("/Library/Preferences/com.apple.wifi.known-networks.plist",
              V::Dict{{"wifi.network.ssid.Hotel Guest Net",
                       V::Dict{{"SSID", V::Data{"Hotel Guest Net"}}}}},
              true);
    mac.write("/Users/demo/Documents/agent.log",
              "Dec 16 10:00 Demos-MacBook-Pro agent[12]: serial c02zk0abjgh5 uuid "
              "4c4c4544003136108051b3c04f4c4b31\n"
              "Dec 16 10:01 Demos-MacBook-Pro agent[12]: \"serial-number\" = <" +
                  platform::hexEncode("C02ZK0ABJGH5") +
                  "0000>\n"
                  "Dec 16 10:02 Demos-MacBook-Pro airportd[9]: Associated to HomeNet 7590 JD\n"
                  "Dec 16 10:03 Demos-MacBook-Pro airportd[9]: known Hotel Guest Net\n"
                  "UpdDaemon version: 7.1.2.3\n");
    mac.chown("/Users/demo/Documents/agent.log", 501, 20);
}

// The summary's counts, as the run printed them ("hidden: KIND VALUES
// OCCURRENCES" or "hidden: KIND could not be read").
std::map<std::string, std::string> summaryCounts(const std::string& err) {
    std::map<std::string, std::string> counts;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("hidden: ", 0) != 0) continue;
        line = line.substr(8);
        for (const char* kind :
             {"account", "full name", "home folder", "host name", "serial number", "hardware UUID",
              "provisioning ID", "Wi-Fi network", "IPv4 address", "IPv6 address", "MAC address",
              "e-mail address"}) {
            std::string k = kind;
            if (line.rfind(k + " ", 0) == 0) counts[k] = line.substr(k.size() + 1);
        }
    }
    return counts;
}

}  // namespace

TEST(RedactionEndToEnd, HardwareReportFailsAndValuesAreStillHiddenAndCounted) {
    FakeMac mac;
    plantMachineWithoutHardwareReport(mac);
    auto r = mac.collect({.user = "root", .env = {"SUDO_USER=demo"}},
                         {"--include", "agent.log=/Users/demo/Documents/agent.log", "--redact",
                          "--redaction-map", "/Users/demo/map.tsv", "--archive-name", "redacted"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto files = unpack(mac, "/Users/demo/Desktop/redacted.zip");
    ASSERT_TRUE(files.count("extra/agent.log")) << r.err;
    const std::vector<std::string> secrets = {
        "C02ZK0ABJGH5",       platform::hexEncode("C02ZK0ABJGH5"),
        "4C4C4544-0031-3610", "4c4c4544003136108051b3c04f4c4b31",
        "Demos-MacBook-Pro",  "Demo's MacBook Pro",
        "HomeNet 7590 JD",    "Hotel Guest Net",
    };
    for (const auto& [name, contents] : files) {
        for (const auto& secret : secrets) {
            EXPECT_EQ(lower(name).find(lower(secret)), std::string::npos)
                << secret << " in " << name;
            EXPECT_EQ(lower(contents).find(lower(secret)), std::string::npos)
                << secret << " in " << name;
        }
    }
    EXPECT_NE(files["extra/agent.log"].find("UpdDaemon version: 7.1.2.3"), std::string::npos)
        << files["extra/agent.log"];

    // Every kind is in the summary; a kind the machine would not tell is
    // said to be unreadable.
    auto summary = summaryCounts(r.err);
    EXPECT_EQ(summary.size(), 12u) << r.err;
    EXPECT_EQ(summary["serial number"].substr(0, 2), "1 ") << r.err;
    EXPECT_EQ(summary["hardware UUID"].substr(0, 2), "1 ") << r.err;
    EXPECT_EQ(summary["provisioning ID"], "could not be read") << r.err;
    EXPECT_EQ(summary["Wi-Fi network"].substr(0, 2), "2 ") << r.err;
    EXPECT_EQ(summary["e-mail address"], "0 0") << r.err;

    // run.json, the summary and the map tell the same: the record's counts
    // are the summary's, and every placeholder in the archive is in the map
    // once.
    auto record = platform::parseJson(files["run.json"]);
    ASSERT_TRUE(record) << r.err;
    for (const auto& entry : (*record)["redaction"]["hidden"]) {
        std::string kind = entry["kind"];
        std::string said = entry.contains("readable") && entry["readable"] == false
                               ? "could not be read"
                               : std::to_string(entry["values"].get<uint64_t>()) + " " +
                                     std::to_string(entry["occurrences"].get<uint64_t>());
        EXPECT_EQ(said, summary[kind]) << kind;
    }
    std::string map = mac.read("/Users/demo/map.tsv");
    std::map<std::string, uint64_t> mapKinds;
    std::set<std::string> placeholders;
    std::istringstream lines(map);
    for (std::string line; std::getline(lines, line);) {
        auto t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        EXPECT_TRUE(placeholders.insert(line.substr(0, t1)).second) << line;
        ++mapKinds[line.substr(t1 + 1, t2 - t1 - 1)];
    }
    for (const auto& entry : (*record)["redaction"]["hidden"])
        EXPECT_EQ(mapKinds[entry["kind"].get<std::string>()], entry["values"].get<uint64_t>())
            << entry.dump() << "\n"
            << map;
    // The record names no placeholder the map does not know.
    for (const char* stem : {"email", "host", "serial", "wifi"}) {
        for (size_t at = 0; (at = files["run.json"].find(stem, at)) != std::string::npos; ++at) {
            size_t end = at + std::strlen(stem);
            while (end < files["run.json"].size() &&
                   std::isdigit(static_cast<unsigned char>(files["run.json"][end])))
                ++end;
            if (end == at + std::strlen(stem)) continue;
            std::string p = files["run.json"].substr(at, end - at);
            if (std::string(stem) == "email") p += "@redacted.invalid";
            EXPECT_TRUE(placeholders.count(p)) << p;
        }
    }
    // The map is the collected user's.
    struct stat st {};
    ASSERT_EQ(::stat(mac.path("/Users/demo/map.tsv").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 501u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A sudo run for a person whose account is an English word and whose full
// name holds ordinary words, with nobody at -2 in the user database, the
// sudo run's software report naming root, and a crash report of the user's
// process with escaped slashes: the archive keeps run.json, the crash
// report and root's preferences under "root", lists real users only, and
// holds no personal value.
TEST(RedactionEndToEnd, SudoRunForAnAccountThatIsAWord) {
    FakeMac mac;
    mac.addUser("mark", 501, "", "Mark Demo User");
    mac.addUser("nobody", 4294967294u, "/var/empty", "Unprivileged User");
    mac.tool("/usr/sbin/system_profiler", R"(case "$1" in
SPSoftwareDataType) cat <<'EOF'
Software:

    System Software Overview:

      Computer Name: Mark’s Mac
      Local Host Name: Marks-Mac
      User Name: System Administrator (root)
EOF
;;
*) echo "fake system_profiler $*";;
esac)");
    mac.plist("/private/var/root/Library/Preferences/com.vandrell.root.plist",
              platform::PlistValue::Dict{{"Level", 3}});
    const std::string reports = "/Users/mark/Library/Logs/DiagnosticReports";
    mac.mkdir(reports, 0700);
    mac.chown(reports, 501, 501);
    const std::string ips = reports + "/VANDRELL Helper-2024-01-01-100000.ips";
    mac.write(ips,
              "{\"app_name\":\"VANDRELL Helper\",\"build\":\"7.1.2.3\",\"bug_type\":\"309\"}\n"
              "{\"procPath\" : \"\\/Users\\/mark\\/Applications\\/VANDRELL Helper.app\","
              "\"userID\": 501, \"usedImages\": [\"\\/Users\\/mark\\/lib\\/x.dylib\"]}\n");
    mac.chown(ips, 501, 501);
    mac.write("/Users/mark/Documents/notes.txt",
              "Bookmarks are willing; The daemon will restart at the mark.\n"
              "Mark Demo User opened /Users/mark/Documents on Marks-Mac\n"
              "Last Name: User\nUSER   PID\nsynced with mark.d@corp.example.com\n");
    mac.chown("/Users/mark/Documents/notes.txt", 501, 501);
    // A contact card: a name field holding a word of the full name, and a
    // bookmark whose UTF-16 text holds an address and an e-mail address.
    std::string bookmark = std::string("book\x10\x00\x00\x00", 8);
    for (char c : std::string("smb://10.20.30.40/mark.d@corp.example.com"))
        bookmark += std::string{c, '\0'};
    mac.plist("/Users/mark/Documents/contact.plist",
              platform::PlistValue::Dict{{"LastName", "User"},
                                         {"Role", "User"},
                                         {"Bookmark", platform::PlistValue::Data{bookmark}}},
              true);
    mac.chown("/Users/mark/Documents/contact.plist", 501, 501);

    auto r = mac.collect({.user = "root", .env = {"SUDO_USER=mark"}},
                         {"--include", "notes.txt=/Users/mark/Documents/notes.txt", "--include",
                          "contact.plist=/Users/mark/Documents/contact.plist", "--redact",
                          "--archive-name", "redacted"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto files = unpack(mac, trimmed(r.out));
    ASSERT_FALSE(files.empty()) << r.out;

    ASSERT_TRUE(files.count("run.json")) << r.err;
    auto record = platform::parseJson(files["run.json"]);
    ASSERT_TRUE(record);
    for (const auto& item : (*record)["redaction"]["leftOut"])
        EXPECT_EQ(item["failure"], false) << item.dump();
    EXPECT_TRUE(files.count("apps/preferences/root/com.vandrell.root.plist"));
    std::string crash;
    for (const auto& [name, contents] : files)
        if (name.rfind("apps/diagnostics/user/", 0) == 0 && name.size() > 4 &&
            name.substr(name.size() - 4) == ".ips")
            crash = contents;
    ASSERT_FALSE(crash.empty()) << "no crash report";
    EXPECT_NE(crash.find("\\/Users\\/user1\\/Applications"), std::string::npos) << crash;
    EXPECT_NE(crash.find("\"build\":\"7.1.2.3\""), std::string::npos) << crash;
    // Real users only: root and nobody are no one.
    const std::string& users = files["system/users.txt"];
    EXPECT_NE(users.find("[501] [user1] [/Users/user1]\n"), std::string::npos) << users;
    for (const char* system : {"[0]", "[4294967294]", "[-2]", "/var/empty", "/var/root"})
        EXPECT_EQ(users.find(system), std::string::npos) << system << " in\n" << users;
    const std::string& notes = files["extra/notes.txt"];
    EXPECT_NE(notes.find("Bookmarks are willing; The daemon will restart at the mark.\n"),
              std::string::npos)
        << notes;
    // The name word only in its field; the column header stays.
    EXPECT_EQ(notes.find("Last Name: User"), std::string::npos) << notes;
    EXPECT_NE(notes.find("\nUSER   PID\n"), std::string::npos) << notes;
    ASSERT_TRUE(files.count("extra/contact.plist")) << r.err;
    auto card = platform::parsePlist(files["extra/contact.plist"]);
    ASSERT_TRUE(card);
    EXPECT_NE(card->stringFor("LastName"), "User");
    EXPECT_EQ(card->stringFor("Role"), "User");
    const std::string& blob = card->get("Bookmark")->data()->bytes;
    EXPECT_EQ(blob.size(), bookmark.size());
    for (std::string gone : {"10.20.30.40", "mark.d@corp.example.com"}) {
        std::string wide;
        for (char c : gone) wide += std::string{c, '\0'};
        EXPECT_EQ(blob.find(wide), std::string::npos) << gone;
    }
    for (const auto& [name, contents] : files) {
        std::string n = lower(name), c = lower(contents);
        for (const char* secret : {"/users/mark", "\\/users\\/mark", "mark demo user", "marks-mac",
                                   "mark’s mac", "/private/var/user", "user2 wheel"}) {
            EXPECT_EQ(n.find(secret), std::string::npos) << secret << " in the name " << name;
            EXPECT_EQ(c.find(secret), std::string::npos) << secret << " in " << name;
        }
    }
}

TEST(RedactionEndToEnd, TwoLetterAccountStaysAWordButNotAName) {
    FakeMac mac;
    mac.addUser("jd", 502, "", "Jo Dee");
    mac.write("/Users/jd/Documents/notes.txt",
              "JD terms apply; token aGVsbG8gjdXJk\n"
              "Owner: jd\n"
              "drwxr-xr-x   3 jd  staff   96 Dec 16 10:00 Projects\n"
              "path /Users/jd/Library and ~jd/.zshrc\n");
    mac.chown("/Users/jd/Documents/notes.txt", 502, 20);
    auto r = mac.collect({.user = "jd"}, {"--include", "notes.txt=/Users/jd/Documents/notes.txt",
                                          "--redact", "--archive-name", "redacted"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto files = unpack(mac, "/Users/jd/Desktop/redacted.zip");
    ASSERT_TRUE(files.count("extra/notes.txt")) << r.err;
    const std::string& notes = files["extra/notes.txt"];
    EXPECT_NE(notes.find("JD terms apply; token aGVsbG8gjdXJk\n"), std::string::npos) << notes;
    for (const char* gone : {"Owner: jd", " jd ", "/jd/", "~jd"})
        EXPECT_EQ(notes.find(gone), std::string::npos) << gone << " in\n" << notes;
    EXPECT_NE(notes.find("Owner: user"), std::string::npos) << notes;
}

// A root run for a user on a Mac that was renamed: its older reports carry
// the names it had, in their file names and inside. Those names are hidden
// in entry names and contents and counted as host names; a serial number
// a tool wrapped onto a second line is hidden too. The map belongs to the
// user, and a link planted at its name is not followed.
TEST(RedactionEndToEnd, OldHostNamesOfReportsAndWrappedValuesAreHidden) {
    FakeMac mac;
    plantMachineWithoutHardwareReport(mac);
    const std::string system = "/Library/Logs/DiagnosticReports";
    const std::string user = "/Users/demo/Library/Logs/DiagnosticReports";
    mac.write(system + "/VLUpdDaemon_2023-04-01-101500_Old-MacBook-Pro.crash",
              "Process:         VLUpdDaemon [412]\n"
              "Host: Old-MacBook-Pro.local\n"
              "Serial Number: C02ZK0\n"
              "      ABJGH5\n");
    mac.write(user + "/Retired/VLUpdDaemon_2022-11-03-080001_Demos-iMac.hang",
              "Hang of VLUpdDaemon on Demos-iMac\n");
    mac.chown(user, 501, 20);
    mac.chown(user + "/Retired", 501, 20);
    mac.chown(user + "/Retired/VLUpdDaemon_2022-11-03-080001_Demos-iMac.hang", 501, 20);
    // Named in the user's own file as well, where nothing else says it is a host.
    mac.write("/Users/demo/Documents/notes.txt",
              "synced from Old-MacBook-Pro and Demos-iMac.local; Mail_2023-04-01-101500.hang\n");
    mac.chown("/Users/demo/Documents/notes.txt", 501, 20);
    // A link planted where the map goes, at a file only root may change.
    mac.write("/private/etc/kelvarin-root.txt", "root's own\n", 0644);
    mac.symlink("/Users/demo/map.tsv", "/private/etc/kelvarin-root.txt");

    auto r = mac.collect({.user = "root", .env = {"SUDO_USER=demo"}},
                         {"--include", "notes.txt=/Users/demo/Documents/notes.txt", "--redact",
                          "--redaction-map", "/Users/demo/map.tsv", "--archive-name", "redacted"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto files = unpack(mac, "/Users/demo/Desktop/redacted.zip");
    ASSERT_TRUE(files.count("extra/notes.txt")) << r.err;
    std::vector<std::string> crashes, hangs;
    for (const auto& [name, contents] : files) {
        for (const char* secret : {"Old-MacBook-Pro", "Demos-iMac", "C02ZK0", "ABJGH5"}) {
            EXPECT_EQ(lower(name).find(lower(secret)), std::string::npos)
                << secret << " in " << name;
            EXPECT_EQ(lower(contents).find(lower(secret)), std::string::npos)
                << secret << " in " << name << ":\n"
                << contents;
        }
        if (name.rfind("apps/diagnostics/system/VLUpdDaemon_2023-04-01-101500_", 0) == 0)
            crashes.push_back(name);
        if (name.rfind("apps/diagnostics/user/Retired/VLUpdDaemon_2022-11-03-080001_", 0) == 0)
            hangs.push_back(name);
    }

    std::string map = mac.read("/Users/demo/map.tsv");
    std::map<std::string, std::string> placeholderOf;
    uint64_t hosts = 0;
    std::istringstream lines(map);
    for (std::string line; std::getline(lines, line);) {
        auto t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        placeholderOf[line.substr(t2 + 1)] = line.substr(0, t1);
        if (line.substr(t1 + 1, t2 - t1 - 1) == "host name") ++hosts;
    }
    for (const char* old : {"Old-MacBook-Pro", "Old-MacBook-Pro.local", "Demos-iMac",
                            "Demos-iMac.local", "C02ZK0ABJGH5"})
        EXPECT_TRUE(placeholderOf.count(old)) << old << "\n" << map;
    // The reports keep their place under their hidden names; the wrapped
    // serial number's first line holds its placeholder, the break stays.
    const std::string oldHost = placeholderOf["Old-MacBook-Pro"];
    ASSERT_EQ(crashes, (std::vector<std::string>{"apps/diagnostics/system/"
                                                 "VLUpdDaemon_2023-04-01-101500_" +
                                                 oldHost + ".crash"}))
        << r.err;
    EXPECT_EQ(hangs.size(), 1u) << r.err;
    const std::string& crash = files[crashes.front()];
    EXPECT_NE(crash.find("Host: " + placeholderOf["Old-MacBook-Pro.local"] + "\n"),
              std::string::npos)
        << crash;
    EXPECT_NE(crash.find("Serial Number: " + placeholderOf["C02ZK0ABJGH5"] + "\n      \n"),
              std::string::npos)
        << crash;
    EXPECT_NE(files["extra/notes.txt"].find("Mail_2023-04-01-101500.hang"), std::string::npos)
        << files["extra/notes.txt"];
    // The summary counts them as host names, as the map lists them.
    auto summary = summaryCounts(r.err);
    EXPECT_EQ(summary["host name"].substr(0, summary["host name"].find(' ')), std::to_string(hosts))
        << r.err << "\n"
        << map;

    // The map is a file of the user's own, and the link's target is untouched.
    struct stat st {};
    ASSERT_EQ(::lstat(mac.path("/Users/demo/map.tsv").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, 501u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(mac.read("/private/etc/kelvarin-root.txt"), "root's own\n");
}
