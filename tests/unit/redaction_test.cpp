#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ScopedTempDir.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/Plist.h"
#include "redaction/KnownValues.h"
#include "redaction/RedactionPass.h"
#include "redaction/Redactor.h"

namespace platform = kelvarin::platform;
using kelvarin::redaction::Kind;
using kelvarin::redaction::RedactionPass;
using kelvarin::redaction::Redactor;

namespace {

// The accounts and machine of the fixtures below.
void addFixtureValues(Redactor& r) {
    r.addKnownValue(Kind::Account, "alice");
    r.addKnownValue(Kind::Account, "bob");
    r.addKnownValue(Kind::FullName, "Alice Smith");
    r.addKnownValue(Kind::Home, "/Users/alice", "alice");
    r.addKnownValue(Kind::Host, "Alices-MacBook-Pro");
    r.addKnownValue(Kind::Serial, "C02XK0ABJGH5");
    r.addKnownValue(Kind::HardwareUUID, "4C4C4544-0031-3610-8051-B3C04F4C4B31");
}

std::string redactedAlone(const std::string& text) {
    Redactor r;
    EXPECT_TRUE(r.prepare());
    return r.redact(text);
}

std::string fileText(const std::string& path) {
    return platform::readFile(path).value_or("<none>");
}

// The placeholder a value got (the order of files decides the numbers).
std::string ph(const Redactor& r, const std::string& value) {
    for (const auto& m : r.mapping())
        if (m.value == value) return m.placeholder;
    return "<not seen: " + value + ">";
}

}  // namespace

TEST(Redactor, AddressAndEmailTable) {
    struct Case {
        const char* in;
        const char* want;
    } cases[] = {
        // IPv4: private, public; kept loopback, unspecified and documentation ranges.
        {"from 10.0.0.7 port 22", "from ipv4-1 port 22"},
        {"dns=8.8.8.8;", "dns=ipv4-1;"},
        {"127.0.0.1 0.0.0.0 255.255.255.255", "127.0.0.1 0.0.0.0 255.255.255.255"},
        {"192.0.2.4 198.51.100.9 203.0.113.200", "192.0.2.4 198.51.100.9 203.0.113.200"},
        // Not addresses: out of range, longer dotted numbers, versions.
        {"256.1.1.1", "256.1.1.1"},
        {"version 10.15.7 build 1.2.3.4.5", "version 10.15.7 build 1.2.3.4.5"},
        {"10.0.0.1234", "10.0.0.1234"},
        // Embedded in words and punctuation.
        {"ip10.1.2.3,", "ipipv4-1,"},
        {"[172.16.4.2]:443", "[ipv4-1]:443"},
        // IPv6: full, compressed, link-local with zone, mapped IPv4, kept ones.
        {"2a02:1810:4d02:5b00:8d2:31f2:6e77:a8c1", "ipv6-1"},
        {"addr fe80::1c42:a6ff:fe3b:9c10%en0 up", "addr ipv6-1%en0 up"},
        {"::ffff:10.9.8.7", "ipv6-1"},
        {"::1 :: 2001:db8::5 ::ffff:127.0.0.1", "::1 :: 2001:db8::5 ::ffff:127.0.0.1"},
        {"FE80::1C42:A6FF:FE3B:9C10 and fe80::1c42:a6ff:fe3b:9c10", "ipv6-1 and ipv6-1"},
        // Not IPv6: times, scope operators, hex words.
        {"at 12:34:56 std::string Foo::add", "at 12:34:56 std::string Foo::add"},
        // MAC addresses, either separator, one placeholder per address.
        {"ether 3c:22:fb:1a:2b:3c", "ether mac1"},
        {"3C-22-FB-1A-2B-3C = 3c:22:fb:1a:2b:3c", "mac1 = mac1"},
        {"3c:22:fb:1a:2b:3c:4d", "3c:22:fb:1a:2b:3c:4d"},
        // E-mail addresses.
        {"mail alice.smith+tag@corp.example.com.", "mail email1@redacted.invalid."},
        {"<a_b@mx-1.co.uk>", "<email1@redacted.invalid>"},
        {"mailto:bob@host.io?x", "mailto:email1@redacted.invalid?x"},
        {"user@localhost is not one, nor @example.com or a@b",
         "user@localhost is not one, nor @example.com or a@b"},
    };
    for (const auto& c : cases) EXPECT_EQ(redactedAlone(c.in), c.want) << c.in;
}

TEST(Redactor, KnownValuesKeepOnePlaceholderInEveryFormAndStandAlone) {
    Redactor r;
    addFixtureValues(r);
    ASSERT_TRUE(r.prepare());
    // The same value gets the same placeholder across texts; numbering
    // follows first sight, per kind.
    EXPECT_EQ(r.redact("bob logged in; then alice"), "user1 logged in; then user2");
    EXPECT_EQ(r.redact("ALICE and Bob"), "user2 and user1");
    // Homes follow their account; full names, hosts and identifiers.
    EXPECT_EQ(r.redact("/Users/alice/Library/Logs"), "/Users/user2/Library/Logs");
    EXPECT_EQ(r.redact("Alice Smith on alices-macbook-pro.local"), "person1 on host1.local");
    EXPECT_EQ(r.redact("file:///Users/Shared/Alice%20Smith/x"), "file:///Users/Shared/person1/x");
    EXPECT_EQ(r.redact("Serial: c02xk0abjgh5 UUID 4C4C4544-0031-3610-8051-B3C04F4C4B31"),
              "Serial: serial1 UUID hwuuid1");
    // Inside other text, but not inside other words.
    EXPECT_EQ(r.redact("alice_backup alice-2 \"alice\" alice's"),
              "user2_backup user2-2 \"user2\" user2's");
    EXPECT_EQ(r.redact("malice bobby alice2 Bobcat"), "malice bobby alice2 Bobcat");

    auto counts = r.counts();
    EXPECT_EQ(counts[static_cast<int>(Kind::Account)].values, 2u);
    EXPECT_EQ(counts[static_cast<int>(Kind::Home)].values, 1u);
    bool sawHome = false;
    for (const auto& m : r.mapping())
        if (m.kind == Kind::Home) {
            sawHome = true;
            EXPECT_EQ(m.placeholder, "/Users/user2");
            EXPECT_EQ(m.value, "/Users/alice");
        }
    EXPECT_TRUE(sawHome);
}

TEST(Redactor, StreamingCutAnywhereGivesTheWholeTextsResult) {
    std::string line =
        "Dec 16 alice@corp.example.com from 10.1.2.3 on Alices-MacBook-Pro user alice "
        "fe80::1c42:a6ff:fe3b:9c10 3c:22:fb:1a:2b:3c /Users/alice/x\n";
    std::string text;
    for (int i = 0; i < 30; ++i) text += line;
    // And one line of 40 KiB with values all along it.
    std::string longLine;
    while (longLine.size() < 40000) longLine += "x alice 10.20.30.40 ";
    text += longLine + "\n" + longLine;

    Redactor whole;
    addFixtureValues(whole);
    ASSERT_TRUE(whole.prepare());
    std::string want = whole.redact(text);
    EXPECT_EQ(want.find("alice"), std::string::npos);
    for (size_t piece : {1u, 7u, 333u, 4096u, 65536u}) {
        Redactor r;
        addFixtureValues(r);
        ASSERT_TRUE(r.prepare());
        Redactor::Stream s(r);
        std::string out;
        for (size_t off = 0; off < text.size(); off += piece)
            s.write(std::string_view(text).substr(off, piece), out);
        s.finish(out);
        EXPECT_EQ(out, want) << "piece " << piece;
    }
}

TEST(Redactor, CheckFindsEveryFormButNotPlaceholders) {
    Redactor r;
    addFixtureValues(r);
    r.addKnownValue(Kind::Account, "user");      // a name that is also a placeholder stem
    r.addKnownValue(Kind::Account, "redacted");  // and one inside the e-mail placeholder
    ASSERT_TRUE(r.prepare());
    EXPECT_TRUE(r.holdsKnownValue("x Alice y"));
    EXPECT_TRUE(r.holdsKnownValue("x alice-smith Alice%20Smith"));
    EXPECT_TRUE(r.holdsKnownValue("c02xk0abjgh5"));
    EXPECT_TRUE(r.holdsKnownValue("a user here"));
    EXPECT_FALSE(r.holdsKnownValue("malice, user1 ~user2 and email3@redacted.invalid"));

    // Across piece boundaries.
    std::string text(5000, 'x');
    text += " alice ";
    text += std::string(5000, 'y');
    for (size_t piece : {1u, 3u, 5003u}) {
        Redactor::Check c(r);
        for (size_t off = 0; off < text.size(); off += piece)
            c.write(std::string_view(text).substr(off, piece));
        EXPECT_TRUE(c.finish()) << piece;
    }
}

TEST(KnownValues, ParsedFromTheReports) {
    Redactor r;
    kelvarin::redaction::addHardwareValues(
        r,
        "Hardware:\n\n    Hardware Overview:\n\n"
        "      Model Name: MacBook Pro\n"
        "      Serial Number (system): C02XK0ABJGH5\n"
        "      Hardware UUID: 4C4C4544-0031-3610-8051-B3C04F4C4B31\n"
        "      Provisioning UDID: 00008103-001A2B3C4D5E6F70\n");
    kelvarin::redaction::addSoftwareValues(r,
                                           "      Computer Name: Alice's MacBook Pro\n"
                                           "      User Name: Alice Smith (alice)\n");
    kelvarin::redaction::addNetworkValues(r,
                                          "      Current Network Information:\n"
                                          "          Home Net 5G:\n"
                                          "            PHY Mode: 802.11ac\n"
                                          "      SSID: Office-WLAN\n");
    ASSERT_TRUE(r.prepare());
    EXPECT_EQ(r.redact("C02XK0ABJGH5 4C4C4544-0031-3610-8051-B3C04F4C4B31 "
                       "00008103-001A2B3C4D5E6F70 Alice's MacBook Pro alice Alice Smith "
                       "Home Net 5G Office-WLAN MacBook Pro 802.11ac"),
              "serial1 hwuuid1 udid1 host1 user1 person1 wifi1 wifi2 MacBook Pro 802.11ac");
}

TEST(KnownValues, AccountsOfPeopleOnly) {
    Redactor r;
    kelvarin::redaction::addAccountValues(
        r, {{0, 0, "root", "/var/root", "System Administrator", true},
            {501, 20, "alice", "/Users/alice", "Alice Smith", false},
            {502, 20, "bob", "/Volumes/Home/bob", "bob", false},
            {503, 20, "carol", "/Users/Carol Jones", "Carol Jones", false},
            {89, 89, "_mysql", "/var/empty", "MySQL Server", true}});
    ASSERT_TRUE(r.prepare());
    EXPECT_EQ(r.redact("root _mysql alice Alice Smith /Volumes/Home/bob/x bob"),
              "root _mysql user1 person1 /Volumes/Home/user2/x user2");
    // A home not named after its account keeps only its folder.
    EXPECT_EQ(r.redact("/Users/Carol Jones/Desktop"), "/Users/home2/Desktop");
}

TEST(RedactionPass, RewritesTextPlistsNamesAndLinksAndLeavesOutBinaries) {
    kelvarin::test::ScopedTempDir wd("kelvarin-redact");
    const std::string log = wd / "tool.log";
    platform::writeFileAtomically(log, "[info]collected for alice\n");
    int logFd = ::open(log.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(logFd, 0);
    platform::createDirectories(wd / "system");
    platform::writeFileAtomically(wd / "system/users.txt", "alice 501 /Users/alice\nbob 502\n",
                                  0640);
    platform::writeFileAtomically(wd / "system/net.txt", "bob at 10.0.0.9\nalice at 10.0.0.9\n");
    platform::createDirectories(wd / "apps/alice");
    platform::writeFileAtomically(wd / "apps/alice/prefs.plist",
                                  platform::toBinaryPlist(platform::PlistValue::Dict{
                                      {"LastUser", "alice"},
                                      {"alice", 3},
                                      {"Mail", "Alice Smith <alice@corp.example.com>"}}));
    platform::writeFileAtomically(
        wd / "apps/alice/xml.plist",
        platform::toXmlPlist(platform::PlistValue::Dict{{"Owner", "/Users/alice"}}));
    const char bytes[] = "\x00\x01\x02\x03 alice \x00\x00\x00";
    std::string binary(bytes, sizeof bytes - 1);
    platform::writeFileAtomically(wd / "apps/blob.bin", binary);
    platform::writeFileAtomically(wd / "apps/TCC.db", std::string("SQLite format 3\0", 16) + "x");
    ASSERT_EQ(::symlink("/Users/alice/Documents", (wd / "apps/docs").c_str()), 0);

    Redactor r;
    addFixtureValues(r);
    ASSERT_TRUE(r.prepare());
    RedactionPass pass(r, wd.path, log);
    pass.run();

    const std::string alice = ph(r, "alice"), bob = ph(r, "bob");
    EXPECT_NE(alice, bob);
    // The same placeholder for the same value across two files.
    EXPECT_EQ(fileText(wd / "system/users.txt"),
              alice + " 501 /Users/" + alice + "\n" + bob + " 502\n");
    EXPECT_EQ(fileText(wd / "system/net.txt"), bob + " at ipv4-1\n" + alice + " at ipv4-1\n");
    EXPECT_EQ(platform::attributesOfItem(wd / "system/users.txt")->permissions, 0640);
    // The log is the same file: what the run appends afterwards lands in it.
    ASSERT_EQ(::write(logFd, "after\n", 6), 6);
    ::close(logFd);
    EXPECT_EQ(fileText(log), "[info]collected for " + alice + "\nafter\n");
    // Folder renamed; property lists in their own format with keys redacted.
    EXPECT_FALSE(platform::attributesOfItem(wd / "apps/alice"));
    std::string bin = fileText(wd / ("apps/" + alice + "/prefs.plist"));
    EXPECT_EQ(bin.rfind("bplist", 0), 0u);
    auto v = platform::parsePlist(bin);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->stringFor("LastUser"), alice);
    ASSERT_TRUE(v->get(alice));
    EXPECT_EQ(v->get(alice)->integer(), 3);
    EXPECT_EQ(v->stringFor("Mail"), "person1 <email1@redacted.invalid>");
    std::string xml = fileText(wd / ("apps/" + alice + "/xml.plist"));
    EXPECT_NE(xml.find("<string>/Users/" + alice + "</string>"), std::string::npos) << xml;
    EXPECT_EQ(platform::readSymbolicLink(wd / "apps/docs"), "/Users/" + alice + "/Documents");
    // Binaries are left out and named.
    EXPECT_FALSE(platform::attributesOfItem(wd / "apps/blob.bin"));
    EXPECT_FALSE(platform::attributesOfItem(wd / "apps/TCC.db"));
    std::vector<std::string> left;
    for (const auto& item : pass.leftOut()) left.push_back(item.path + ": " + item.reason);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"apps/TCC.db: not rewritable",
                                              "apps/blob.bin: not rewritable"}));
    // Nothing that stays holds a known value.
    auto walk = platform::DirectoryEnumerator::open(wd.path);
    while (auto p = walk->next()) {
        EXPECT_FALSE(r.holdsKnownValue(*p)) << *p;
        if (platform::attributesOfItem(*p)->kind == platform::FileKind::Regular) {
            EXPECT_FALSE(r.holdsKnownValue(fileText(*p))) << *p;
        }
    }
}

TEST(RedactionPass, TheFinalCheckLeavesOutWhatRedactionCouldNotReach) {
    kelvarin::test::ScopedTempDir wd("kelvarin-redact");
    // Binary data inside a property list that names the user.
    platform::writeFileAtomically(
        wd / "blob.plist",
        platform::toBinaryPlist(platform::PlistValue::Dict{
            {"Blob", platform::PlistValue::Data{std::string("\x01\x02 alice \x00", 10)}}}));
    platform::writeFileAtomically(wd / "fine.txt", "nothing here\n");
    Redactor r;
    addFixtureValues(r);
    ASSERT_TRUE(r.prepare());
    RedactionPass pass(r, wd.path, wd / "tool.log");
    pass.run();
    ASSERT_EQ(pass.leftOut().size(), 1u);
    EXPECT_EQ(pass.leftOut()[0].path, "blob.plist");
    EXPECT_FALSE(platform::attributesOfItem(wd / "blob.plist"));
    EXPECT_EQ(fileText(wd / "fine.txt"), "nothing here\n");
}
