// Data masks, bit-matrix parsing and data blocks.

#include <gtest/gtest.h>

#include <typeinfo>

#include "QrTestUtil.h"
#include "zxing/common/Exception.h"
#include "zxing/qrcode/decoder/BitMatrixParser.h"
#include "zxing/qrcode/decoder/DataBlock.h"
#include "zxing/qrcode/decoder/DataMask.h"

namespace qr_bit_matrix_parser_test {

using namespace zxing;
using namespace zxing::qrcode;

namespace {

// The standard's mask conditions, i = row, j = column.
bool standardMask(int ref, int i, int j) {
    // Takes (row, column), the same order as isMasked, whereas BitMatrix::get takes (x, y), so
    // callers have to swap. Any ref other than 0 to 6 falls into the formula for mask 7.
    switch (ref) {
    case 0: return (i + j) % 2 == 0;
    case 1: return i % 2 == 0;
    case 2: return j % 3 == 0;
    case 3: return (i + j) % 3 == 0;
    case 4: return (i / 2 + j / 3) % 2 == 0;
    // Both remainders are zero only when i * j is a multiple of 6. Row 2, column 3 is masked; row
    // 1, column 1 gives 1 + 1 = 2 and is not.
    case 5: return (i * j) % 2 + (i * j) % 3 == 0;
    case 6: return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
    default: return ((i + j) % 2 + (i * j) % 3) % 2 == 0;
    }
}

bool sameBits(const BitMatrix& a, const BitMatrix& b) {
    // Comparing sizes first keeps every get() below inside both matrices.
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight()) return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.get(x, y) != b.get(x, y)) return false;
    return true;
}

Ref<BitMatrix> randomMatrix(int w, int h, unsigned seed) {
    Ref<BitMatrix> m(new BitMatrix(w, h));
    // The same seed gives the same matrix on every run, so a failing case can be repeated.
    unsigned s = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Unsigned overflow wraps by definition, which this generator relies on. The module is
            // taken from bit 16 because the lowest bits of such a sequence repeat after very few
            // steps.
            s = s * 1103515245u + 12345u;
            if ((s >> 16) & 1u) m->set(x, y);
        }
    return m;
}

// Writes the two 15-bit format words at the positions the parser reads,
// first bit read = most significant.
void writeFormatWords(BitMatrix& m, int first, int second) {
    int d = m.getHeight();
    // Entries are (x, y) pairs, and index k in either list is the place of the k-th bit read. Both
    // lists must end up with exactly 15 entries, since the last loop indexes them without a check.
    std::vector<std::pair<int, int>> p1, p2;
    for (int i = 0; i < 6; i++) p1.push_back({i, 8});
    // Coordinate 6 is left out on both arms of the first copy because the timing pattern runs
    // there; 6 + 3 + 6 modules make up the 15.
    p1.push_back({7, 8});
    p1.push_back({8, 8});
    p1.push_back({8, 7});
    for (int j = 5; j >= 0; j--) p1.push_back({8, j});
    // Seven modules up column 8, then eight along row 8. With d = 41 these are y = 40 down to 34
    // and x = 33 up to 40.
    for (int j = d - 1; j >= d - 7; j--) p2.push_back({8, j});
    for (int i = d - 8; i < d; i++) p2.push_back({i, 8});
    for (int k = 0; k < 15; ++k) {
        bool b1 = ((first >> (14 - k)) & 1) != 0;
        bool b2 = ((second >> (14 - k)) & 1) != 0;
        // Flipping only on a difference makes the result independent of what the matrix held
        // before, so the helper can be called again on the same matrix with other words.
        if (m.get(p1[k].first, p1[k].second) != b1) m.flip(p1[k].first, p1[k].second);
        if (m.get(p2[k].first, p2[k].second) != b2) m.flip(p2[k].first, p2[k].second);
    }
}

}  // namespace

TEST(DataMask, EightMasksFollowTheStandardConditions) {
    ASSERT_EQ(DataMask::DATA_MASKS.size(), 8u);
    for (int ref = 0; ref < 8; ++ref) {
        DataMask& mask = DataMask::forReference(ref);
        // Comparing addresses shows that forReference hands out the shared table entry, not a
        // fresh mask.
        EXPECT_EQ(&mask, DataMask::DATA_MASKS[static_cast<std::size_t>(ref)].get());
        // Forty rows and columns span several full periods of every condition; the longest is mask
        // 4, which repeats after 4 rows and 6 columns.
        for (int i = 0; i < 40; ++i)
            for (int j = 0; j < 40; ++j)
                ASSERT_EQ(mask.isMasked(static_cast<std::size_t>(i), static_cast<std::size_t>(j)), standardMask(ref, i, j))
                    << "mask " << ref << " row " << i << " col " << j;
    }
    EXPECT_EQ(typeid(DataMask::forReference(0)), typeid(DataMask000));
    EXPECT_EQ(typeid(DataMask::forReference(3)), typeid(DataMask011));
    EXPECT_EQ(typeid(DataMask::forReference(7)), typeid(DataMask111));
}

TEST(DataMask, CornerModules) {
    for (int ref = 0; ref < 8; ++ref) {
        EXPECT_TRUE(DataMask::forReference(ref).isMasked(0, 0)) << ref;
        // At (1, 1) mask 4 gives 0 + 0 and mask 6 gives (1 + 1) % 2 = 0, so both apply. Mask 7
        // gives (0 + 1) % 2 = 1 and does not.
        bool expected = ref == 0 || ref == 4 || ref == 6;
        EXPECT_EQ(DataMask::forReference(ref).isMasked(1, 1), expected) << ref;
    }
}

TEST(DataMask, ForReferenceRefusesOutOfRange) {
    for (int bad : {8, -1, 100}) {
        try {
            DataMask::forReference(bad);
            // Reached only if nothing was thrown. FAIL records the failure and returns from the
            // test, so later values are then not tried.
            FAIL() << bad;
        } catch (const IllegalArgumentException& e) {
            EXPECT_STREQ(e.what(), "reference must be between 0 and 7");
        }
    }
}

TEST(DataMask, UnmaskTwiceRestoresAndFlipsRowsNotColumns) {
    Ref<BitMatrix> m = randomMatrix(25, 25, 7);
    Ref<BitMatrix> original = m->clone();
    DataMask& mask1 = DataMask::forReference(1);  // even rows
    mask1.unmaskBitMatrix(*m, 25);
    // The != between two bools works as XOR: a module must differ from the original exactly when
    // its row y is even. A mask applied with rows and columns swapped would fail here.
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 25; ++x) ASSERT_EQ(m->get(x, y), original->get(x, y) != (y % 2 == 0));
    mask1.unmaskBitMatrix(*m, 25);
    EXPECT_TRUE(sameBits(*m, *original));
    // Dimension 0 must leave every module alone, although mask 5 covers (0, 0).
    DataMask::forReference(5).unmaskBitMatrix(*m, 0);
    EXPECT_TRUE(sameBits(*m, *original));
    // A dimension larger than the matrix stays inside it.
    DataMask::forReference(0).unmaskBitMatrix(*m, 1000);
    DataMask::forReference(0).unmaskBitMatrix(*m, 1000);
    EXPECT_TRUE(sameBits(*m, *original));
}

TEST(BitMatrixParser, RefusesSizesThatAreNoQrCode) {
    // 21 = 17 + 4 * 1 and 177 = 17 + 4 * 40 are the smallest and largest QR code sizes.
    EXPECT_NO_THROW(BitMatrixParser(Ref<BitMatrix>(new BitMatrix(21))));
    EXPECT_NO_THROW(BitMatrixParser(Ref<BitMatrix>(new BitMatrix(177))));
    // 20, 22 and 23 break the 1 mod 4 rule. 17 and 1 satisfy it but are below 21, so both halves
    // of the check are exercised.
    for (int d : {20, 22, 17, 1, 23}) {
        try {
            BitMatrixParser p(Ref<BitMatrix>(new BitMatrix(d)));
            FAIL() << d;
        } catch (const ReaderException& e) {
            EXPECT_STREQ(e.what(), "Dimension must be 1 mod 4 and >= 21");
        }
    }
    // Not square: masking or mirroring would leave a narrower matrix.
    EXPECT_THROW(BitMatrixParser(Ref<BitMatrix>(new BitMatrix(21, 25))), ReaderException);
    EXPECT_THROW(BitMatrixParser(Ref<BitMatrix>(new BitMatrix(25, 21))), ReaderException);
}

TEST(BitMatrixParser, ReadsFormatAndVersionOfZintSymbols) {
    Ref<BitMatrix> m = qrtest::qrModules("HELLO", qrtest::qrOptions('Q', 7, 5));
    // Version 7 measures 17 + 4 * 7 = 45 modules and is the smallest version that carries version
    // words, so readVersion has to decode one here.
    ASSERT_EQ(m->getWidth(), 45);
    BitMatrixParser parser(m);
    Ref<FormatInformation> f = parser.readFormatInformation();
    EXPECT_EQ(&f->getErrorCorrectionLevel(), &ErrorCorrectionLevel::Q);
    EXPECT_EQ(f->getDataMask(), 5);
    EXPECT_EQ(parser.readFormatInformation().get(), f.get());  // remembered
    EXPECT_EQ(parser.readVersion()->getVersionNumber(), 7);
}

TEST(BitMatrixParser, SmallVersionsComeFromTheDimension) {
    Ref<BitMatrix> empty41(new BitMatrix(41));
    BitMatrixParser parser(empty41);
    // (41 - 17) / 4 = 6. The matrix is blank, so the answer can only have come from its size.
    EXPECT_EQ(parser.readVersion()->getVersionNumber(), 6);
    // Both format copies five bits away from every word, masked or not.
    int hopeless = FormatInformation::FORMAT_INFO_DECODE_LOOKUP[5][0] ^ 0x1F00;
    // The parser holds the same matrix through its Ref, so modules written after its construction
    // are what it reads next.
    writeFormatWords(*empty41, hopeless, hopeless);
    try {
        parser.readFormatInformation();
        FAIL();
    } catch (const ReaderException& e) {
        EXPECT_STREQ(e.what(), "Could not decode format information");
    }
    // One copy readable is enough.
    writeFormatWords(*empty41, hopeless, FormatInformation::FORMAT_INFO_DECODE_LOOKUP[22][0]);
    // The same parser is asked again after its failure, so a failed read must not be remembered.
    Ref<FormatInformation> f = parser.readFormatInformation();
    // 22 is binary 10110: the low three bits give mask 6 and the upper two, 10, stand for level H.
    EXPECT_EQ(f->getDataMask(), 22 & 7);
    EXPECT_EQ(&f->getErrorCorrectionLevel(), &ErrorCorrectionLevel::H);
    Ref<BitMatrix> empty45(new BitMatrix(45));
    BitMatrixParser parser45(empty45);
    try {
        // Size 45 means version 7, where the version must be read from the symbol; both blocks are
        // blank and match no version word.
        parser45.readVersion();
        FAIL();
    } catch (const ReaderException& e) {
        EXPECT_STREQ(e.what(), "Could not decode version");
    }
}

TEST(BitMatrixParser, DamagedFirstVersionBlockFallsBackToTheSecond) {
    Ref<BitMatrix> m = qrtest::qrModules("HELLO", qrtest::qrOptions('M', 8));
    int d = m->getWidth();
    ASSERT_EQ(d, 49);
    // Rewrite the top-right block with version 9's word: a valid word of
    // another dimension, so the parser must go on to the second block.
    unsigned int word9 = Version::VERSION_DECODE_INFO[2];
    // The word has 18 bits, most significant first: six rows of three modules. With d = 49 the
    // columns run from 40 down to 38, and bit ends at -1.
    int bit = 17;
    for (int j = 5; j >= 0; j--)
        for (int i = d - 9; i >= d - 11; i--) {
            bool want = ((word9 >> bit) & 1u) != 0;
            if (m->get(i, j) != want) m->flip(i, j);
            --bit;
        }
    BitMatrixParser parser(m);
    EXPECT_EQ(parser.readVersion()->getVersionNumber(), 8);
}

TEST(BitMatrixParser, FormatCopiesDamagedDifferently) {
    Ref<BitMatrix> m = qrtest::qrModules("12345", qrtest::qrOptions('H', 2, 3));
    int d = m->getWidth();
    // Four errors in the first copy, two in the second.
    m->flip(0, 8);
    m->flip(1, 8);
    m->flip(2, 8);
    m->flip(8, 0);
    m->flip(8, d - 1);
    m->flip(d - 1, 8);
    BitMatrixParser parser(m);
    Ref<FormatInformation> f = parser.readFormatInformation();
    EXPECT_EQ(&f->getErrorCorrectionLevel(), &ErrorCorrectionLevel::H);
    EXPECT_EQ(f->getDataMask(), 3);
}

TEST(BitMatrixParser, ReadCodewordsThenRemaskRestoresTheMatrix) {
    Ref<BitMatrix> m = qrtest::qrModules("ABC", qrtest::qrOptions('L', 1, 6));
    Ref<BitMatrix> original = m->clone();
    BitMatrixParser parser(m);
    ArrayRef<char> codewords = parser.readCodewords();
    // A version 1 symbol holds 26 codewords in total, data and error correction together.
    EXPECT_EQ(codewords.size(), 26);
    EXPECT_FALSE(sameBits(*m, *original));  // unmasked in place
    // Byte mode or alphanumeric: the first codeword starts with mode 0010
    // (alphanumeric, as Zint encodes "ABC").
    EXPECT_EQ((codewords[0] & 0xF0) >> 4, 0x2);
    // Masking is an XOR, so applying the same mask again undoes the unmasking done by
    // readCodewords.
    parser.remask();
    EXPECT_TRUE(sameBits(*m, *original));
}

TEST(BitMatrixParser, MirrorTwiceRestoresAndSetMirrorForgets) {
    Ref<BitMatrix> m = qrtest::qrModules("MIRROR", qrtest::qrOptions('M', 3, 2));
    Ref<BitMatrix> original = m->clone();
    BitMatrixParser parser(m);
    Ref<FormatInformation> first = parser.readFormatInformation();
    parser.mirror();
    int d = m->getWidth();
    // mirror() swaps x and y in the shared matrix itself, which is why the change shows through m.
    for (int y = 0; y < d; ++y)
        for (int x = 0; x < d; ++x) ASSERT_EQ(m->get(x, y), original->get(y, x));
    parser.mirror();
    EXPECT_TRUE(sameBits(*m, *original));
    parser.setMirror(false);
    Ref<FormatInformation> again = parser.readFormatInformation();
    // The addresses can be compared because first still holds the old object, so the new one
    // cannot have been given the same storage.
    EXPECT_NE(again.get(), first.get());  // read afresh
    EXPECT_TRUE(*again == *first);
}

TEST(BitMatrixParser, MirroredReadingOfATransposedSymbol) {
    Ref<BitMatrix> m = qrtest::qrModules("TRANSPOSED", qrtest::qrOptions('Q', 8, 4));
    int d = m->getWidth();
    // The transposed copy is built by hand, so this test does not depend on mirror().
    Ref<BitMatrix> t(new BitMatrix(d));
    for (int y = 0; y < d; ++y)
        for (int x = 0; x < d; ++x)
            if (m->get(x, y)) t->set(y, x);
    BitMatrixParser parser(t);
    // Must come before the reads: it makes the parser look up version and format modules with x
    // and y exchanged, while t itself stays transposed.
    parser.setMirror(true);
    EXPECT_EQ(parser.readVersion()->getVersionNumber(), 8);
    Ref<FormatInformation> f = parser.readFormatInformation();
    EXPECT_EQ(&f->getErrorCorrectionLevel(), &ErrorCorrectionLevel::Q);
    EXPECT_EQ(f->getDataMask(), 4);
}

TEST(DataBlock, SingleBlockIsTheRawArray) {
    ArrayRef<char> raw(26);
    // All 26 values are distinct, so a moved or lost codeword would show.
    for (int i = 0; i < 26; ++i) raw[i] = static_cast<char>(i * 7 + 1);
    auto blocks = DataBlock::getDataBlocks(raw, Version::getVersionForNumber(1), ErrorCorrectionLevel::H);
    ASSERT_EQ(blocks.size(), 1u);
    // Version 1 at level H has 9 data codewords and 17 for error correction, 26 together.
    EXPECT_EQ(blocks[0]->getNumDataCodewords(), 9);
    EXPECT_EQ(qrtest::bytesOf(blocks[0]->getCodewords()), qrtest::bytesOf(raw));
}

TEST(DataBlock, InterleavedBlocksOfTwoSizes) {
    Version* v5 = Version::getVersionForNumber(5);
    ArrayRef<char> raw(134);
    // Each codeword holds its own position in the raw array, so an expected value below is also
    // the index it must have been taken from.
    for (int i = 0; i < 134; ++i) raw[i] = static_cast<char>(i);
    auto blocks = DataBlock::getDataBlocks(raw, v5, ErrorCorrectionLevel::Q);
    ASSERT_EQ(blocks.size(), 4u);
    // Two blocks of 15 data codewords and two of 16, each with 18 for error correction: 33 + 33 +
    // 34 + 34 = 134.
    EXPECT_EQ(blocks[0]->getNumDataCodewords(), 15);
    EXPECT_EQ(blocks[2]->getNumDataCodewords(), 16);
    EXPECT_EQ(blocks[0]->getCodewords().size(), 33);
    EXPECT_EQ(blocks[3]->getCodewords().size(), 34);
    // The first 60 codewords are dealt out in turn, one per block. Codeword 3 of block 2 is
    // therefore raw[2 + 4 * 3] = raw[14].
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 15; ++i) EXPECT_EQ(blocks[j]->getCodewords()[i], static_cast<char>(j + 4 * i));
    // Only the two longer blocks have a sixteenth data codeword, so raw[60] and raw[61] go to
    // blocks 2 and 3 and skip the first two.
    EXPECT_EQ(blocks[2]->getCodewords()[15], static_cast<char>(60));
    EXPECT_EQ(blocks[3]->getCodewords()[15], static_cast<char>(61));
    // Error correction starts at raw[62]. In the longer blocks it sits one index further on, after
    // the extra data codeword. The last round has base 62 + 4 * 17 = 130, and block 3 ends with
    // raw[133].
    for (int i = 15; i <= 32; ++i) {
        int base = 62 + 4 * (i - 15);
        EXPECT_EQ(blocks[0]->getCodewords()[i], static_cast<char>(base));
        EXPECT_EQ(blocks[1]->getCodewords()[i], static_cast<char>(base + 1));
        EXPECT_EQ(blocks[2]->getCodewords()[i + 1], static_cast<char>(base + 2));
        EXPECT_EQ(blocks[3]->getCodewords()[i + 1], static_cast<char>(base + 3));
    }
}

TEST(DataBlock, ShortRawArrayIsRefusedNotOverread) {
    ArrayRef<char> raw(100);  // version 5 needs 134
    EXPECT_THROW(DataBlock::getDataBlocks(raw, Version::getVersionForNumber(5), ErrorCorrectionLevel::L),
                 IllegalArgumentException);
}

TEST(DataBlock, IsIdxValid) {
    ArrayRef<char> a(5);
    EXPECT_FALSE(DataBlock::isIdxValid(a, -1));
    EXPECT_FALSE(DataBlock::isIdxValid(a, 5));
    EXPECT_TRUE(DataBlock::isIdxValid(a, 0));
    EXPECT_TRUE(DataBlock::isIdxValid(a, 4));
    // A default-constructed array has no valid index, not even 0.
    EXPECT_FALSE(DataBlock::isIdxValid(ArrayRef<char>(), 0));
}

}  // namespace qr_bit_matrix_parser_test
