// PDF417 through the multi-format reader, the engine's single-code entry and
// the public picture API.

#include <gtest/gtest.h>

#include <string>

#include "Pdf417TestUtil.h"
#include "api/ZovBitMap.h"
#include "api/ZovScanOptions.h"
#include "platform/Image.h"
#include "platform/Screen.h"
#include "support/Degrade.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/MultiFormatReader.h"
#include "zxing/ReaderRegistry.h"
#include "zxing/ScanAlgDecodeOption.h"

namespace pdf417_through_pipeline_test {

using namespace zxing;
using namespace pdf417test;
using zovtest::GreyImage;
using zovtest::Symbology;

namespace {

const std::string kData = "Through the pipeline: PDF417 0123456789";

// A 1280 x 720 frame on a textured background with the symbol at (x, y).
GreyImage frameWith(const GreyImage& symbol, int x, int y) {
    GreyImage frame(1280, 720, 200);
    // The grey climbs from 170 at the left edge to 199 at the right (1279 * 30 / 1280 is 29).
    // Cells 9 pixels wide and 7 high drop by 20 wherever their column and row numbers add up to a
    // multiple of 5, so the scene around the symbol has edges of its own.
    for (int j = 0; j < frame.height; ++j)
        for (int i = 0; i < frame.width; ++i)
            frame.at(i, j) = static_cast<uint8_t>(170 + (i * 30) / frame.width + ((i / 9 + j / 7) % 5 == 0 ? -20 : 0));
    zovtest::paste(frame, symbol, x, y);
    return frame;
}

// The mask holds one bit per format, as in 1 << PDF_417, so a case can offer the engine a single
// format or all of them.
Ref<Result> decodePhoto(const GreyImage& img, int mask = ScanAlgDecodeOption::kAllFormats) {
    Ref<ScanAlgDecodeOption> o(new ScanAlgDecodeOption(img.width, img.height, mask, false, true));
    return DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(img), o);
}

// A missing result or a missing text both become an empty string, so a failed read shows up as a
// text mismatch and no empty reference is followed.
std::string pipelineText(const Ref<Result>& r) {
    return r.empty() || r->getText().empty() ? std::string() : r->getText()->getText();
}

}  // namespace

TEST(PDF417ThroughPipelineTest, RegisteredAndAskedByTheMultiFormatReader) {
    // The registry is reached through static calls and outlives a single test, so the built-in
    // readers are put back before anything is asked of it.
    ReaderRegistry::restoreBuiltIns();
    ASSERT_TRUE(ReaderRegistry::isRegistered(ReaderFamily::Pdf417));
    Ref<BinaryBitmap> bitmap = bitmapOf(zovtest::renderSymbol(Symbology::Pdf417, kData, pdfOptions()));
    Ref<MultiFormatReader> reader(new MultiFormatReader());
    Ref<Result> r = reader->decode(bitmap, DecodeHints::DEFAULT_HINT);
    EXPECT_EQ(textOf(r), kData);
    EXPECT_EQ(r->getBarcodeFormat(), PDF_417);
    // The same reader object and bitmap serve a second time, now with PDF417 as the only format
    // hinted, so the first decode must leave both usable.
    Ref<Result> only = reader->decode(bitmap, DecodeHints::PDF417_HINT);
    EXPECT_EQ(textOf(only), kData);
}

struct PhotoCase {
    std::string name;
    int mask;
    double degrees;
};

// GoogleTest finds this overload through the argument's namespace and prints the case's name where
// it would otherwise dump the struct's bytes.
void PrintTo(const PhotoCase& c, std::ostream* os) { *os << c.name; }

class PDF417PhotoTest : public ::testing::TestWithParam<PhotoCase> {};

TEST_P(PDF417PhotoTest, SingleCodeEntryReadsTheWholePicture) {
    const PhotoCase& c = GetParam();
    // Five data columns make 17 * 5 + 69 = 154 modules, or 462 pixels at 3 per module, so the
    // symbol pasted at x = 300 fits well inside the 1280-pixel frame. Level 3 adds 2 << 3 = 16
    // error-correction codewords.
    const GreyImage symbol = zovtest::renderSymbol(Symbology::Pdf417, kData, pdfOptions(3, 5, 3));
    const GreyImage turned = c.degrees == 0 ? symbol : zovtest::rotate(symbol, c.degrees, 255);
    Ref<Result> r = decodePhoto(frameWith(turned, 300, 200), c.mask);
    EXPECT_EQ(pipelineText(r), kData);
    // The text expectation above does not end the test, so an empty result must be kept from being
    // dereferenced here.
    if (!r.empty()) {
        EXPECT_EQ(r->getBarcodeFormat(), PDF_417);
    }
}

// The lambda's return value becomes part of the test name, so each case name must be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Photos, PDF417PhotoTest,
                         ::testing::Values(PhotoCase{"AllFormats", ScanAlgDecodeOption::kAllFormats, 0},
                                           PhotoCase{"Pdf417Only", 1 << PDF_417, 0},
                                           PhotoCase{"UpsideDown", 1 << PDF_417, 180},
                                           PhotoCase{"Skewed", ScanAlgDecodeOption::kAllFormats, 4}),
                         [](const ::testing::TestParamInfo<PhotoCase>& i) { return i.param.name; });

// Bytes the reader keeps as they are reach the result dictionary as text
// (read as ISO-8859-1), not dropped.
TEST(PDF417ThroughPipelineTest, HighBytesReachTheResultDictionaryAsText) {
    platform::Screen::reset();
    // The literal is split because a hex escape takes in every hex digit that follows: without the
    // break, the "e" would be read as part of \xdf.
    const std::string data = "Gr\xfc\xdf" "e \xa9 2026";  // ISO-8859-1 bytes
    const GreyImage symbol = zovtest::renderSymbol(Symbology::Pdf417, data, pdfOptions(3, 4, 2));
    const GreyImage frame = zovtest::placeOnCanvas(symbol, symbol.width + 80, symbol.height + 80, 40, 40);
    const auto image = platform::UIImage::fromGrey(frame.pixels.data(), frame.width, frame.height);
    const ResultDictPtr dict = ZovBitMap::bitMapForImage(image, ZovScanOptions::createWithScanFormatType(512, true));
    ASSERT_TRUE(dict);
    EXPECT_EQ(dict->getString("formatValue"), "PDF_417");
    // Each byte above 0x7f grows to two in UTF-8: fc becomes c3 bc, df becomes c3 9f and a9
    // becomes c2 a9. The split before "e" is needed here too.
    EXPECT_EQ(dict->getString("text"), "Gr\xc3\xbc\xc3\x9f" "e \xc2\xa9 2026");  // the same text in UTF-8
    platform::Screen::reset();
}

}  // namespace pdf417_through_pipeline_test
