// The reader's results: decoded, located without text (camera mode only,
// nearly square symbols only), and the failures that leave it.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "zxing/common/Exception.h"
#include "zxing/datamatrix/DataMatrixTestUtil.h"

namespace {

using zxing::Ref;
using zxing::datamatrix::DataMatrixReader;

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
    EXPECT_EQ(r->getRawBytes().size(), dmtest::dataCodewordsOf(6));
    EXPECT_EQ(r->getNumBits(), 8 * dmtest::dataCodewordsOf(6));
    ASSERT_EQ(r->getResultPoints().size(), 4);
    // Top-left, bottom-left, bottom-right, top-right.
    const zxing::ResultPoints& p = r->getResultPoints();
    EXPECT_LT(p[0]->getY(), p[1]->getY());
    EXPECT_LT(p[1]->getX(), p[2]->getX());
    EXPECT_GT(p[2]->getY(), p[3]->getY());
    EXPECT_GT(p[3]->getX(), p[0]->getX());
}

TEST(DataMatrixReader, HintsDoNotChangeTheResult) {
    dmtest::ScopedStrategy photo(true);
    const zovtest::RenderedSymbol s = dmtest::renderSize(3, "hints");
    for (uint32_t word : {0u, 0x400u, 0xFFFFFFFFu}) {
        DataMatrixReader reader;
        EXPECT_EQ(readWith(reader, s.image, zxing::DecodeHints(word))->getText()->getText(), "hints") << word;
    }
}

TEST(DataMatrixReader, UndecodableSquareSymbolIsLocatedInCameraModeOnly) {
    const zovtest::RenderedSymbol s = dmtest::renderSize(8, "located but unreadable", 4);
    const zovtest::GreyImage broken = dmtest::imageOf(*dmtest::scrambled(s, 0.45), 4, 3);
    {
        dmtest::ScopedStrategy camera(false);
        DataMatrixReader reader;
        Ref<zxing::Result> r = readWith(reader, broken);
        ASSERT_FALSE(r.empty());
        EXPECT_TRUE(r->getText().empty());
        EXPECT_TRUE(r->getRawBytes().empty());
        EXPECT_EQ(r->getNumBits(), 0);
        EXPECT_EQ(r->getBarcodeFormat(), zxing::DATA_MATRIX);
        ASSERT_EQ(r->getResultPoints().size(), 4);
        // The corners frame the symbol (24 modules of 4 pixels after 3 of quiet zone).
        EXPECT_NEAR(r->getResultPoints()[0]->getX(), 12, 4);
        EXPECT_NEAR(r->getResultPoints()[2]->getY(), 108, 4);
    }
    {
        dmtest::ScopedStrategy photo(true);
        DataMatrixReader reader;
        try {
            readWith(reader, broken);
            FAIL() << "photo mode gave a result";
        } catch (const zxing::Exception&) {
            FAIL() << "a located symbol must not fail with a decode-core exception";
        } catch (const std::exception&) {
        }
    }
}

TEST(DataMatrixReader, UndecodableRectangularSymbolIsNotLocated) {
    dmtest::ScopedStrategy camera(false);
    const zovtest::RenderedSymbol s = dmtest::renderSize(25, "RECT", 4);
    const zovtest::GreyImage broken = dmtest::imageOf(*dmtest::scrambled(s, 0.5), 4, 3);
    DataMatrixReader reader;
    EXPECT_THROW(readWith(reader, broken), std::exception);
}

TEST(DataMatrixReader, NothingFoundLeavesAsNotFound) {
    dmtest::ScopedStrategy camera(false);
    DataMatrixReader reader;
    EXPECT_THROW(readWith(reader, zovtest::GreyImage(80, 80, 255)), zxing::NotFoundException);
}

TEST(DataMatrixReader, DefaultDecodeUsesTheHintedSlot) {
    dmtest::ScopedStrategy photo(true);
    const zovtest::RenderedSymbol s = dmtest::renderSize(2, "abc");
    DataMatrixReader reader;
    Ref<zxing::BinaryBitmap> bitmap = dmtest::bitmapOf(s.image);
    zxing::Reader& base = reader;
    EXPECT_EQ(base.decode(bitmap)->getText()->getText(), "abc");
}

}  // namespace
