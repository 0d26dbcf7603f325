/*
 * Pins down a bit array stored in 32-bit words: how bits map to words, how ranges are set and
 * tested, how the next set or clear bit is found, and how the array is reversed. Tests often write
 * through the shared word storage to reach states the bit methods do not produce, above all stray
 * spare bits beyond the size in the last word. Those bits must not influence searches or reversal.
 * Two tests compare against simple bit-by-bit models on random data with fixed seeds, so a failure
 * repeats on the next run.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <vector>

#include "zxing/common/BitArray.h"
#include "zxing/common/Exception.h"

namespace common_bit_array_test {

using namespace zxing;

namespace {

Ref<BitArray> arrayWith(int size, std::initializer_list<int> setBits) {
    Ref<BitArray> a(new BitArray(size));
    for (int i : setBits) a->set(i);
    return a;
}

std::vector<int> setBitsOf(BitArray& a) {
    std::vector<int> out;
    for (int i = 0; i < a.getSize(); ++i)
        if (a.get(i)) out.push_back(i);
    return out;
}

}  // namespace

TEST(BitArray, LayoutIsLowBitFirstInThirtyTwoBitWords) {
    // The positions sit at word borders: 0 and 31 are the lowest and highest bits of word 0, 32 is
    // bit 0 of word 1, and 69 is bit 69 - 64 = 5 of word 2.
    Ref<BitArray> a = arrayWith(70, {0, 31, 32, 69});
    EXPECT_EQ(a->getRowSize(), 3);
    EXPECT_EQ(BitArray::makeArraySize(70), 3);
    // An exact multiple of 32 takes no extra word, whereas 70 bits need a third one for the last
    // six.
    EXPECT_EQ(BitArray::makeArraySize(64), 2);
    auto words = a->getBitArray();
    EXPECT_EQ(static_cast<uint32_t>((*words)[0]), 0x80000001u);
    EXPECT_EQ((*words)[1], 1);
    EXPECT_EQ((*words)[2], 1 << 5);
    // getBitArray shares the storage.
    (*words)[1] = 0;
    EXPECT_FALSE(a->get(32));
}

// A size of zero fails with bad_alloc, not with the IllegalArgumentException that bad positions
// raise, so callers must catch it separately.
TEST(BitArray, ZeroSizeCannotBeMade) { EXPECT_THROW(BitArray(0), std::bad_alloc); }

TEST(BitArray, SetBulkAndClear) {
    BitArray a(64);
    a.setBulk(32, static_cast<int>(0xF000000Fu));
    // The low four bits of the value land on 32..35 and the high four on 60..63.
    EXPECT_EQ(setBitsOf(a), (std::vector<int>{32, 33, 34, 35, 60, 61, 62, 63}));
    a.setBulk(40, 1);  // any bit of the word addresses the word
    // The call replaces the whole word 40 / 32 = 1 and does not merge: the old bits are gone, and
    // value 1 sets position 32, not 40.
    EXPECT_EQ(setBitsOf(a), (std::vector<int>{32}));
    EXPECT_THROW(a.setBulk(64, 1), IllegalArgumentException);
    EXPECT_THROW(a.setBulk(-1, 1), IllegalArgumentException);
    a.clear();
    EXPECT_TRUE(setBitsOf(a).empty());
}

TEST(BitArray, SetRangeAcrossWords) {
    struct Case {
        int start, end;
    };
    // The end is exclusive. The cases cover an empty range, one bit, exactly one word, a range
    // with a full word in the middle (5..70), a crossing of one border (31..33), and ranges ending
    // at the array's end.
    for (Case c : {Case{0, 0}, Case{3, 4}, Case{0, 32}, Case{5, 70}, Case{31, 33}, Case{32, 64}, Case{64, 100},
                   Case{0, 100}}) {
        BitArray a(100);
        a.setRange(c.start, c.end);
        for (int i = 0; i < 100; ++i) EXPECT_EQ(a.get(i), i >= c.start && i < c.end) << c.start << ".." << c.end;
        // Nothing spills into the spare bits of the last word.
        EXPECT_EQ(static_cast<uint32_t>((*a.getBitArray())[3]) >> 4, 0u);
    }
    BitArray a(10);
    EXPECT_THROW(a.setRange(-1, 3), IllegalArgumentException);
    EXPECT_THROW(a.setRange(4, 3), IllegalArgumentException);
    EXPECT_THROW(a.setRange(0, 11), IllegalArgumentException);
    // The refused calls must leave the array untouched, so the arguments have to be checked before
    // the first bit is written.
    EXPECT_TRUE(setBitsOf(a).empty());
}

TEST(BitArray, IsRangeStrictAndTolerant) {
    Ref<BitArray> one = arrayWith(64, {4});
    Ref<BitArray> two = arrayWith(64, {4, 7});
    // The third argument is the value expected in the range and the fourth asks for an exact
    // match. Otherwise (length - 1) / 10 differing bits are tolerated, in integer division: 1 for
    // 11 bits, 3 for 31.
    EXPECT_TRUE(one->isRange(0, 11, false, false));  // 11 bits tolerate one
    EXPECT_FALSE(two->isRange(0, 11, false, false));
    EXPECT_FALSE(one->isRange(0, 11, false, true));
    // An empty range matches either value, even strictly, as there is no bit that could differ.
    EXPECT_TRUE(one->isRange(5, 5, true, true));
    // Bit 4 lies just before the range and must not be seen, which checks the mask at the start.
    EXPECT_TRUE(one->isRange(5, 64, false, true));
    EXPECT_FALSE(one->isRange(4, 5, false, true));
    EXPECT_TRUE(one->isRange(4, 5, true, true));
    EXPECT_THROW(one->isRange(0, 65, false, false), IllegalArgumentException);
    EXPECT_THROW(one->isRange(-1, 5, false, false), IllegalArgumentException);
    EXPECT_THROW(one->isRange(6, 5, false, false), IllegalArgumentException);

    // A 10-bit range tolerates none: (10 - 1) / 10 = 0.
    EXPECT_FALSE(one->isRange(0, 10, false, false));
    // 31 bits tolerate three differing bits.
    Ref<BitArray> three = arrayWith(64, {1, 2, 3});
    Ref<BitArray> four = arrayWith(64, {1, 2, 3, 20});
    EXPECT_TRUE(three->isRange(0, 31, false, false));
    EXPECT_FALSE(four->isRange(0, 31, false, false));

    // Value true: clear bits are the differing ones.
    BitArray full(40);
    full.setRange(0, 40);
    EXPECT_TRUE(full.isRange(0, 40, true, true));
    // Clears bit 0 alone. One differing bit fails the strict test but is within the (40 - 1) / 10
    // = 3 that the tolerant one allows.
    full.setBulk(0, static_cast<int>(0xFFFFFFFEu));
    EXPECT_FALSE(full.isRange(0, 40, true, true));
    EXPECT_TRUE(full.isRange(0, 40, true, false));
}

TEST(BitArray, IsRangeCountsBitThirtyOneLikeAnyOther) {
    // Range 20..52 (32 bits tolerate 3); differing bits 31 and 30, 29, 28.
    Ref<BitArray> a = arrayWith(64, {28, 29, 30});
    EXPECT_TRUE(a->isRange(20, 52, false, false));
    // Bit 31 is the sign bit of its word, so counting with signed arithmetic could miss it. It is
    // the fourth differing bit here and must tip the result.
    a->set(31);
    EXPECT_FALSE(a->isRange(20, 52, false, false));
    // Counting stops at the range: set bits outside it do not count.
    Ref<BitArray> b = arrayWith(64, {0, 1, 2, 3, 50, 60});
    // Bits 3 and 50 are the direct neighbours of the half-open range, so a mask off by one at
    // either end would fail.
    EXPECT_TRUE(b->isRange(4, 50, false, true));
}

TEST(BitArray, HammingWeight) {
    BitArray a(64);
    a.setBulk(0, static_cast<int>(0x80000001u));
    a.setBulk(32, -1);
    // The argument is a word index, not a bit position: 64 bits have words 0 and 1, and 2 is
    // refused.
    EXPECT_EQ(a.hammingWeight(0), 2);
    EXPECT_EQ(a.hammingWeight(1), 32);
    EXPECT_THROW(a.hammingWeight(2), IllegalArgumentException);
}

TEST(BitArray, NextSetAndUnset) {
    Ref<BitArray> a = arrayWith(100, {37});
    // The search includes its starting position and returns the size when nothing is found. A
    // start at or past the end also gives the size, while a negative one throws.
    EXPECT_EQ(a->getNextSet(0), 37);
    EXPECT_EQ(a->getNextSet(37), 37);
    EXPECT_EQ(a->getNextSet(38), 100);
    EXPECT_EQ(a->getNextSet(100), 100);
    EXPECT_EQ(a->getNextSet(105), 100);
    EXPECT_EQ(a->getNextUnset(37), 38);
    EXPECT_EQ(a->getNextUnset(0), 0);
    EXPECT_THROW(a->getNextSet(-1), IllegalArgumentException);

    BitArray full(70);
    full.setRange(0, 70);
    EXPECT_EQ(full.getNextUnset(0), 70);
    EXPECT_EQ(full.getNextUnset(69), 70);
    // Spare bits past the size never count: capped at the size.
    full.getBitArray()->data()[2] = -1;
    EXPECT_EQ(full.getNextUnset(3), 70);
    BitArray sparse(70);
    sparse.getBitArray()->data()[2] = static_cast<int>(0xFFFFFF00u);  // only spare bits 72.. set
    // Word 2 covers 64..95, so an uncapped search would report position 72, which the array does
    // not have.
    EXPECT_EQ(sparse.getNextSet(0), 70);
}

TEST(BitArray, NextSetMatchesBitByBitScan) {
    std::mt19937 rng(7);
    for (int size : {1, 31, 32, 33, 95, 130}) {
        BitArray a(size);
        for (int i = 0; i < size; ++i)
            if (rng() % 5 == 0) a.set(i);
        // Starts run to one past the size; there the model loops do not execute and the expected
        // answer stays at the size.
        for (int from = 0; from <= size + 1; ++from) {
            int expectSet = size;
            int expectUnset = size;
            for (int i = from; i < size; ++i)
                if (a.get(i)) {
                    expectSet = i;
                    break;
                }
            for (int i = from; i < size; ++i)
                if (!a.get(i)) {
                    expectUnset = i;
                    break;
                }
            ASSERT_EQ(a.getNextSet(from), expectSet) << size << " " << from;
            ASSERT_EQ(a.getNextUnset(from), expectUnset) << size << " " << from;
        }
    }
}

TEST(BitArray, ReverseSmallAndRoundTrip) {
    Ref<BitArray> a = arrayWith(10, {0, 3});
    auto oldWords = a->getBitArray();
    a->reverse();
    // In 10 bits, position i moves to 9 - i, so 0 goes to 9 and 3 to 6. The result goes into new
    // storage, so words fetched earlier no longer belong to the array.
    EXPECT_EQ(setBitsOf(*a), (std::vector<int>{6, 9}));
    EXPECT_EQ((*oldWords)[0], 9);  // holders of the old storage keep the old bits
    a->reverse();
    EXPECT_EQ(setBitsOf(*a), (std::vector<int>{0, 3}));
}

TEST(BitArray, ReverseMatchesMirrorForManySizes) {
    std::mt19937 rng(11);
    for (int size : {1, 2, 31, 32, 33, 63, 64, 65, 100, 128}) {
        BitArray a(size);
        std::vector<bool> ref(static_cast<std::size_t>(size));
        for (int i = 0; i < size; ++i)
            if (rng() & 1) {
                a.set(i);
                ref[static_cast<std::size_t>(i)] = true;
            }
        // Spare bits of the last word (as from an inverted matrix) must not
        // leak into the reversed bits.
        if (size % 32 != 0) {
            int32_t* w = a.getBitArray()->data();
            int last = a.getRowSize() - 1;
            // For size 33 the mask is ~1, which sets bits 1..31 of the last word. The surrounding
            // check matters: with a multiple of 32 the mask would be all ones and overwrite real
            // bits.
            w[last] = static_cast<int32_t>(static_cast<uint32_t>(w[last]) | ~((1u << (size % 32)) - 1u));
        }
        a.reverse();
        for (int i = 0; i < size; ++i)
            ASSERT_EQ(a.get(i), ref[static_cast<std::size_t>(size - 1 - i)]) << size << " " << i;
        if (size % 32 != 0) {
            // The storage is fetched again because reversing replaced it; the old pointer would
            // show the unreversed words.
            EXPECT_EQ(static_cast<uint32_t>(a.getBitArray()->data()[a.getRowSize() - 1]) >> (size % 32), 0u);
        }
    }
}

TEST(BitArray, ReverseGuardRestoresOnScopeExit) {
    Ref<BitArray> a = arrayWith(40, {1});
    {
        // The guard reverses on construction and back on destruction, so it must be a named
        // variable; a temporary would undo the reversal at once. Bit 1 of 40 shows up at 39 - 1 =
        // 38.
        BitArray::Reverse guard(a);
        EXPECT_EQ(a->getNextSet(0), 38);
    }
    EXPECT_EQ(a->getNextSet(0), 1);
}

TEST(BitArray, TextForm) {
    Ref<BitArray> a = arrayWith(10, {0, 9});
    std::ostringstream out;
    out << *a;
    // A space precedes each group of eight, X stands for a set bit and a dot for a clear one,
    // lowest position first.
    EXPECT_EQ(out.str(), " X....... .X");
}

}  // namespace common_bit_array_test
