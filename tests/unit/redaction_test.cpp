#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "ScopedTempDir.h"
#include "platform/FileSystem.h"
#include "platform/Hex.h"
#include "platform/Path.h"
#include "platform/Plist.h"
#include "platform/Unicode.h"
#include "redaction/KnownValues.h"
#include "redaction/Normalization.h"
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
    r.addKnownValue(Kind::Account, "bert");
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
        {"ether 3C-22-FB-1A-2B-3C = 3c:22:fb:1a:2b:3c", "ether mac1 = mac1"},
        {"ether 3c:22:fb:1a:2b:3c:4d", "ether 3c:22:fb:1a:2b:3c:4d"},
        // E-mail addresses.
        {"mail alice.smith+tag@corp.example.com.", "mail email1@redacted.invalid."},
        {"<a_b@mx-1.co.uk>", "<email1@redacted.invalid>"},
        {"mailto:bert@host.io?x", "mailto:email1@redacted.invalid?x"},
        // One placeholder per address in any letter case; ours stay as they are.
        {"Alice.Smith@Corp.Example.com alice.smith@corp.example.COM",
         "email1@redacted.invalid email1@redacted.invalid"},
        {"email7@redacted.invalid", "email7@redacted.invalid"},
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
    EXPECT_EQ(r.redact("bert logged in; then alice"), "user1 logged in; then user2");
    EXPECT_EQ(r.redact("ALICE and Bert"), "user2 and user1");
    // Homes follow their account; full names, hosts and identifiers.
    EXPECT_EQ(r.redact("/Users/alice/Library/Logs"), "/Users/user2/Library/Logs");
    EXPECT_EQ(r.redact("Alice Smith on alices-macbook-pro.local"), "person1 on host1.local");
    EXPECT_EQ(r.redact("file:///Users/Shared/Alice%20Smith/x"), "file:///Users/Shared/person1/x");
    EXPECT_EQ(r.redact("Serial: c02xk0abjgh5 UUID 4C4C4544-0031-3610-8051-B3C04F4C4B31"),
              "Serial: serial1 UUID hwuuid1");
    // Inside other text, but not inside other words.
    EXPECT_EQ(r.redact("alice_backup alice-2 \"alice\" alice's"),
              "user2_backup user2-2 \"user2\" user2's");
    EXPECT_EQ(r.redact("malice berty alice2 Bertcat"), "malice berty alice2 Bertcat");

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
    // Wrapped values, also at the cuts below.
    std::string wrapped =
        "Serial Number: C02XK0\n      ABJGH5\nUUID 4C4C4544-0031-3610-\r\n\t8051-B3C04F4C4B31\n";
    std::string text;
    for (int i = 0; i < 30; ++i) text += line + wrapped;
    // And one line of 40 KiB with values all along it.
    std::string longLine;
    while (longLine.size() < 40000) longLine += "x alice 10.20.30.40 ";
    text += longLine + "\n" + longLine;

    Redactor whole;
    addFixtureValues(whole);
    ASSERT_TRUE(whole.prepare());
    std::string want = whole.redact(text);
    EXPECT_EQ(want.find("alice"), std::string::npos);
    EXPECT_EQ(want.find("ABJGH5"), std::string::npos);
    EXPECT_FALSE(whole.holdsKnownValue(want));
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

// A file a user can write may hold one huge line: each shape, 1 MiB long,
// is rewritten whole, streamed and checked, and comes out right. (The
// reading of a candidate's line once went back to the line's start, and the
// search ahead for an "@" to the end of a run of digits and dots: hours on
// such a line.)
TEST(Redactor, OneHostileLongLineOfEachShape) {
    struct Case {
        std::string unit;
        std::string want;
        std::string head = "";  // once, before the units
    };
    const Case cases[] = {
        {"1.2.3.4 ", "ipv4-1 "},
        {"demo@example.com ", "email1@redacted.invalid "},
        {"aa:bb:cc:dd:ee:ff ", "aa:bb:cc:dd:ee:ff "},  // no line about a device
        {"ether aa:bb:cc:dd:ee:ff ", "ether mac1 "},
        {"Alice Smith ", "person1 "},
        {"user bob ", "user user1 "},  // a short account, after its label
        {"1.2.3.4.", "1.2.3.4."},      // one long dotted number
        {"version 1.2.3.4 ", "version 1.2.3.4 "},
        {"a.b.c.d@e.", "a.b.c.d@e."},
        // Of a part before the "@" longer than the search reads, its last
        // 256 bytes go with the domain.
        {std::string(300, 'x') + "@example.com ",
         std::string(44, 'x') + "email1@redacted.invalid "},
        // Digits that would keep an ls row's start alive for every name after
        // it: a row's start is looked for only near the line's start.
        {"bob ", "bob ", "drwxr-xr-x " + std::string(512 << 10, '1') + " "},
    };
    for (const Case& c : cases) {
        std::string line = c.head, want = c.head;
        while (line.size() < (1u << 20)) {
            line += c.unit;
            want += c.want;
        }
        Redactor r;
        addFixtureValues(r);
        r.addKnownValue(Kind::Account, "bob");
        ASSERT_TRUE(r.prepare());
        EXPECT_TRUE(r.redact(line) == want) << c.unit;
        Redactor::Stream stream(r);
        std::string out;
        for (size_t off = 0; off < line.size(); off += 65536)
            stream.write(std::string_view(line).substr(off, 65536), out);
        stream.finish(out);
        EXPECT_TRUE(out == want) << c.unit;
        Redactor::Mask check(r);
        std::string checked;
        check.write(out, checked);
        check.finish(checked);
        EXPECT_EQ(check.places(), 0u) << c.unit;
    }
}

TEST(Redactor, CheckSeeksEveryEncodingButSparesPlaceholders) {
    Redactor r;
    addFixtureValues(r);
    r.addKnownValue(Kind::Account, "user");      // a name that is also a placeholder stem
    r.addKnownValue(Kind::Account, "redacted");  // and one inside the e-mail placeholder
    ASSERT_TRUE(r.prepare());
    struct Case {
        std::string text;
        bool holds;
    } cases[] = {
        {"x Alice y", true},
        {"x alice-smith Alice%20Smith", true},
        {"c02xk0abjgh5", true},
        // The rule of an occurrence is the rewriter's: inside another word
        // is none.
        {"malice", false},
        {"0x" + std::string("C02XK0ABJGH5") + "ff", false},
        {"0x" + std::string("C02XK0ABJGH5") + " ff", false},
        {"x-C02XK0ABJGH5.", true},
        // The encodings the rewriter knows, sought on their own.
        {"path=%252FUsers%252Falice", true},
        {std::string("a\0l\0i\0c\0e\0", 10), true},  // UTF-16LE
        {std::string("\0A\0l\0i\0c\0e", 10), true},  // UTF-16BE
        {"4330325848304142 4a474835", false},        // hex cut in two
        {"<43303258 4b30414", false},
        {"<433032584b304142 4a474835>", false},
        {"<433032584b3041424a474835000000>", true},  // ioreg hex
        {"4c4c454400313610805 1b3c04f4c4b31", false},
        {"4C4C4544003136108051B3C04F4C4B31", true},  // UUID without dashes
        // An ordinary-word account only where it names the account.
        {"a user here", false},
        {"/home/user/x and user@host", true},
        {"  User Name: Demo Person (user)", true},
        {"{\"lastUserName\": \"user\"}", true},
        {"<key>userName</key>\n    <string>User</string>", true},
        {"User Name: Demo (x) (user)", false},
        {"Name: Demo (user)", false},
        {"\"userNames\" : \"user\"", false},
        {"<key>title</key><string>user</string>", false},
        {"user1 ~user2 and email3@redacted.invalid /Users/user2", false},
        // A long value wrapped by a tool: one line break (LF or CRLF, blanks
        // around it) between two of its characters.
        {"Serial Number: C02XK0\n      ABJGH5", true},
        {"c02xk0abj \r\n\tGH5", true},
        {"4C4C4544-0031-3610-\r\n  8051-B3C04F4C4B31", true},
        {"<433032584b304142\n     4a474835>", true},  // ioreg hex, wrapped
        {"C02XK0-\n ABJGH5", false},                  // another character at the break
        {"C02XK0\n\nABJGH5", false},                  // two breaks
        {"serial1\n  ABJGH5 C02XK0\n", false},
        {"mali\nce", false},  // a short value is not sought across lines
    };
    for (const auto& c : cases) EXPECT_EQ(r.holdsKnownValue(c.text), c.holds) << c.text;

    // Across piece boundaries.
    std::string text(100000, 'x');
    text += " alice ";
    text += std::string(100000, 'y');
    std::string wrapped(100000, 'x');
    wrapped += "\n/Users/al  \r\n" + std::string(40, ' ') + "ice/Library\n";
    wrapped += std::string(100000, 'y');
    for (size_t piece : {1u, 3u, 5003u, 100003u}) {
        for (const std::string* t : {&text, &wrapped}) {
            Redactor::Check c(r);
            for (size_t off = 0; off < t->size(); off += piece)
                c.write(std::string_view(*t).substr(off, piece));
            EXPECT_TRUE(c.finish()) << piece;
        }
    }
}

namespace {

std::string lowered(std::string s) { return platform::lowercased(s); }

// A machine like the ones privacy reviews are made on: account "demo" (an
// ordinary word), a two-letter account, an account named "cafe", a full
// name with an umlaut, the names the Mac gives itself and its Wi-Fi.
void addReviewValues(Redactor& r) {
    kelvarin::redaction::addAccountValues(
        r,
        {{501, 20, "demo", "/Users/demo", "Brändle, Demo", false},
         {502, 20, "jd", "/Users/jd", "", false},
         {503, 20, "cafe", "/Users/cafe", "", false},
         // Typed with Japanese input: an ideographic space, a katakana
         // middle dot.
         {504, 20, "yamada", "/Users/yamada", "\u5c71\u7530\u3000\u592a\u90ce", false},
         {505, 20, "zoe", "/Users/zoe", "\u30be\u30fc\u30a4\u30fb\u30ca\u30ab\u30e0\u30e9", false},
         {506, 20, "jose", "/Users/jose", "Jos\u00e9 Strau\u00df", false},
         // Accounts that are English words.
         {507, 20, "mark", "/Users/mark", "Mark Smith", false},
         {508, 20, "will", "/Users/will", "Zo\u00eb \u00c5ngstr\u00f6m-Nakamura", false}});
    kelvarin::redaction::addHostValues(r, "Demos-MacBook-Pro");
    r.addKnownValue(Kind::Serial, "C02ZK0ABJGH5");
    r.addKnownValue(Kind::HardwareUUID, "4C4C4544-0031-3610-8051-B3C04F4C4B31");
    r.addKnownValue(Kind::WiFi, "HomeNet 7590 JD");
    r.addKnownValue(Kind::WiFi, "Hotel Guest Net");
}

}  // namespace

// One row per leak and per damage a privacy review found: the value in the
// form a Mac writes it, and whether it must be hidden or kept as it is.
TEST(Redactor, FormsOfPersonalValuesAndWhatStaysReadable) {
    enum Want { Hidden, Kept };
    struct Row {
        std::string text;
        std::string value;  // must not survive (Hidden); the whole text stays (Kept)
        Want want;
        kelvarin::redaction::FileRules rules = {};
        std::string secondPiece = {};  // a wrapped value's piece on the next line
    };
    const kelvarin::redaction::FileRules versions{.versions = true};
    const kelvarin::redaction::FileRules browserReport{.extensionIds = true};
    const kelvarin::redaction::FileRules prefsJs{.extensionPrefs = true};
    const Row rows[] = {
        // Wi-Fi names, joined and known.
        {"Associated to HomeNet 7590 JD (channel 6)", "HomeNet 7590 JD", Hidden},
        {"<string>Hotel Guest Net</string>", "Hotel Guest Net", Hidden},
        // The local host name, also as Bonjour gives it.
        {"Dec 16 10:00:01 Demos-MacBook-Pro kernel[0]: x", "Demos-MacBook-Pro", Hidden},
        {"crash_Demos-MacBook-Pro.local_2026.ips", "Demos-MacBook-Pro", Hidden},
        // Serial number and hardware UUID in every case, as ioreg hex, without dashes.
        {"serial c02zk0abjgh5 seen", "c02zk0abjgh5", Hidden},
        {"\"serial-number\" = <" + platform::hexEncode("C02ZK0ABJGH5") + "000000000000>",
         platform::hexEncode("C02ZK0ABJGH5"), Hidden},
        {"uuid=4C4C4544003136108051B3C04F4C4B31;", "4C4C4544003136108051B3C04F4C4B31", Hidden},
        // The home folder percent-encoded: "/" as %2F, %2f and %252F.
        {"path=%2FUsers%2Fdemo%2FLibrary", "%2FUsers%2Fdemo", Hidden},
        {"path=%2fusers%2fdemo%2flibrary", "%2fusers%2fdemo", Hidden},
        {"u=%252FUsers%252Fdemo%252Fx", "%252FUsers%252Fdemo", Hidden},
        // Each part of the full name; composed, decomposed, JSON, form-encoded, Latin-1.
        {"Familie Brändle", "Brändle", Hidden},
        {"Familie BRÄNDLE", "BRÄNDLE", Hidden},
        {"/Users/Shared/Bra\xCC\x88ndle/", "Bra\xCC\x88ndle", Hidden},
        {"{\"name\":\"Br\\u00e4ndle, Demo\"}", "Br\\u00e4ndle", Hidden},
        {"name=Br%C3%A4ndle%2C+Demo&x=1", "Br%C3%A4ndle", Hidden},
        {"owner Br\xE4ndle", "Br\xE4ndle", Hidden},
        // Name parts of two Han characters, and parts split where Japanese
        // input puts an ideographic space or a middle dot.
        {"\u5171\u6709\u8005: \u5c71\u7530\u3055\u3093", "\u5c71\u7530", Hidden},
        {"\u592a\u90ce\u306eMac", "\u592a\u90ce", Hidden},
        {"\u30ca\u30ab\u30e0\u30e9\u69d8", "\u30ca\u30ab\u30e0\u30e9", Hidden},
        // A letter whose capital is two letters: "ß" typed as "ss" in any
        // case, and the capital sharp s.
        {"Familie Strauss", "Strauss", Hidden},
        // Names without their marks, as macOS writes them into a local host
        // name and people into addresses and folder names.
        {"/Users/Shared/Brandle Fotos/", "Brandle", Hidden},
        {"Jose Strauss", "Jose", Hidden},
        {"FAMILIE STRAU\u1e9e", "STRAU\u1e9e", Hidden},
        // E-mail addresses percent- and JSON-encoded, with a non-ASCII domain.
        {"to=demo.b%40corp.example.com&x", "demo.b%40corp.example.com", Hidden},
        {"\"demo.b\\u0040corp.example.com\"", "corp.example.com", Hidden},
        {"mail an jd@bücher.example.de", "bücher", Hidden},
        // MAC addresses: no leading zeros, dotted, bare hex and ioreg's <...>.
        {"ether 3c:a6:2f:1:2:a", "3c:a6:2f:1:2:a", Hidden},
        {"Wi-Fi a483.e712.3456 up", "a483.e712.3456", Hidden},
        {"\"IOMACAddress\" = <a483e7123456>", "a483e7123456", Hidden},
        {"en0: ether A483E7123456", "A483E7123456", Hidden},
        // An IPv4 address inside a host name.
        {"from ip-192-168-77-23.example.net", "192-168-77-23", Hidden},
        // Versions stay versions.
        {"UpdDaemon version: 7.1.2.3", "", Kept},
        {"Version:             7.1 (7.1.2.3)", "", Kept},
        {"\"CFBundleVersion\" = \"10.2.0.41\";", "", Kept},
        {"UpdDaemon 7.1.2.3 helper 10.2.0.41", "", Kept, versions},
        {"version 10.15 from 10.1.2.3", "10.1.2.3", Hidden},
        // Thread labels, C++ scopes and hex dumps of crash reports.
        {"Thread 1:: Dispatch queue: com.example.db", "", Kept},
        {"2  libdb.dylib  Db::add(int) + 40", "", Kept},
        {"Thread 0 crashed with 0x10: de:ad:be:ef:00:11", "", Kept},
        {"cafe::x and cafe:: x", "cafe", Hidden},
        // Extension identifiers in browser reports and prefs.js.
        {"    \"adblocker@example.net.xpi\",", "", Kept, browserReport},
        {"user_pref(\"extensions.webextensions.uuids\", "
         "\"{\\\"search-helper@example.com\\\":\\\"a1\\\"}\");",
         "", Kept, prefsJs},
        {"user_pref(\"services.sync.username\", \"brandle@example.org\");", "brandle@example.org",
         Hidden, prefsJs},
        // Short and ordinary-word account names stay words; hidden where
        // they name the account.
        {"demo mode in /Applications/Demo Studio.app", "", Kept},
        {"JD terms, base64 aGVsbG8gjdXJk", "", Kept},
        {"home /Users/demo/x", "/demo", Hidden},
        {"~jd/.zshrc", "~jd", Hidden},
        {"drwxr-xr-x   3 jd  staff   96 Dec 16 10:00 x", " jd ", Hidden},
        {"Owner: jd", ": jd", Hidden},
        {"uid=502(jd) gid=20(staff)", "(jd)", Hidden},
        {"/private/tmp/jd/x", "/jd/", Hidden},
        // The short name after a full name, and account fields keyed in
        // JSON and property lists (the login window's own key).
        {"      User Name: Zo\u00eb \u00c5ngstr\u00f6m-Nakamura (will)", "(will)", Hidden},
        {"      User Name: Mark Smith (mark)", "(mark)", Hidden},
        {"{\"userName\" : \"mark\", \"state\" : 1}", "\"mark\"", Hidden},
        {"<key>lastUserName</key>\n\t<string>mark</string>", ">mark<", Hidden},
        {"<key>Owner</key><string>jd</string>", ">jd<", Hidden},
        {"Bookmarks will be kept; \"title\" : \"mark\"", "", Kept},
        // sudo's log line and the last column of "ls -l /Users".
        {"Dec 18 09:00:00 Demos-MacBook-Pro sudo[811]:     mark : TTY=ttys000 ; PWD=/ ; "
         "USER=root ; COMMAND=/usr/bin/true",
         " mark ", Hidden},
        {"drwxr-xr-x+ 12 mark  staff  384 Dec 16 09:00 mark\n", " mark\n", Hidden},
        {"-rw-r--r--   1 root  wheel  12 Dec 16 2025 will", " will", Hidden},
        // Long values wrapped onto a second line: LF, CRLF, blanks before
        // the break and indentation after it.
        {"Serial Number: C02ZK0\n      ABJGH5\n", "C02ZK0", Hidden, {}, "ABJGH5"},
        {"Hardware UUID: 4C4C4544-0031-3610-8051-\r\n  B3C04F4C4B31\r\n",
         "4C4C4544-0031",
         Hidden,
         {},
         "B3C04F4C4B31"},
        {"opened /Users/de  \n\t\tmo/Library", "/Users/de", Hidden, {}, "\tmo/"},
        {"Dec 16 10:00:01 Demos-Mac\n    Book-Pro kernel[0]: x",
         "Demos-Mac",
         Hidden,
         {},
         "Book-Pro"},
        {"Associated to HomeNet 75\r\n  90 JD (channel 6)", "HomeNet 75", Hidden, {}, "90 JD"},
        {"\"serial-number\" = <" + platform::hexEncode("C02ZK0ABJGH5").substr(0, 16) + "\n    " +
             platform::hexEncode("C02ZK0ABJGH5").substr(16) + "00000000>",
         platform::hexEncode("C02ZK0ABJGH5").substr(0, 16),
         Hidden,
         {},
         platform::hexEncode("C02ZK0ABJGH5").substr(16)},
        // What only looks like a wrapped value stays: other characters, a
        // longer word, two breaks, a value whole on its line.
        {"Serial Number: C02ZK0\n      XYZ123\n", "", Kept},
        {"Serial Number: C02ZK0\n      ABJGH5X\n", "", Kept},
        {"Serial Number: C02ZK0\n\n      ABJGH5\n", "", Kept},
        {"host Demos-MacBook-Pro\n  .local", "Demos-MacBook-Pro", Hidden},
    };
    for (const auto& row : rows) {
        Redactor r;
        addReviewValues(r);
        ASSERT_TRUE(r.prepare());
        r.setFileRules(row.rules);
        std::string out = r.redact(row.text);
        if (row.want == Kept) {
            EXPECT_EQ(out, row.text) << "changed: " << row.text;
        } else {
            EXPECT_EQ(lowered(out).find(lowered(row.value)), std::string::npos)
                << row.value << " survives in " << out;
            EXPECT_FALSE(r.holdsKnownValue(out)) << out;
        }
        if (!row.secondPiece.empty()) {
            EXPECT_EQ(lowered(out).find(lowered(row.secondPiece)), std::string::npos)
                << row.secondPiece << " survives in " << out;
            // The line structure stays; the final check sees the value
            // wrapped as it was.
            EXPECT_EQ(std::count(out.begin(), out.end(), '\n'),
                      std::count(row.text.begin(), row.text.end(), '\n'))
                << out;
            EXPECT_TRUE(r.holdsKnownValue(row.text)) << row.text;
        }
    }
    // A parsed property list's account field (the login window's key).
    Redactor r;
    addReviewValues(r);
    ASSERT_TRUE(r.prepare());
    EXPECT_EQ(r.redactField("lastUserName", "mark"), "user1");
    EXPECT_EQ(r.redactField("title", "mark"), "mark");
}

// A serial number wrapped at each of its places, with either line end,
// rewritten whole and as a stream of single bytes.
TEST(Redactor, WrappedAtEveryPlaceOfTheValue) {
    const std::string serial = "C02ZK0ABJGH5";
    for (size_t at = 1; at < serial.size(); ++at) {
        for (const char* eol : {"\n", "\r\n"}) {
            std::string text = "Serial Number: " + serial.substr(0, at) + eol + "      " +
                               serial.substr(at) + " (system)\n";
            Redactor whole;
            addReviewValues(whole);
            ASSERT_TRUE(whole.prepare());
            EXPECT_TRUE(whole.holdsKnownValue(text)) << text;
            std::string out = whole.redact(text);
            const std::string want =
                "Serial Number: " + ph(whole, serial) + eol + "       (system)\n";
            EXPECT_EQ(out, want) << text;
            EXPECT_FALSE(whole.holdsKnownValue(out)) << out;

            Redactor r;
            addReviewValues(r);
            ASSERT_TRUE(r.prepare());
            Redactor::Stream stream(r);
            std::string streamed;
            for (char c : text) stream.write(std::string_view(&c, 1), streamed);
            stream.finish(streamed);
            EXPECT_EQ(streamed, want) << text;
        }
    }
}

TEST(Redactor, OneValueOnePlaceholderAcrossItsForms) {
    Redactor r;
    addReviewValues(r);
    ASSERT_TRUE(r.prepare());
    std::string out = r.redact(
        "Brändle / BRA\xCC\x88NDLE / Br\\u00e4ndle / Br%C3%A4ndle / Br\xE4ndle; "
        "C02ZK0ABJGH5 c02zk0abjgh5 <" +
        platform::hexEncode("C02ZK0ABJGH5") + ">; cafe::x cafe:: x");
    std::string name = ph(r, "Brändle"), serial = ph(r, "C02ZK0ABJGH5"), cafe = ph(r, "cafe");
    EXPECT_EQ(out, name + " / " + name + " / " + name + " / " + name + " / " + name + "; " +
                       serial + " " + serial + " <" + serial + ">; " + cafe + "::x " + cafe +
                       ":: x");
    // Placeholders are never rewritten again: a second pass changes nothing.
    EXPECT_EQ(r.redact(out), out);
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
            {502, 20, "bert", "/Volumes/Home/bert", "bert", false},
            {503, 20, "carol", "/Users/Carol Jones", "Carol Jones", false},
            {89, 89, "_mysql", "/var/empty", "MySQL Server", true}});
    ASSERT_TRUE(r.prepare());
    EXPECT_EQ(r.redact("root _mysql alice Alice Smith /Volumes/Home/bert/x bert"),
              "root _mysql user1 person1 /Volumes/Home/user2/x user2");
    // A home not named after its account keeps only its folder.
    EXPECT_EQ(r.redact("/Users/Carol Jones/Desktop"), "/Users/home2/Desktop");
}

// System accounts are no one; names that are words are hidden only where
// they stand as a name or an account.
TEST(KnownValues, SystemAccountsAreNoOneAndWordsOnlyAsNames) {
    Redactor r;
    kelvarin::redaction::addAccountValues(
        r, {{0, 0, "root", "/var/root", "System Administrator", true},
            {4294967294u, 4294967294u, "nobody", "/var/empty", "Unprivileged User", false},
            {248, 248, "_spotlight", "/var/empty", "Spotlight", true},
            {501, 20, "mark", "/Users/mark", "Mark Admin", false},
            {502, 20, "will", "/Users/will", "Will Mac", false},
            {503, 20, "demo", "/Users/demo", "Demo User", false},
            {504, 20, "anne", "/Users/anne", "Anne-Marie Br\xC3\xA4ndle", false}});
    kelvarin::redaction::addSoftwareValues(
        r, "      User Name: System Administrator (root)\n      Computer Name: Lab\n");
    ASSERT_TRUE(r.prepare());
    for (const auto& [kind, value] : r.knownValues())
        for (const char* system :
             {"root", "nobody", "System Administrator", "_spotlight", "Unprivileged User"})
            EXPECT_NE(value, system);
    // Placeholders in a known order.
    r.redact("/Users/mark /Users/will Demo User Marie Br\xC3\xA4ndle");
    r.redact("Last Name: User\nLast Name: Admin\nLast Name: Mac\nFirst Name: Demo\n");
    const std::string mark = ph(r, "mark"), will = ph(r, "will");
    const std::string user = ph(r, "User"), admin = ph(r, "Admin"), mac = ph(r, "Mac");
    struct Case {
        std::string in, out;
    } cases[] = {
        {"The daemon will restart", "The daemon will restart"},
        {"Bookmarks are willing to mark it", "Bookmarks are willing to mark it"},
        {"owner root wheel /private/var/root", "owner root wheel /private/var/root"},
        {"apps/applogs/user\nUSER   PID %CPU\nAdmin Mac",
         "apps/applogs/user\nUSER   PID %CPU\nAdmin Mac"},
        {"/Users/mark/Library /Users/will/", "/Users/" + mark + "/Library /Users/" + will + "/"},
        {"{\"procPath\":\"\\/Users\\/will\\/bin\"}",
         "{\"procPath\":\"\\/Users\\/" + will + "\\/bin\"}"},
        {"%2FUsers%2Fmark%2F ~will", "%2FUsers%2F" + mark + "%2F ~" + will},
        {"[501] [mark] [/Users/mark]", "[501] [" + mark + "] [/Users/" + mark + "]"},
        {"mark      123   0.0  0.1 launchd", mark + "      123   0.0  0.1 launchd"},
        {"-rw-r--r--  1 will  staff  12 x", "-rw-r--r--  1 " + will + "  staff  12 x"},
        {"/Applications/Demo Studio.app notes-demo.txt Demo-Version",
         "/Applications/Demo Studio.app notes-demo.txt Demo-Version"},
        {"Demo User logged in", ph(r, "Demo User") + " logged in"},
        // A name part that is a word, as the whole value of a name field.
        {"Last Name: User\nFirst Name: Demo",
         "Last Name: " + user + "\nFirst Name: " + ph(r, "demo")},
        {"{\"lastName\" : \"User\", \"role\" : \"User\"}",
         "{\"lastName\" : \"" + user + "\", \"role\" : \"User\"}"},
        {"RealName = Admin;\nfull_name='Mac'",
         "RealName = " + admin + ";\nfull_name='" + mac + "'"},
        {"<key>LastName</key>\n\t<string>Mac</string>",
         "<key>LastName</key>\n\t<string>" + mac + "</string>"},
        // ... and nowhere else: not inside a longer value, not under other labels.
        {"Last Name: User Manual\nUser Name: User\nlastNameUser\nSurname: Users",
         "Last Name: User Manual\nUser Name: User\nlastNameUser\nSurname: Users"},
        {"Marie\xE2\x80\x99s file, Br\xC3\xA4ndle's",
         ph(r, "Marie") + "\xE2\x80\x99s file, " + ph(r, "Br\xC3\xA4ndle") + "'s"},
    };
    for (const auto& c : cases) {
        std::string out = r.redact(c.in);
        EXPECT_EQ(out, c.out) << c.in;
        EXPECT_FALSE(r.holdsKnownValue(out)) << out;
    }
}

// Dotted quads where diagnostics put versions stay byte for byte; addresses
// in address positions go.
TEST(Redactor, DiagnosticsStayByteIdentical) {
    Redactor r;
    addFixtureValues(r);
    ASSERT_TRUE(r.prepare());
    const char* kept[] = {
        "KorvoGuard 7.1.2.3 started",
        "KorvoGuard/7.1.2.3 (Macintosh)",
        "com.korvo.kext (7.1.2.3)",
        "installer: Installed \"KorvoGuard\" (7.1.2.3)",
        "/Library/Korvo/7.1.2.3/bin/agent",
        "{\"build\":\"7.1.2.3\",\"bundleVersion\" : \"7.1.2.4\"}",
        "0x104c8c000 - 0x104c9ffff com.korvo.agent (6.0 - 6.0.1.234) <UUID> /x",
        "Version: 7.1 (7.1.2.3)",
        "Thread 3:: Dispatch queue: com.apple.root",
        "magic 0xCAFEBABE at 3c:22",
        "Bookmarks of users",
        // A property list's build field, a URL path's component, a name in
        // capitals off a network line.
        "<key>Build</key><string>7.1.2.3</string>",
        "<key>CFBundleVersion</key>\n\t<string>7.1.2.3</string>",
        "korvod: update from https://update.vandrell.example/korvo/7.1.2.3/KorvoGuard.pkg",
        "KORVO 7.1.2.3 started",
    };
    for (const char* text : kept) EXPECT_EQ(r.redact(text), text);
    struct Case {
        const char* in;
        const char* out;
    } hidden[] = {
        {"tcp4  0 0  10.0.0.5.443  17.57.146.20.52311  ESTABLISHED",
         "tcp4  0 0  ipv4-1.443  ipv4-2.52311  ESTABLISHED"},
        {"connected to 10.0.0.6 (KorvoGuard 7.1.2.3)", "connected to ipv4-3 (KorvoGuard 7.1.2.3)"},
        {"PING example.net (10.0.0.8): 56 data bytes", "PING example.net (ipv4-4): 56 data bytes"},
        {"version 7.1 from 10.0.0.7", "version 7.1 from ipv4-5"},
        {"from 10.0.0.7.8080 via 10.0.0.9/24", "from ipv4-5.8080 via ipv4-6/24"},
        {"MAC 3c-22-fb-1a-2b-3c", "MAC mac1"},
        {"device id 3c22fb1a2b3d", "device id mac2"},
        {"\"ARPResolvedHardwareAddress\" = \"3c:22:fb:1a:2b:3e\"",
         "\"ARPResolvedHardwareAddress\" = \"mac3\""},
        {"{\"3c:22:fb:1a:2b:3f\":{\"rssi\":-50}}", "{\"mac4\":{\"rssi\":-50}}"},
        {"Roamed from 3c:22:fb:1a:2b:40", "Roamed from mac5"},
        // arp's bracketed address, ping's first (its word is no product's).
        {"? (192.168.178.1) at 3c:a6:2f:0a:0b:0c on en0 ifscope [ethernet]",
         "? (ipv4-7) at mac6 on en0 ifscope [ethernet]"},
        {"PING 192.168.178.31 (192.168.178.31): 56 data bytes",
         "PING ipv4-8 (ipv4-8): 56 data bytes"},
    };
    for (const auto& c : hidden) EXPECT_EQ(r.redact(c.in), c.out) << c.in;
    // A parsed property list's build and version fields.
    EXPECT_EQ(r.redactField("CFBundleVersion", "7.1.2.3"), "7.1.2.3");
    EXPECT_EQ(r.redactField("Build", "7.1.2.3"), "7.1.2.3");
    EXPECT_EQ(r.redactField("ServerAddress", "10.0.0.5"), "ipv4-1");
}

TEST(RedactionPass, RewritesTextPlistsNamesAndLinksAndLeavesOutBinaries) {
    kelvarin::test::ScopedTempDir wd("kelvarin-redact");
    const std::string log = wd / "tool.log";
    platform::writeFileAtomically(log, "[info]collected for alice\n");
    int logFd = ::open(log.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(logFd, 0);
    platform::createDirectories(wd / "system");
    platform::writeFileAtomically(wd / "system/users.txt", "alice 501 /Users/alice\nbert 502\n",
                                  0640);
    platform::writeFileAtomically(wd / "system/net.txt", "bert at 10.0.0.9\nalice at 10.0.0.9\n");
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

    const std::string alice = ph(r, "alice"), bert = ph(r, "bert");
    EXPECT_NE(alice, bert);
    // The same placeholder for the same value across two files.
    EXPECT_EQ(fileText(wd / "system/users.txt"),
              alice + " 501 /Users/" + alice + "\n" + bert + " 502\n");
    EXPECT_EQ(fileText(wd / "system/net.txt"), bert + " at ipv4-1\n" + alice + " at ipv4-1\n");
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

namespace {

// A pass whose final check cannot open one file (one the rewriting read).
class PassWithAnUnreadableFile : public RedactionPass {
  public:
    PassWithAnUnreadableFile(Redactor& r, const std::string& wd, std::string unreadable)
        : RedactionPass(r, wd, wd + "/tool.log"), unreadable_(std::move(unreadable)) {}

  protected:
    std::optional<platform::FileReader> openForCheck(const std::string& path) override {
        if (path == unreadable_) return std::nullopt;
        return RedactionPass::openForCheck(path);
    }

  private:
    std::string unreadable_;
};

std::vector<std::string> leftOutLines(const RedactionPass& pass) {
    std::vector<std::string> left;
    for (const auto& item : pass.leftOut())
        left.push_back(item.path + ": " + item.reason + (item.failure ? " (failure)" : ""));
    std::sort(left.begin(), left.end());
    return left;
}

}  // namespace

// The final check masks in text what the rewriting could not reach (an
// address found by pattern, met again in a spelling the pattern does not
// know); it leaves out, as a failure, only what it cannot rewrite (binary
// data) or cannot read, and never vouches for an unread file.
TEST(RedactionPass, TheFinalCheckMasksTextAndLeavesOutOnlyWhatItCannotRewriteOrRead) {
    kelvarin::test::ScopedTempDir wd("kelvarin-redact");
    platform::writeFileAtomically(wd / "mail.txt", "from bob@corp.example.com\n");
    platform::writeFileAtomically(wd / "query.txt", "GET /?to=bob%2540corp.example.com\n");
    platform::writeFileAtomically(wd / "unread.txt", "nothing personal\n");
    platform::writeFileAtomically(wd / "fine.txt", "nothing here\n");
    // A dotted quad hidden as an address in one file stays a version in
    // another: only the rewriter reads where it stands.
    platform::writeFileAtomically(wd / "net.txt", "connected to 10.0.0.7\n");
    platform::writeFileAtomically(wd / "agent.log", "KorvoGuard 10.0.0.7 started\n");
    // A bookmark inside a property list: the account that is a word is
    // hidden in its path in place. A serial number a tool wrapped onto a
    // second line inside binary data is not rewritten there; the check
    // finds it, and binary data cannot take a placeholder of another length.
    auto bookmarked = [](const std::string& text) {
        return platform::toBinaryPlist(platform::PlistValue::Dict{
            {"Bookmark", platform::PlistValue::Data{std::string("book\x00\x01\x02", 7) + text +
                                                    std::string("\x00\x03", 2)}}});
    };
    platform::writeFileAtomically(wd / "recent.plist", bookmarked("/Users/mark/Documents"));
    platform::writeFileAtomically(wd / "wrapped.plist", bookmarked("serial C02XK0\n  ABJGH5"));
    Redactor r;
    r.addKnownValue(Kind::Account, "mark");
    r.addKnownValue(Kind::Serial, "C02XK0ABJGH5");
    ASSERT_TRUE(r.prepare());
    PassWithAnUnreadableFile pass(r, wd.path, wd / "unread.txt");
    pass.run();
    EXPECT_EQ(leftOutLines(pass),
              (std::vector<std::string>{"unread.txt: could not be checked (failure)",
                                        "wrapped.plist: still holds a personal value (failure)"}));
    auto recent = platform::readPlistFile(wd / "recent.plist");
    ASSERT_TRUE(recent);
    EXPECT_EQ(recent->get("Bookmark")->data()->bytes.substr(7, 21), "/Users/####/Documents");
    EXPECT_FALSE(platform::attributesOfItem(wd / "unread.txt"));
    EXPECT_EQ(fileText(wd / "mail.txt"), "from email1@redacted.invalid\n");
    EXPECT_EQ(fileText(wd / "query.txt"), "GET /?to=email1@redacted.invalid\n");
    EXPECT_EQ(fileText(wd / "fine.txt"), "nothing here\n");
    EXPECT_EQ(fileText(wd / "net.txt"), "connected to ipv4-1\n");
    EXPECT_EQ(fileText(wd / "agent.log"), "KorvoGuard 10.0.0.7 started\n");
    EXPECT_EQ(pass.maskedFiles(), 1u);
    EXPECT_EQ(r.maskedByCheck(), 1u);
}

// A file named with an encoded home gets a valid new name, no "/" in it.
// Text is checked in memory for the e-mail and MAC addresses found so far;
// an IPv4 address is sought in UTF-16 alone, which only text with a NUL
// byte can hold: such text is read once more when the rewriting is done.
TEST(RedactionPass, TextWithAnAddressInUtf16IsReadAgainAfterTheRewrite) {
    kelvarin::test::ScopedTempDir wd("kelvarin-redact");
    std::string quad16;
    for (char c : std::string("10.0.0.7")) quad16.append(1, c).append(1, '\0');
    std::string filler;
    for (int i = 0; i < 40; ++i) filler += "nothing personal on this line\n";
    platform::writeFileAtomically(wd / "net.log",
                                  "connected to 10.0.0.7\n" + filler + "blob " + quad16 + "\n");
    Redactor r;
    ASSERT_TRUE(r.prepare());
    RedactionPass pass(r, wd.path, wd / "tool.log");
    pass.run();
    EXPECT_TRUE(pass.leftOut().empty());
    EXPECT_EQ(fileText(wd / "net.log"), "connected to ipv4-1\n" + filler + "blob ipv4-1\n");
    EXPECT_EQ(pass.maskedFiles(), 1u);
}

TEST(RedactionPass, ARenamedItemsNewNameIsValid) {
    kelvarin::test::ScopedTempDir wd("kelvarin-redact");
    platform::writeFileAtomically(wd / "%2FUsers%2Fdemo.txt", "x\n");
    platform::writeFileAtomically(wd / "%2FUsers%2Fdemo%2FDesktop.txt", "y\n");
    Redactor r;
    r.addKnownValue(Kind::Account, "demo");
    r.addKnownValue(Kind::Home, "/Users/demo", "demo");
    ASSERT_TRUE(r.prepare());
    RedactionPass pass(r, wd.path, wd / "tool.log");
    pass.run();
    EXPECT_TRUE(pass.leftOut().empty());
    EXPECT_EQ(fileText(wd / "%2FUsers%2Fuser1.txt"), "x\n");
    EXPECT_EQ(fileText(wd / "%2FUsers%2Fuser1%2FDesktop.txt"), "y\n");
}

namespace {

std::string utf16le(std::string_view ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

}  // namespace

// A keyed archive (objects referred to by UID) holding a bookmark-like data
// blob with UTF-16 text and a nested property list with non-ASCII text.
TEST(RedactionPass, PropertyListDataAndKeyedArchivesAreRewrittenInPlace) {
    using V = platform::PlistValue;
    kelvarin::test::ScopedTempDir wd("kelvarin-redact");
    std::string bookmark = std::string("book\x10\x00\x00\x00", 8) +
                           utf16le("/Users/demo/Documents") + std::string("\x00\x00\x08\x00", 4) +
                           utf16le("C02ZK0ABJGH5") + std::string("\x00\x00", 2);
    std::string nested = platform::toBinaryPlist(V::Dict{{"Owner", "Brändle, Demo"}});
    V archive = V::Dict{{"$archiver", "NSKeyedArchiver"},
                        {"$version", 100000},
                        {"$top", V::Dict{{"root", V::Uid{1}}}},
                        {"$objects", V::Array{"$null",
                                              V::Dict{{"NS.string", V::Uid{2}},
                                                      {"bookmark", V::Data{bookmark}},
                                                      {"nested", V::Data{nested}}},
                                              "Demos-MacBook-Pro"}}};
    platform::writeFileAtomically(wd / "archive.plist", platform::toBinaryPlist(archive));
    Redactor r;
    addReviewValues(r);
    ASSERT_TRUE(r.prepare());
    RedactionPass pass(r, wd.path, wd / "tool.log");
    pass.run();
    EXPECT_TRUE(pass.leftOut().empty());

    auto out = platform::readPlistFile(wd / "archive.plist");
    ASSERT_TRUE(out);
    const auto* objects = out->get("$objects")->array();
    ASSERT_TRUE(objects && objects->size() == 3u);
    // The object references are still references.
    ASSERT_TRUE(out->get("$top")->get("root")->uid());
    EXPECT_EQ(out->get("$top")->get("root")->uid()->value, 1u);
    ASSERT_TRUE((*objects)[1].get("NS.string")->uid());
    EXPECT_EQ((*objects)[1].get("NS.string")->uid()->value, 2u);
    EXPECT_EQ(*(*objects)[2].string(), ph(r, "Demos-MacBook-Pro"));
    // The blob keeps its length and layout; its text is hidden.
    const std::string& masked = (*objects)[1].get("bookmark")->data()->bytes;
    EXPECT_EQ(masked.size(), bookmark.size());
    EXPECT_EQ(masked.substr(0, 8), bookmark.substr(0, 8));
    EXPECT_EQ(masked.find(utf16le("demo")), std::string::npos);
    EXPECT_EQ(masked.find(utf16le("C02ZK0ABJGH5")), std::string::npos);
    EXPECT_NE(masked.find(utf16le(ph(r, "C02ZK0ABJGH5"))), std::string::npos);
    auto inner = platform::parsePlist((*objects)[1].get("nested")->data()->bytes);
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->stringFor("Owner"), ph(r, "Brändle, Demo"));
    EXPECT_FALSE(r.holdsKnownValue(fileText(wd / "archive.plist")));
}

// Every kind inside a property list, XML and binary: UTF-16 text in a data
// blob (an alias, a bookmark; base64 <data> in XML), in either byte order,
// and a name field. The same text in a text file makes the final check
// seek the addresses too. The list is kept, each blob keeps its length,
// and nothing personal is left in it.
TEST(RedactionPass, EveryKindInPropertyListDataIsHiddenAndTheListKept) {
    using V = platform::PlistValue;
    struct Row {
        std::string text;   // as the blob holds it
        std::string value;  // must not survive
    } rows[] = {
        {"/Users/jd/Documents", "/jd/"},
        {"/Users/demo/Desktop", "/Users/demo"},
        {"Br\xC3\xA4ndle", "Br\xC3\xA4ndle"},
        {"Demos-MacBook-Pro.local", "Demos-MacBook-Pro"},
        {"C02ZK0ABJGH5", "C02ZK0ABJGH5"},
        {"Hotel Guest Net", "Hotel Guest Net"},
        {"mailto:jd.smith@corp.example.com", "jd.smith@corp.example.com"},
        {"smb://10.20.30.40/share", "10.20.30.40"},
        {"ether 3c:22:fb:1a:2b:3c", "3c:22:fb:1a:2b:3c"},
        {"addr fe80::1c42:a6ff:fe3b:9c10", "fe80::1c42:a6ff:fe3b:9c10"},
    };
    auto utf16 = [](std::string_view utf8, bool bigEndian) {
        std::string out;
        const auto cps = kelvarin::redaction::codePoints(utf8);
        for (char32_t c : *cps) {
            char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
            out += bigEndian ? hi : lo;
            out += bigEndian ? lo : hi;
        }
        return out;
    };
    for (const auto& row : rows) {
        for (bool binary : {true, false}) {
            kelvarin::test::ScopedTempDir wd("kelvarin-redact");
            const std::string le = std::string("book\x10\x00\x00\x00", 8) + utf16(row.text, false) +
                                   std::string("\x00\x00\x08", 3);
            const std::string be = std::string("alis\x00\x01", 6) + utf16(row.text, true);
            V list = V::Dict{{"bookmark", V::Data{le}},
                             {"alias", V::Data{be}},
                             {"LastName", "Demo"},
                             {"Comment", "Demo"}};
            platform::writeFileAtomically(wd / "recent.plist", binary
                                                                   ? platform::toBinaryPlist(list)
                                                                   : platform::toXmlPlist(list));
            platform::writeFileAtomically(wd / "seen.txt", row.text + "\n");
            Redactor r;
            addReviewValues(r);
            ASSERT_TRUE(r.prepare());
            RedactionPass pass(r, wd.path, wd / "tool.log");
            pass.run();
            const std::string what = row.text + (binary ? " (binary)" : " (XML)");
            EXPECT_EQ(leftOutLines(pass), std::vector<std::string>{}) << what;
            auto out = platform::readPlistFile(wd / "recent.plist");
            ASSERT_TRUE(out) << what;
            for (const char* key : {"bookmark", "alias"}) {
                const std::string& bytes = out->get(key)->data()->bytes;
                const std::string& was = std::string(key) == "bookmark" ? le : be;
                EXPECT_EQ(bytes.size(), was.size()) << what;
                EXPECT_EQ(bytes.substr(0, 6), was.substr(0, 6)) << what;
                for (bool bigEndian : {false, true})
                    EXPECT_EQ(lowered(bytes).find(lowered(utf16(row.value, bigEndian))),
                              std::string::npos)
                        << key << ": " << what;
            }
            // The name word only in its field.
            EXPECT_EQ(out->stringFor("LastName"), ph(r, "demo")) << what;
            EXPECT_EQ(out->stringFor("Comment"), "Demo") << what;
            EXPECT_FALSE(r.holdsKnownValue(fileText(wd / "recent.plist"))) << what;
        }
    }
}

// Older reports name the host the Mac had when they were written.
TEST(KnownValues, HostNamesOfOlderReportsFromTheirFileNames) {
    struct Case {
        const char* name;
        const char* host;  // "" when none is taken
    } cases[] = {
        {"Safari_2023-04-01-101500_Old-MacBook-Pro.crash", "Old-MacBook-Pro"},
        {"Kernel_2022-11-03-080001_Demos-iMac.panic", "Demos-iMac"},
        {"WindowServer_2021-01-05-120000_mac-mini-2.hang", "mac-mini-2"},
        {"com.example.sync_agent_2022-06-30-235959_Lab7.spin", "Lab7"},
        {"ExcUserFault_korvod_2023-02-02-020202_Old-MacBook-Pro.diag", "Old-MacBook-Pro"},
        // Not plausible as a host: too short, digits only, other characters,
        // an ordinary word.
        {"Thing_2020-10-10-101010_host.example.org.crash", ""},
        {"Safari_2023-04-01-101500_Server.crash", ""},
        {"Safari_2023-04-01-101500_MacBook-Pro.crash", ""},  // a model, not a name
        {"Safari_2023-04-01-101500_iMac.crash", ""},
        // Newer reports name no host; a name that ends in its date has none.
        {"Safari-2024-03-01-101500.ips", ""},
        {"Safari_2023-04-01-101500_Old-MacBook-Pro.ips", ""},
        {"Safari_2023-04-01-101500.crash", ""},
        {"Safari_2023-04-01-101500_2023-04-01-101501.crash", ""},
        // No date before it: process names and the like.
        {"Safari_Helper.crash", ""},
        {"my_tool_crash.crash", ""},
        {"Safari_2023-04-01-101500_ab.crash", ""},
        {"Safari_2023-04-01-101500_12345.crash", ""},
        {"Safari_2023-04-01-101500_bad host!.crash", ""},
        {"Safari_2023-04-01-101500_localhost.crash", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kelvarin::redaction::reportHostName(c.name), c.host) << c.name;
}

// The values come from the machine: its names, its hardware query and its
// Wi-Fi preferences, also when the run's own hardware report failed.
TEST(KnownValues, LearnedFromTheMachineAndSaidWhenUnreadable) {
    using kelvarin::redaction::Machine;
    using V = platform::PlistValue;
    std::map<std::string, std::string> tools = {
        {"/usr/sbin/scutil --get ComputerName", "Demo’s MacBook Pro\n"},
        {"/usr/sbin/scutil --get LocalHostName", "Demos-MacBook-Pro\n"},
        {"/usr/sbin/ioreg -rd1 -c IOPlatformExpertDevice",
         "+-o J314sAP  <class IOPlatformExpertDevice>\n"
         "    \"IOPlatformSerialNumber\" = \"C02ZK0ABJGH5\"\n"
         "    \"IOPlatformUUID\" = \"4C4C4544-0031-3610-8051-B3C04F4C4B31\"\n"},
        {"/usr/sbin/networksetup -listallhardwareports",
         "Hardware Port: Ethernet\nDevice: en1\n\nHardware Port: Wi-Fi\nDevice: en0\n"},
        {"/usr/sbin/networksetup -getairportnetwork en0",
         "Current Wi-Fi Network: HomeNet 7590 JD\n"},
    };
    std::map<std::string, std::string> files = {
        {"/Library/Preferences/com.apple.wifi.known-networks.plist",
         platform::toBinaryPlist(V::Dict{
             {"wifi.network.ssid.Hotel Guest Net", V::Dict{{"SSID", V::Data{"Hotel Guest Net"}}}},
             {"wifi.network.ssid.HomeNet 7590 JD",
              V::Dict{{"SSID", V::Data{"HomeNet 7590 JD"}}}}})},
    };
    Machine machine;
    machine.run = [&](const std::vector<std::string>& c) -> std::optional<std::string> {
        std::string line;
        for (const auto& a : c) line += (line.empty() ? "" : " ") + a;
        auto it = tools.find(line);
        if (it == tools.end()) return std::nullopt;
        return it->second;
    };
    machine.read = [&](const std::string& p) -> std::optional<std::string> {
        auto it = files.find(p);
        if (it == files.end()) return std::nullopt;
        return it->second;
    };
    machine.accounts = [] {
        return std::optional<std::vector<platform::UserAccount>>(
            {{501, 20, "demo", "/Users/demo", "Brändle, Demo", false}});
    };
    machine.kernelHostName = [] { return std::string("demos-mbp.corp.example.com"); };
    // Reports written under names the Mac had before, in the system's and
    // the user's folders and their Retired folders.
    std::map<std::string, std::vector<std::string>> folders = {
        {"/Library/Logs/DiagnosticReports",
         {"Kernel_2022-11-03-080001_Demos-iMac.panic", "Safari-2024-03-01-101500.ips"}},
        {"/Library/Logs/DiagnosticReports/Retired", {"korvod_2021-05-05-050505_Lab-Mac-7.crash"}},
        {"/Users/demo/Library/Logs/DiagnosticReports/Retired",
         {"Mail_2023-04-01-101500_Old-MacBook-Pro.hang", "Mail_2023-04-01-101500.hang"}},
    };
    std::vector<std::string> listedAsUser;
    auto lister = [&](bool asUser) {
        return [&, asUser](const std::string& dir) -> std::optional<std::vector<std::string>> {
            if (asUser) listedAsUser.push_back(dir);
            auto it = folders.find(dir);
            if (it == folders.end()) return std::nullopt;
            return it->second;
        };
    };
    machine.list = lister(false);
    machine.listAsUser = lister(true);
    machine.userReportFolders = {"/Users/demo/Library/Logs/DiagnosticReports"};

    auto kindsOf = [](const Redactor& r) {
        std::map<std::string, std::vector<std::string>> byKind;
        for (const auto& [kind, value] : r.knownValues())
            byKind[kelvarin::redaction::kindName(kind)].push_back(value);
        return byKind;
    };
    {
        Redactor r;
        auto readable = kelvarin::redaction::learnKnownValues(r, machine, "/nowhere");
        auto byKind = kindsOf(r);
        using L = std::vector<std::string>;
        EXPECT_EQ(byKind["serial number"], L{"C02ZK0ABJGH5"});
        EXPECT_EQ(byKind["hardware UUID"], L{"4C4C4544-0031-3610-8051-B3C04F4C4B31"});
        EXPECT_EQ(byKind["host name"],
                  (L{"Demo’s MacBook Pro", "Demos-MacBook-Pro", "Demos-MacBook-Pro.local",
                     "demos-mbp.corp.example.com", "demos-mbp", "Demos-iMac", "Demos-iMac.local",
                     "Lab-Mac-7", "Lab-Mac-7.local", "Old-MacBook-Pro", "Old-MacBook-Pro.local"}));
        // The user's folders only with the user's rights.
        EXPECT_EQ(listedAsUser, (L{"/Users/demo/Library/Logs/DiagnosticReports",
                                   "/Users/demo/Library/Logs/DiagnosticReports/Retired"}));
        EXPECT_EQ(byKind["Wi-Fi network"], (L{"HomeNet 7590 JD", "Hotel Guest Net"}));
        EXPECT_EQ(byKind["full name"], (L{"Brändle, Demo", "Brandle, Demo", "Brändle", "Brandle"}));
        for (size_t k = 0; k < kelvarin::redaction::kKindCount; ++k)
            EXPECT_EQ(readable[k], k != static_cast<size_t>(Kind::ProvisioningID)) << k;
    }
    {
        // No hardware query answers and no Wi-Fi source: those kinds are
        // said to be unreadable, not silently empty.
        tools.erase("/usr/sbin/ioreg -rd1 -c IOPlatformExpertDevice");
        tools.erase("/usr/sbin/networksetup -getairportnetwork en0");
        files.clear();
        Redactor r;
        auto readable = kelvarin::redaction::learnKnownValues(r, machine, "/nowhere");
        for (Kind k : {Kind::Serial, Kind::HardwareUUID, Kind::ProvisioningID, Kind::WiFi})
            EXPECT_FALSE(readable[static_cast<size_t>(k)]) << kelvarin::redaction::kindName(k);
        EXPECT_TRUE(readable[static_cast<size_t>(Kind::Account)]);
        EXPECT_TRUE(readable[static_cast<size_t>(Kind::Host)]);
    }
}
