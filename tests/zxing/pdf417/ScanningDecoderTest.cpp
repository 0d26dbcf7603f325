// The reading side of the scanning decoder: start-column correction, run
// counting, codeword detection and the failures of a decode without usable
// row indicators.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Pdf417TestUtil.h"
#include "zxing/common/Exception.h"
#include "zxing/pdf417/PDF417Common.h"
#include "zxing/pdf417/PDF417ScanningDecoder.h"

namespace pdf417_scanning_decoder_test {

using namespace zxing;

namespace {

using pdf417test::messageOf;

using pdf417test::pt;

// One row holding the symbol pattern at x, `scale` pixels per module,
// followed (when `nextBar`) by the first bar of another codeword.
Ref<BitMatrix> rowWithPattern(int pattern, int x, int scale, int width, bool nextBar = true) {
    Ref<BitMatrix> m(new BitMatrix(width, 1));
    for (int k = 0; k < 17; ++k)
        if ((pattern >> (16 - k)) & 1)
            for (int i = 0; i < scale; ++i) m->set(x + k * scale + i, 0);
    if (nextBar) m->setRegion(x + 17 * scale, 0, 2 * scale, 1);
    return m;
}

const int kPattern = PDF417Common::SYMBOL_TABLE[100];

}  // namespace

TEST(ScanningDecoderTest, StartColumnMovesAtMostTwoPixels) {
    Ref<BitMatrix> m = rowWithPattern(kPattern, 20, 2, 80);  // first bar starts at 20
    auto adjust = [&](int start, bool ltr) { return PDF417ScanningDecoder::adjustCodewordStartColumn(m, 0, 80, ltr, start, 0); };
    EXPECT_EQ(adjust(17, true), 20);  // on white 3 pixels before the bar
    EXPECT_EQ(adjust(16, true), 16);  // 4 pixels before: unchanged
    EXPECT_EQ(adjust(21, true), 20);  // on black, bar began 1 pixel earlier
    EXPECT_EQ(adjust(22, true), 22);  // 2 pixels earlier: unchanged
}

TEST(ScanningDecoderTest, DetectsACodewordInBothDirections) {
    Ref<BitMatrix> m = rowWithPattern(kPattern, 20, 2, 80);
    Ref<Codeword> ltr = PDF417ScanningDecoder::detectCodeword(m, 0, 80, true, 20, 0, 30, 40);
    ASSERT_FALSE(ltr.empty());
    EXPECT_EQ(ltr->getStartX(), 20);
    EXPECT_EQ(ltr->getEndX(), 54);
    EXPECT_EQ(ltr->getValue(), PDF417Common::getCodeword(kPattern));
    EXPECT_EQ(ltr->getBucket(), PDF417ScanningDecoder::getCodewordBucketNumber(kPattern));
    EXPECT_EQ(ltr->getRowNumber(), -1);
    // Right to left the scan starts on the codeword's last pixel, which
    // becomes its end x.
    Ref<Codeword> rtl = PDF417ScanningDecoder::detectCodeword(m, 0, 80, false, 53, 0, 30, 40);
    ASSERT_FALSE(rtl.empty());
    EXPECT_EQ(rtl->getStartX(), 19);
    EXPECT_EQ(rtl->getEndX(), 53);
    EXPECT_EQ(rtl->getValue(), ltr->getValue());
    // Widths more than two pixels outside the range seen are refused.
    EXPECT_TRUE(PDF417ScanningDecoder::detectCodeword(m, 0, 80, true, 20, 0, 37, 40).empty());
    EXPECT_TRUE(PDF417ScanningDecoder::detectCodeword(m, 0, 80, true, 20, 0, 10, 31).empty());
}

TEST(ScanningDecoderTest, CodewordEndingInItsLastSpaceAtTheBoxEdgeIsRead) {
    // The last space runs into maxColumn.
    Ref<BitMatrix> m = rowWithPattern(kPattern, 20, 2, 80, false);
    int lastSpace = 0;
    for (int k = 16; k >= 0 && ((kPattern >> (16 - k)) & 1) == 0; --k) ++lastSpace;
    const int maxColumn = 20 + 34 - 1;  // one pixel of the last space missing
    ArrayRef<int> counts = PDF417ScanningDecoder::getModuleBitCount(m, 0, maxColumn, true, 20, 0);
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts[7], lastSpace * 2 - 1);
    // Cut inside an earlier element: nothing.
    EXPECT_TRUE(PDF417ScanningDecoder::getModuleBitCount(m, 0, 30, true, 20, 0).empty());
}

TEST(ScanningDecoderTest, NoUsableIndicatorsEndTheDecode) {
    Ref<BitMatrix> white(new BitMatrix(200, 60));
    EXPECT_EQ(messageOf([&] {
                  PDF417ScanningDecoder::decode(white, pt(20, 5), pt(20, 50), pt(150, 5), pt(150, 50), 34, 34,
                                                DecodeHints());
              }),
              "detectionResult empty exception");
    EXPECT_EQ(messageOf([&] {
                  PDF417ScanningDecoder::decode(white, Ref<ResultPoint>(), pt(20, 50), Ref<ResultPoint>(), pt(150, 50),
                                                34, 34, DecodeHints());
              }),
              "BoundingBox exception");
}

namespace {

Ref<DetectionResultRowIndicatorColumn> indicator(bool isLeft, std::vector<std::pair<int, int>> bucketValues) {
    Ref<BitMatrix> m(new BitMatrix(100, 40));
    Ref<BoundingBox> box(new BoundingBox(m, pt(0, 0), pt(0, 30), pt(90, 0), pt(90, 30)));
    Ref<DetectionResultRowIndicatorColumn> c(new DetectionResultRowIndicatorColumn(box, isLeft));
    int row = 0;
    for (auto [bucket, value] : bucketValues) c->setCodeword(row++, Ref<Codeword>(new Codeword(0, 17, bucket, value)));
    return c;
}

}  // namespace

TEST(ScanningDecoderTest, IndicatorsMustAgreeInAtLeastOneField) {
    // Left: 7 rows (upper 7, lower 0), level 1, 4 columns.
    auto left = [] { return indicator(true, {{0, 2}, {3, 3}, {6, 3}}); };
    // Right, all three fields different: 10 rows, level 2, 5 columns.
    auto right = [] { return indicator(false, {{0, 4}, {3, 3}, {6, 7}}); };
    EXPECT_TRUE(PDF417ScanningDecoder::getBarcodeMetadata(left(), right()).empty());
    // Same column count on the right (value 3 in cluster 0): the left metadata is used.
    Ref<BarcodeMetadata> m = PDF417ScanningDecoder::getBarcodeMetadata(left(), indicator(false, {{0, 3}, {3, 3}, {6, 7}}));
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m->getColumnCount(), 4);
    EXPECT_EQ(m->getRowCount(), 7);
    EXPECT_EQ(m->getErrorCorrectionLevel(), 1);
    // One side alone is enough.
    EXPECT_FALSE(PDF417ScanningDecoder::getBarcodeMetadata(Ref<DetectionResultRowIndicatorColumn>(), right()).empty());
}

TEST(ScanningDecoderTest, StopPatternOnlySymbolReadsRightToLeft) {
    zovtest::RenderOptions o = pdf417test::pdfOptions(3, 4, 4);
    const zovtest::RenderedSymbol s = zovtest::render(zovtest::Symbology::Pdf417, "Covered start pattern", o);
    // Cover the start pattern with white.
    const zovtest::GreyImage cut = zovtest::damage(s.image, 0, 0, s.symbolLeft + 15 * o.moduleSize, s.image.height);
    Ref<Result> r = pdf417test::readPdf417(cut);
    EXPECT_EQ(pdf417test::textOf(r), "Covered start pattern");
    const ResultPoints& p = r->getResultPoints();
    EXPECT_EQ(p[0], p[6]);
    EXPECT_EQ(p[1], p[7]);
    EXPECT_EQ(p[4], p[2]);
    EXPECT_EQ(p[5], p[3]);
}

}  // namespace pdf417_scanning_decoder_test
