#include "redaction/Normalization.h"

#include <gtest/gtest.h>

using kelvarin::redaction::codePoints;
using kelvarin::redaction::composed;
using kelvarin::redaction::decomposed;

// Both spellings a Mac gives a name, in any script (file names decomposed,
// typed text composed).
TEST(Normalization, ComposedAndDecomposedOfAnyScript) {
    struct Case {
        const char* composed;
        const char* decomposed;
    } cases[] = {
        {"J\xC3\xB6rg", "Jo\xCC\x88rg"},               // Latin
        {"\xC7\x95", "U\xCC\x88\xCC\x84"},             // two marks
        {"\xE1\xBB\x87", "e\xCC\xA3\xCC\x82"},         // Vietnamese
        {"\xD0\x99", "\xD0\x98\xCC\x86"},              // Cyrillic
        {"\xCE\xAC", "\xCE\xB1\xCC\x81"},              // Greek
        {"\xE3\x81\x8C", "\xE3\x81\x8B\xE3\x82\x99"},  // kana
        {"\xEA\xB0\x80", "\xE1\x84\x80\xE1\x85\xA1"},  // Hangul
        {"plain", "plain"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(composed(c.decomposed), c.composed) << c.composed;
        EXPECT_EQ(decomposed(c.composed), c.decomposed) << c.composed;
        EXPECT_EQ(composed(c.composed), c.composed);
    }
    // Invalid UTF-8 stays as it is.
    EXPECT_EQ(composed("a\xFF"
                       "b"),
              "a\xFF"
              "b");
    EXPECT_EQ(decomposed("a\xC3"), "a\xC3");
}

TEST(Normalization, CodePoints) {
    auto cps = codePoints("a\xC3\xA4\xF0\x9F\x98\x80");
    ASSERT_TRUE(cps);
    EXPECT_EQ(*cps, (std::u32string{U'a', 0xE4, 0x1F600}));
    EXPECT_FALSE(codePoints("\xC3"));
    EXPECT_FALSE(codePoints("\xC3\x28"));
}
