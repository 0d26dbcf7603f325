// The older line-sampling path: the bit-matrix codeword parser, the vertex
// API of the detector, the lines sampler and the pure-barcode extraction.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Pdf417TestEncoder.h"
#include "Pdf417TestUtil.h"
#include "zxing/common/Exception.h"
#include "zxing/pdf417/PDF417Common.h"
#include "zxing/pdf417/PDF417Reader.h"
#include "zxing/pdf417/decoder/BitMatrixParser.h"
#include "zxing/pdf417/detector/Detector.h"
#include "zxing/pdf417/detector/LinesSampler.h"

namespace pdf417_line_sampling_path_test {

using namespace zxing;
using zxing::pdf417::PDF417Reader;
using zxing::pdf417::decoder::BitMatrixParser;
using zxing::pdf417::detector::Detector;
using zxing::pdf417::detector::LinesSampler;

namespace {

using pdf417test::messageOf;

// The codeword area (row indicators and data, no guard patterns) of a Zint
// symbol, one pixel per module and one row per codeword row.
Ref<BitMatrix> codewordArea(const zovtest::RenderedSymbol& s, int rows = -1) {
    // The guard patterns take 17 modules for the start and 18 for the stop, 35 in all. What is
    // left is a whole number of 17-module symbols: two row indicators plus the data columns.
    const int width = s.modulesWide - 35;
    const int height = rows < 0 ? s.matrixRows : rows;
    Ref<BitMatrix> m(new BitMatrix(width, height));
    // Adding 17 to x skips the start pattern. The row wraps at the symbol's height, so asking for
    // more rows than it has repeats it from the top; that lets a small symbol fill a 90 or 91 row
    // matrix.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (s.isDark(17 + x, y % s.matrixRows)) m->set(x, y);
    return m;
}

// Pairs a render with the codewords a reader should get from it, both made from the same random
// bytes.
struct KnownSymbol {
    zovtest::RenderedSymbol render;
    std::vector<int> codewords;
};

// The seed fixes the random bytes, so a test sees the same data on each run. The render has to
// come first, because the expected codewords depend on the row count, which is known only once the
// symbol is laid out.
KnownSymbol knownSymbol(int groups, int cols, int level, uint32_t seed) {
    std::mt19937 rng(seed);
    const pdf417test::ByteGroups bg = pdf417test::randomByteGroups(groups, rng);
    zovtest::RenderOptions o;
    o.moduleSize = 1;
    o.pdf417Columns = cols;
    o.pdf417EcLevel = level;
    KnownSymbol k;
    k.render = zovtest::render(zovtest::Symbology::Pdf417, bg.bytes, o);
    k.codewords = pdf417test::expectedCodewords(bg.codewords, k.render.matrixRows, cols, level);
    return k;
}

}  // namespace

// ---------------------------------------------------------------------------
// Bit-matrix codeword parser

TEST(BitMatrixParserTest, ReadsEveryDataCodewordInOrder) {
    const KnownSymbol k = knownSymbol(8, 5, 2, 3);
    Ref<BitMatrixParser> parser(new BitMatrixParser(codewordArea(k.render)));
    ArrayRef<int> read = parser->readCodewords();
    // Length and order count here too, so a row indicator left among the data would fail the
    // comparison.
    EXPECT_EQ(read->values, k.codewords);
    EXPECT_EQ(parser->getErasures().size(), 0);
}

TEST(BitMatrixParserTest, WrongClusterIsAnErasureExceptInTheLastColumn) {
    const KnownSymbol k = knownSymbol(8, 5, 2, 4);
    Ref<BitMatrix> m = codewordArea(k.render);
    // Row 1's second data codeword replaced by row 0's (cluster 0 in a cluster 3 row).
    for (int x = 34; x < 51; ++x)
        if (m->get(x, 0) != m->get(x, 1)) m->flip(x, 1);
    Ref<BitMatrixParser> parser(new BitMatrixParser(m));
    ArrayRef<int> read = parser->readCodewords();
    ASSERT_EQ(parser->getErasures().size(), 1);
    // Erasure positions count data codewords without the indicators: row 1 times 5 columns plus
    // column 1 gives 6.
    EXPECT_EQ(parser->getErasures()[0], 5 + 1);
    // The unreadable codeword still takes up a place, so the total stays that of the intact
    // symbol.
    EXPECT_EQ(read.size(), static_cast<int>(k.codewords.size()));
}

TEST(BitMatrixParserTest, RowLimitsAndLookups) {
    const KnownSymbol k = knownSymbol(2, 1, 0, 5);
    // PDF417 allows at most 90 rows, so 91 must be refused and 90 still accepted.
    EXPECT_EQ(messageOf([&] { BitMatrixParser(codewordArea(k.render, 91)).readCodewords(); }),
              "BitMatrixParser::readCodewords(PDF): Too many rows!");
    EXPECT_NO_THROW(BitMatrixParser(codewordArea(k.render, 90)).readCodewords());
    int cluster = -1;
    // The cluster comes back through the pointer as an index, 2 here, not as the cluster number 6.
    // A null pointer is allowed when the cluster is not wanted, and a pattern that is no codeword,
    // such as 66143, gives -1.
    EXPECT_EQ(BitMatrixParser::getCodeword(66142, &cluster), 768);
    EXPECT_EQ(cluster, 2);
    EXPECT_EQ(BitMatrixParser::getCodeword(66142, nullptr), 768);
    EXPECT_EQ(BitMatrixParser::getCodeword(66143), -1);
    EXPECT_EQ(BitMatrixParser::SYMBOL_TABLE[17], PDF417Common::SYMBOL_TABLE[17]);
    EXPECT_EQ(messageOf([] { BitMatrixParser::trimArray(ArrayRef<int>(3), -1); }),
              "BitMatrixParser::trimArray: negative size!");
    // A row of exactly one symbol: only the indicator bookkeeping.
    Ref<BitMatrix> one(new BitMatrix(17, 1));
    BitMatrixParser single(one);
    ArrayRef<int> cw(10);
    // The last argument is the next free place in cw. It comes back as 4 because a row of 17
    // modules has no room for a data codeword.
    EXPECT_EQ(single.processRow(0, cw, 4), 4);
}

// ---------------------------------------------------------------------------
// Vertex API, estimates and crossing points

TEST(LineSamplingTest, DimensionRoundsToMultiplesOfSeventeen) {
    auto p = [](float x, float y) { return Ref<ResultPoint>(new ResultPoint(x, y)); };
    // At 2 pixels per module the points lie exactly the given number of modules apart. 43 / 17 is
    // 2.53 and goes up to 3 symbols, 51 modules; 42 / 17 is 2.47 and goes down to 2 symbols, 34
    // modules.
    for (auto [modules, expected] : {std::pair{50, 51}, {43, 51}, {42, 34}})
        EXPECT_EQ(Detector::computeDimension(p(0, 0), p(static_cast<float>(modules) * 2, 0), p(0, 10),
                                             p(static_cast<float>(modules) * 2, 10), 2.0f),
                  expected)
            << modules;
    // The left side gives 60 / 2 = 30 modules and the right side 62 / 2 = 31; the half in their
    // mean of 30.5 is dropped.
    EXPECT_EQ(Detector::computeYDimension(p(0, 0), p(100, 0), p(0, 60), p(100, 62), 2.0f), 30);
}

TEST(LineSamplingTest, ParallelLinesHaveNoCrossing) {
    // Parallel lines are reported as infinite coordinates, not as an exception; findCrossingPoint
    // is the one that throws for them.
    Ref<ResultPoint> r = Detector::intersection(Line{0, 0, 10, 0}, Line{0, 5, 10, 5});
    EXPECT_TRUE(std::isinf(r->getX()));
    EXPECT_TRUE(std::isinf(r->getY()));
    Ref<ResultPoint> c = Detector::intersection(Line{0, 0, 10, 10}, Line{0, 10, 10, 0});
    EXPECT_FLOAT_EQ(c->getX(), 5.0f);
    EXPECT_FLOAT_EQ(c->getY(), 5.0f);
    ArrayRef<Ref<ResultPoint>> v(16);
    v[0] = new ResultPoint(0.0f, 0.0f);
    v[1] = new ResultPoint(10.0f, 0.0f);
    v[2] = new ResultPoint(0.0f, 5.0f);
    v[3] = new ResultPoint(10.0f, 5.0f);
    Ref<BitMatrix> m(new BitMatrix(20, 20));
    // Asks for the crossing of the line v[0]-v[1] with the line v[2]-v[3], to be stored in v[12].
    EXPECT_EQ(messageOf([&] { Detector::findCrossingPoint(v, 12, 0, 1, 2, 3, m); }),
              "PDF:Detector: cannot find the crossing of parallel lines!");
    // The second line now falls 1 pixel in 10, so from y = 5 it needs 50 columns to reach y = 0,
    // well outside the 20 column matrix.
    v[3] = new ResultPoint(10.0f, 4.0f);  // meets the first line at x = 50
    EXPECT_EQ(messageOf([&] { Detector::findCrossingPoint(v, 12, 0, 1, 2, 3, m); }),
              "PDF:Detector: crossing points out of region!");
}

TEST(LineSamplingTest, ClusterNumberOfEveryTablePattern) {
    for (int i = 0; i < PDF417Common::SYMBOL_TABLE_LENGTH; ++i) {
        const int c = LinesSampler::calculateClusterNumber(PDF417Common::SYMBOL_TABLE[i]);
        // Table values count from 1 and run through the clusters in blocks of 929, so 929 gives
        // 928 / 929 = 0, cluster 0, and 930 gives 929 / 929 = 1, cluster 3.
        ASSERT_EQ(c, (PDF417Common::CODEWORD_TABLE[i] - 1) / 929 * 3) << i;
    }
    EXPECT_EQ(LinesSampler::calculateClusterNumber(0), -1);
    EXPECT_EQ(LinesSampler::round(2.5f), 3);
}

TEST(LineSamplingTest, FindsTheVerticesOfACleanSymbolInBothOrientations) {
    const zovtest::GreyImage img =
        zovtest::renderSymbol(zovtest::Symbology::Pdf417, "Line sampling", pdf417test::pdfOptions(3, 4, 2));
    Ref<BitMatrix> m = pdf417test::bitmapOf(img)->getBlackMatrix();
    ArrayRef<Ref<ResultPoint>> v = Detector::findVertices(m, 1);
    ASSERT_EQ(v.size(), 16);
    // The search fills the first eight vertices; 8 to 15 are filled by correctVertices further
    // down.
    for (int i = 0; i < 8; ++i) ASSERT_FALSE(v[i].empty()) << i;
    EXPECT_LT(v[0]->getX(), v[4]->getX());
    EXPECT_LT(v[6]->getX(), v[2]->getX());
    EXPECT_NEAR(Detector::computeModuleWidth(v), 3.0f, 0.2f);
    // The turn works in place, so it is done on a clone; m must stay upright for correctVertices
    // below.
    Ref<BitMatrix> turned = m->clone();
    turned->rotate180();
    EXPECT_TRUE(Detector::findVertices(turned, 1).empty());
    ArrayRef<Ref<ResultPoint>> v180 = Detector::findVertices180(turned, 1);
    ASSERT_EQ(v180.size(), 16);
    for (int i = 0; i < 8; ++i) EXPECT_FALSE(v180[i].empty()) << i;
    EXPECT_EQ(messageOf([&] { Detector::correctVertices(m, v, false); }), "<no exception>");
    for (int i = 8; i < 16; ++i) EXPECT_FALSE(v[i].empty()) << i;
}

// ---------------------------------------------------------------------------
// Pure-barcode extraction

TEST(PureBarcodeTest, ExtractsTheModuleMatrix) {
    const KnownSymbol k = knownSymbol(6, 3, 1, 6);
    const int module = 2;
    // Leaves a 5 pixel white margin on each side and draws each codeword row 3 modules high.
    Ref<BitMatrix> m(new BitMatrix(k.render.modulesWide * module + 10, k.render.matrixRows * module * 3 + 10));
    for (int y = 0; y < k.render.matrixRows * 3; ++y)
        for (int x = 0; x < k.render.modulesWide; ++x)
            if (k.render.isDark(x, y / 3))
                for (int dy = 0; dy < module; ++dy)
                    for (int dx = 0; dx < module; ++dx) m->set(5 + x * module + dx, 5 + y * module + dy);
    Ref<BitMatrix> bits = PDF417Reader::extractPureBits(m);
    // The codeword area between the guard patterns, as the bit-matrix parser reads it.
    ASSERT_EQ(bits->getHeight(), k.render.matrixRows * 3);
    ASSERT_EQ(bits->getWidth(), k.render.modulesWide - 35);
    for (int y = 0; y < bits->getHeight(); ++y)
        for (int x = 0; x < bits->getWidth(); ++x) ASSERT_EQ(bits->get(x, y), k.render.isDark(17 + x, y / 3)) << x << "," << y;
}

TEST(PureBarcodeTest, RefusesThinBarsAndEmptyMatrices) {
    // The start pattern opens with a bar 8 modules wide, so the module size is the bar's width
    // divided by 8. This bar is 7 pixels wide, and 7 / 8 is 0 in whole numbers.
    Ref<BitMatrix> thin(new BitMatrix(60, 20));
    thin->setRegion(5, 5, 7, 10);
    EXPECT_EQ(messageOf([&] { PDF417Reader::extractPureBits(thin); }), "PDF417Reader::moduleSize: is zero!");
    Ref<BitMatrix> empty(new BitMatrix(30, 30));
    EXPECT_EQ(messageOf([&] { PDF417Reader::extractPureBits(empty); }), "PDF417Reader::extractPureBits: no matrix found!");
    Ref<BitMatrix> edge(new BitMatrix(30, 30));
    // The bar covers columns 10 to 29 and so touches the right edge; no white pixel follows to
    // mark its end.
    edge->setRegion(10, 3, 20, 5);
    EXPECT_EQ(messageOf([&] { PDF417Reader::extractPureBits(edge); }), "PDF417Reader::moduleSize: not found!");
}

// The whole older path on a clean render: vertices, wide-bar correction,
// line sampling, the lines sampler and the bit-matrix parser give back the
// symbol's codewords.
TEST(LineSamplingTest, CleanSymbolGivesBackItsCodewords) {
    std::mt19937 rng(7);
    const pdf417test::ByteGroups bg = pdf417test::randomByteGroups(8, rng);
    const zovtest::RenderedSymbol s =
        zovtest::render(zovtest::Symbology::Pdf417, bg.bytes, pdf417test::pdfOptions(3, 4, 2));
    const std::vector<int> expected = pdf417test::expectedCodewords(bg.codewords, s.matrixRows, 4, 2);
    Ref<BinaryBitmap> bitmap = pdf417test::bitmapOf(s.image);
    Ref<BitMatrix> m = bitmap->getBlackMatrix();
    ArrayRef<Ref<ResultPoint>> v = Detector::findVertices(m, 1);
    ASSERT_FALSE(v.empty());
    // Must run before the two dimension calls, which take vertices 12 to 15. The module width
    // needs just the first eight.
    Detector::correctVertices(m, v, false);
    const float moduleWidth = Detector::computeModuleWidth(v);
    const int dimension = Detector::computeDimension(v[12], v[14], v[13], v[15], moduleWidth);
    const int yDimension = Detector::computeYDimension(v[12], v[14], v[13], v[15], moduleWidth);
    // Four data columns and two row indicators make six symbols of 17 modules.
    EXPECT_EQ(dimension, 17 * 6);
    Detector detector(bitmap);
    Ref<BitMatrix> lines = detector.sampleLines(v, yDimension, dimension);
    LinesSampler sampler(lines, dimension);
    Ref<BitMatrix> modules = sampler.sample();
    // The sampled lines are merged into one row per codeword row, the form that the parser reads.
    EXPECT_EQ(modules->getHeight(), s.matrixRows);
    BitMatrixParser parser(modules);
    EXPECT_EQ(parser.readCodewords()->values, expected);
    EXPECT_EQ(parser.getErasures().size(), 0);
}

TEST(LineSamplingTest, TooFewSymbolsPerLineIsRefused) {
    // Two symbols expected, 20 columns each; the only symbol start at column
    // 30 leaves 10 columns at the end, too few for a second symbol.
    Ref<BitMatrix> lines(new BitMatrix(40, 8));
    lines->setRegion(30, 0, 1, 8);
    // The dimension of 34 modules means two symbols, hence 40 / 2 = 20 columns for each.
    LinesSampler sampler(lines, 17 * 2);
    EXPECT_EQ(messageOf([&] { sampler.sample(); }), "Inconsistent number of symbols in this line.");
}

}  // namespace pdf417_line_sampling_path_test
