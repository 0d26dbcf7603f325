/*
 * Checks the resizers, the quarter turn, the byte-buffer resizers, the clip helper and the column
 * shear of ImageResize, in most tests by comparing whole pictures for equality. A picture is built
 * as a GreyImage, wrapped by bitmapOf, passed through the function and read back by greyOf. The
 * linear resize is held against vynLinear, the bilinear one against a plain loop written here, and
 * both are called with the same factors through a small table of function pointers. The factor
 * divides the size, so 2 halves a picture and 0.5 doubles it. The tests share only constants and
 * helpers, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "PipelineTestImages.h"
#include "zxing/ImageResize.h"
#include "zxing/common/Exception.h"
#include "zxing/imageoperation/ImageProcess.h"

namespace pipeline_image_resize_test {

using namespace zxing;
using pipelinetest::bitmapOf;
using pipelinetest::greyOf;
using pipelinetest::pattern;
using pipelinetest::vynLinear;
using zovtest::GreyImage;

namespace {

// Bilinear sampling at (x * f, y * f) written out pixel by pixel.
GreyImage referenceBilinear(const GreyImage& img, float f, int newWidth, int newHeight) {
    GreyImage out(newWidth, newHeight, 0);
    for (int y = 0; y < newHeight; ++y) {
        for (int x = 0; x < newWidth; ++x) {
            // Positions carry no half-pixel offset: output pixel 0 sits exactly on source pixel 0,
            // and with f = 0.5 output pixel 3 sits at 1.5, halfway between source pixels 1 and 2.
            const float sx = static_cast<float>(x) * f;
            const float sy = static_cast<float>(y) * f;
            const int fx = static_cast<int>(std::floor(sx));
            const int fy = static_cast<int>(std::floor(sy));
            const int x0 = std::min(std::max(fx, 0), img.width - 1);
            const int y0 = std::min(std::max(fy, 0), img.height - 1);
            // At the last column both neighbours become the same pixel, so the weights cancel out
            // and the edge value repeats. With width 4, x = 7 and f = 0.5, sx is 3.5 and x0 and x1
            // are both 3.
            const int x1 = std::min(std::max(x0 + 1, 0), img.width - 1);
            const int y1 = std::min(std::max(y0 + 1, 0), img.height - 1);
            // The position is rounded to float first and only the weight is taken in double.
            // Changing that order can shift the last bits of v, and after the truncation below
            // that is enough to change a pixel by one.
            const double tx = static_cast<double>(sx) - fx;
            const double ty = static_cast<double>(sy) - fy;
            const double v = (1 - ty) * (1 - tx) * img.at(x0, y0) + (1 - ty) * tx * img.at(x1, y0) +
                             ty * (1 - tx) * img.at(x0, y1) + ty * tx * img.at(x1, y1);
            // The weights sum to 1, so v stays within the range of the four pixels; the fraction
            // is cut off, not rounded, so 99.9 becomes 99.
            out.at(x, y) = static_cast<uint8_t>(static_cast<int>(v));
        }
    }
    return out;
}

bool isHybridOverWholePlanarSource(const Ref<BinaryBitmap>& b) {
    // A failed dynamic_cast gives null, so another binarizer or source type makes this false. The
    // size test tells a buffer of its own from a window: a 40x30 view into an 80x60 buffer has
    // 4800 bytes behind it, not 1200. The bitmap must not be empty, as it is dereferenced at once.
    return dynamic_cast<HybridBinarizer*>(b->getBinarizer().get()) != nullptr &&
           dynamic_cast<PlanarYUVLuminanceSource*>(b->getLuminanceSource().get()) != nullptr &&
           b->getSource()->size_ == b->getWidth() * b->getHeight();
}

using Resizer = Ref<BinaryBitmap> (*)(const Ref<BinaryBitmap>&, float);
// Both resizers have the same signature, so rules that hold for both are tested in one loop over
// this table.
const Resizer kResizers[] = {&ImageResize::resizeBinaryBitmap, &ImageResize::resizeBinaryBitmapNew};

}  // namespace

TEST(ImageResize, FactorOneReturnsTheVeryBitmap) {
    const Ref<BinaryBitmap> b = bitmapOf(pattern(40, 30));
    // Compares addresses, not pixels: at factor 1 the caller gets its own bitmap back, not a copy
    // of it.
    for (Resizer r : kResizers) EXPECT_EQ(r(b, 1.0f).get(), b.get());
}

TEST(ImageResize, ResultSizesAreTruncatedQuotients) {
    struct Case {
        int w, h;
        float f;
        int rw, rh;
    };
    // The last three cases have fractional quotients: 101 / 2 = 50.5 gives 50, 200 / 3 = 66.67
    // gives 66 and 50 / 0.75 = 66.67 gives 66, where rounding would give 51, 67 and 67.
    const Case cases[] = {
        {1000, 600, 2.0f, 500, 300}, {1000, 600, 0.5f, 2000, 1200}, {1080, 1920, 1.5f, 720, 1280},
        {101, 57, 2.0f, 50, 28},     {300, 200, 3.0f, 100, 66},     {90, 50, 0.75f, 120, 66},
    };
    for (const auto& c : cases) {
        const Ref<BinaryBitmap> b = bitmapOf(GreyImage(c.w, c.h, 128));
        for (Resizer r : kResizers) {
            const Ref<BinaryBitmap> out = r(b, c.f);
            EXPECT_EQ(out->getWidth(), c.rw) << c.w << "x" << c.h << " / " << c.f;
            EXPECT_EQ(out->getHeight(), c.rh) << c.w << "x" << c.h << " / " << c.f;
            EXPECT_TRUE(isHybridOverWholePlanarSource(out));
            // A flat image stays flat through either interpolation.
            EXPECT_EQ(greyOf(out), GreyImage(c.rw, c.rh, 128));
        }
    }
}

TEST(ImageResize, LinearResizeIsTheImageLibrarysResize) {
    struct Case {
        int w, h;
        float f;
    };
    for (const auto& c : {Case{120, 80, 2.0f}, Case{120, 80, 1.5f}, Case{64, 97, 0.5f}, Case{200, 150, 2.7f}}) {
        const GreyImage img = pattern(c.w, c.h, 7);
        const Ref<BinaryBitmap> out = ImageResize::resizeBinaryBitmap(bitmapOf(img), c.f);
        // Divides in float before the cast, so 200 / 2.7 = 74.07 gives 74 and 150 / 2.7 = 55.56
        // gives 55. vynLinear receives these whole sizes and never the factor itself.
        const int rw = static_cast<int>(static_cast<float>(c.w) / c.f);
        const int rh = static_cast<int>(static_cast<float>(c.h) / c.f);
        ASSERT_EQ(out->getWidth(), rw);
        ASSERT_EQ(out->getHeight(), rh);
        EXPECT_EQ(greyOf(out), vynLinear(img, rw, rh)) << c.w << "x" << c.h << " / " << c.f;
    }
}

TEST(ImageResize, BilinearResizeSamplesAtScaledPositions) {
    const GreyImage img = pattern(61, 45, 3);
    for (float f : {2.0f, 1.5f, 0.5f, 0.3f, 3.7f}) {
        const Ref<BinaryBitmap> out = ImageResize::resizeBinaryBitmapNew(bitmapOf(img), f);
        // The reference takes its size from the result, so a wrong size would go unnoticed here;
        // the size rule is covered by ResultSizesAreTruncatedQuotients.
        EXPECT_EQ(greyOf(out), referenceBilinear(img, f, out->getWidth(), out->getHeight())) << f;
    }
}

TEST(ImageResize, BilinearHalvingTakesEveryEvenPixel) {
    const GreyImage img = pattern(50, 31, 5);
    const GreyImage out = greyOf(ImageResize::resizeBinaryBitmapNew(bitmapOf(img), 2.0f));
    // These must stop the test on failure, because the loop indexes the source at twice the output
    // position: 2 * 24 = 48 and 2 * 14 = 28 fit in 50x31, but a larger output would run past it.
    ASSERT_EQ(out.width, 25);
    ASSERT_EQ(out.height, 15);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) EXPECT_EQ(out.at(x, y), img.at(2 * x, 2 * y)) << x << "," << y;
}

TEST(ImageResize, BilinearHalfwayAveragesAndEdgesClamp) {
    // One row 0, 100, 200, 250; factor 0.5 doubles it.
    GreyImage img(4, 1, 0);
    img.at(1, 0) = 100;
    img.at(2, 0) = 200;
    img.at(3, 0) = 250;
    const GreyImage out = greyOf(ImageResize::resizeBinaryBitmapNew(bitmapOf(img), 0.5f));
    ASSERT_EQ(out.width, 8);
    ASSERT_EQ(out.height, 2);
    const uint8_t row[] = {0, 50, 100, 150, 200, 225, 250, 250};  // last one clamps to the edge
    // Both rows are equal because the second one samples at y = 0.5, where the lower neighbour
    // clamps back to the only source row. Within a row, x = 5 sits at 2.5 and gives (200 + 250) /
    // 2 = 225.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(out.at(x, y), row[x]) << x << "," << y;
}

TEST(ImageResize, BilinearUpscalesAOnePixelImage) {
    // 1 / 0.25 gives 4 pixels a side, and for each of them all four neighbours clamp to the single
    // source pixel.
    const GreyImage out = greyOf(ImageResize::resizeBinaryBitmapNew(bitmapOf(GreyImage(1, 1, 77)), 0.25f));
    EXPECT_EQ(out, GreyImage(4, 4, 77));
}

TEST(ImageResize, ResizeOfACroppedWindowUsesTheWindow) {
    // A bitmap over a window of a larger buffer resizes the window only.
    const GreyImage big = pattern(80, 60, 9);
    // The window covers columns 10 to 49 and rows 20 to 49. Its two offsets differ and its width
    // is not the buffer's, so swapped offsets or a wrong row stride would show up in the
    // comparison with the copied part.
    Ref<LuminanceSource> window(new PlanarYUVLuminanceSource(zovtest::toSmartArray(big), 80, 60, 10, 20, 40, 30, false));
    Ref<BinaryBitmap> b(new BinaryBitmap(Ref<Binarizer>(new HybridBinarizer(window))));
    GreyImage part(40, 30, 0);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) part.at(x, y) = big.at(10 + x, 20 + y);
    EXPECT_EQ(greyOf(ImageResize::resizeBinaryBitmapNew(b, 2.0f)), greyOf(ImageResize::resizeBinaryBitmapNew(bitmapOf(part), 2.0f)));
    EXPECT_EQ(greyOf(ImageResize::resizeBinaryBitmap(b, 2.0f)), vynLinear(part, 20, 15));
}

TEST(ImageResize, FactorsThatLeaveNoPixelAreRefused) {
    const Ref<BinaryBitmap> b = bitmapOf(pattern(40, 30));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (Resizer r : kResizers) {
        // 40 / 41 truncates to 0, negative factors give negative sizes, and 0 and NaN give no
        // finite size. 1e-9 would ask for about 4e10 columns, more than an int holds; converting
        // such a float to int is undefined in C++, so a check after the cast would come too late.
        for (float f : {0.0f, -1.0f, -0.5f, 41.0f, 1000.0f, nan, inf, -inf, 1e-9f}) {
            EXPECT_THROW(r(b, f), IllegalArgumentException) << f;
        }
    }
    EXPECT_THROW(ImageResize::resizeBinaryBitmap(Ref<BinaryBitmap>(), 2.0f), IllegalArgumentException);
    EXPECT_THROW(ImageResize::resizeBinaryBitmapNew(Ref<BinaryBitmap>(), 2.0f), IllegalArgumentException);
    EXPECT_THROW(ImageResize::rotate90(Ref<BinaryBitmap>()), IllegalArgumentException);
}

TEST(ImageResize, TinyImagesNeverReadOutside) {
    // Every size from 1 to 6 a side: either a correct image or a refusal
    // (the linear resize refuses sides below 4).
    for (int w = 1; w <= 6; ++w) {
        for (int h = 1; h <= 6; ++h) {
            const GreyImage img = pattern(w, h, static_cast<uint32_t>(w * 10 + h));
            const Ref<BinaryBitmap> b = bitmapOf(img);
            for (float f : {0.25f, 0.5f, 0.9f, 1.3f, 2.0f, 3.0f}) {
                const int rw = static_cast<int>(static_cast<float>(w) / f);
                const int rh = static_cast<int>(static_cast<float>(h) / f);
                // For example, a side of 1 at factor 1.3 truncates to 0, and one such side is
                // enough for a refusal.
                const bool hasPixels = rw >= 1 && rh >= 1;
                if (hasPixels) {
                    EXPECT_EQ(greyOf(ImageResize::resizeBinaryBitmapNew(b, f)), referenceBilinear(img, f, rw, rh));
                } else {
                    EXPECT_THROW(ImageResize::resizeBinaryBitmapNew(b, f), IllegalArgumentException);
                }
                // The linear resize needs four pixels on each side of both source and result. A
                // side of 6 at 1.3 gives 4 and passes, 5 at 1.3 gives 3 and is refused, and 3 at
                // 0.5 is refused although its result would be 6.
                if (hasPixels && w >= 4 && h >= 4 && rw >= 4 && rh >= 4) {
                    EXPECT_EQ(greyOf(ImageResize::resizeBinaryBitmap(b, f)), vynLinear(img, rw, rh));
                } else {
                    EXPECT_THROW(ImageResize::resizeBinaryBitmap(b, f), IllegalArgumentException)
                        << w << "x" << h << " / " << f;
                }
            }
        }
    }
}

TEST(ImageResize, Rotate90TurnsClockwise) {
    GreyImage img(3, 2, 0);
    const uint8_t a = 1, b = 2, c = 3, d = 4, e = 5, f = 6;
    img.at(0, 0) = a;
    img.at(1, 0) = b;
    img.at(2, 0) = c;
    img.at(0, 1) = d;
    img.at(1, 1) = e;
    img.at(2, 1) = f;
    const Ref<BinaryBitmap> turned = ImageResize::rotate90(bitmapOf(img));
    ASSERT_EQ(turned->getWidth(), 2);
    ASSERT_EQ(turned->getHeight(), 3);
    EXPECT_TRUE(isHybridOverWholePlanarSource(turned));
    const GreyImage out = greyOf(turned);
    // Source pixel (x, y) lands at (height - 1 - y, x), so a moves from the top left to the top
    // right. Six different values tell this from a mirror image or from the opposite turn, whose
    // top row would be c, f.
    const uint8_t rows[3][2] = {{d, a}, {e, b}, {f, c}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(out.at(x, y), rows[y][x]) << x << "," << y;
}

TEST(ImageResize, Rotate90IsAnExactPermutation) {
    for (const auto& [w, h] : {std::pair{1, 1}, {1, 7}, {7, 1}, {33, 20}, {20, 33}}) {
        const GreyImage img = pattern(w, h, 11);
        Ref<BinaryBitmap> turned = ImageResize::rotate90(bitmapOf(img));
        const GreyImage once = greyOf(turned);
        ASSERT_EQ(once.width, h);
        ASSERT_EQ(once.height, w);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(once.at(h - 1 - y, x), img.at(x, y));
        // Four quarter turns give the image back.
        for (int i = 0; i < 3; ++i) turned = ImageResize::rotate90(turned);
        EXPECT_EQ(greyOf(turned), img);
    }
}

// This overload works on a bare buffer and divides both sides by a whole number. It reports bad
// arguments with an empty pointer, where the bitmap functions throw.
TEST(ImageResize, BytesImageByWholeScale) {
    const GreyImage img = pattern(40, 24, 13);
    const auto grey = zovtest::toSmartArray(img);
    EXPECT_EQ(ImageResize::resizeBytesImage(true, grey, 40, 24, 1).get(), grey.get());
    const auto half = ImageResize::resizeBytesImage(false, grey, 40, 24, 2);
    ASSERT_TRUE(half);
    EXPECT_EQ(zovtest::fromSmartArray(*half, 20, 12), vynLinear(img, 20, 12));
    const auto third = ImageResize::resizeBytesImage(false, grey, 40, 24, 3);
    ASSERT_TRUE(third);
    // 40 / 3 is cut to 13 and 24 / 3 is 8, so the new buffer holds 104 bytes.
    EXPECT_EQ(third->size_, 13 * 8);
    // A scale below 1 would divide by zero or invert the image.
    EXPECT_FALSE(ImageResize::resizeBytesImage(false, grey, 40, 24, 0));
    EXPECT_FALSE(ImageResize::resizeBytesImage(false, grey, 40, 24, -2));
    // A buffer shorter than the stated size is never read past its end.
    EXPECT_FALSE(ImageResize::resizeBytesImage(false, grey, 40, 48, 2));
    EXPECT_FALSE(ImageResize::resizeBytesImage(false, nullptr, 40, 24, 2));
}

// This overload takes the target size itself, so each axis gets its own scale: 40 to 30 and 24 to
// 10 does not keep the proportions. An unchanged size hands back the same buffer.
TEST(ImageResize, BytesImageToGivenSize) {
    const GreyImage img = pattern(40, 24, 17);
    const auto grey = zovtest::toSmartArray(img);
    EXPECT_EQ(ImageResize::resizeBytesImage(false, grey, 40, 24, 40, 24).get(), grey.get());
    const auto out = ImageResize::resizeBytesImage(true, grey, 40, 24, 30, 10);
    ASSERT_TRUE(out);
    EXPECT_EQ(zovtest::fromSmartArray(*out, 30, 10), vynLinear(img, 30, 10));
    EXPECT_FALSE(ImageResize::resizeBytesImage(false, grey, 40, 24, 0, 10));
    // The buffer holds 40 * 24 = 960 bytes, while 50x24 would need 1200.
    EXPECT_FALSE(ImageResize::resizeBytesImage(false, grey, 50, 24, 25, 12));
}

TEST(ImageResize, Clip) {
    struct Case {
        int value, upper, lower, clipped;
    };
    // The upper limit comes before the lower one in the argument list. The last case has them
    // crossed, upper 5 and lower 10, and the upper one wins: raising 7 to 10 first and then
    // capping gives 5, while the opposite order would give 10.
    for (const auto& c : {Case{5, 10, 0, 5}, Case{10, 10, 0, 10}, Case{11, 10, 0, 10}, Case{-3, 10, 0, 0},
                          Case{0, 10, 0, 0}, Case{3, 10, 5, 5}, Case{7, 5, 10, 5}}) {
        EXPECT_EQ(ImageResize::clip(c.value, c.upper, c.lower), c.clipped)
            << c.value << " " << c.upper << " " << c.lower;
    }
}

// Shearing moves whole columns: every source pixel lands in its own column,
// at the row the shear's own mapping gives back; the canvas grows by the
// largest shift and is white elsewhere.
TEST(ImageResize, ShearMovesColumnsAndMapsPointsBack) {
    const GreyImage src = pattern(40, 12, 7);
    for (float slope : {0.25f, -0.25f, 0.5f, -0.1f, 0.0f}) {
        ImageResize::Shear shear;
        const GreyImage out = greyOf(ImageResize::shearColumns(bitmapOf(src), slope, shear));
        // The last column, 39 steps from the first, shifts furthest. Halves round away from zero:
        // 0.5 * 39 = 19.5 makes the canvas 20 rows taller, and 0.25 * 39 = 9.75 makes it 10.
        const int grow = static_cast<int>(std::lround(std::fabs(slope) * 39.0f));
        ASSERT_EQ(out.width, 40) << slope;
        ASSERT_EQ(out.height, 12 + grow) << slope;
        int white = 0;
        for (int x = 0; x < out.width; ++x)
            for (int y = 0; y < out.height; ++y) {
                const float sy = shear.sourceY(static_cast<float>(x), static_cast<float>(y));
                const int iy = static_cast<int>(sy);
                // The sign is tested on the float because the cast cuts toward zero, which would
                // turn -0.5 into row 0. The check that follows shows that shifts are whole pixels,
                // so nothing is interpolated.
                if (sy >= 0.0f && iy < src.height) {
                    EXPECT_EQ(static_cast<float>(iy), sy);
                    EXPECT_EQ(out.at(x, y), src.at(x, iy)) << slope << " at " << x << ", " << y;
                } else {
                    EXPECT_EQ(out.at(x, y), 255) << slope << " at " << x << ", " << y;
                    ++white;
                }
            }
        // Each column keeps its 12 source pixels and gains grow white ones. They are counted by
        // position, so a source pixel that happens to be 255 does not disturb the sum.
        EXPECT_EQ(white, 40 * grow) << slope;
        // A line of the slope through the source becomes one row.
        const float row0 = shear.sourceY(0.0f, 5.0f);
        for (int x = 0; x < 40; x += 13)
            EXPECT_NEAR(shear.sourceY(static_cast<float>(x), 5.0f) - row0, slope * x, 0.5f) << slope;
    }
    ImageResize::Shear shear;
    EXPECT_THROW(ImageResize::shearColumns(bitmapOf(src), std::numeric_limits<float>::quiet_NaN(), shear),
                 IllegalArgumentException);
    // The result would be 40x402, far fewer pixels than the strip accepted below, so it is not the
    // pixel count alone that leads to a refusal.
    EXPECT_THROW(ImageResize::shearColumns(bitmapOf(src), 10.0f, shear), IllegalArgumentException);
    // A long, low picture: 20000 x 40 sheared by 0.5 would be 20000 x 10040.
    const GreyImage strip(20000, 40, 200);
    EXPECT_THROW(ImageResize::shearColumns(bitmapOf(strip), 0.5f, shear), IllegalArgumentException);
    // The same strip passes with a small slope: 0.001 * 19999 rounds to 20 extra rows.
    EXPECT_NO_THROW(ImageResize::shearColumns(bitmapOf(strip), 0.001f, shear));
}

}  // namespace pipeline_image_resize_test
