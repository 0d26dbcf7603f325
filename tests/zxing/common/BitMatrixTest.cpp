/*
 * Exercises a bit matrix that keeps each row in a whole number of 32-bit words, so y * rowSize + x
 * / 32 gives the word of a position. It covers construction over new or adopted storage, argument
 * checks with their exact messages, and the operations that copy, invert or rotate the bits.
 * Widths that are no multiple of 32 leave spare bits at the end of each row. Inversion sets them
 * and rotation clears them, so code reading raw words must not take them for pixels.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "zxing/common/BitMatrix.h"
#include "zxing/common/Exception.h"

namespace common_bit_matrix_test {

using namespace zxing;

namespace {

// Turns the outcome of a call into text so that messages can be compared directly. Other exception
// types pass through and fail the test, and the marker for no exception cannot be mistaken for a
// real message.
std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const IllegalArgumentException& e) {
        return e.what();
    }
    return "<no exception>";
}

// The same seed gives the same matrix, so a failing position can be reproduced. About half of the
// bits are set.
Ref<BitMatrix> randomMatrix(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    Ref<BitMatrix> m(new BitMatrix(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (rng() & 1) m->set(x, y);
    return m;
}

}  // namespace

TEST(BitMatrix, LayoutAndRowSize) {
    BitMatrix m(33, 2);
    EXPECT_EQ(m.getRowSize(), 2);
    EXPECT_EQ(m.getBits()->size(), 4);
    m.set(32, 1);
    // Row 1 starts at word 1 * 2 = 2, and column 32 is bit 0 of the next word, hence word 3 with
    // value 1.
    EXPECT_EQ((*m.getBits())[3], 1);
    m.set(31, 0);
    EXPECT_EQ(static_cast<uint32_t>((*m.getBits())[0]), 0x80000000u);
    EXPECT_TRUE(m.get(32, 1));
    EXPECT_FALSE(m.get(32, 0));
    BitMatrix square(5);
    EXPECT_EQ(square.getWidth(), 5);
    EXPECT_EQ(square.getHeight(), 5);
    EXPECT_EQ(square.getRowSize(), 1);
}

TEST(BitMatrix, DimensionsMustBePositive) {
    // Covers the square, the two-sided and the adopting constructor. The adopting one gets a valid
    // row size and a one-word array, so the zero width is the reason for its refusal.
    for (auto f : std::vector<std::function<void()>>{
             [] { BitMatrix(0); }, [] { BitMatrix(3, 0); }, [] { BitMatrix(-1, 3); },
             [] { BitMatrix(0, 1, 1, std::make_shared<SmartArray<int>>(1)); }}) {
        EXPECT_EQ(messageOf(f), "Both dimensions must be greater than 0");
    }
}

TEST(BitMatrix, AdoptingConstructorSharesAndChecksStorage) {
    auto words = std::make_shared<SmartArray<int>>(6);
    BitMatrix m(40, 3, 2, words);
    m.set(33, 2);
    // Row 2 starts at word 4 and column 33 is bit 1 of word 5, so the value is 2. The write is
    // visible through the caller's pointer because the matrix does not copy the array.
    EXPECT_EQ((*words)[5], 2);
    // Storage too small for height × rowSize, or a row size that cannot
    // hold the width, would be read past its end by inline access.
    EXPECT_THROW(BitMatrix(40, 4, 2, words), IllegalArgumentException);
    // Four rows of two words need 8 words where 6 exist; one word per row holds 32 columns, too
    // few for 40.
    EXPECT_THROW(BitMatrix(40, 3, 1, words), IllegalArgumentException);
    EXPECT_THROW(BitMatrix(40, 3, 2, nullptr), IllegalArgumentException);
    // A wider row size than needed is taken as given.
    BitMatrix wide(10, 2, 3, words);
    wide.set(0, 1);
    // The given row size sets the stride, not the width: row 1 begins at word 3, although 10
    // columns would fit in one word.
    EXPECT_EQ((*words)[3], 1);
}

TEST(BitMatrix, FlipTogglesAndChecksPosition) {
    BitMatrix m(10, 10);
    m.flip(3, 4);
    EXPECT_TRUE(m.get(3, 4));
    m.flip(3, 4);
    EXPECT_FALSE(m.get(3, 4));
    EXPECT_THROW(m.flip(10, 0), IllegalArgumentException);
    EXPECT_THROW(m.flip(0, -1), IllegalArgumentException);
}

TEST(BitMatrix, SetRegionSetsExactlyTheRectangle) {
    BitMatrix m(70, 6);
    // Columns 30..64 touch three words per row: the top two bits of the first, the whole second
    // and the lowest bit of the third.
    m.setRegion(30, 1, 35, 4);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 70; ++x) EXPECT_EQ(m.get(x, y), x >= 30 && x < 65 && y >= 1 && y < 5) << x << "," << y;
}

TEST(BitMatrix, SetRegionChecksInOrder) {
    BitMatrix m(10, 10);
    EXPECT_EQ(messageOf([&] { m.setRegion(-1, 0, 5, 5); }), "Left and top must be nonnegative");
    // Two rules are broken at once, and the message shows that the position is checked before the
    // size.
    EXPECT_EQ(messageOf([&] { m.setRegion(-1, 0, 0, 5); }), "Left and top must be nonnegative");
    EXPECT_EQ(messageOf([&] { m.setRegion(0, 0, 0, 5); }), "Height and width must be at least 1");
    EXPECT_EQ(messageOf([&] { m.setRegion(0, 0, 5, 0); }), "Height and width must be at least 1");
    EXPECT_EQ(messageOf([&] { m.setRegion(6, 0, 5, 5); }), "The region must fit inside the matrix");
    EXPECT_EQ(messageOf([&] { m.setRegion(0, 6, 5, 5); }), "The region must fit inside the matrix");
    // Left plus width would overflow an int and could wrap to a negative number that passes a
    // simple comparison, so the check must not depend on that sum.
    EXPECT_EQ(messageOf([&] { m.setRegion(1, 1, 2147483647, 1); }), "The region must fit inside the matrix");
    EXPECT_FALSE(m.getTopLeftOnBit().size() > 0);  // nothing changed
    // 5 + 5 = 10 ends exactly at the border, which is still inside.
    m.setRegion(5, 5, 5, 5);
    EXPECT_TRUE(m.get(9, 9));
}

TEST(BitMatrix, GetRowReusesLongEnoughArrays) {
    BitMatrix m(40, 3);
    m.set(0, 1);
    m.set(39, 1);
    Ref<BitArray> row = m.getRow(1, Ref<BitArray>());
    EXPECT_EQ(row->getSize(), 40);
    EXPECT_TRUE(row->get(0));
    EXPECT_TRUE(row->get(39));
    EXPECT_EQ(row->getNextSet(1), 39);

    Ref<BitArray> longRow(new BitArray(100));
    longRow->set(90);
    Ref<BitArray> same = m.getRow(1, longRow);
    EXPECT_EQ(same.get(), longRow.get());
    // A 40-column row copies two words, bits 0..63, so bit 90 in the third survives. A caller
    // reusing a longer array must stop at the matrix width.
    EXPECT_TRUE(longRow->get(90));  // words beyond the matrix row keep their bits
    EXPECT_TRUE(longRow->get(39));

    Ref<BitArray> shortRow(new BitArray(39));
    Ref<BitArray> fresh = m.getRow(0, shortRow);
    // 39 bits occupy two words just as 40 do, yet the array is replaced: the size in bits decides,
    // not the word count.
    EXPECT_NE(fresh.get(), shortRow.get());
    EXPECT_EQ(fresh->getSize(), 40);
    EXPECT_THROW(m.getRow(3, Ref<BitArray>()), IllegalArgumentException);
}

TEST(BitMatrix, TopLeftAndBottomRightOnBits) {
    BitMatrix m(64, 10);
    // With no bit set the result is an empty array, so callers must check the size before reading
    // x at index 0 and y at index 1.
    EXPECT_EQ(m.getTopLeftOnBit().size(), 0);
    EXPECT_EQ(m.getBottomRightOnBit().size(), 0);
    m.set(5, 2);
    m.set(40, 7);
    SmartArray<int> tl = m.getTopLeftOnBit();
    SmartArray<int> br = m.getBottomRightOnBit();
    ASSERT_EQ(tl.size(), 2);
    ASSERT_EQ(br.size(), 2);
    EXPECT_EQ(tl[0], 5);
    EXPECT_EQ(tl[1], 2);
    EXPECT_EQ(br[0], 40);
    EXPECT_EQ(br[1], 7);
    m.set(63, 9);
    EXPECT_EQ(m.getBottomRightOnBit()[0], 63);
    EXPECT_EQ(m.getBottomRightOnBit()[1], 9);
}

TEST(BitMatrix, InverseBinarySetsSpareBitsToo) {
    Ref<BitMatrix> m = randomMatrix(40, 3, 1);
    Ref<BitMatrix> inv = m->getInverseBinary();
    EXPECT_EQ(inv->getWidth(), 40);
    EXPECT_EQ(inv->getRowSize(), 2);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 40; ++x) EXPECT_NE(inv->get(x, y), m->get(x, y));
    // Bits 40..63 of each row were clear, now set.
    EXPECT_EQ(static_cast<uint32_t>((*inv->getBits())[1]) >> 8, 0xFFFFFFu);
    EXPECT_NE(inv->getBits().get(), m->getBits().get());
}

TEST(BitMatrix, CloneCopiesStorage) {
    Ref<BitMatrix> m = randomMatrix(33, 4, 2);
    Ref<BitMatrix> c = m->clone();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 33; ++x) EXPECT_EQ(c->get(x, y), m->get(x, y));
    c->flip(0, 0);
    // The flip must change the copy alone; with shared storage both matrices would still agree.
    EXPECT_NE(c->get(0, 0), m->get(0, 0));
}

TEST(BitMatrix, Rotate180ForOddAndEvenSizes) {
    // The sizes mix odd heights, whose middle row has to be mirrored in place, even heights, where
    // rows pair up, an exact word width of 32, and widths with spare bits that need a shift.
    for (auto [w, h] : {std::pair{1, 1}, {33, 5}, {32, 4}, {70, 7}, {5, 2}}) {
        Ref<BitMatrix> m = randomMatrix(w, h, static_cast<unsigned>(w * 31 + h));
        Ref<BitMatrix> original = m->clone();
        m->rotate180();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(m->get(x, y), original->get(w - 1 - x, h - 1 - y)) << w << "x" << h << " " << x << "," << y;
        m->rotate180();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(m->get(x, y), original->get(x, y));
    }
}

TEST(BitMatrix, Rotate180OfInvertedMatrixDropsSpareBits) {
    Ref<BitMatrix> m(new BitMatrix(10, 3));
    m->set(0, 0);
    Ref<BitMatrix> inv = m->getInverseBinary();
    inv->rotate180();
    EXPECT_FALSE(inv->get(9, 2));
    EXPECT_TRUE(inv->get(0, 2));
    // Each row is one word, so index 2 is the last row. The inverted matrix is clear at (0, 0)
    // alone, which moves to (9, 2); columns 0..8 give 0x1FF and the spare bits 10..31 are gone.
    EXPECT_EQ(static_cast<uint32_t>((*inv->getBits())[2]), 0x1FFu);
}

}  // namespace common_bit_matrix_test
