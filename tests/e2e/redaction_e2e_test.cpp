#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "FakeMac.h"
#include "ScopedTempDir.h"
#include "platform/FileSystem.h"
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
    ASSERT_TRUE(record) << files["run.json"].substr(0, 300);
    EXPECT_EQ((*record)["collectedUser"]["name"], user);
    const auto& redaction = (*record)["redaction"];
    EXPECT_EQ(redaction["failed"], false);
    EXPECT_EQ(redaction["hidden"][0]["kind"], "account");
    EXPECT_GE(redaction["hidden"][0]["values"], 1);
    EXPECT_NE(std::find(redaction["leftOut"].begin(), redaction["leftOut"].end(),
                        nlohmann::json{{"path", "extra/blob.bin"}, {"reason", "not rewritable"}}),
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
