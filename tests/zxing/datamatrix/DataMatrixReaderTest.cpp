// The reader's results: decoded, located without text (camera mode only,
// nearly square symbols only), and the failures that leave it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "zxing/common/Exception.h"
#include "zxing/datamatrix/DataMatrixTestUtil.h"

namespace datamatrix_data_matrix_reader_test {

namespace {

using zxing::Ref;
using zxing::datamatrix::DataMatrixReader;

// Unlike dmtest::decode, this lets exceptions through, so tests can tell their types apart. The
// reader belongs to the caller, because some tests look at its decoder afterwards or use it for a
// second picture.
Ref<zxing::Result> readWith(DataMatrixReader& reader, const zovtest::GreyImage& img,
                            const zxing::DecodeHints& hints = zxing::DecodeHints(zxing::DecodeHints::DEFAULT_HINT)) {
    Ref<zxing::BinaryBitmap> bitmap = dmtest::bitmapOf(img);
    return reader.decode(bitmap, hints);
}

TEST(DataMatrixReader, CleanSymbolGivesTextRawBytesAndCorners) {
    dmtest::ScopedStrategy camera(false);
    const std::string text = "Hello, Data Matrix!";
    const zovtest::RenderedSymbol s = dmtest::renderSize(6, text, 5, 4);
    DataMatrixReader reader;
    Ref<zxing::Result> r = readWith(reader, s.image);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r->getText()->getText(), text);
    EXPECT_EQ(r->getBarcodeFormat(), zxing::DATA_MATRIX);
    // Raw bytes hold the data codewords without the error correction ones. Size 6 has 22 of them,
    // which makes 176 bits on the next line.
    EXPECT_EQ(r->getRawBytes().size(), dmtest::dataCodewordsOf(6));
    EXPECT_EQ(r->getNumBits(), 8 * dmtest::dataCodewordsOf(6));
    ASSERT_EQ(r->getResultPoints().size(), 4);
    // Top-left, bottom-left, bottom-right, top-right.
    const zxing::ResultPoints& p = r->getResultPoints();
    // With y growing downwards, the four comparisons walk round the symbol: down the left side,
    // right along the bottom, up the right side, and across the top.
    EXPECT_LT(p[0]->getY(), p[1]->getY());
    EXPECT_LT(p[1]->getX(), p[2]->getX());
    EXPECT_GT(p[2]->getY(), p[3]->getY());
    EXPECT_GT(p[3]->getX(), p[0]->getX());
}

TEST(DataMatrixReader, HintsDoNotChangeTheResult) {
    dmtest::ScopedStrategy photo(true);
    const zovtest::RenderedSymbol s = dmtest::renderSize(3, "hints");
    // No bits, one bit and all bits set must give the same text, so this reader may not take its
    // behaviour from the hint word.
    for (uint32_t word : {0u, 0x400u, 0xFFFFFFFFu}) {
        DataMatrixReader reader;
        EXPECT_EQ(readWith(reader, s.image, zxing::DecodeHints(word))->getText()->getText(), "hints") << word;
    }
}

TEST(DataMatrixReader, UndecodableSquareSymbolIsLocatedInCameraModeOnly) {
    const zovtest::RenderedSymbol s = dmtest::renderSize(8, "located but unreadable", 4);
    // Flipping 45 percent of the inner modules defeats error correction, while the untouched
    // border still lets the detector place the symbol.
    const zovtest::GreyImage broken = dmtest::imageOf(*dmtest::scrambled(s, 0.45), 4, 3);
    {
        dmtest::ScopedStrategy camera(false);
        DataMatrixReader reader;
        Ref<zxing::Result> r = readWith(reader, broken);
        ASSERT_FALSE(r.empty());
        // The text is a null reference and not an empty string, so callers have to test it before
        // reading through it.
        EXPECT_TRUE(r->getText().empty());
        EXPECT_TRUE(r->getRawBytes().empty());
        EXPECT_EQ(r->getNumBits(), 0);
        EXPECT_EQ(r->getBarcodeFormat(), zxing::DATA_MATRIX);
        ASSERT_EQ(r->getResultPoints().size(), 4);
        // The corners frame the symbol (24 modules of 4 pixels after 3 of quiet zone).
        EXPECT_NEAR(r->getResultPoints()[0]->getX(), 12, 4);
        // The bottom edge lies at 12 + 24 * 4 = 108, and the tolerance is one module.
        EXPECT_NEAR(r->getResultPoints()[2]->getY(), 108, 4);
    }
    {
        dmtest::ScopedStrategy photo(true);
        DataMatrixReader reader;
        try {
            readWith(reader, broken);
            FAIL() << "photo mode gave a result";
        } catch (const zxing::Exception&) {
            // This handler must stand before the std::exception one, which would otherwise take
            // the decode core's exceptions too and let the test pass.
            FAIL() << "a located symbol must not fail with a decode-core exception";
        } catch (const std::exception&) {
        }
    }
}

TEST(DataMatrixReader, UndecodableRectangularSymbolIsNotLocated) {
    dmtest::ScopedStrategy camera(false);
    // Size 25 has 8 rows and 18 columns, so at 4 pixels per module its left side is 32 pixels and
    // its top 72. That is far outside the tenth that a located result allows.
    const zovtest::RenderedSymbol s = dmtest::renderSize(25, "RECT", 4);
    const zovtest::GreyImage broken = dmtest::imageOf(*dmtest::scrambled(s, 0.5), 4, 3);
    DataMatrixReader reader;
    EXPECT_THROW(readWith(reader, broken), std::exception);
}

// The located result's rule on its own: corners top-left, bottom-left,
// bottom-right, top-right of a symbol whose left side is 100 pixels and
// whose top side is `top`.
zxing::ArrayRef<Ref<zxing::ResultPoint>> cornersWithTop(float top) {
    zxing::ArrayRef<Ref<zxing::ResultPoint>> points(4);
    points[0] = Ref<zxing::ResultPoint>(new zxing::ResultPoint(10.0f, 20.0f));
    points[1] = Ref<zxing::ResultPoint>(new zxing::ResultPoint(10.0f, 120.0f));
    // Only the right-hand corners move with `top`; the left side always runs from y = 20 to y =
    // 120.
    points[2] = Ref<zxing::ResultPoint>(new zxing::ResultPoint(10 + top, 120.0f));
    points[3] = Ref<zxing::ResultPoint>(new zxing::ResultPoint(10 + top, 20.0f));
    return points;
}

// One row of the side length table. The name becomes part of the test name, so it may hold only
// letters and digits.
struct SideCase {
    const char* name;
    float top;
    bool located;
};

// GoogleTest finds this through the type's namespace and prints the name in place of the struct's
// bytes.
void PrintTo(const SideCase& c, std::ostream* os) { *os << c.name; }

class DataMatrixLocatedSides : public ::testing::TestWithParam<SideCase> {};

TEST_P(DataMatrixLocatedSides, TopAndLeftSidesMustDifferByLessThanATenthOfTheLeft) {
    const SideCase& c = GetParam();
    dmtest::ScopedStrategy camera(false);
    const auto points = cornersWithTop(c.top);
    if (!c.located) {
        EXPECT_THROW(DataMatrixReader::locatedResult(points, true), std::runtime_error);
        // A refused case has no result to look at, so the checks below are for located ones only.
        return;
    }
    Ref<zxing::Result> r = DataMatrixReader::locatedResult(points, true);
    ASSERT_FALSE(r.empty());
    EXPECT_TRUE(r->getText().empty());
    EXPECT_EQ(r->getNumBits(), 0);
    EXPECT_EQ(r->getBarcodeFormat(), zxing::DATA_MATRIX);
    ASSERT_EQ(r->getResultPoints().size(), 4);
    // The top-right corner comes back unchanged, so the points are passed on and not squared up.
    EXPECT_EQ(r->getResultPoints()[3]->getX(), 10 + c.top);
}

// The rows sit just inside and right on the limit in both directions, so a slip from "less than"
// to "at most", or a lost absolute value, shows up.
INSTANTIATE_TEST_SUITE_P(
    Table, DataMatrixLocatedSides,
    ::testing::Values(SideCase{"Square", 100, true}, SideCase{"TopLongerByJustUnderATenth", 109.9f, true},
                      SideCase{"TopLongerByATenth", 110, false}, SideCase{"TopShorterByJustUnderATenth", 90.1f, true},
                      SideCase{"TopShorterByATenth", 90, false}, SideCase{"TopTwiceTheLeft", 200, false}),
    [](const ::testing::TestParamInfo<SideCase>& info) { return std::string(info.param.name); });

TEST(DataMatrixLocatedResult, NeedsAVersionReadOnceAndCameraMode) {
    // A square passes the side rule, so each refusal below comes from the one condition that is
    // missing.
    const auto square = cornersWithTop(100);
    {
        dmtest::ScopedStrategy camera(false);
        EXPECT_THROW(DataMatrixReader::locatedResult(square, false), std::runtime_error);
        // An array without corners is refused even though the version flag and the camera mode are
        // right.
        EXPECT_THROW(DataMatrixReader::locatedResult(zxing::ArrayRef<Ref<zxing::ResultPoint>>(), true),
                     std::runtime_error);
    }
    {
        dmtest::ScopedStrategy photo(true);
        // The same square and flag that would be located in camera mode are refused in photo mode.
        EXPECT_THROW(DataMatrixReader::locatedResult(square, true), std::runtime_error);
    }
}

// A 28 x 28 grid with a clean finder and timing border: no Data Matrix size
// has 28 x 28 modules, so its decode fails before a version is read.
zovtest::GreyImage sizeWithoutVersion() {
    std::vector<std::string> rows(28, std::string(28, '0'));
    for (int i = 0; i < 28; ++i) {
        rows[static_cast<std::size_t>(i)][0] = '1';                       // left: solid
        rows[27][static_cast<std::size_t>(i)] = '1';                      // bottom: solid
        // The top starts dark in column 0 and ends light in column 27, while the right side starts
        // light in row 0 and ends dark in row 27. The top-right corner is therefore light, and the
        // bottom-right one agrees with the solid bottom.
        if (i % 2 == 0) rows[0][static_cast<std::size_t>(i)] = '1';       // top: alternating
        if (i % 2 == 1) rows[static_cast<std::size_t>(i)][27] = '1';      // right: alternating
    }
    std::uint32_t state = 7;
    // Rows and columns 1 to 26 are filled, which leaves the border as drawn above.
    for (int y = 1; y < 27; ++y)
        for (int x = 1; x < 27; ++x) {
            state = state * 1664525u + 1013904223u;
            // Takes a higher bit of the state, because the lowest bits of such a generator repeat
            // after a few steps.
            if ((state >> 20) % 2 == 1) rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '1';
        }
    return dmtest::imageOf(*dmtest::gridOf(rows), 4, 3);
}

TEST(DataMatrixReader, ALocatedSymbolOfNoKnownSizeNeedsAVersionReadEarlierByTheReader) {
    dmtest::ScopedStrategy camera(false);
    const zovtest::GreyImage unknown = sizeWithoutVersion();
    {
        DataMatrixReader fresh;
        EXPECT_THROW(readWith(fresh, unknown), std::exception);
        // The failed decode has left no version behind, which is why a fresh reader cannot give
        // the located result.
        EXPECT_TRUE(fresh.getDecoder().getDecodeVersion().empty());
    }
    {
        // A reader whose decoder read a version before: the same picture now
        // gives the located result, its sides being equal.
        DataMatrixReader seasoned;
        // This read is a needed step and not just a check: it leaves a version in the decoder,
        // which stays there when the next picture fails.
        ASSERT_EQ(readWith(seasoned, dmtest::renderSize(6, "first").image)->getText()->getText(), "first");
        // Both sides are 28 modules, so the side rule holds and only the earlier version makes the
        // difference from the fresh reader.
        Ref<zxing::Result> r = readWith(seasoned, unknown);
        ASSERT_FALSE(r.empty());
        EXPECT_TRUE(r->getText().empty());
        EXPECT_EQ(r->getResultPoints().size(), 4);
    }
}

TEST(DataMatrixReader, NothingFoundLeavesAsNotFound) {
    dmtest::ScopedStrategy camera(false);
    DataMatrixReader reader;
    // The exact type matters: a blank picture ends as NotFoundException, while a symbol that was
    // located but refused leaves with another kind of exception.
    EXPECT_THROW(readWith(reader, zovtest::GreyImage(80, 80, 255)), zxing::NotFoundException);
}

TEST(DataMatrixReader, DefaultDecodeUsesTheHintedSlot) {
    dmtest::ScopedStrategy photo(true);
    const zovtest::RenderedSymbol s = dmtest::renderSize(2, "abc");
    DataMatrixReader reader;
    Ref<zxing::BinaryBitmap> bitmap = dmtest::bitmapOf(s.image);
    // Calling through the base class checks that the one-argument decode of the common interface
    // ends up in this reader.
    zxing::Reader& base = reader;
    EXPECT_EQ(base.decode(bitmap)->getText()->getText(), "abc");
}

}  // namespace

}  // namespace datamatrix_data_matrix_reader_test
