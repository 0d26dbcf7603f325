/*
 * Tests a reader that takes bit fields of up to 32 bits from a byte array, highest bit first, and
 * moves on by what it read. Each test follows one reader through a sequence of calls, so the
 * expected values depend on the order of the reads before them.
 */
#include <gtest/gtest.h>

#include "zxing/common/BitSource.h"
#include "zxing/common/Exception.h"

namespace common_bit_source_test {

using namespace zxing;

namespace {

// Takes ints so that values above 127 can be written plainly. Where char is signed they become
// negative, which the reader must undo.
ArrayRef<char> bytesOf(std::initializer_list<int> values) {
    ArrayRef<char> a(static_cast<int>(values.size()));
    int i = 0;
    for (int v : values) a[i++] = static_cast<char>(v);
    return a;
}

}  // namespace

TEST(BitSource, ReadsMostSignificantFirstAcrossBytes) {
    BitSource s(bytesOf({0xA5, 0x0F}));
    EXPECT_EQ(s.available(), 16);
    EXPECT_EQ(s.readBits(0), 0);
    EXPECT_EQ(s.available(), 16);
    EXPECT_EQ(s.readBits(4), 10);
    EXPECT_EQ(s.getByteOffset(), 0);
    EXPECT_EQ(s.getBitOffset(), 4);
    // The bytes are 1010 0101 and 0000 1111. After the first four bits, the next eight are 0101
    // 0000, which is 80.
    EXPECT_EQ(s.readBits(8), 80);
    EXPECT_EQ(s.available(), 4);
    EXPECT_EQ(s.readBits(4), 15);
    EXPECT_EQ(s.available(), 0);
}

TEST(BitSource, HighBytesAreUnsigned) {
    BitSource s(bytesOf({0xFF, 0x80, 0x01, 0xFE, 0x7F}));
    EXPECT_EQ(s.readBits(1), 1);
    EXPECT_EQ(s.readBits(3), 7);
    EXPECT_EQ(s.readBits(5), 0x1F);  // 4 bits of 0xFF then the top bit of 0x80
    EXPECT_EQ(s.getByteOffset(), 1);
    EXPECT_EQ(s.getBitOffset(), 1);
    // Nine bits are used up, so this takes the seven zero bits left of 0x80 and three full bytes.
    // A sign-extended byte would spoil the upper bits.
    EXPECT_EQ(s.readBits(31), static_cast<int>(0x0001FE7Fu));
    EXPECT_EQ(s.available(), 0);
}

TEST(BitSource, ThirtyTwoBitsKeepTheirPattern) {
    BitSource s(bytesOf({0xDE, 0xAD, 0xBE, 0xEF, 0x12}));
    EXPECT_EQ(static_cast<uint32_t>(s.readBits(32)), 0xDEADBEEFu);
    EXPECT_EQ(s.readBits(8), 0x12);
}

TEST(BitSource, RefusesTooManyBitsWithTheCountAsMessage) {
    BitSource s(bytesOf({1, 2, 3, 4, 5}));
    // 40 bits are available, so 33 fails on the limit per call alone, 41 exceeds both bounds, and
    // -1 is negative.
    for (int n : {33, 41, -1}) {
        try {
            s.readBits(n);
            FAIL() << n;
        } catch (const IllegalArgumentException& e) {
            EXPECT_EQ(std::string(e.what()), std::to_string(n));
        }
    }
    s.readBits(3);
    EXPECT_THROW(s.readBits(38), IllegalArgumentException);
    EXPECT_EQ(s.available(), 37);  // nothing consumed by a refusal
    // Skipping three bits shifts 0x0102030405 left by three, so the next 32 bits are 0x08101820
    // and the last five, 00101, give 5.
    EXPECT_EQ(s.readBits(32), 0x08101820);
    EXPECT_EQ(s.readBits(5), 5);
}

}  // namespace common_bit_source_test
