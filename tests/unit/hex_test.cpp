// The one hex encoder and the names written with it.
#include "platform/Hex.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/SystemInfo.h"

namespace platform = kelvarin::platform;

TEST(Hex, EveryByteInEitherCase) {
    std::string all;
    // The counter is an int because a char could never reach 256 to end the loop.
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    const std::string lower = platform::hexEncode(all);
    ASSERT_EQ(lower.size(), 512u);
    EXPECT_EQ(lower.substr(0, 6), "000102");
    // Byte n starts at character 2n; this slice crosses from 9f to a0, where the leading digit
    // turns into a letter.
    EXPECT_EQ(lower.substr(0x9f * 2, 6), "9fa0a1");
    EXPECT_EQ(lower.substr(510), "ff");
    EXPECT_EQ(platform::hexEncode("\x0a\xbc\xff", platform::HexCase::Upper), "0ABCFF");
    EXPECT_EQ(platform::hexEncode(""), "");
}

TEST(Hex, UniqueNamesAreVersionFourUuidsInUpperCase) {
    // The fixed 4 marks the version, and the 8, 9, A or B the variant.
    const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    const std::string a = platform::makeUniqueName();
    EXPECT_TRUE(std::regex_match(a, uuid)) << a;
    EXPECT_NE(a, platform::makeUniqueName());
}
