/*
 * Checks the memory layout and lock counting of pixel buffers, views over another buffer's planes,
 * the brightness stored with a sample, and the conversion, cropping and scaling of pictures. Most
 * conversion tests write a pattern whose values reveal their position, run one function and
 * compare single bytes with values worked out by hand. Plane addresses are available only between
 * a lock and its unlock, so the tests lock around direct access. The conversion functions are
 * called on unlocked buffers.
 */
#include "platform/PixelBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/ImageConversion.h"

namespace platform {
namespace platform_pixel_buffer_test {
namespace {

// Fills a locked 4:2:0 buffer: luma from fnY(x, y), chroma from fnC(cx, cy).
template <typename FY, typename FC>
void fill420(CVPixelBuffer& b, FY fnY, FC fnC) {
    // The addresses are null until the buffer is locked. A failed ASSERT leaves only this helper,
    // not the test that called it, and requires it to return void.
    ASSERT_EQ(b.lockBaseAddress(), kCVReturnSuccess);
    for (int y = 0; y < b.heightOfPlane(0); ++y) {
        // Rows are bytesPerRow apart, not width apart, because they may be padded.
        for (int x = 0; x < b.widthOfPlane(0); ++x) b.baseAddressOfPlane(0)[y * b.bytesPerRowOfPlane(0) + x] = fnY(x, y);
    }
    for (int y = 0; y < b.heightOfPlane(1); ++y) {
        for (int x = 0; x < b.widthOfPlane(1); ++x) {
            const auto [cb, cr] = fnC(x, y);
            // The width of plane 1 counts CbCr pairs, so a column is 2 bytes wide.
            std::uint8_t* p = b.baseAddressOfPlane(1) + y * b.bytesPerRowOfPlane(1) + x * 2;
            p[0] = cb;
            p[1] = cr;
        }
    }
    // Leaves the lock count at 0, which the rendering test later relies on.
    ASSERT_EQ(b.unlockBaseAddress(), kCVReturnSuccess);
}

TEST(CVPixelBuffer, BiPlanarGeometryWithRowPadding) {
    Error error;
    // Odd sizes on purpose: the chroma plane has (101 + 1) / 2 = 51 columns and (51 + 1) / 2 = 26
    // rows, so the last column and row of pixels still have chroma.
    const CVPixelBufferPtr b = CVPixelBuffer::create(PixelFormat::BiPlanar420FullRange, 101, 51, &error);
    ASSERT_TRUE(b) << error.description;
    EXPECT_TRUE(b->isPlanar());
    EXPECT_EQ(b->planeCount(), 2u);
    EXPECT_EQ(b->widthOfPlane(0), 101);
    EXPECT_EQ(b->heightOfPlane(0), 51);
    EXPECT_EQ(b->widthOfPlane(1), 51);  // odd sizes round up
    EXPECT_EQ(b->heightOfPlane(1), 26);
    EXPECT_EQ(b->bytesPerRowOfPlane(0), 128u);  // padded to 64 bytes
    EXPECT_EQ(b->bytesPerRowOfPlane(1), 128u);  // 102 bytes of CbCr, padded
    // A plane index past the end gives 0 instead of an error.
    EXPECT_EQ(b->widthOfPlane(2), 0);
    // 6528 + 3328 = 9856 bytes: the planes with their row padding and nothing more.
    EXPECT_EQ(b->dataSize(), 128u * 51 + 128u * 26);

    // A row length given by the caller need only hold the pixels, 10 * 4 = 40 bytes. 48 is
    // accepted although it is not a multiple of 64.
    const CVPixelBufferPtr p = CVPixelBuffer::createWithBytesPerRow(PixelFormat::BGRA32, 10, 3, {48});
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->isPlanar());
    EXPECT_EQ(p->planeCount(), 0u);
    EXPECT_EQ(p->bytesPerRow(), 48u);
    EXPECT_EQ(p->widthOfPlane(0), 0);  // packed buffers have no planes to ask about

    // One byte short of the 40 that a row needs.
    EXPECT_FALSE(CVPixelBuffer::createWithBytesPerRow(PixelFormat::BGRA32, 10, 3, {39}, &error));
    EXPECT_EQ(error.code, kCVReturnInvalidArgument);
    EXPECT_FALSE(CVPixelBuffer::create(PixelFormat::BGRA32, 0, 3, &error));
    EXPECT_EQ(error.code, kCVReturnInvalidSize);
    // Too wide, where the line before was too narrow; only the refusal is checked here.
    EXPECT_FALSE(CVPixelBuffer::create(PixelFormat::BGRA32, 40000, 3, &error));
    // The cast makes a format value that the class does not support.
    EXPECT_FALSE(CVPixelBuffer::create(static_cast<PixelFormat>(0x79757679), 4, 4, &error));
    EXPECT_EQ(error.code, kCVReturnInvalidPixelFormat);
}

TEST(CVPixelBuffer, LockingNestsAndGuardsTheMemory) {
    const CVPixelBufferPtr b = CVPixelBuffer::create(PixelFormat::BGRA32, 4, 4);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->baseAddress(), nullptr);  // not locked
    // An unlock without a lock is an error and leaves the count at 0, not at -1.
    EXPECT_EQ(b->unlockBaseAddress(), kCVReturnError);
    EXPECT_EQ(b->lockCount(), 0);
    // Read-only and ordinary locks add to the same count. Each is released below with the flags it
    // was taken with, the inner one first.
    EXPECT_EQ(b->lockBaseAddress(kCVPixelBufferLock_ReadOnly), kCVReturnSuccess);
    EXPECT_EQ(b->lockBaseAddress(), kCVReturnSuccess);
    EXPECT_NE(b->baseAddress(), nullptr);
    EXPECT_EQ(b->lockCount(), 2);
    EXPECT_EQ(b->unlockBaseAddress(), kCVReturnSuccess);
    // One lock is still held, so the address remains available.
    EXPECT_NE(b->baseAddress(), nullptr);
    EXPECT_EQ(b->unlockBaseAddress(kCVPixelBufferLock_ReadOnly), kCVReturnSuccess);
    EXPECT_EQ(b->baseAddress(), nullptr);
    EXPECT_EQ(b->unlockBaseAddress(), kCVReturnError);
    EXPECT_EQ(b->lockCount(), 0);
    // Counts lock calls over the life of the buffer; unlocking does not lower it.
    EXPECT_EQ(b->totalLockCalls(), 2);

    const CVPixelBufferPtr y = CVPixelBuffer::create(PixelFormat::BiPlanar420FullRange, 4, 4);
    // Even when locked, a planar buffer has no single base address, and a plane index past the end
    // gives null.
    y->lockBaseAddress();
    EXPECT_EQ(y->baseAddress(), nullptr);  // planar: use the planes
    EXPECT_NE(y->baseAddressOfPlane(1), nullptr);
    EXPECT_EQ(y->baseAddressOfPlane(2), nullptr);
    y->unlockBaseAddress();
}

TEST(CVPixelBuffer, ViewOverPlanesSharesTheMemory) {
    // A 1920 x 1080 frame and a view of its 864 x 864 centre at (528, 108),
    // made over the source's planes without copying.
    const CVPixelBufferPtr src = CVPixelBuffer::create(PixelFormat::BiPlanar420FullRange, 1920, 1080);
    ASSERT_TRUE(src);
    // The values encode the position: luma is x + y, Cb the chroma column and Cr the chroma row,
    // each cut to 8 bits. One byte read through the view then shows whether its origin is right.
    fill420(*src, [](int x, int y) { return static_cast<std::uint8_t>((x + y) & 0xFF); },
            [](int x, int y) { return std::pair<std::uint8_t, std::uint8_t>(x & 0xFF, y & 0xFF); });
    // Held until the view is done, because the plane pointers below are taken from this locked
    // memory.
    src->lockBaseAddress(kCVPixelBufferLock_ReadOnly);
    const std::size_t r0 = src->bytesPerRowOfPlane(0), r1 = src->bytesPerRowOfPlane(1);
    // Luma starts 108 rows down and 528 bytes in. Chroma has half as many rows, so 54, and starts
    // at column 264, which at 2 bytes a pair is again 528 bytes. An odd origin would fall inside a
    // chroma pair's block.
    const std::vector<PlaneBytes> planes = {
        {src->baseAddressOfPlane(0) + 108 * r0 + 528, r0},
        {src->baseAddressOfPlane(1) + 54 * r1 + 528, r1},
    };
    const CVPixelBufferPtr view =
        CVPixelBuffer::createWithPlanarBytes(PixelFormat::BiPlanar420FullRange, 864, 864, planes, src);
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->ownsMemory());
    view->lockBaseAddress();
    EXPECT_EQ(view->widthOfPlane(1), 432);
    // The view keeps the row length of the source, 1920 bytes, not its own width of 864. Stepping
    // by the width would land in the middle of the same source row.
    EXPECT_EQ(view->bytesPerRowOfPlane(0), r0);
    // 528 + 108 = 636, which is 124 in 8 bits; the Cb value 264 on the next line becomes 8.
    EXPECT_EQ(view->baseAddressOfPlane(0)[0], (528 + 108) & 0xFF);
    EXPECT_EQ(view->baseAddressOfPlane(1)[0], 264 & 0xFF);  // Cb of chroma column 264
    EXPECT_EQ(view->baseAddressOfPlane(1)[1], 54);          // Cr of chroma row 54
    view->unlockBaseAddress();
    src->unlockBaseAddress(kCVPixelBufferLock_ReadOnly);

    Error error;
    // One plane where the format needs two.
    EXPECT_FALSE(CVPixelBuffer::createWithPlanarBytes(PixelFormat::BiPlanar420FullRange, 8, 8, {planes[0]}, nullptr,
                                                      &error));
    EXPECT_EQ(error.code, kCVReturnInvalidArgument);
    // Eight pixels of 4 bytes need 32 bytes a row, so 31 is refused.
    EXPECT_FALSE(CVPixelBuffer::createWithBytes(PixelFormat::BGRA32, 8, 8, planes[0].base, 31, nullptr, &error));
}

TEST(CMSampleBuffer, CarriesTheImageAndTheExifBrightness) {
    const CVPixelBufferPtr b = CVPixelBuffer::create(PixelFormat::BGRA32, 2, 2);
    const CMSampleBufferPtr s = CMSampleBuffer::create(b);
    // The very same buffer object, compared by pointer.
    EXPECT_EQ(s->imageBuffer(), b);
    // No value means that no brightness was recorded. Zero is a real reading, as the check after
    // setting 0.0 shows.
    EXPECT_EQ(s->exifBrightness(), std::nullopt);
    s->setExifBrightness(-1.25);
    EXPECT_EQ(s->exifBrightness(), -1.25);
    // The setter writes into the nested Exif dictionary, so the brightness travels with the
    // attachments.
    EXPECT_EQ(s->attachments().toJson(), R"({"{Exif}":{"BrightnessValue":-1.25}})");
    s->setExifBrightness(0.0);
    EXPECT_EQ(s->exifBrightness(), 0.0);

    // The brightness is an integer here and must still be read as 3.0.
    Dict attachments{{kExifDictionaryKey, Dict{{"FNumber", 1.8}, {kExifBrightnessValueKey, 3}}}};
    const CMSampleBufferPtr t = CMSampleBuffer::create(nullptr, attachments, 0.5);
    // A sample without an image is allowed.
    EXPECT_EQ(t->imageBuffer(), nullptr);
    EXPECT_EQ(t->exifBrightness(), 3.0);
    EXPECT_EQ(t->presentationSeconds(), 0.5);
}

// ---- colour conversion ------------------------------------------------------

TEST(ColourConversion, NeutralChromaGivesGrey) {
    // At chroma 128 the colour terms are zero, so R, G and B must equal Y exactly at each of the
    // 256 levels, in both directions. ASSERT stops at the first wrong level instead of reporting
    // hundreds.
    for (int y = 0; y < 256; ++y) {
        const Rgb8 rgb = ycbcrToRgb(y, 128, 128);
        ASSERT_EQ(rgb, (Rgb8{static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(y)}))
            << y;
        ASSERT_EQ(rgbToYcbcr(y, y, y), (YCbCr8{static_cast<std::uint8_t>(y), 128, 128})) << y;
    }
    // The vImage range clamps luma to 1 ... 255.
    EXPECT_EQ(ycbcrToRgb(0, 128, 128, kVImageFullRangePixelRange), (Rgb8{1, 1, 1}));
    // A value inside the range passes unchanged.
    EXPECT_EQ(ycbcrToRgb(200, 128, 128, kVImageFullRangePixelRange), (Rgb8{200, 200, 200}));
}

TEST(ColourConversion, KnownColoursFollowBt601FullRange) {
    // For red, Y is 76.2, so 76; Cb is 128 - 0.564 * 76.2 = 85; Cr comes to 255.5 and is held at
    // 255, the largest byte.
    struct Case {
        Rgb8 rgb;
        YCbCr8 ycc;
    } cases[] = {
        // Y = 0.299 R + 0.587 G + 0.114 B, Cb = 128 + 0.564 (B - Y), Cr = 128 + 0.713 (R - Y)
        {{255, 0, 0}, {76, 85, 255}},
        {{0, 255, 0}, {150, 44, 21}},
        {{0, 0, 255}, {29, 255, 107}},
        {{255, 255, 0}, {226, 1, 149}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rgbToYcbcr(c.rgb.r, c.rgb.g, c.rgb.b), c.ycc);
        // The way back starts from rounded and limited values, hence the tolerance of 2. Red
        // returns with R = 76 + 1.402 * 127 = 254.
        const Rgb8 back = ycbcrToRgb(c.ycc.y, c.ycc.cb, c.ycc.cr);
        EXPECT_NEAR(back.r, c.rgb.r, 2);
        EXPECT_NEAR(back.g, c.rgb.g, 2);
        EXPECT_NEAR(back.b, c.rgb.b, 2);
    }
    // Direct check of the inverse: Y 100, Cb 90, Cr 170 -> R 100 + 1.402 * 42, etc.
    EXPECT_EQ(ycbcrToRgb(100, 90, 170), (Rgb8{159, 83, 33}));
}

TEST(ColourConversion, Frame420ToArgbUsesTheSharedChromaOfEachBlock) {
    const CVPixelBufferPtr b = CVPixelBuffer::create(PixelFormat::BiPlanar420FullRange, 4, 2);
    ASSERT_TRUE(b);
    // Left block neutral, right block red's chroma.
    fill420(*b, [](int x, int) { return static_cast<std::uint8_t>(x < 2 ? 60 + x : 76); },
            [](int cx, int) { return cx == 0 ? std::pair<std::uint8_t, std::uint8_t>(128, 128)
                                              : std::pair<std::uint8_t, std::uint8_t>(85, 255); });
    // Two rows of 16 pixel bytes and 4 padding bytes make 40. The filler value shows whether the
    // conversion writes into the padding.
    std::vector<std::uint8_t> argb(4 * 2 * 4 + 8, 0xEE);  // rows of 20 bytes: 4 padding
    ASSERT_TRUE(convert420ToARGB8888(*b, 4, 2, 255, argb.data(), 20));
    // Alpha comes first in each pixel. Neutral chroma leaves the lumas 60 and 61 as greys.
    EXPECT_EQ((std::vector<std::uint8_t>(argb.begin(), argb.begin() + 8)),
              (std::vector<std::uint8_t>{255, 60, 60, 60, 255, 61, 61, 61}));
    // Byte 8 starts the third pixel, the first of the right block; its red is at 9 and its green
    // at 10.
    EXPECT_GE(argb[8 + 1], 253);  // red
    EXPECT_LE(argb[8 + 2], 2);
    EXPECT_EQ(argb[16], 0xEE);  // padding untouched
    // The second row starts at byte 20, and its first pixel shares the chroma of the row above.
    EXPECT_EQ(argb[20 + 1], 60);
    // Sizes beyond the buffer are refused.
    EXPECT_FALSE(convert420ToARGB8888(*b, 5, 2, 255, argb.data(), 20));
    // Four pixels need 16 bytes a row, so 12 is refused.
    EXPECT_FALSE(convert420ToARGB8888(*b, 4, 2, 255, argb.data(), 12));
    const CVPixelBufferPtr packed = CVPixelBuffer::create(PixelFormat::BGRA32, 4, 2);
    EXPECT_FALSE(convert420ToARGB8888(*packed, 4, 2, 255, argb.data(), 20));
}

TEST(ColourConversion, ArgbTo420AndBackKeepsGreyAndColour) {
    // 3 x 3 ARGB: grey 50 on the left column, pure blue elsewhere.
    std::vector<std::uint8_t> argb;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            if (x == 0) argb.insert(argb.end(), {255, 50, 50, 50});
            else argb.insert(argb.end(), {255, 0, 0, 255});
        }
    }
    const CVPixelBufferPtr yuv = convertARGB8888To420(argb.data(), 3, 3, 0);
    ASSERT_TRUE(yuv);
    yuv->lockBaseAddress();
    EXPECT_EQ(yuv->baseAddressOfPlane(0)[0], 50);
    // Luma of pure blue: 0.114 * 255 = 29.07.
    EXPECT_EQ(yuv->baseAddressOfPlane(0)[2], 29);
    // Chroma of the last (partial) block: pure blue.
    const std::uint8_t* c = yuv->baseAddressOfPlane(1) + yuv->bytesPerRowOfPlane(1) + 2;
    EXPECT_EQ(c[0], 255);
    EXPECT_EQ(c[1], 107);
    yuv->unlockBaseAddress();
    const UIImagePtr img = renderPixelBuffer(*yuv, 3, 3);
    ASSERT_TRUE(img);
    // The rendered picture is in RGBA order, so index 2 is blue and index 0 is red.
    EXPECT_NEAR(img->pixel(2, 2)[2], 255, 2);
    EXPECT_NEAR(img->pixel(2, 2)[0], 0, 2);
}

TEST(ColourConversion, RenderedGreyFrameHasRgbEqualToLuma) {
    const CVPixelBufferPtr b = CVPixelBuffer::create(PixelFormat::BiPlanar420FullRange, 6, 4);
    // The largest value is 5 * 40 + 3 = 203, so no luma overflows a byte, and each pixel has a
    // value of its own.
    fill420(*b, [](int x, int y) { return static_cast<std::uint8_t>(x * 40 + y); },
            [](int, int) { return std::pair<std::uint8_t, std::uint8_t>(128, 128); });
    const UIImagePtr img = renderPixelBuffer(*b, 6, 4);
    ASSERT_TRUE(img);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            const std::uint8_t* p = img->pixel(x, y);
            EXPECT_EQ(p[0], x * 40 + y);
            EXPECT_EQ(p[1], x * 40 + y);
            EXPECT_EQ(p[2], x * 40 + y);
            EXPECT_EQ(p[3], 255);
        }
    }
    EXPECT_EQ(b->lockCount(), 0);  // rendering needs no lock of the caller
    // A larger render area: pixels beyond the buffer are transparent.
    const UIImagePtr big = renderPixelBuffer(*b, 8, 5);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->pixel(7, 4)[3], 0);
    // The last pixel of the buffer is still at (5, 3): a larger area adds a margin and does not
    // stretch the picture.
    EXPECT_EQ(big->pixel(5, 3)[0], 203);
}

TEST(ColourConversion, PicturesAndPackedBuffersConvertBothWays) {
    // The one transparent pixel has zero colour, so it survives the round trip whether or not
    // colours are multiplied by alpha.
    const UIImagePtr img = UIImage::fromRGBA({200, 100, 50, 255, 10, 20, 30, 255, 0, 0, 0, 0, 1, 2, 3, 255}, 2, 2);
    ASSERT_TRUE(img);
    for (const PixelFormat f : {PixelFormat::ARGB32, PixelFormat::BGRA32}) {
        const CVPixelBufferPtr b = pixelBufferFromImage(*img, f);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->pixelFormat(), f);
        b->lockBaseAddress();
        const std::uint8_t* p = b->baseAddress();
        // The same first pixel, 200, 100, 50 with alpha 255, in the byte order of each format.
        if (f == PixelFormat::ARGB32) EXPECT_EQ((std::vector<std::uint8_t>(p, p + 4)), (std::vector<std::uint8_t>{255, 200, 100, 50}));
        else EXPECT_EQ((std::vector<std::uint8_t>(p, p + 4)), (std::vector<std::uint8_t>{50, 100, 200, 255}));
        b->unlockBaseAddress();
        const UIImagePtr back = renderPixelBuffer(*b, 2, 2);
        ASSERT_TRUE(back);
        // Exact equality is possible because packed formats keep the colour of each pixel; 4:2:0
        // shares it between neighbours.
        EXPECT_EQ(back->rgba(), img->rgba());
    }
    // Planar output is refused here; the test above gets it from convertARGB8888To420.
    EXPECT_FALSE(pixelBufferFromImage(*img, PixelFormat::BiPlanar420FullRange));
}

TEST(CropAndScale, RefusesRectanglesOutsideAndSizesBelowOne) {
    // The pixels are never filled, since only acceptance or refusal is checked.
    const CVPixelBufferPtr b = CVPixelBuffer::create(PixelFormat::BGRA32, 10, 8);
    // One column past the right edge; the next two have a negative origin and a width of zero.
    EXPECT_FALSE(cropAndScalePixelBuffer(*b, Rect{0, 0, 11, 8}, 5, 5));
    EXPECT_FALSE(cropAndScalePixelBuffer(*b, Rect{-1, 0, 5, 5}, 5, 5));
    EXPECT_FALSE(cropAndScalePixelBuffer(*b, Rect{0, 0, 0, 5}, 5, 5));
    Error error;
    EXPECT_FALSE(cropAndScalePixelBuffer(*b, Rect{0, 0, 5, 5}, 0, 5, &error));
    EXPECT_EQ(error.code, kCVReturnInvalidArgument);
    // The limits themselves are allowed: the whole buffer as source and a single pixel as result.
    EXPECT_TRUE(cropAndScalePixelBuffer(*b, Rect{0, 0, 10, 8}, 1, 1));
}

TEST(CropAndScale, CopiesAnUnscaledCropExactlyAndHalvesByAveraging) {
    const CVPixelBufferPtr b = CVPixelBuffer::create(PixelFormat::BiPlanar420FullRange, 8, 8);
    // Luma holds its column in the tens and its row in the units, so 57 can only be (5, 7). Cb
    // holds the chroma column and Cr the chroma row.
    fill420(*b, [](int x, int y) { return static_cast<std::uint8_t>(10 * x + y); },
            [](int cx, int cy) { return std::pair<std::uint8_t, std::uint8_t>(100 + cx, 150 + cy); });
    // The even origin (2, 4) falls on a chroma sample, column 1 and row 2, so both planes can be
    // copied without blending.
    const CVPixelBufferPtr same = cropAndScalePixelBuffer(*b, Rect{2, 4, 4, 4}, 4, 4);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->pixelFormat(), PixelFormat::BiPlanar420FullRange);
    same->lockBaseAddress();
    EXPECT_EQ(same->baseAddressOfPlane(0)[0], 24);                               // (2, 4)
    EXPECT_EQ(same->baseAddressOfPlane(0)[3 * same->bytesPerRowOfPlane(0) + 3], 57);  // (5, 7)
    EXPECT_EQ(same->baseAddressOfPlane(1)[0], 101);  // chroma column 1
    EXPECT_EQ(same->baseAddressOfPlane(1)[1], 152);  // chroma row 2
    same->unlockBaseAddress();

    // At half size the centre of output pixel 0 lies at 0.5 * 2 - 0.5 = 0.5 in the source, midway
    // between columns 0 and 1 and rows 0 and 1. The mean is 22 / 4 = 5.5, rounded up to 6.
    const CVPixelBufferPtr half = cropAndScalePixelBuffer(*b, Rect{0, 0, 8, 8}, 4, 4);
    ASSERT_TRUE(half);
    half->lockBaseAddress();
    // Each output pixel samples between four source pixels: mean of 0, 1, 10, 11.
    EXPECT_EQ(half->baseAddressOfPlane(0)[0], 6);
    // The chroma plane shrinks along with the luma: 4 output columns share 2.
    EXPECT_EQ(half->widthOfPlane(1), 2);
    half->unlockBaseAddress();
}

}  // namespace
}  // namespace platform_pixel_buffer_test
}  // namespace platform
