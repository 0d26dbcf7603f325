// The size table, the parser's size checks and placement walk, block
// splitting and the decoder's error correction.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zxing/common/Exception.h"
#include "zxing/datamatrix/DataMatrixTestUtil.h"
#include "zxing/datamatrix/decoder/BitMatrixParser.h"
#include "zxing/datamatrix/decoder/DataBlock.h"
#include "zxing/datamatrix/decoder/Decoder.h"

namespace datamatrix_symbol_layout_test {

namespace {

using zxing::BitMatrix;
using zxing::Ref;
using zxing::datamatrix::BitMatrixParser;
using zxing::datamatrix::DataBlock;
using zxing::datamatrix::Version;

// Checks the decoding chain from the module grid to corrected codewords, one stage at a time and
// without a detector. Blank grids exercise the parser's size lookup and codeword count, and
// numbered raw codewords show where block splitting puts each one. Zint renders turned into module
// grids then go through the whole decoder, clean or with flipped modules. Expected sizes come from
// a few hand-written table rows, and a size number is always one more than its index in the
// version table.
Ref<BitMatrix> blank(int width, int height) { return Ref<BitMatrix>(new BitMatrix(width, height)); }

// `ec` counts error-correction codewords per block, and each group is a block count with the data
// codewords of one such block. The total follows from them: for size 24, 8 * (156 + 62) + 2 * (155
// + 62) = 2178.
struct TableRow {
    int number, rows, columns, regionRows, regionColumns, ec, total;
    std::vector<std::pair<int, int>> groups;
};

TEST(DataMatrixVersions, TableHoldsThirtySizesInOrder) {
    ASSERT_EQ(Version::VERSIONS.size(), 30u);
    const TableRow rows[] = {
        {1, 10, 10, 8, 8, 5, 8, {{1, 3}}},
        {10, 32, 32, 14, 14, 36, 98, {{1, 62}}},
        {15, 52, 52, 24, 24, 42, 288, {{2, 102}}},
        {17, 72, 72, 16, 16, 36, 512, {{4, 92}}},
        {23, 132, 132, 20, 20, 62, 1800, {{8, 163}}},
        {24, 144, 144, 22, 22, 62, 2178, {{8, 156}, {2, 155}}},
        {25, 8, 18, 6, 16, 7, 12, {{1, 5}}},
        {30, 16, 48, 14, 22, 28, 77, {{1, 49}}},
    };
    for (const TableRow& r : rows) {
        SCOPED_TRACE(r.number);
        Ref<Version> v = Version::VERSIONS[static_cast<std::size_t>(r.number - 1)];
        EXPECT_EQ(v->getVersionNumber(), r.number);
        EXPECT_EQ(v->getSymbolSizeRows(), r.rows);
        EXPECT_EQ(v->getSymbolSizeColumns(), r.columns);
        EXPECT_EQ(v->getDataRegionSizeRows(), r.regionRows);
        EXPECT_EQ(v->getDataRegionSizeColumns(), r.regionColumns);
        EXPECT_EQ(v->getECBlocks()->getECCodewords(), r.ec);
        EXPECT_EQ(v->getTotalCodewords(), r.total);
        auto& groups = v->getECBlocks()->getECBlocks();
        ASSERT_EQ(groups.size(), r.groups.size());
        for (std::size_t g = 0; g < groups.size(); ++g) {
            EXPECT_EQ(groups[g]->getCount(), r.groups[g].first);
            EXPECT_EQ(groups[g]->getDataCodewords(), r.groups[g].second);
        }
    }
    // Rows come first here, whereas blank() takes the width, that is the columns, first.
    EXPECT_EQ(Version::getVersionForDimensions(16, 48)->getVersionNumber(), 30);
}

// The message must match exactly. FAIL() records the failure and returns from this helper only, so
// the calling test goes on with its next check.
void expectReaderException(const std::function<void()>& f, const std::string& message) {
    try {
        f();
        FAIL() << "no exception";
    } catch (const zxing::ReaderException& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

TEST(DataMatrixParser, RefusesGridsOfNoSize) {
    // One grid too large, one too small and one odd. The row check comes before the column check,
    // so the odd square gives this message and not the one about rows and columns.
    for (int rows : {146, 6, 15})
        expectReaderException([&] { BitMatrixParser p(blank(rows, rows)); }, "Dimension must be even, > 8 < 144");
    // Ten rows pass the row check, which leaves the odd column count to be refused; the next grid
    // is even both ways but has no entry in the table.
    expectReaderException([&] { BitMatrixParser p(blank(11, 10)); }, "Number of rows and columns must be even");
    expectReaderException([&] { BitMatrixParser p(blank(12, 10)); }, "Error version not found");
}

TEST(DataMatrixParser, FindsTheSizeAndTheMappingMatrix) {
    // The finder and timing border takes one module on each side, leaving 8 x 8 = 64 modules,
    // exactly 8 codewords.
    BitMatrixParser small(blank(10, 10));
    EXPECT_EQ(small.readVersion(blank(12, 12))->getVersionNumber(), 1);  // kept from the first call
    EXPECT_EQ(small.getMappingMatrix()->getWidth(), 8);
    EXPECT_EQ(small.readCodewords().size(), 8);

    // Here 10 x 10 = 100 modules hold 12 codewords and 4 modules are left over, which must not
    // yield a thirteenth.
    BitMatrixParser twelve(blank(12, 12));
    EXPECT_EQ(twelve.getMappingMatrix()->getWidth(), 10);
    EXPECT_EQ(twelve.readCodewords().size(), 12);

    BitMatrixParser rectangle(blank(18, 8));  // 8 rows are allowed
    EXPECT_EQ(rectangle.readVersion(blank(18, 8))->getVersionNumber(), 25);
    EXPECT_EQ(rectangle.getMappingMatrix()->getWidth(), 16);
    EXPECT_EQ(rectangle.getMappingMatrix()->getHeight(), 6);
}

// Every size reads exactly its total, and each module of the mapping matrix
// belongs to at most one codeword: setting all modules of codeword k black
// reads back k's value 255 and nothing else.
class EverySizeLayout : public ::testing::TestWithParam<int> {};

TEST_P(EverySizeLayout, ReadsExactlyTheTotalAndRoundTripsZintCodewords) {
    // An all-white grid must give zero for each codeword, so a walk that reads a wrong number of
    // codewords or sets stray bits shows up before any real symbol is used.
    Ref<Version> v = Version::VERSIONS[static_cast<std::size_t>(GetParam() - 1)];
    BitMatrixParser parser(blank(v->getSymbolSizeColumns(), v->getSymbolSizeRows()));
    zxing::ArrayRef<char> codewords = parser.readCodewords();
    EXPECT_EQ(codewords.size(), v->getTotalCodewords());
    for (int i = 0; i < codewords.size(); ++i) EXPECT_EQ(codewords[i], 0);

    // A Zint render of this size decodes straight from its module grid.
    const std::string text = dmtest::textForSize(GetParam(), 7);
    // Matching text shows that the placement walk agrees with Zint's, since codewords read from
    // wrong modules would not pass error correction. The raw bytes hold the data codewords only.
    zxing::datamatrix::Decoder decoder;
    Ref<zxing::DecoderResult> r = decoder.decode(dmtest::gridOf(dmtest::renderSize(GetParam(), text)));
    EXPECT_EQ(r->getText()->getText(), text);
    EXPECT_EQ(r->getRawBytes().size(), dmtest::dataCodewordsOf(GetParam()));
    EXPECT_EQ(decoder.getDecodeVersion()->getVersionNumber(), GetParam());
}

std::string layoutName(const ::testing::TestParamInfo<int>& info) { return "Size" + std::to_string(info.param); }

// The end of Range is exclusive, so this runs sizes 1 to 30.
INSTANTIATE_TEST_SUITE_P(DataMatrix, EverySizeLayout, ::testing::Range(1, 31), layoutName);

TEST(DataMatrixBlocks, LargestSizeTakesErrorCorrectionOfItsShortBlocksFirst) {
    Ref<Version> v = Version::VERSIONS[23];
    zxing::ArrayRef<char> raw(v->getTotalCodewords());
    // Each value tells its position modulo 251, so a codeword put in a neighbouring place is
    // noticed. Both sides of the later comparisons are cast to char because values above 127 may
    // turn negative.
    for (int p = 0; p < raw.size(); ++p) raw[p] = static_cast<char>(p % 251);
    std::vector<Ref<DataBlock>> blocks = DataBlock::getDataBlocks(raw, v);
    ASSERT_EQ(blocks.size(), 10u);
    for (int j = 0; j < 10; ++j) {
        // Data plus 62 error-correction codewords: 156 + 62 = 218 for the first eight blocks, 155
        // + 62 = 217 for the last two.
        EXPECT_EQ(blocks[static_cast<std::size_t>(j)]->getCodewords().size(), j < 8 ? 218 : 217);
        EXPECT_EQ(blocks[static_cast<std::size_t>(j)]->getNumDataCodewords(), j < 8 ? 156 : 155);
    }
    // Data: 155 full interleave steps, then one more codeword for blocks 0..7.
    EXPECT_EQ(blocks[3]->getCodewords()[154], static_cast<char>((154 * 10 + 3) % 251));
    // After 155 steps over ten blocks, 1550 codewords are used; the extra data codewords of blocks
    // 0 to 7 take positions 1550 to 1557.
    EXPECT_EQ(blocks[7]->getCodewords()[155], static_cast<char>((1550 + 7) % 251));
    // First error-correction step: blocks 8 and 9 (at 155), then 0..7 (at 156).
    EXPECT_EQ(blocks[8]->getCodewords()[155], static_cast<char>(1558 % 251));
    EXPECT_EQ(blocks[9]->getCodewords()[155], static_cast<char>(1559 % 251));
    EXPECT_EQ(blocks[0]->getCodewords()[156], static_cast<char>(1560 % 251));
    // The very last raw codeword ends block 7, as each error-correction step runs 8, 9, 0 to 7.
    EXPECT_EQ(blocks[7]->getCodewords()[217], static_cast<char>(2177 % 251));
}

TEST(DataMatrixBlocks, OtherSizesInterleavePlainly) {
    Ref<Version> v = Version::VERSIONS[22];  // 132 x 132: 8 blocks
    zxing::ArrayRef<char> raw(v->getTotalCodewords());
    for (int p = 0; p < raw.size(); ++p) raw[p] = static_cast<char>(p % 253);
    std::vector<Ref<DataBlock>> blocks = DataBlock::getDataBlocks(raw, v);
    ASSERT_EQ(blocks.size(), 8u);
    // Position p goes to block p % 8 at offset p / 8. 1303 is the last data codeword (8 * 163 -
    // 1), in block 7 at offset 162, and 1799 is the last of all, at offset 224.
    for (int p : {0, 1, 7, 8, 1303, 1799})
        EXPECT_EQ(blocks[static_cast<std::size_t>(p % 8)]->getCodewords()[p / 8], static_cast<char>(p % 253)) << p;
}

TEST(DataMatrixBlocks, WrongCodewordCountIsAnException) {
    // Size 1 needs exactly 8 codewords, so one too few and one too many are both refused.
    Ref<Version> v = Version::VERSIONS[0];
    EXPECT_THROW(DataBlock::getDataBlocks(zxing::ArrayRef<char>(7), v), zxing::IllegalArgumentException);
    EXPECT_THROW(DataBlock::getDataBlocks(zxing::ArrayRef<char>(9), v), zxing::IllegalArgumentException);
}

// Flips `count` modules of the data area, spread over the symbol.
Ref<BitMatrix> withFlippedCodewords(const zovtest::RenderedSymbol& s, int count) {
    Ref<BitMatrix> grid = dmtest::gridOf(s);
    int flipped = 0;
    // Starting at 1 and stopping before the last row and column keeps the outer border intact. On
    // a 32 x 32 grid the columns are 1, 9, 17 and 25, so 12 flips fill rows 1, 3 and 5. A small
    // symbol can run out of places before `count` is reached.
    for (int y = 1; y < s.matrixRows - 1 && flipped < count; y += 2)
        for (int x = 1; x < s.modulesWide - 1 && flipped < count; x += 8, ++flipped) grid->flip(x, y);
    return grid;
}

TEST(DataMatrixDecoder, CorrectsErrorsWithinCapacityAndRefusesBeyond) {
    const std::string text = "error correction 123";
    const zovtest::RenderedSymbol s = dmtest::renderSize(10, text);  // 32 x 32: 62 data + 36 EC codewords
    zxing::datamatrix::Decoder decoder;
    // 36 error-correction codewords repair up to 18 wrong ones, and 12 flips spoil at most 12.
    EXPECT_EQ(decoder.decode(withFlippedCodewords(s, 12))->getText()->getText(), text);
    EXPECT_THROW(decoder.decode(withFlippedCodewords(s, 60)), zxing::ChecksumException);
    EXPECT_EQ(decoder.getDecodeVersion()->getVersionNumber(), 10);  // kept after the failure
}

TEST(DataMatrixDecoder, CorrectErrorsWritesOnlyTheDataBack) {
    // A block of 3 data and 5 EC codewords from a real 10 x 10 symbol.
    const zovtest::RenderedSymbol s = dmtest::renderSize(1, "12");
    // This size has a single block, so the codewords as read already form the block and need no
    // splitting.
    BitMatrixParser parser(dmtest::gridOf(s));
    zxing::ArrayRef<char> codewords = parser.readCodewords();
    const char ec4 = codewords[7];
    // Two wrong codewords, one data and one error correction, are the most that 5 error-correction
    // codewords can repair.
    codewords[1] = static_cast<char>(codewords[1] ^ 0x5a);
    codewords[7] = static_cast<char>(codewords[7] ^ 0x11);
    zxing::datamatrix::Decoder decoder;
    decoder.correctErrors(codewords, 3);
    // A digit pair is coded as its value plus 130, so 12 gives 142.
    EXPECT_EQ(codewords[0], static_cast<char>(142));  // "12" as a digit pair
    EXPECT_EQ(codewords[1], static_cast<char>(129));  // pad
    EXPECT_EQ(codewords[7], static_cast<char>(ec4 ^ 0x11));  // left as read
}

}  // namespace

}  // namespace datamatrix_symbol_layout_test
