#include <gtest/gtest.h>

#include "RedactionPlanting.h"
#include "redaction/LeakCheck.h"
#include "redaction/Redactor.h"

using kelvarin::redaction::Kind;
using kelvarin::redaction::LeakCheck;
using kelvarin::redaction::Redactor;
namespace support = kelvarin::testsupport;

namespace {

LeakCheck& fixtureCheck() {
    static LeakCheck* check = [] {
        auto* c = new LeakCheck();
        c->add("alice", 0, LeakCheck::Position::Word);
        c->add("mark", 1, LeakCheck::Position::Account);
        c->add("M\xC3\xBCller", 2, LeakCheck::Position::Word);
        c->add("\xE5\xB1\xB1\xE7\x94\xB0", 3, LeakCheck::Position::Word);
        c->add("/Users/alice", 4, LeakCheck::Position::Word);
        c->add("Anna\xE2\x80\x99s MacBook Pro", 5, LeakCheck::Position::Word);
        c->add("C02XK0ABJGH5", 6, LeakCheck::Position::Word);
        EXPECT_TRUE(c->prepare());
        return c;
    }();
    return *check;
}

}  // namespace

// The rule of an occurrence as the check implements it: a value is one
// where no letter or digit of any script adjoins it (unless an escape ends
// there), an account that is a word only where it names the account.
TEST(LeakCheck, WhereAValueStartsAndEnds) {
    struct Case {
        const char* text;
        bool holds;
    } cases[] = {
        {"by alice.", true},
        {"alice's notes", true},
        {"alice\xE2\x80\x99s notes", true},  // typographic apostrophe ends a word
        {"malice aforethought", false},      // inside a word
        {"alice2", false},                   // a digit goes on
        {"x\xC3\xA4"
         "alice",
         false},                 // a letter of another script before
        {"\\u00e4alice", true},  // ... but an escape ends there
        {"%2Falice%2F", true},
        {"\\nalice", true},
        {"ALICE", true},
        {"Herr M\xC3\xBCller", true},
        {"Herr Mu\xCC\x88ller", true},  // decomposed
        {"Herr M%C3%BCller", true},
        {"Herr M\\U00fcller", true},     // NSString's escape
        {"Herr M\\303\\274ller", true},  // octal
        {"Herr M\xC3\xBCllers", false},
        {"\xE5\xB1\xB1\xE7\x94\xB0\xE3\x81\x95\xE3\x82\x93", true},  // no spaces in the script
        {"Bookmarks", false},  // an account that is a word ...
        {"The mark is set", false},
        {"/Users/mark/Library", true},  // ... only in an account's place
        {"\\/Users\\/mark\\/Library", true},
        {"%2FUsers%2Fmark", true},
        {"%252FUsers%252Fmark%252F", true},
        {"~mark", true},
        {"mark@example.com", true},
        {"/Applications/mark Studio.app", false},  // not a whole component
        {"/tmp/mark-notes.txt", false},
        {"/tmp/notes-mark.txt", false},
        {"User Name: Mark Smith (mark)", true},  // the short name of a full name
        {"{\"userName\" : \"mark\"}", true},     // an account's field
        {"<key>lastUserName</key>\n\t<string>mark</string>", true},
        {"Name: Mark Smith (mark)", false},
        {"{\"title\" : \"mark\"}", false},
        {"<key>userNames</key><string>mark</string>", false},
        {"{\"userName\" : \"mark twain\"}", false},
        {"\\/Users\\/alice\\/Desktop", true},
        {"%2FUsers%2Falice", true},
        {"Anna's MacBook Pro", true},
        {"Anna&#39;s MacBook Pro", true},
        {"C02XK0ABJGH5", true},
        {"4330324b584b3041424a474835", false},
        {"user1 and person2", false},
    };
    for (const auto& c : cases) EXPECT_EQ(fixtureCheck().holds(c.text), c.holds) << c.text;
}

TEST(LeakCheck, FindsWhereAndWhatAlsoAcrossALineBreak) {
    const std::string text = "a alice b\nM\xC3\xBCller C02XK0\n      ABJGH5 end";
    auto hits = fixtureCheck().find(text);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(text.substr(hits[0].s, hits[0].e - hits[0].s), "alice");
    EXPECT_EQ(hits[0].id, 0u);
    EXPECT_EQ(hits[1].id, 2u);
    // The wrapped serial: its first piece and its second.
    EXPECT_EQ(hits[2].id, 6u);
    EXPECT_EQ(text.substr(hits[2].s, hits[2].e - hits[2].s), "C02XK0");
    EXPECT_EQ(text.substr(hits[2].s2, hits[2].e2 - hits[2].s2), "ABJGH5");
    // Hits from an offset on only.
    EXPECT_EQ(fixtureCheck().find(text, 9).size(), 2u);
}

// What the check finds, the redactor masks with the value's placeholder
// (written the way the text was: a home in escaped JSON stays escaped).
TEST(LeakCheck, MaskingLeavesNothingAndKeepsTheForm) {
    Redactor r;
    r.addKnownValue(Kind::Account, "alice");
    r.addKnownValue(Kind::Home, "/Users/alice", "alice");
    r.addKnownValue(Kind::Serial, "C02XK0ABJGH5");
    ASSERT_TRUE(r.prepare());
    const std::string text = "{\"procPath\":\"\\/Users\\/alice\\/bin\",\"s\":\"C02XK0\n  ABJGH5\"}";
    std::string masked = r.maskLeaks(text);
    EXPECT_FALSE(r.holdsKnownValue(masked)) << masked;
    EXPECT_NE(masked.find("\\/Users\\/user1\\/bin"), std::string::npos) << masked;
    EXPECT_NE(masked.find("serial"), std::string::npos) << masked;
    EXPECT_EQ(r.maskedByCheck(), 2u);
    // In pieces, the same.
    Redactor::Mask mask(r);
    std::string out;
    std::string big(300000, 'x');
    big += " alice ";
    for (size_t at = 0; at < big.size(); at += 4099) mask.write(big.substr(at, 4099), out);
    mask.finish(out);
    EXPECT_EQ(out.size(), big.size());
    EXPECT_FALSE(r.holdsKnownValue(out));
    EXPECT_EQ(mask.places(), 1u);
}

// The differential test: random text with every planted form; whatever the
// check would flag in the rewritten text, the rewriting missed.
TEST(LeakCheck, WhatTheCheckWouldFlagTheRedactorHasHidden) {
    Redactor r;
    support::addPlantedValues(r);
    ASSERT_TRUE(r.prepare());
    for (uint64_t seed = 1; seed <= 3000; ++seed) {
        support::PlantingSource src(seed);
        std::string text = support::plantedText(src, 6);
        std::string out = r.redact(text);
        ASSERT_FALSE(r.holdsKnownValue(out))
            << "seed " << seed << "\nin:  " << text << "\nout: " << out;
    }
}
