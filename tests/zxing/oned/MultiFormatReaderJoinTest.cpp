// The one-dimensional readers behind the pipeline's MultiFormatReader.

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "OneDTestUtil.h"
#include "support/SymbolRenderer.h"
#include "zxing/MultiFormatReader.h"
#include "zxing/ReaderRegistry.h"
#include "zxing/common/Exception.h"
#include "zxing/oned/MultiFormatOneDReader.h"

namespace oned_multi_format_reader_join_test {

namespace {

using namespace onedtest;
using zxing::DecodeHints;
using zxing::Ref;

// Checks that the one-dimensional reader is registered by default, takes the right place in the
// MultiFormatReader's list and decodes through it. The registry is static state shared by all
// tests, so the fixture restores the built-in factories around each one. Tests that need the
// family gone unregister it first, then create a reader and set hints or decode, and restore the
// registry before going on.
class MultiFormatReaderJoinTest : public ::testing::Test {
protected:
    void SetUp() override { zxing::ReaderRegistry::restoreBuiltIns(); }
    // Also runs when a failed ASSERT leaves the test body early and skips the restore call there.
    void TearDown() override { zxing::ReaderRegistry::restoreBuiltIns(); }
    StrategyStateGuard guard;
};

bool isOneD(const Ref<zxing::Reader>& r) {
    const zxing::Reader& reader = *r;
    return typeid(reader) == typeid(zxing::oned::MultiFormatOneDReader);
}

TEST_F(MultiFormatReaderJoinTest, TheOneDReaderIsBuiltInAndTakesItsPlace) {
    {
        // Has to come before setHints, which fills the reader list from the factories registered
        // at that moment.
        zxing::ReaderRegistry::unregisterFactory(zxing::ReaderFamily::OneD);
        zxing::MultiFormatReader reader;
        reader.setHints(DecodeHints::DEFAULT_HINT);
        for (const auto& r : reader.readers) EXPECT_FALSE(isOneD(r));
        zxing::ReaderRegistry::restoreBuiltIns();
    }
    EXPECT_TRUE(zxing::ReaderRegistry::isRegistered(zxing::ReaderFamily::OneD));
    zxing::MultiFormatReader reader;
    reader.setHints(DecodeHints::DEFAULT_HINT);
    // front() on an empty vector is undefined, so the test stops here if no reader was built.
    ASSERT_FALSE(reader.readers.empty());
    EXPECT_TRUE(isOneD(reader.readers.front()));
    // Try-harder puts it last.
    reader.setHints(DecodeHints(0x1FFFu | DecodeHints::TRYHARDER_HINT));
    EXPECT_TRUE(isOneD(reader.readers.back()));
    // The same object got a second setHints call, so this also shows that the list is rebuilt: had
    // it been appended to, the one-dimensional reader from the first call would still be in front.
    EXPECT_FALSE(isOneD(reader.readers.front()));
    // Only QR Code asked for: no one-dimensional reader.
    reader.setHints(DecodeHints(1u << zxing::QR_CODE));
    for (const auto& r : reader.readers) EXPECT_FALSE(isOneD(r));
}

TEST_F(MultiFormatReaderJoinTest, DecodesThroughTheMultiFormatReader) {
    // The renderer gets 12 digits and adds the check digit, so the expected text has 13 and ends
    // in 7. UPC-A likewise goes from 11 digits to 12.
    const auto ean = zovtest::renderSymbol(zovtest::Symbology::Ean13, "590123412345", {.moduleSize = 2});
    const auto upca = zovtest::renderSymbol(zovtest::Symbology::UpcA, "03600029145", {.moduleSize = 2});
    const auto code128 = zovtest::renderSymbol(zovtest::Symbology::Code128, "Code128-Test", {.moduleSize = 2});

    Ref<zxing::BinaryBitmap> eanImage = bitmapOf(ean);
    {
        // Without the family nothing reads a one-dimensional symbol.
        zxing::ReaderRegistry::unregisterFactory(zxing::ReaderFamily::OneD);
        zxing::MultiFormatReader reader;
        EXPECT_THROW(reader.decode(eanImage, DecodeHints::DEFAULT_HINT), zxing::Exception);
        zxing::ReaderRegistry::restoreBuiltIns();
    }
    struct Case {
        // Points at the images above, which outlive the table.
        const zovtest::GreyImage* image;
        DecodeHints hints;
        std::string text;
        zxing::BarcodeFormat format;
    };
    const Case cases[] = {
        {&ean, DecodeHints::DEFAULT_HINT, "5901234123457", zxing::EAN_13},
        {&upca, DecodeHints::ONED_HINT, "036000291452", zxing::UPC_A},
        {&code128, DecodeHints(1u << zxing::CODE_128), "Code128-Test", zxing::CODE_128},
        {&code128, DecodeHints(0x1FFFu | DecodeHints::TRYHARDER_HINT), "Code128-Test", zxing::CODE_128},
    };
    for (const Case& c : cases) {
        // A new reader for each case, so no hints or reader list carry over from the one before.
        zxing::MultiFormatReader reader;
        Ref<zxing::BinaryBitmap> image = bitmapOf(*c.image);
        Ref<zxing::Result> r = reader.decode(image, c.hints);
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(r->getText()->getText(), c.text);
        EXPECT_EQ(r->getBarcodeFormat(), c.format);
        EXPECT_EQ(r->getResultPoints().size(), 2);
    }
    // Hinted away: EAN-13 only, so the Code 128 symbol is not read.
    zxing::MultiFormatReader reader;
    Ref<zxing::BinaryBitmap> image = bitmapOf(code128);
    // The same symbol was read twice in the loop above, so the exception here comes from the hints
    // and not from the image.
    EXPECT_THROW(reader.decode(image, DecodeHints(1u << zxing::EAN_13)), zxing::Exception);
}

}  // namespace

}  // namespace oned_multi_format_reader_join_test
