/*
 * Checks a bitmap that wraps a binarizer around a luminance source: rows thresholded over a
 * sliding window, a black matrix kept between calls, and cropping or rotating into a new bitmap.
 * Images are generated from a function of x and y, wrapped in a bitmap, and the resulting rows are
 * compared as lists of black positions. In the adaptive rows, pixels 23 to width - 23 are decided
 * from their neighbourhood, and each edge then follows its nearest decided pixel. DecodeMultiCodes
 * holds static flags shared by the whole process, so several tests keep a FlagGuard alive.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "zxing/DecodeMultiCodes.h"
#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/Exception.h"
#include "zxing/common/GlobalHistogramBinarizer.h"
#include "zxing/common/GreyscaleLuminanceSource.h"
#include "zxing/common/HybridBinarizer.h"
#include "zxing/common/PixelSourceUtil.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"

namespace common_binary_bitmap_test {

using namespace zxing;

namespace {

using testutil::bufferOf;
using testutil::Pixels;
using testutil::sourceOf;

Ref<BinaryBitmap> globalBitmap(const Ref<LuminanceSource>& s) {
    return Ref<BinaryBitmap>(new BinaryBitmap(Ref<Binarizer>(new GlobalHistogramBinarizer(s))));
}

Ref<BinaryBitmap> rowBitmap(const std::vector<int>& values) {
    int w = static_cast<int>(values.size());
    // The lambda holds its own copy of the values, so it does not depend on the caller's vector; y
    // is ignored because the image is one pixel high.
    return globalBitmap(sourceOf(w, 1, [values](int x, int) { return values[static_cast<std::size_t>(x)]; }));
}

// Returns the black positions in ascending order, so a failed comparison prints the differing
// positions and not just a mismatch.
std::vector<int> setBits(BitArray& a) {
    std::vector<int> out;
    for (int i = 0; i < a.getSize(); ++i)
        if (a.get(i)) out.push_back(i);
    return out;
}

std::vector<int> allOf(int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(i);
    return out;
}

// The member initializers read both static flags on construction and the destructor writes them
// back, which also happens when an ASSERT leaves the test early. Declare it before changing a
// flag, or the changed value is what gets restored.
struct FlagGuard {
    bool hybrid = DecodeMultiCodes::qrHybridMethod;
    bool target = DecodeMultiCodes::globalBinaryTarget;
    ~FlagGuard() {
        DecodeMultiCodes::qrHybridMethod = hybrid;
        DecodeMultiCodes::globalBinaryTarget = target;
    }
};

}  // namespace

TEST(BinaryBitmap, AdaptiveRowOfConstantLuminance) {
    // 46 is the narrowest width with a decided pixel (23 only), 47 decides 23 and 24, and 100
    // decides 23..77. With no deviation the mode 1 threshold is the mean, 120, and a pixel equal
    // to it counts as black. Mode 0 needs 120 + 5 < 120, which fails.
    for (int width : {46, 47, 100}) {
        Ref<BinaryBitmap> b = rowBitmap(std::vector<int>(static_cast<std::size_t>(width), 120));
        Ref<BitArray> mode1 = b->getAdaptiveBlackRow(0, 1);
        ASSERT_EQ(mode1->getSize(), width);
        EXPECT_EQ(setBits(*mode1), allOf(width)) << width;  // threshold equals the pixel
        Ref<BitArray> mode0 = b->getAdaptiveBlackRow(0, 0);
        EXPECT_TRUE(setBits(*mode0).empty()) << width;
        EXPECT_TRUE(setBits(*b->getAdaptiveBlackRow(0, 7)) == allOf(width));  // any non-zero mode is mode 1
    }
}

TEST(BinaryBitmap, AdaptiveRowNarrowRowsStayWhite) {
    // Even luminance 0 gives no black here: at width 45 the decided range would run from 23 to 22,
    // so it is empty and the edges have no pixel to follow.
    for (int width : {1, 22, 23, 45}) {
        Ref<BinaryBitmap> b = rowBitmap(std::vector<int>(static_cast<std::size_t>(width), 0));
        EXPECT_TRUE(setBits(*b->getAdaptiveBlackRow(0, 1)).empty()) << width;
        EXPECT_TRUE(setBits(*b->getAdaptiveBlackRow(0, 0)).empty()) << width;
    }
}

TEST(BinaryBitmap, AdaptiveRowWidth46DecidesPixel23) {
    // Pixel 23 bright against a dark row: not black, nothing filled.
    std::vector<int> values(46, 30);
    values[23] = 250;
    // At width 46 the single decided pixel speaks for the whole row: white leaves the other 45
    // white despite their luminance of 30, black fills 0..22 and 24..45.
    EXPECT_TRUE(setBits(*rowBitmap(values)->getAdaptiveBlackRow(0, 1)).empty());
    values[23] = 30;
    EXPECT_EQ(setBits(*rowBitmap(values)->getAdaptiveBlackRow(0, 1)), allOf(46));
}

TEST(BinaryBitmap, AdaptiveRowMode0MeanMinusFive) {
    // The two dips lie on either side of the strict comparison. One dip in a window of 200s pulls
    // the mean just below 200, and integer division cuts it to 199.
    for (int dip : {190, 195}) {
        std::vector<int> values(200, 200);
        values[100] = dip;
        Ref<BitArray> row = rowBitmap(values)->getAdaptiveBlackRow(0, 0);
        // Window mean 199: 190 + 5 < 199 is black, 195 + 5 is not.
        EXPECT_EQ(setBits(*row), dip == 190 ? std::vector<int>{100} : std::vector<int>{}) << dip;
    }
}

TEST(BinaryBitmap, AdaptiveRowMode1UsesTheDeviation) {
    // 60 pixels of 100 with 150 at x = 30. Every decided window (23..37)
    // holds the 150: mean 101.1, deviation 7.45, threshold 104.1, so the 100s
    // are black and the 150 white; both edges are filled.
    std::vector<int> values(60, 100);
    values[30] = 150;
    std::vector<int> expected = allOf(60);
    expected.erase(expected.begin() + 30);
    EXPECT_EQ(setBits(*rowBitmap(values)->getAdaptiveBlackRow(0, 1)), expected);
    // Mode 0: integer mean 101, 100 + 5 < 101 is false: all white.
    EXPECT_TRUE(setBits(*rowBitmap(values)->getAdaptiveBlackRow(0, 0)).empty());
}

TEST(BinaryBitmap, AdaptiveRowEdgesFollowTheirOwnDecidedPixel) {
    // A dark row with a bright last decided pixel (57 of 80): the left edge
    // fills from pixel 23, the right edge stays white after the white 57.
    std::vector<int> values(80, 40);
    values[57] = 250;
    // Pixels 23..56 are black by their own windows, 0..22 follow pixel 23, and 58..79 follow the
    // white 57, which leaves exactly 0..56.
    EXPECT_EQ(setBits(*rowBitmap(values)->getAdaptiveBlackRow(0, 1)), allOf(57));
    // Mirrored: the right edge fills, the left does not.
    std::vector<int> mirrored(80, 40);
    mirrored[23] = 250;
    std::vector<int> expected;
    for (int x = 24; x < 80; ++x) expected.push_back(x);
    EXPECT_EQ(setBits(*rowBitmap(mirrored)->getAdaptiveBlackRow(0, 1)), expected);
}

TEST(BinaryBitmap, AdaptiveRowOutsideImageThrows) {
    Ref<BinaryBitmap> b = rowBitmap(std::vector<int>(50, 10));
    try {
        // The image has one row, so row 1 is the first one outside. The exception is caught by
        // hand because EXPECT_THROW would check its type but not its text.
        b->getAdaptiveBlackRow(1, 1);
        FAIL();
    } catch (const IllegalArgumentException& e) {
        EXPECT_STREQ(e.what(), "Requested row is outside the image.");
    }
}

TEST(BinaryBitmap, MatrixIsCachedAndReplaceable) {
    FlagGuard guard;
    // Two equally large areas at 16 and 200 give the histogram two clear peaks, which the global
    // method needs to place a threshold between them.
    Ref<BinaryBitmap> b = globalBitmap(sourceOf(20, 20, [](int x, int) { return x < 10 ? 16 : 200; }));
    Ref<BitMatrix> m = b->getBlackMatrix();
    EXPECT_EQ(b->getBlackMatrix().get(), m.get());
    EXPECT_TRUE(m->get(0, 0));
    EXPECT_FALSE(m->get(19, 0));

    Ref<BitMatrix> other(new BitMatrix(3, 3));
    b->setBlackMatrix(other);
    EXPECT_EQ(b->getBlackMatrix().get(), other.get());
    // An empty reference clears the kept matrix, so the next call computes a new one from the
    // source instead of returning null.
    b->setBlackMatrix(Ref<BitMatrix>());
    Ref<BitMatrix> again = b->getBlackMatrix();
    // Both earlier matrices are still held by their references, so their addresses cannot be
    // reused and a different pointer really means a different object.
    EXPECT_NE(again.get(), other.get());
    EXPECT_NE(again.get(), m.get());
    EXPECT_TRUE(again->get(0, 0));
}

TEST(BinaryBitmap, FailedMatrixIsNotCached) {
    // One luminance everywhere gives a single peak, so no threshold can be found. The second call
    // must throw again, not hand out something left behind by the first.
    Ref<BinaryBitmap> b = globalBitmap(sourceOf(20, 20, [](int, int) { return 20; }));
    EXPECT_THROW(b->getBlackMatrix(), NotFoundException);
    EXPECT_THROW(b->getBlackMatrix(), NotFoundException);
    // A matrix set from outside is returned without asking the binarizer, as its width of 2
    // against the source's 20 shows.
    b->setBlackMatrix(Ref<BitMatrix>(new BitMatrix(2)));
    EXPECT_EQ(b->getBlackMatrix()->getWidth(), 2);
}

TEST(BinaryBitmap, ForwardsToSourceAndBinarizer) {
    // The largest value is 29 * 8 + 19 = 251, so the mask never wraps and each row is a plain
    // ramp.
    auto buffer = bufferOf(30, 20, [](int x, int y) { return (x * 8 + y) & 0xFF; });
    Ref<LuminanceSource> s(new PlanarYUVLuminanceSource(buffer, 30, 20, 0, 0, 30, 20, false));
    Ref<Binarizer> bin(new GlobalHistogramBinarizer(s));
    BinaryBitmap b(bin);
    EXPECT_EQ(b.getWidth(), 30);
    EXPECT_EQ(b.getHeight(), 20);
    EXPECT_EQ(b.getLuminanceSource().get(), s.get());
    EXPECT_EQ(b.getBinarizer().get(), bin.get());
    EXPECT_EQ(b.getSource().get(), buffer.get());  // the planar source's own buffer
    EXPECT_TRUE(b.isCropSupported());
    EXPECT_FALSE(b.isRotateSupported());
    EXPECT_THROW(b.rotateCounterClockwise(), IllegalArgumentException);

    Ref<BitArray> row;
    // The row is passed in empty and refers to the returned array afterwards, so getBlackRow
    // writes through its argument as well as returning the result.
    Ref<BitArray> viaBitmap = b.getBlackRow(3, row);
    Ref<BitArray> direct;
    // A separate binarizer over the same source supplies the expected row, so the comparison does
    // not rest on state kept inside the bitmap's own binarizer.
    direct = GlobalHistogramBinarizer(s).getBlackRow(3, direct);
    EXPECT_EQ(setBits(*viaBitmap), setBits(*direct));
    EXPECT_EQ(row.get(), viaBitmap.get());

    // The one-row method is forwarded too (here refused before any estimate).
    Ref<BitArray> tooShort(new BitArray(5));
    EXPECT_THROW(b.getBlackMatrixOneRow(0, tooShort), IllegalArgumentException);
}

TEST(BinaryBitmap, CropOfHybridBitmapUsesGlobalHistogram) {
    FlagGuard guard;
    // Set explicitly so that the result does not depend on the flag's value before this test; the
    // guard puts that value back.
    DecodeMultiCodes::qrHybridMethod = false;
    // Flat dark: the hybrid block path gives white, the global histogram
    // finds nothing.
    Ref<LuminanceSource> s = sourceOf(100, 100, [](int, int) { return 20; });
    Ref<BinaryBitmap> hybrid(new BinaryBitmap(Ref<Binarizer>(new HybridBinarizer(s))));
    EXPECT_EQ(hybrid->getBlackMatrix()->getTopLeftOnBit().size(), 0);
    Ref<BinaryBitmap> cropped = hybrid->crop(10, 10, 60, 60);
    EXPECT_EQ(cropped->getWidth(), 60);
    EXPECT_EQ(dynamic_cast<HybridBinarizer*>(cropped->getBinarizer().get()), nullptr);
    // The exception tells the two methods apart: a hybrid binarizer would have returned an
    // all-white matrix for this flat area, as it did for the full image.
    EXPECT_THROW(cropped->getBlackMatrix(), NotFoundException);
    // 50 + 60 = 110 reaches past the 100 pixels of the source, so the crop is refused.
    EXPECT_THROW(hybrid->crop(50, 50, 60, 60), IllegalArgumentException);
}

TEST(BinaryBitmap, RotateTurnsTheSource) {
    FlagGuard guard;
    auto buffer = bufferOf(40, 20, [](int x, int) { return x < 20 ? 16 : 200; });
    Ref<LuminanceSource> g(new GreyscaleLuminanceSource(buffer, 40, 20, 0, 0, 40, 20));
    Ref<BinaryBitmap> b = globalBitmap(g);
    ASSERT_TRUE(b->isRotateSupported());
    // Width and height swap, and source column x becomes row 39 - x. The dark columns 0..19
    // therefore land in rows 39..20, and as the luminance ignores the source's y, one column of
    // the result is enough to check.
    Ref<BinaryBitmap> turned = b->rotateCounterClockwise();
    EXPECT_EQ(turned->getWidth(), 20);
    EXPECT_EQ(turned->getHeight(), 40);
    Ref<BitMatrix> m = turned->getBlackMatrix();
    // Turned counter-clockwise, the dark left half ends at the bottom.
    for (int y = 0; y < 40; ++y) EXPECT_EQ(m->get(5, y), y >= 20) << y;
}

}  // namespace common_binary_bitmap_test
