/*
 * Checks the image sources that supply grey values: conversion from packed colour, windows into a
 * buffer, crop, rotation, inversion, padding, mirroring and text output. Many tests fill a buffer
 * from a position-dependent pattern, ask the source for a row or the whole matrix, and compare it
 * with the same window computed straight from the pattern. Buffers are shared pointers, so the
 * tests also fix who owns the result: some calls give back the caller's storage, others a copy.
 * Refusals are checked by exception type and often by message, which tells the window check from
 * other checks.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "zxing/common/Exception.h"
#include "zxing/common/GreyscaleLuminanceSource.h"
#include "zxing/common/GreyscaleRotatedLuminanceSource.h"
#include "zxing/common/InvertedLuminanceSource.h"
#include "zxing/common/PixelSourceUtil.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"
#include "zxing/common/RGBLuminanceSource.h"

namespace common_luminance_source_test {

using namespace zxing;

namespace {

using Buffer = std::shared_ptr<SmartArray<char>>;

// A distinct-looking value for every pixel.
int pattern(int x, int y) { return (x * 7 + y * 29 + 3) & 0xFF; }

Buffer makeBuffer(int w, int h, const std::function<int(int, int)>& f = pattern) {
    return testutil::bufferOf(w, h, f);
}

// The empty holder makes getRow allocate an array and store it through the reference. The cast to
// uint8_t matters because char may be signed, and 200 would otherwise read as -56.
std::vector<int> rowOf(const LuminanceSource& s, int y) {
    Buffer holder;
    holder = s.getRow(y, holder);
    std::vector<int> out;
    for (int x = 0; x < s.getWidth(); ++x) out.push_back(static_cast<uint8_t>(holder->data()[x]));
    return out;
}

std::vector<int> matrixOf(const LuminanceSource& s) {
    Buffer m = s.getMatrix();
    std::vector<int> out;
    for (int i = 0; i < s.getWidth() * s.getHeight(); ++i) out.push_back(static_cast<uint8_t>(m->data()[i]));
    return out;
}

// Expected pixels of a window of a patterned buffer.
std::vector<int> windowOf(int left, int top, int w, int h, const std::function<int(int, int)>& f = pattern) {
    std::vector<int> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.push_back(f(left + x, top + y));
    return out;
}

// Returns the text of an expected exception, or a marker that differs from the expected texts when
// nothing is thrown. An exception that is not an E passes through and fails the test, so E also
// pins the type.
template <typename E = Exception>
std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "<no exception>";
}

uint32_t packed(int r, int g, int b, int a) {
    // Red is in the top byte and alpha in the lowest. The casts come before the shifts because 255
    // << 24 does not fit in a signed 32-bit int.
    return (static_cast<uint32_t>(r) << 24) | (static_cast<uint32_t>(g) << 16) | (static_cast<uint32_t>(b) << 8) |
           static_cast<uint32_t>(a);
}

Ref<LuminanceSource> planar(int w, int h) { return testutil::sourceOf(w, h, pattern); }

const char* const kOutside = "Requested row is outside the image.";
const char* const kCrop = "Crop rectangle does not fit within image data.";

}  // namespace

TEST(RGBLuminanceSource, ConvertsPackedPixels) {
    struct Case {
        uint32_t pixel;
        int grey;
    };
    // Alpha 0 gives white, with no division by zero. Otherwise colour is divided by alpha, then
    // weighted by 306, 601 and 117. These add up to 1024, so a grey pixel keeps its value after
    // the shift by 10, and the 512 rounds to nearest.
    const Case cases[] = {
        {packed(255, 0, 0, 255), 76},      // (306 * 255 + 512) >> 10
        {packed(255, 255, 255, 255), 255},
        {packed(0, 0, 0, 255), 0},
        {packed(12, 200, 7, 0), 255},      // fully transparent is white
        {packed(0, 0, 0, 0), 255},
        {packed(100, 100, 100, 128), 200},  // premultiplied: 256 * 100 / 128
        {packed(200, 200, 200, 128), 255},  // 400, clamped
        {packed(100, 50, 0, 128), 118},     // (306*200 + 601*100 + 512) >> 10
        {packed(0, 255, 0, 255), 150},      // (601 * 255 + 512) >> 10
        {packed(0, 0, 255, 255), 29},       // (117 * 255 + 512) >> 10
        {packed(0, 0, 0, 1), 0},            // transparent black needs alpha 0
        {packed(1, 0, 0, 3), 25},           // 85 red: (306 * 85 + 512) >> 10
    };
    auto pixels = std::make_shared<SmartArray<int>>(static_cast<int>(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(RGBLuminanceSource::luminanceOf(cases[i].pixel), cases[i].grey) << std::hex << cases[i].pixel;
        pixels->data()[i] = static_cast<int>(cases[i].pixel);
    }
    RGBLuminanceSource source(static_cast<int>(std::size(cases)), 1, pixels);
    std::vector<int> row = rowOf(source, 0);
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(row[i], cases[i].grey) << i;
}

// The whole-buffer conversion takes a fast path for runs of opaque pixels:
// it must give luminanceOf of every pixel, at any length and any mix.
TEST(RGBLuminanceSourceTest, BufferConversionMatchesThePixelRule) {
    // A fixed start value makes the sequence the same on each run; unsigned arithmetic wraps, so
    // the overflow is well defined.
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state;
    };
    struct Mix {
        const char* name;
        int translucentEvery;  // 0: all opaque
    };
    const Mix mixes[] = {{"opaque", 0}, {"one translucent pixel per block", 37}, {"mostly translucent", 2}};
    for (const Mix& mix : mixes) {
        // 31, 32 and 33 lie around the length of a 32-pixel run, and 4099 = 128 × 32 + 3 leaves a
        // short tail after many runs.
        for (int count : {1, 31, 32, 33, 64, 1000, 4099}) {
            auto pixels = std::make_shared<SmartArray<int>>(count);
            for (int i = 0; i < count; ++i) {
                uint32_t word = next();
                // Setting the low byte to 0xFF makes the pixel opaque. The other branch keeps the
                // colour bytes and masks only the alpha byte.
                if (mix.translucentEvery == 0 || i % mix.translucentEvery != 0) word |= 0xFFu;
                else word &= 0xFFFFFF00u | (next() & 0x7Fu);  // alpha below 128, sometimes 0
                pixels->data()[i] = static_cast<int>(word);
            }
            // As one row and as a block of rows.
            for (int height : {1, count % 2 == 0 ? 2 : 1}) {
                const Buffer grey = RGBLuminanceSource::luminancesOf(count / height, height, pixels);
                for (int i = 0; i < count / height * height; ++i)
                    ASSERT_EQ(static_cast<uint8_t>(grey->data()[i]),
                              RGBLuminanceSource::luminanceOf(static_cast<uint32_t>(pixels->data()[i])))
                        << mix.name << ", " << count << " pixels, pixel " << i;
            }
        }
    }
    auto few = std::make_shared<SmartArray<int>>(10);
    EXPECT_THROW(RGBLuminanceSource::luminancesOf(4, 3, few), IllegalArgumentException);
    EXPECT_THROW(RGBLuminanceSource::luminancesOf(4, 3, nullptr), IllegalArgumentException);
}

TEST(RGBLuminanceSource, RefusesPixelArrayShorterThanImage) {
    auto pixels = std::make_shared<SmartArray<int>>(11);
    EXPECT_THROW(RGBLuminanceSource(4, 3, pixels), IllegalArgumentException);
    EXPECT_THROW(RGBLuminanceSource(4, 3, nullptr), IllegalArgumentException);
    // 65536 × 65536 is 2^32, which leaves 0 in 32 bits; a size check done in that width could
    // accept the 11 pixels.
    EXPECT_THROW(RGBLuminanceSource(65536, 65536, pixels), IllegalArgumentException);
    RGBLuminanceSource fits(11, 1, pixels);  // exact size is fine; zero words are transparent, so white
    EXPECT_EQ(rowOf(fits, 0), std::vector<int>(11, 255));
}

TEST(RGBLuminanceSource, CropMovesWindowAndMatrixIsACopy) {
    auto buffer = makeBuffer(20, 10);
    // This constructor takes grey bytes with a window. The window starts at (2, 3), so a crop at
    // (1, 2) starts at (3, 5) in the buffer.
    RGBLuminanceSource source(buffer, 20, 10, 2, 3, 15, 6);
    Ref<LuminanceSource> c = source.crop(1, 2, 5, 4);
    EXPECT_EQ(matrixOf(*c), windowOf(3, 5, 5, 4));
    EXPECT_EQ(matrixOf(source), windowOf(2, 3, 15, 6));
    EXPECT_NE(source.getMatrix()->data(), buffer->data());
    EXPECT_TRUE(source.isCropSupported());
    EXPECT_FALSE(source.isRotateSupported());
    EXPECT_EQ(messageOf<IllegalArgumentException>([&] { source.crop(4, 0, 15, 1); }), kCrop);
    EXPECT_EQ(messageOf<IllegalArgumentException>([&] { source.rotateCounterClockwise(); }),
              "This luminance source does not support rotation.");
}

TEST(LuminanceSource, RowHolderIsReusedOrReplaced) {
    Ref<LuminanceSource> s = planar(10, 4);
    Buffer holder;
    Buffer r = s->getRow(0, holder);
    EXPECT_EQ(r.get(), holder.get());
    EXPECT_EQ(holder->size(), 10);

    Buffer wide = std::make_shared<SmartArray<char>>(20);
    for (int i = 0; i < 20; ++i) wide->data()[i] = 'z';
    // getRow may replace wide through the reference, so keep remembers the original array for the
    // identity checks. With 20 entries it is large enough: the row overwrites the first 10 and
    // leaves the tail alone.
    Buffer keep = wide;
    Buffer r2 = s->getRow(2, wide);
    EXPECT_EQ(r2.get(), keep.get());
    EXPECT_EQ(wide.get(), keep.get());
    for (int x = 0; x < 10; ++x) EXPECT_EQ(static_cast<uint8_t>(wide->data()[x]), pattern(x, 2));
    for (int x = 10; x < 20; ++x) EXPECT_EQ(wide->data()[x], 'z');

    // Nine entries cannot hold a row of ten, so the caller's pointer is switched to a new array.
    Buffer narrow = std::make_shared<SmartArray<char>>(9);
    Buffer r3 = s->getRow(1, narrow);
    EXPECT_EQ(r3->size(), 10);
    EXPECT_EQ(narrow.get(), r3.get());
}

TEST(LuminanceSource, RowOutsideImageThrowsForEveryKind) {
    auto buffer = makeBuffer(8, 6);
    std::vector<Ref<LuminanceSource>> sources{
        Ref<LuminanceSource>(new PlanarYUVLuminanceSource(buffer, 8, 6, 0, 0, 8, 6, false)),
        Ref<LuminanceSource>(new RGBLuminanceSource(buffer, 8, 6, 1, 1, 4, 5)),
        Ref<LuminanceSource>(new GreyscaleLuminanceSource(buffer, 8, 6, 0, 0, 8, 6)),
        Ref<LuminanceSource>(new GreyscaleRotatedLuminanceSource(buffer, 8, 6, 0, 0, 6, 8)),
    };
    sources.push_back(sources[0]->invert());
    for (auto& s : sources) {
        Buffer holder;
        // getHeight() is the first row past the end, so both limits are tested at their nearest
        // bad value.
        EXPECT_EQ(messageOf<IllegalArgumentException>([&] { s->getRow(s->getHeight(), holder); }), kOutside);
        EXPECT_EQ(messageOf<IllegalArgumentException>([&] { s->getRow(-1, holder); }), kOutside);
    }
}

TEST(LuminanceSource, WindowCheckRefusesRectanglesOutsideTheData) {
    auto buffer = makeBuffer(10, 8);
    struct Case {
        int left, top, width, height;
    };
    // 6 + 5 = 11 passes the width of 10. A left of 2147483647 plus width 1 overflows an int, so
    // the check cannot rest on a plain int sum, and a width of -1 keeps left + width below the
    // limit and must be refused for its sign.
    for (Case c : {Case{-1, 0, 5, 5}, Case{0, -1, 5, 5}, Case{6, 0, 5, 5}, Case{0, 4, 5, 5}, Case{0, 0, 11, 1},
                   Case{2147483647, 0, 1, 1}, Case{0, 0, -1, 1}}) {
        EXPECT_EQ(messageOf<IllegalArgumentException>([&] {
                      PlanarYUVLuminanceSource(buffer, 10, 8, c.left, c.top, c.width, c.height, false);
                  }),
                  kCrop);
        EXPECT_EQ(messageOf<IllegalArgumentException>(
                      [&] { GreyscaleLuminanceSource(buffer, 10, 8, c.left, c.top, c.width, c.height); }),
                  kCrop);
        EXPECT_EQ(messageOf<IllegalArgumentException>(
                      [&] { RGBLuminanceSource(buffer, 10, 8, c.left, c.top, c.width, c.height); }),
                  kCrop);
    }
    // A buffer smaller than its stated dimensions is refused, not read past.
    EXPECT_THROW(PlanarYUVLuminanceSource(buffer, 10, 9, 0, 0, 10, 9, false), IllegalArgumentException);
    // The window is a single pixel inside the data, yet 11 × 8 = 88 exceeds the 80 bytes, so the
    // buffer size is checked on its own.
    EXPECT_THROW(GreyscaleLuminanceSource(buffer, 11, 8, 0, 0, 1, 1), IllegalArgumentException);
    EXPECT_THROW(PlanarYUVLuminanceSource(nullptr, 1, 1, 0, 0, 1, 1, false), IllegalArgumentException);
    // The edges themselves fit.
    PlanarYUVLuminanceSource corner(buffer, 10, 8, 5, 3, 5, 5, false);
    EXPECT_EQ(rowOf(corner, 4), windowOf(5, 7, 5, 1));
}

TEST(PlanarYUVLuminanceSource, CropsAccumulateTheWindow) {
    auto buffer = makeBuffer(100, 100);
    Ref<LuminanceSource> s(new PlanarYUVLuminanceSource(buffer, 100, 100, 0, 0, 100, 100, false));
    Ref<LuminanceSource> c1 = s->crop(10, 20, 30, 40);
    // Crop offsets add to the current window: 10 + 5 and 20 + 5 give (15, 25).
    Ref<LuminanceSource> c2 = c1->crop(5, 5, 10, 10);
    EXPECT_EQ(c2->getWidth(), 10);
    EXPECT_EQ(c2->getHeight(), 10);
    EXPECT_EQ(matrixOf(*c2), windowOf(15, 25, 10, 10));
    // Crops are checked against the buffer, not against the current window.
    EXPECT_EQ(matrixOf(*c1->crop(40, 0, 10, 10)), windowOf(50, 20, 10, 10));
    EXPECT_EQ(messageOf<IllegalArgumentException>([&] { c1->crop(85, 0, 10, 10); }), kCrop);
}

TEST(GreyscaleLuminanceSource, CropTakesBufferCoordinates) {
    auto buffer = makeBuffer(100, 100);
    Ref<LuminanceSource> s(new GreyscaleLuminanceSource(buffer, 100, 100, 0, 0, 100, 100));
    // Here the second crop replaces the window instead of adding to it, so the result starts at
    // (5, 5) and not at (15, 25) as with PlanarYUVLuminanceSource. Code that crops twice must know
    // which source it holds.
    Ref<LuminanceSource> c2 = s->crop(10, 20, 30, 40)->crop(5, 5, 10, 10);
    EXPECT_EQ(matrixOf(*c2), windowOf(5, 5, 10, 10));
    EXPECT_TRUE(s->isCropSupported());
    EXPECT_TRUE(s->isRotateSupported());
}

// Full-width bands are copied in one block, other windows row by row; both
// give exactly the window's pixels, in a buffer of their own.
TEST(LuminanceSource, WindowMatricesOfCopyingSources) {
    auto buffer = makeBuffer(12, 9);
    struct Window {
        int left, top, w, h;
    };
    for (const Window& r : {Window{0, 0, 12, 9}, Window{0, 2, 12, 5}, Window{3, 1, 7, 6}, Window{11, 8, 1, 1}}) {
        SCOPED_TRACE(std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.w) + "x" +
                     std::to_string(r.h));
        RGBLuminanceSource rgb(buffer, 12, 9, r.left, r.top, r.w, r.h);
        GreyscaleLuminanceSource grey(buffer, 12, 9, r.left, r.top, r.w, r.h);
        for (const LuminanceSource* s : {static_cast<const LuminanceSource*>(&rgb),
                                         static_cast<const LuminanceSource*>(&grey)}) {
            Buffer m = s->getMatrix();
            // Even the window that covers the whole buffer has to be copied, so a caller may
            // change the matrix without changing the source.
            EXPECT_NE(m.get(), buffer.get());
            EXPECT_EQ(m->size(), r.w * r.h);
            EXPECT_EQ(matrixOf(*s), windowOf(r.left, r.top, r.w, r.h));
        }
    }
}

TEST(PlanarYUVLuminanceSource, MatrixSharesWholeBufferAndCopiesWindows) {
    auto buffer = makeBuffer(12, 9);
    PlanarYUVLuminanceSource whole(buffer, 12, 9, 0, 0, 12, 9, false);
    // No copy is made for the whole buffer, so writing to this matrix would change the source and
    // be seen by other holders of the buffer.
    EXPECT_EQ(whole.getMatrix().get(), buffer.get());

    PlanarYUVLuminanceSource band(buffer, 12, 9, 0, 2, 12, 5, false);  // contiguous rows
    Buffer m = band.getMatrix();
    EXPECT_NE(m.get(), buffer.get());
    EXPECT_EQ(m->size(), 60);
    EXPECT_EQ(matrixOf(band), windowOf(0, 2, 12, 5));

    PlanarYUVLuminanceSource window(buffer, 12, 9, 3, 1, 7, 6, false);
    EXPECT_EQ(window.getMatrix()->size(), 42);
    EXPECT_EQ(matrixOf(window), windowOf(3, 1, 7, 6));
}

TEST(PlanarYUVLuminanceSource, MirroringSwapsWindowRowsInTheSharedBuffer) {
    auto buffer = makeBuffer(6, 3);
    // The constructor reverses the window in place, so anybody holding the buffer sees the change,
    // and mirroring the same window a second time would undo it.
    PlanarYUVLuminanceSource mirrored(buffer, 6, 3, 1, 1, 5, 2, true);
    // Window columns 1..5 of rows 1..2 are reversed; the rest is untouched.
    EXPECT_EQ(rowOf(mirrored, 0), (std::vector<int>{pattern(5, 1), pattern(4, 1), pattern(3, 1), pattern(2, 1),
                                                    pattern(1, 1)}));
    // Index 11 is row 1, column 5, which now holds the value from column 1. Column 0 and row 0 lie
    // outside the window.
    EXPECT_EQ(static_cast<uint8_t>(buffer->data()[6 + 5]), pattern(1, 1));  // seen by the buffer's holder
    EXPECT_EQ(static_cast<uint8_t>(buffer->data()[6]), pattern(0, 1));
    EXPECT_EQ(static_cast<uint8_t>(buffer->data()[2]), pattern(2, 0));

    auto single = makeBuffer(1, 2);
    PlanarYUVLuminanceSource narrow(single, 1, 2, 0, 0, 1, 2, true);
    EXPECT_EQ(rowOf(narrow, 1), std::vector<int>{pattern(0, 1)});
}

TEST(PlanarYUVLuminanceSource, RotationIsRefused) {
    Ref<LuminanceSource> s = planar(4, 4);
    EXPECT_FALSE(s->isRotateSupported());
    EXPECT_EQ(messageOf<IllegalArgumentException>([&] { s->rotateCounterClockwise(); }),
              "This luminance source does not support rotation.");
}

TEST(PlanarYUVLuminanceSource, Thumbnail) {
    auto buffer = makeBuffer(7, 9);
    // The window is 5 × 5 and the thumbnail takes every second pixel: 5 / 2 = 2, so the last row
    // and column of the window are left out.
    PlanarYUVLuminanceSource s(buffer, 7, 9, 1, 2, 5, 5, false);
    EXPECT_EQ(s.getThumbnailWidth(), 2);
    EXPECT_EQ(s.getThumbnailHeight(), 2);
    auto t = s.renderThumbnail();
    ASSERT_EQ(t->size(), 4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            // Each grey value is repeated in red, green and blue under full alpha: at x = 1, y = 1
            // the pattern gives 21 + 116 + 3 = 140 = 0x8C, so the pixel is 0xFF8C8C8C.
            uint32_t g = static_cast<uint32_t>(pattern(1 + 2 * x, 2 + 2 * y));
            EXPECT_EQ(static_cast<uint32_t>(t->data()[y * 2 + x]), 0xFF000000u | g << 16 | g << 8 | g);
        }
}

TEST(LuminanceSource, PaddingPortraitPutsRowsAtOffsetColumn) {
    for (bool viaRgb : {false, true}) {
        auto buffer = makeBuffer(100, 300);
        Ref<LuminanceSource> s =
            viaRgb ? Ref<LuminanceSource>(new RGBLuminanceSource(buffer, 100, 300, 0, 0, 100, 300))
                   : Ref<LuminanceSource>(new PlanarYUVLuminanceSource(buffer, 100, 300, 0, 0, 100, 300, false));
        // Offset 65 centres 100 columns in 230. An offsetY of 17 would push 300 rows out of the
        // 300-row canvas, so success shows that it is ignored.
        Ref<LuminanceSource> p = s->padding(230, 300, 65, 17);  // offsetY unused here
        ASSERT_EQ(p->getWidth(), 230);
        ASSERT_EQ(p->getHeight(), 300);
        auto expected = [](int x, int y) { return x >= 65 && x < 165 ? pattern(x - 65, y) : 0; };
        EXPECT_EQ(matrixOf(*p), windowOf(0, 0, 230, 300, expected));
        // The padded image is a PlanarYUVLuminanceSource even when the input was an
        // RGBLuminanceSource.
        EXPECT_TRUE(dynamic_cast<PlanarYUVLuminanceSource*>(p.get()) != nullptr);
    }
}

TEST(LuminanceSource, PaddingLandscapePutsBufferAtOffsetRow) {
    for (bool viaRgb : {false, true}) {
        auto buffer = makeBuffer(300, 100);
        Ref<LuminanceSource> s =
            viaRgb ? Ref<LuminanceSource>(new RGBLuminanceSource(buffer, 300, 100, 0, 0, 300, 100))
                   : Ref<LuminanceSource>(new PlanarYUVLuminanceSource(buffer, 300, 100, 0, 0, 300, 100, false));
        // The roles swap: 65 centres 100 rows in 230, while an offsetX of 9 would not fit in a
        // canvas as wide as the image.
        Ref<LuminanceSource> p = s->padding(300, 230, 9, 65);  // offsetX unused here
        ASSERT_EQ(p->getWidth(), 300);
        ASSERT_EQ(p->getHeight(), 230);
        auto expected = [](int x, int y) { return y >= 65 && y < 165 ? pattern(x, y - 65) : 0; };
        EXPECT_EQ(matrixOf(*p), windowOf(0, 0, 300, 230, expected));
    }
    // A square buffer takes the landscape branch.
    Ref<LuminanceSource> sq = planar(4, 4)->padding(4, 6, 0, 2);
    EXPECT_EQ(rowOf(*sq, 1), std::vector<int>(4, 0));
    EXPECT_EQ(rowOf(*sq, 2), windowOf(0, 0, 4, 1));
}

TEST(LuminanceSource, PaddingRefusesTargetsTooSmallForTheImage) {
    struct Case {
        int srcW, srcH, newW, newH, offX, offY;
    };
    // The portrait canvas may be wider than offset plus image, 65 + 100 = 165, but not narrower.
    // The landscape canvas must have exactly the width of the data, so 299 and 301 both fail.
    const Case bad[] = {
        {100, 300, 164, 300, 65, 0},   // portrait: offsetX + width past newWidth
        {100, 300, 230, 299, 65, 0},   // portrait: height above newHeight
        {100, 300, 230, 300, -1, 0},   // portrait: negative offset
        {300, 100, 300, 164, 0, 65},   // landscape: offsetY + height past newHeight
        {300, 100, 300, 230, 0, -1},   // landscape: negative offset
        {300, 100, 299, 230, 0, 65},   // landscape: narrower canvas than the data
        {300, 100, 301, 230, 0, 65},   // landscape: wider canvas than the data
        {50, 50, 50, 49, 0, 0},        // square: canvas too short
    };
    for (const Case& c : bad) {
        auto buffer = makeBuffer(c.srcW, c.srcH);
        PlanarYUVLuminanceSource planarSource(buffer, c.srcW, c.srcH, 0, 0, c.srcW, c.srcH, false);
        RGBLuminanceSource rgbSource(buffer, c.srcW, c.srcH, 0, 0, c.srcW, c.srcH);
        EXPECT_THROW(planarSource.padding(c.newW, c.newH, c.offX, c.offY), IllegalArgumentException)
            << c.srcW << "x" << c.srcH << " -> " << c.newW << "x" << c.newH;
        EXPECT_THROW(rgbSource.padding(c.newW, c.newH, c.offX, c.offY), IllegalArgumentException);
    }
}

TEST(LuminanceSource, PaddingOfAWindowNotAtTheOriginFailsTheWindowCheck) {
    auto buffer = makeBuffer(10, 30);
    // The canvas has room, 5 + 10 <= 20 and 30 rows, so the refusal comes from the window check,
    // as its message shows.
    PlanarYUVLuminanceSource s(buffer, 10, 30, 1, 0, 9, 30, false);
    EXPECT_EQ(messageOf<IllegalArgumentException>([&] { s.padding(20, 30, 5, 0); }), kCrop);
}

TEST(LuminanceSource, PaddingIsRefusedByViews) {
    auto buffer = makeBuffer(8, 8);
    Ref<LuminanceSource> g(new GreyscaleLuminanceSource(buffer, 8, 8, 0, 0, 8, 8));
    std::vector<Ref<LuminanceSource>> views{planar(8, 8)->invert(), g, g->rotateCounterClockwise()};
    // messageOf is used with its default type here, so just the text is fixed and not the exact
    // exception class.
    for (auto& v : views) EXPECT_EQ(messageOf([&] { v->padding(16, 16, 0, 0); }), "Not call this!!!");
}

TEST(InvertedLuminanceSource, InvertsRowsAndMatrixWithoutTouchingTheDelegate) {
    // The buffer reads 0, 200 in the first row and 255, 200 in the second, so both ends of the
    // range are inverted: 255 - 0 = 255 and 255 - 255 = 0.
    auto buffer = makeBuffer(2, 2, [](int x, int y) { return x == 0 ? (y == 0 ? 0 : 255) : 200; });
    Ref<LuminanceSource> s(new PlanarYUVLuminanceSource(buffer, 2, 2, 0, 0, 2, 2, false));
    Ref<LuminanceSource> inv = s->invert();
    EXPECT_EQ(rowOf(*inv, 0), (std::vector<int>{255, 55}));
    EXPECT_EQ(matrixOf(*inv), (std::vector<int>{255, 55, 0, 55}));
    // The delegate's matrix is its own buffer; it must stay as it was.
    EXPECT_EQ(matrixOf(*s), (std::vector<int>{0, 200, 255, 200}));
    // Inverting twice gives back the original object instead of stacking a second view on the
    // first.
    EXPECT_EQ(inv->invert().get(), s.get());
    EXPECT_EQ(inv->getWidth(), 2);
    EXPECT_EQ(inv->getHeight(), 2);
}

TEST(InvertedLuminanceSource, CropAndRotateGoThroughTheDelegate) {
    auto buffer = makeBuffer(6, 5);
    Ref<LuminanceSource> g(new GreyscaleLuminanceSource(buffer, 6, 5, 0, 0, 6, 5));
    Ref<LuminanceSource> inv = g->invert();
    EXPECT_TRUE(inv->isCropSupported());
    EXPECT_TRUE(inv->isRotateSupported());
    Ref<LuminanceSource> c = inv->crop(1, 1, 3, 2);
    std::vector<int> expected;
    for (int v : windowOf(1, 1, 3, 2)) expected.push_back(255 - v);
    EXPECT_EQ(matrixOf(*c), expected);
    Ref<LuminanceSource> r = inv->rotateCounterClockwise();
    std::vector<int> turned = matrixOf(*g->rotateCounterClockwise());
    std::vector<int> turnedInv = matrixOf(*r);
    ASSERT_EQ(turned.size(), turnedInv.size());
    for (std::size_t i = 0; i < turned.size(); ++i) EXPECT_EQ(turnedInv[i], 255 - turned[i]);

    // The view reports what its delegate can do: a planar source cannot rotate, so neither can its
    // inverse.
    Ref<LuminanceSource> rotInv = planar(4, 4)->invert();
    EXPECT_FALSE(rotInv->isRotateSupported());
    EXPECT_THROW(rotInv->rotateCounterClockwise(), IllegalArgumentException);
}

TEST(GreyscaleRotatedLuminanceSource, TurnsCounterClockwise) {
    auto buffer = makeBuffer(7, 5);
    Ref<LuminanceSource> g(new GreyscaleLuminanceSource(buffer, 7, 5, 0, 0, 7, 5));
    Ref<LuminanceSource> r = g->rotateCounterClockwise();
    ASSERT_EQ(r->getWidth(), 5);
    ASSERT_EQ(r->getHeight(), 7);
    // view(x, y) = original(width - 1 - y, x): row 0 is the last column read downwards.
    EXPECT_EQ(matrixOf(*r), windowOf(0, 0, 5, 7, [](int x, int y) { return pattern(6 - y, x); }));
    // Rows are compared as well as the matrix, since a row of the turned view has to be gathered
    // from a column of the buffer.
    for (int y = 0; y < 7; ++y)
        EXPECT_EQ(rowOf(*r, y), windowOf(0, 0, 5, 1, [y](int x, int) { return pattern(6 - y, x); }));

    // A window turns with its own corner: view(x, y) = window(width - 1 - y, x).
    Ref<LuminanceSource> w(new GreyscaleLuminanceSource(buffer, 7, 5, 2, 1, 3, 4));
    Ref<LuminanceSource> wr = w->rotateCounterClockwise();
    ASSERT_EQ(wr->getWidth(), 4);
    ASSERT_EQ(wr->getHeight(), 3);
    // The buffer column is 2 + (3 - 1 - y) and the row 1 + x: the view's first pixel is (4, 1),
    // the top right corner of the window.
    EXPECT_EQ(matrixOf(*wr), windowOf(0, 0, 4, 3, [](int x, int y) { return pattern(2 + 2 - y, 1 + x); }));

    // A turned view accepts no further crop or turn, so a crop has to come before the rotation.
    EXPECT_FALSE(r->isCropSupported());
    EXPECT_FALSE(r->isRotateSupported());
    EXPECT_EQ(messageOf<IllegalArgumentException>([&] { r->crop(0, 0, 1, 1); }),
              "This luminance source does not support cropping.");
    EXPECT_EQ(messageOf<IllegalArgumentException>([&] { r->rotateCounterClockwise(); }),
              "This luminance source does not support rotation.");
}

TEST(GreyscaleRotatedLuminanceSource, ChecksItsSwappedWindow) {
    auto buffer = makeBuffer(7, 5);
    // The buffer is described as 7 × 5 but the window is checked against the turned size 5 × 7: 1
    // + 5 = 6 is past 5, and in the next case 1 + 7 = 8 is past 7.
    EXPECT_EQ(messageOf<IllegalArgumentException>([&] { GreyscaleRotatedLuminanceSource(buffer, 7, 5, 1, 0, 5, 7); }),
              kCrop);
    EXPECT_EQ(messageOf<IllegalArgumentException>([&] { GreyscaleRotatedLuminanceSource(buffer, 7, 5, 0, 1, 5, 7); }),
              kCrop);
    // Top -1 with height 1 ends at 0, inside the image, so the sign itself has to be tested.
    EXPECT_EQ(messageOf<IllegalArgumentException>([&] { GreyscaleRotatedLuminanceSource(buffer, 7, 5, 0, -1, 5, 1); }),
              kCrop);
    GreyscaleRotatedLuminanceSource ok(buffer, 7, 5, 0, 0, 5, 7);
    EXPECT_EQ(ok.getWidth(), 5);
}

TEST(LuminanceSource, TextRendering) {
    auto two = makeBuffer(2, 1, [](int x, int) { return x == 0 ? 10 : 200; });
    PlanarYUVLuminanceSource s(two, 2, 1, 0, 0, 2, 1, false);
    EXPECT_EQ(static_cast<std::string>(s), "# \n");
    // The values sit on both sides of the limits 64, 128 and 192, which separate #, +, . and blank
    // from dark to light. Each row ends with a newline.
    const int levels[] = {0, 63, 64, 127, 128, 191, 192, 255};
    auto steps = makeBuffer(4, 2, [&](int x, int y) { return levels[y * 4 + x]; });
    PlanarYUVLuminanceSource t(steps, 4, 2, 0, 0, 4, 2, false);
    EXPECT_EQ(static_cast<std::string>(t), "##++\n..  \n");
}

TEST(LuminanceSource, BaseRefusesCropAndRotate) {
    struct Plain : LuminanceSource {
        // The base class gets only a size; the two overrides exist so that the struct can be
        // instantiated, and this test does not call them.
        Plain() : LuminanceSource(3, 2) {}
        std::shared_ptr<SmartArray<char>> getRow(int, std::shared_ptr<SmartArray<char>>& row) const override {
            return row;
        }
        std::shared_ptr<SmartArray<char>> getMatrix() const override { return nullptr; }
    };
    Ref<LuminanceSource> p(new Plain());
    EXPECT_FALSE(p->isCropSupported());
    EXPECT_FALSE(p->isRotateSupported());
    EXPECT_EQ(messageOf<IllegalArgumentException>([&] { p->crop(0, 0, 1, 1); }),
              "This luminance source does not support cropping.");
    EXPECT_EQ(messageOf<IllegalArgumentException>([&] { p->rotateCounterClockwise(); }),
              "This luminance source does not support rotation.");
    EXPECT_EQ(messageOf([&] { p->padding(4, 4, 0, 0); }), "Not call this!!!");
    EXPECT_EQ(p->getWidth(), 3);
    EXPECT_EQ(p->getHeight(), 2);
}

}  // namespace common_luminance_source_test
