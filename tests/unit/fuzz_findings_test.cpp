// Inputs the fuzz targets under tests/fuzz found to fail, kept as plain
// regression tests so the default run guards them too.

#include <gtest/gtest.h>

#include <string>

#include "platform/Plist.h"

namespace platform = kelvarin::platform;

namespace {

// The smallest binary property list: one top object at offset 8, one-byte
// offsets and references.
std::string binaryPlistWithOneObject(const std::string& object) {
    std::string b = "bplist00" + object;
    const size_t table = b.size();
    b += '\x08';
    std::string trailer(32, '\0');
    trailer[6] = 1;                                     // offset size
    trailer[7] = 1;                                     // reference size
    trailer[15] = 1;                                    // object count
    trailer[31] = static_cast<char>(table);             // offset table offset
    return b + trailer;
}

// A binary string with a NUL in it made the library's copying getter assert
// and abort the whole process.
TEST(FuzzFindings, BinaryPlistStringWithNulKeepsEveryByte) {
    const std::string bytes = binaryPlistWithOneObject(std::string("\x53" "a\0b", 4));
    auto value = platform::parsePlist(bytes);
    ASSERT_TRUE(value);
    ASSERT_TRUE(value->string());
    EXPECT_EQ(*value->string(), std::string("a\0b", 3));
    EXPECT_EQ(value->description(), std::string("a\0b", 3));
}

}  // namespace
