#include <gtest/gtest.h>

#include <optional>

#include "PlistByPython.h"
#include "RedactionPlanting.h"
#include "ScopedTempDir.h"
#include "platform/FileSystem.h"
#include "platform/Plist.h"
#include "platform/Unicode.h"
#include "redaction/KnownValues.h"
#include "redaction/RedactionPass.h"
#include "redaction/Redactor.h"

namespace platform = kelvarin::platform;
using kelvarin::redaction::Kind;
using kelvarin::redaction::RedactionPass;
using kelvarin::redaction::Redactor;
using V = platform::PlistValue;

namespace {

// A person whose full name holds an ordinary word, a two-letter account,
// and an address met elsewhere in the run.
void addPeople(Redactor& r) {
    kelvarin::redaction::addAccountValues(r, {{501, 20, "demo", "/Users/demo", "Demo User", false},
                                              {502, 20, "jd", "/Users/jd", "", false}});
    r.addKnownValue(Kind::Serial, "C02ZK0ABJGH5");
}

std::string lowered(std::string s) { return platform::lowercased(s); }

// Text as an item of a bookmark holds it: a length and a type before it,
// padding after it.
std::string bookmarkItem(const std::string& text) {
    std::string out = "book";
    out += std::string("\x00\x00\x00\x00", 4);
    out[4] = static_cast<char>(text.size() & 0x7F);
    out += std::string("\x01\x01\x00\x00", 4);
    out += text;
    out += std::string("\x00\x00\x00\x10\x04\x00\x00", 7);
    return out;
}
constexpr size_t kItemHead = 12;

}  // namespace

// 8-bit text (ASCII, UTF-8) inside property-list data, binary and XML's
// base64 alike: each address kind is overwritten in place by the same rules
// as in text, the blob keeps its length and its binary bytes, and the list
// stays valid for our reader and for Python's plistlib; a dotted quad in a
// version position stays, byte for byte.
TEST(PropertyListData, AddressesInEightBitTextAreHiddenInPlaceAndVersionsStay) {
    struct Row {
        std::string text;   // the bookmark item's text
        std::string value;  // must not survive; empty: the text stays as it is
        std::string key = "Bookmark";
    } rows[] = {
        {"mailto:demo.smith@example.com", "demo.smith@example.com"},
        {"mailto:j\xC3\xBCrgen.br\xC3\xA4ndle@example.com", "br\xC3\xA4ndle@example"},
        {"mailto:demo.smith%40example.com", "demo.smith"},
        {"smb://192.168.1.20/share", "192.168.1.20"},
        {"afp://[2a02:1810:4d02:5b00::a8c1]/share", "2a02:1810"},
        {"addr fe80::1c42:a6ff:fe3b:9c10%en0", "fe80::1c42"},
        {"ether 3c:22:fb:1a:2b:3c", "3c:22:fb:1a:2b:3c"},
        {"id 3c-22-fb-1a-2b-3d", "3c-22-fb-1a-2b-3d"},
        {"file:///Users/jd/Documents/", "/jd/"},
        {"file:///Users/demo/Desktop/", "/demo/"},
        {"serial C02ZK0ABJGH5", "C02ZK0ABJGH5"},
        // Long text behind a short binary head is still binary data.
        {std::string(1500, '.') + " mailto:demo.smith@example.com", "demo.smith@example.com"},
        // Versions and what names no one stay.
        {"KorvoGuard 7.1.2.3", ""},
        {"KorvoGuard/7.1.2.3", ""},
        {"(7.1.2.3)", ""},
        {"CFBundleVersion 7.1.2.3", ""},
        {"7.1.2.3", "", "BookmarkVersion"},
        {"smb://127.0.0.1/share", ""},
        {"Bookmarks of the demo account", ""},
    };
    for (const auto& row : rows) {
        for (bool binary : {true, false}) {
            const std::string what = row.text + (binary ? " (binary)" : " (XML)");
            kelvarin::test::ScopedTempDir wd("kelvarin-plistdata");
            const std::string blob = bookmarkItem(row.text);
            V list = V::Dict{{row.key, V::Data{blob}}, {"Name", "Recent"}};
            const std::string path = wd / "recent.plist";
            platform::writeFileAtomically(
                path, binary ? platform::toBinaryPlist(list) : platform::toXmlPlist(list));
            Redactor r;
            addPeople(r);
            ASSERT_TRUE(r.prepare());
            RedactionPass pass(r, wd.path, wd / "tool.log");
            pass.run();
            ASSERT_TRUE(pass.leftOut().empty()) << what << ": " << pass.leftOut()[0].reason;
            EXPECT_EQ(kelvarin::test::plistReadersDisagree(path), "") << what;
            auto out = platform::readPlistFile(path);
            ASSERT_TRUE(out && out->get(row.key) && out->get(row.key)->data()) << what;
            const std::string& bytes = out->get(row.key)->data()->bytes;
            if (row.value.empty()) {
                EXPECT_EQ(bytes, blob) << what;
                continue;
            }
            ASSERT_EQ(bytes.size(), blob.size()) << what;
            // Only the text changed; the item's head and padding are whole.
            EXPECT_EQ(bytes.substr(0, kItemHead), blob.substr(0, kItemHead)) << what;
            EXPECT_EQ(bytes.substr(kItemHead + row.text.size()),
                      blob.substr(kItemHead + row.text.size()))
                << what;
            EXPECT_EQ(lowered(bytes).find(lowered(row.value)), std::string::npos)
                << what << ": " << bytes.substr(kItemHead, row.text.size());
            EXPECT_FALSE(r.holdsKnownValue(platform::readFile(path).value_or("")));
        }
    }
}

// The differential test of data: random text with values planted in every
// form, inside binary bytes; whatever the final check would flag in the
// data after it was overwritten in place, the rewriting missed. The data
// keeps its length and its binary bytes.
TEST(PropertyListData, WhatTheCheckFindsInDataTheRewritingHid) {
    namespace support = kelvarin::testsupport;
    Redactor r;
    support::addPlantedValues(r);
    ASSERT_TRUE(r.prepare());
    const std::string head("alis\x00\x02\x00\x00\x01\x01", 10), tail("\x00\x00\x10\x04", 4);
    for (uint64_t seed = 1; seed <= 1500; ++seed) {
        support::PlantingSource src(seed);
        const std::string text = support::plantedText(src, 6);
        const std::string out = r.maskInBinary(head + text + tail);
        ASSERT_EQ(out.size(), head.size() + text.size() + tail.size()) << "seed " << seed;
        EXPECT_EQ(out.substr(0, head.size()), head) << "seed " << seed;
        EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << "seed " << seed;
        ASSERT_FALSE(r.holdsKnownValue(out))
            << "seed " << seed << "\nin:  " << text << "\nout: " << out.substr(head.size());
    }
}

// A long run of text inside data is read a window at a time: a value or a
// version that a window's edge cuts is read whole all the same.
TEST(PropertyListData, ALongRunOfTextIsReadWholeAcrossItsWindows) {
    Redactor r;
    addPeople(r);
    ASSERT_TRUE(r.prepare());
    std::string text;
    const size_t rows = 400;
    for (size_t i = 0; i < rows; ++i)
        text += std::string(i % 11, '.') + " smb://192.168.1.20/s KorvoGuard 7.1.2.3 /Users/jd/";
    const std::string out = r.maskInBinary(bookmarkItem(text));
    ASSERT_EQ(out.size(), bookmarkItem(text).size());
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = 0; (at = out.find(what, at)) != std::string::npos; at += what.size()) ++n;
        return n;
    };
    EXPECT_EQ(count("smb://ipv4-1______/s KorvoGuard 7.1.2.3 /Users/##/"), rows);
    EXPECT_EQ(count("192.168"), 0u);
}

// A keyed archive inside data holding URLs, and a name field: the archive
// is rewritten as a list of its own, the field by its label.
TEST(PropertyListData, KeyedArchivesAndNameFieldsInBinaryLists) {
    kelvarin::test::ScopedTempDir wd("kelvarin-plistdata");
    V archive = V::Dict{
        {"$archiver", "NSKeyedArchiver"},
        {"$version", 100000},
        {"$top", V::Dict{{"root", V::Uid{1}}}},
        {"$objects", V::Array{"$null", V::Dict{{"NS.relative", V::Uid{2}}},
                              "smb://192.168.1.20/share", "mailto:demo.smith@example.com"}}};
    V list =
        V::Dict{{"LastName", "User"},     {"RealName", "user"},
                {"Role", "User"},         {"FirstName", "Demo"},
                {"Title", "User Manual"}, {"Server", V::Data{platform::toBinaryPlist(archive)}}};
    const std::string path = wd / "card.plist";
    platform::writeFileAtomically(path, platform::toBinaryPlist(list));
    Redactor r;
    addPeople(r);
    ASSERT_TRUE(r.prepare());
    RedactionPass pass(r, wd.path, wd / "tool.log");
    pass.run();
    ASSERT_TRUE(pass.leftOut().empty()) << pass.leftOut()[0].reason;
    EXPECT_EQ(kelvarin::test::plistReadersDisagree(path), "");
    auto out = platform::readPlistFile(path);
    ASSERT_TRUE(out);
    EXPECT_NE(out->stringFor("LastName"), "User");
    EXPECT_NE(lowered(out->stringFor("RealName").value_or("user")), "user");
    EXPECT_NE(out->stringFor("FirstName"), "Demo");
    EXPECT_EQ(out->stringFor("Role"), "User");
    EXPECT_EQ(out->stringFor("Title"), "User Manual");
    auto inner = platform::parsePlist(out->get("Server")->data()->bytes);
    ASSERT_TRUE(inner);
    const auto* objects = inner->get("$objects")->array();
    ASSERT_TRUE(objects && objects->size() == 4u);
    EXPECT_EQ(*(*objects)[2].string(), "smb://ipv4-1/share");
    EXPECT_EQ(*(*objects)[3].string(), "mailto:email1@redacted.invalid");
    EXPECT_EQ((*objects)[1].get("NS.relative")->uid()->value, 2u);
}

// The final check reads a property list as one: a text value next to its
// key (a name field, which a binary list's bytes hold apart), short strings
// whose marker byte before them is a letter, data that XML holds as base64,
// lists inside data. What it cannot read within bounds, it does not vouch for.
TEST(FinalCheck, ReadsAPropertyListsStringsNextToTheirKeys) {
    Redactor r;
    addPeople(r);
    ASSERT_TRUE(r.prepare());
    struct Row {
        V list;
        std::optional<bool> holds;
    } rows[] = {
        {V::Dict{{"LastName", "User"}}, true},
        {V::Dict{{"realName", "user"}}, true},
        {V::Dict{{"last_name", "USER"}}, true},
        {V::Dict{{"Surname", "User"}}, true},
        {V::Dict{{"People", V::Array{V::Dict{{"Family Name", "User"}}}}}, true},
        {V::Dict{{"Role", "User"}}, false},
        {V::Dict{{"LastName", "User Manual"}}, false},
        {V::Dict{{"MyLastName", "User"}}, false},
        {V::Dict{{"LastName", "user1"}}, false},
        {V::Dict{{"Owner", "Demo User"}}, true},
        {V::Dict{{"Demo User", 3}}, true},
        {V::Dict{{"Book", V::Data{bookmarkItem("/Users/jd/x")}}}, true},
        {V::Dict{{"Nested", V::Data{platform::toBinaryPlist(V::Dict{{"LastName", "User"}})}}},
         true},
    };
    for (const auto& row : rows) {
        for (bool binary : {true, false}) {
            const std::string bytes =
                binary ? platform::toBinaryPlist(row.list) : platform::toXmlPlist(row.list);
            const std::string what = platform::toXmlPlist(row.list) + (binary ? "binary" : "XML");
            EXPECT_EQ(r.plistHoldsKnownValue(bytes), row.holds) << what;
        }
    }
    // The search of the bytes alone does not see a name field in a binary
    // list, nor data in XML.
    EXPECT_FALSE(r.holdsKnownValue(platform::toBinaryPlist(V::Dict{{"LastName", "User"}})));
    EXPECT_FALSE(r.holdsKnownValue(
        platform::toXmlPlist(V::Dict{{"Book", V::Data{bookmarkItem("/Users/jd/x")}}})));
    EXPECT_EQ(r.plistHoldsKnownValue("bplist00 not a list"), std::nullopt);
    // References to one large object many times: bounded, not vouched for.
    V::Array many(5000, V(std::string(4096, 'x')));
    EXPECT_EQ(r.plistHoldsKnownValue(platform::toBinaryPlist(V::Dict{{"Many", many}})),
              std::nullopt);
}

namespace {

// A pass whose final check reads one file as it was before the rewrite:
// what the rewriting would have missed.
class PassCheckingTheOriginal : public RedactionPass {
  public:
    PassCheckingTheOriginal(Redactor& r, const std::string& wd, std::string file,
                            std::string original)
        : RedactionPass(r, wd, wd + "/tool.log"),
          file_(std::move(file)),
          original_(std::move(original)) {}

  protected:
    std::optional<platform::FileReader> openForCheck(const std::string& path) override {
        return RedactionPass::openForCheck(path == file_ ? original_ : path);
    }

  private:
    std::string file_, original_;
};

}  // namespace

// Where the check finds a value in a binary property list's field that the
// rewriting left, the list cannot take a placeholder of another length: it
// is left out and named as a failure.
TEST(FinalCheck, AFieldLeftInABinaryListIsAFailure) {
    kelvarin::test::ScopedTempDir wd("kelvarin-plistdata");
    kelvarin::test::ScopedTempDir aside("kelvarin-plistorig");
    const std::string list = platform::toBinaryPlist(V::Dict{{"LastName", "User"}});
    platform::writeFileAtomically(wd / "card.plist", list);
    platform::writeFileAtomically(aside / "card.plist", list);
    Redactor r;
    addPeople(r);
    ASSERT_TRUE(r.prepare());
    PassCheckingTheOriginal pass(r, wd.path, wd / "card.plist", aside / "card.plist");
    pass.run();
    ASSERT_EQ(pass.leftOut().size(), 1u);
    EXPECT_EQ(pass.leftOut()[0].path, "card.plist");
    EXPECT_EQ(pass.leftOut()[0].reason, "still holds a personal value");
    EXPECT_TRUE(pass.leftOut()[0].failure);
    EXPECT_FALSE(platform::attributesOfItem(wd / "card.plist"));
}

// What data cannot take in place (Latin-1 text, a value wrapped onto a
// second line) the check still finds, in binary and XML lists alike: the
// list is left out and named as a failure, never archived with the value.
TEST(FinalCheck, WhatDataCannotTakeInPlaceLeavesTheListOutAsAFailure) {
    for (const std::string& text :
         {std::string("Owner Br\xE4ndle, Demo"), std::string("serial C02ZK0\n    ABJGH5")}) {
        for (bool binary : {true, false}) {
            const std::string what = text + (binary ? " (binary)" : " (XML)");
            kelvarin::test::ScopedTempDir wd("kelvarin-plistdata");
            V list = V::Dict{{"Bookmark", V::Data{bookmarkItem(text)}}};
            platform::writeFileAtomically(wd / "recent.plist", binary
                                                                   ? platform::toBinaryPlist(list)
                                                                   : platform::toXmlPlist(list));
            Redactor r;
            addPeople(r);
            r.addKnownValue(Kind::FullName, "Br\xC3\xA4ndle, Demo");
            ASSERT_TRUE(r.prepare());
            RedactionPass pass(r, wd.path, wd / "tool.log");
            pass.run();
            ASSERT_EQ(pass.leftOut().size(), 1u) << what;
            EXPECT_EQ(pass.leftOut()[0].reason, "still holds a personal value") << what;
            EXPECT_TRUE(pass.leftOut()[0].failure) << what;
            EXPECT_FALSE(platform::attributesOfItem(wd / "recent.plist")) << what;
        }
    }
}
