// The fields of the zip and Mach-O readers and of the test fixtures that
// write them.
#include <gtest/gtest.h>

#include <string>

#include "platform/ByteOrder.h"

namespace platform = kelvarin::platform;
using platform::ByteOrder;

TEST(ByteOrder, FieldsReadAndWriteInEitherOrder) {
    // Nine bytes let the eight-byte read at offset 1 end exactly on the last one, 0xff, which
    // becomes the top byte in little-endian order.
    const std::string bytes("\x01\x02\x03\x04\x05\x06\x07\x88\xff", 9);
    EXPECT_EQ(platform::readUnsigned<uint16_t>(bytes, 0), 0x0201u);
    EXPECT_EQ(platform::readUnsigned<uint16_t>(bytes, 7), 0xff88u);  // high bytes stay unsigned
    EXPECT_EQ(platform::readUnsigned<uint32_t>(bytes, 1), 0x05040302u);
    EXPECT_EQ(platform::readUnsigned<uint32_t>(bytes, 1, ByteOrder::Big), 0x02030405u);
    EXPECT_EQ(platform::readUnsigned<uint64_t>(bytes, 1), 0xff88070605040302ull);
    EXPECT_EQ(platform::readUnsigned<uint64_t>(bytes, 0, ByteOrder::Big), 0x0102030405060788ull);

    for (ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
        std::string out = "ab";
        // Writing four bytes at offset 4 of a two-byte string grows it to eight; bytes 2 and 3 are
        // the gap filled with zeros.
        platform::writeUnsigned<uint32_t>(out, 4, 0xfeedfacf, order);
        ASSERT_EQ(out.size(), 8u) << "grown with zeros to hold the field";
        EXPECT_EQ(out.substr(0, 4), std::string("ab\0\0", 4));
        EXPECT_EQ(platform::readUnsigned<uint32_t>(out, 4, order), 0xfeedfacfu);
        platform::writeUnsigned<uint64_t>(out, 0, 0x0102030405060708ull, order);
        EXPECT_EQ(out.size(), 8u) << "written in place";
        EXPECT_EQ(platform::readUnsigned<uint64_t>(out, 0, order), 0x0102030405060708ull);
        // Looks at a raw byte because the round trips above would also pass if reading and writing
        // both swapped the two orders.
        EXPECT_EQ(out[0], order == ByteOrder::Little ? '\x08' : '\x01');
    }
}
