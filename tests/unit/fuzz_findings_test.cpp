// Inputs the fuzz targets under tests/fuzz found to fail, kept as plain
// regression tests so the default run guards them too.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/Plist.h"

namespace platform = kelvarin::platform;

namespace {

// A binary property list of the given objects (object 0 on top), with
// one-byte offsets and references.
std::string binaryPlist(const std::vector<std::string>& objects) {
    std::string b = "bplist00";
    std::string table;
    for (const auto& object : objects) {
        table += static_cast<char>(b.size());
        b += object;
    }
    const size_t tableAt = b.size();
    b += table;
    std::string trailer(32, '\0');
    trailer[6] = 1;                                   // offset size
    trailer[7] = 1;                                   // reference size
    trailer[15] = static_cast<char>(objects.size());  // object count
    trailer[31] = static_cast<char>(tableAt);         // offset table offset
    return b + trailer;
}

std::string binaryPlistWithOneObject(const std::string& object) { return binaryPlist({object}); }

// A UTF-16 string with a NUL in it made the library's copying getter assert
// and abort the whole process.
TEST(FuzzFindings, BinaryPlistUtf16StringWithNulKeepsEveryByte) {
    const std::string bytes = binaryPlistWithOneObject(std::string("\x63\0a\0\0\0b", 7));
    auto value = platform::parsePlist(bytes);
    ASSERT_TRUE(value);
    ASSERT_TRUE(value->string());
    EXPECT_EQ(*value->string(), std::string("a\0b", 3));
    EXPECT_EQ(value->description(), std::string("a\0b", 3));
}

// A UTF-16 dictionary key with a NUL made the library assert while handing
// out the key. Such files are refused; ASCII keys, which the library cuts at
// the NUL, and plain keys still read.
TEST(FuzzFindings, BinaryPlistDictionaryKeyWithNulIsRefusedNotFatal) {
    const std::string dict("\xd1\x01\x02", 3);
    const std::string value("\x51v", 2);
    struct Case {
        const char* name;
        std::string key;
        std::optional<std::string> readsAs;
    } cases[] = {
        {"plain ASCII key",
         std::string("\x52"
                     "ab",
                     3),
         "ab"},
        {"ASCII key with NUL",
         std::string("\x53"
                     "a\0b",
                     4),
         "a"},
        {"plain UTF-16 key", std::string("\x62\0a\0b", 5), "ab"},
        {"UTF-16 key with NUL", std::string("\x62\0a\0\0", 5), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = platform::parsePlist(binaryPlist({dict, c.key, value}));
        ASSERT_EQ(parsed.has_value(), c.readsAs.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->stringFor(*c.readsAs), "v");
        }
    }
}

}  // namespace
