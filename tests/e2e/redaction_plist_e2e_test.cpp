/*
 * Runs the collector with --redact on a fake Mac whose preferences, written once as a binary and
 * once as an XML property list, hold addresses inside data values. The dictionary built at the
 * start is written to both files and kept as the reference. After the run, entry names and
 * contents are searched for six planted values, then run.json is checked for failures. Last, both
 * files are read back and compared with the reference in length and, for chosen keys, byte for
 * byte.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeMac.h"
#include "PlistByPython.h"
#include "ScopedTempDir.h"
#include "platform/FileSystem.h"
#include "platform/Json.h"
#include "platform/Plist.h"
#include "platform/Unicode.h"

using kelvarin::test::FakeMac;
using kelvarin::test::trimmed;
namespace platform = kelvarin::platform;
using V = platform::PlistValue;

namespace {

// Text as an alias or bookmark holds it: binary bytes around it.
std::string blob(const std::string& text) {
    // The explicit length 12 keeps the zero bytes; without it the string would end after "book "
    // at 5 characters. The text therefore starts at offset 12, which the substr checks on "Server"
    // rely on.
    return std::string("book\x20\x00\x00\x00\x01\x01\x00\x00", 12) + text +
           std::string("\x00\x00\x00\x10", 4);
}

std::string lower(std::string s) { return platform::lowercased(s); }

}  // namespace

// A user's preferences, binary and XML, hold addresses in 8-bit text inside
// data (a bookmark, an alias, a keyed archive), versions, and a name field
// holding a word of the full name: both come out rewritten in place, valid
// for our reader and Python's, not left out, and with no personal value.
TEST(RedactionEndToEnd, PreferencesWithAddressesInDataAreRewrittenNotLeftOut) {
    FakeMac mac;
    mac.addUser("mneumann", 502, "", "Mara User");
    // Uid 1 points at the dictionary in $objects, and its Uid 2 at the address, so the address
    // lies in a property list nested inside another one's data.
    const V archive = V::Dict{{"$archiver", "NSKeyedArchiver"},
                              {"$version", 100000},
                              {"$top", V::Dict{{"root", V::Uid{1}}}},
                              {"$objects", V::Array{"$null", V::Dict{{"NS.string", V::Uid{2}}},
                                                    "mailto:mara.u@corp.example.com"}}};
    // "LastName" and "Role" hold the same word on purpose: only the key tells that one is a name.
    const V prefs = V::Dict{
        {"Server", V::Data{blob("smb://192.168.1.20/share")}},
        {"Contact", V::Data{blob("mailto:mara.u@corp.example.com")}},
        {"Adapter", V::Data{blob("ether 3c:22:fb:1a:2b:3c")}},
        {"Tunnel", V::Data{blob("addr fe80::1c42:a6ff:fe3b:9c10")}},
        {"Home", V::Data{blob("file:///Users/mneumann/Documents/")}},
        {"Agent", V::Data{blob("KorvoGuard 7.1.2.3")}},
        {"AgentVersion", V::Data{blob("7.1.2.3")}},
        {"Recent", V::Data{platform::toBinaryPlist(archive)}},
        {"LastName", "User"},
        {"Role", "User"},
    };
    const std::string folder = "/Users/mneumann/Library/Preferences/";
    mac.plist(folder + "com.vandrell.recent.plist", prefs, true);
    mac.plist(folder + "com.vandrell.recent-xml.plist", prefs, false);
    for (const char* name : {"com.vandrell.recent.plist", "com.vandrell.recent-xml.plist"})
        mac.chown(folder + name, 502, 20);

    auto r = mac.collect({.user = "mneumann"}, {"--redact", "--archive-name", "redacted"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto a = mac.archive(trimmed(r.out));
    ASSERT_FALSE(a.entries.empty()) << r.out;

    const std::vector<std::string> secrets = {"192.168.1.20",      "mara.u@corp.example.com",
                                              "3c:22:fb:1a:2b:3c", "fe80::1c42:a6ff",
                                              "mneumann",          "Mara User"};
    for (const auto& entry : a.entries) {
        // The top folder's own entry ends right after the slash, so its relative name is empty; it
        // and other folders have no contents to read.
        const std::string rel = entry.substr(a.top.size() + 1);
        const std::string contents = lower(rel.empty() || rel.back() == '/' ? "" : a.read(rel));
        for (const auto& secret : secrets) {
            EXPECT_EQ(lower(entry).find(lower(secret)), std::string::npos)
                << secret << " in the name " << entry;
            EXPECT_EQ(contents.find(lower(secret)), std::string::npos) << secret << " in " << entry;
        }
    }
    // Nothing was left out as a failure.
    auto record = platform::parseJson(a.read("run.json"));
    ASSERT_TRUE(record) << r.err;
    // An item may be left out by choice; only one marked as a failure breaks the test.
    for (const auto& item : (*record)["redaction"]["leftOut"])
        EXPECT_EQ(item["failure"], false) << item.dump();

    for (const char* name : {"com.vandrell.recent.plist", "com.vandrell.recent-xml.plist"}) {
        const std::string rel = std::string("apps/preferences/user/") + name;
        ASSERT_TRUE(a.has(rel)) << name << " left out:\n" << r.err;
        kelvarin::test::ScopedTempDir tmp("kelvarin-prefs");
        // The readers below take a path, so the entry is written to a temporary folder first.
        platform::writeFileAtomically(tmp / name, a.read(rel));
        EXPECT_EQ(kelvarin::test::plistReadersDisagree(tmp / name), "") << name;
        auto out = platform::readPlistFile(tmp / name);
        ASSERT_TRUE(out) << name;
        for (const char* key :
             {"Server", "Contact", "Adapter", "Tunnel", "Home", "Agent", "AgentVersion"}) {
            ASSERT_TRUE(out->get(key) && out->get(key)->data()) << name << " " << key;
            // Equal length shows the text was replaced in place, so the bytes after it keep their
            // offsets.
            EXPECT_EQ(out->get(key)->data()->bytes.size(), prefs.get(key)->data()->bytes.size())
                << name << " " << key;
        }
        // Versions stay byte for byte; the bookmark's binary bytes too.
        EXPECT_EQ(out->get("Agent")->data()->bytes, prefs.get("Agent")->data()->bytes) << name;
        EXPECT_EQ(out->get("AgentVersion")->data()->bytes, prefs.get("AgentVersion")->data()->bytes)
            << name;
        const std::string& server = out->get("Server")->data()->bytes;
        EXPECT_EQ(server.substr(0, 12), prefs.get("Server")->data()->bytes.substr(0, 12)) << name;
        EXPECT_EQ(server.substr(12, 6), "smb://") << name;
        // The name field must change while the same word under "Role" stays.
        EXPECT_NE(out->stringFor("LastName"), "User") << name;
        EXPECT_EQ(out->stringFor("Role"), "User") << name;
        // The nested archive must still parse after its address was replaced.
        auto recent = platform::parsePlist(out->get("Recent")->data()->bytes);
        ASSERT_TRUE(recent) << name;
        // The fallback to an empty string turns a missing value into a failed comparison rather
        // than a null dereference.
        EXPECT_EQ(recent->get("$archiver")->string() ? *recent->get("$archiver")->string() : "",
                  "NSKeyedArchiver");
    }
}
