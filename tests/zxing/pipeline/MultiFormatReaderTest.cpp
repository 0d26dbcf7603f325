// The multi-format reader: the reader list from the hints (through the
// registry), the acceptance of results, and the one- and two-dimensional
// ladders of image variants.

#include <gtest/gtest.h>

#include <cmath>

#include <memory>
#include <string>
#include <vector>

#include "PipelineDecodeSupport.h"
#include "PipelineTestImages.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/DetectorRotate.h"
#include "zxing/ImageReuse.h"
#include "zxing/MultiFormatReader.h"
#include "zxing/ReaderRegistry.h"
#include "zxing/common/Exception.h"
#include "zxing/common/GlobalHistogramBinarizer.h"
#include "zxing/common/HybridBinarizer.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"
#include "zxing/datamatrix/DataMatrixReader.h"
#include "zxing/qrcode/QRCodeReader.h"

namespace pipeline_multi_format_reader_test {

using namespace zxing;
using namespace pipelinetest;

namespace {

// Checks MultiFormatReader with scripted readers in place of the registered families: which
// readers are asked, in what order, on what image sizes, and how their points come back in
// full-image coordinates. The ladder tests cut a region with DetectorRotate where one is needed,
// set the mode flags of DecodeMultiCodes, then call decodeOneD or decodeTwoD with an ImageReuse
// cache and inspect the logged calls. Flags, registry and crop are static state, so the fixture
// calls resetProcessState on both sides of a test, and a test sets its flags and registrations
// before it decodes.
class MultiFormat : public ::testing::Test {
protected:
    void SetUp() override { resetProcessState(); }
    void TearDown() override { resetProcessState(); }
};

// Scripted readers for all five families that note their turn in a shared
// sequence and answer with the given function.
struct AllFamilies {
    // One log for all five readers. It is shared by pointer because each reader's lambda keeps its
    // own reference to it.
    std::shared_ptr<std::vector<std::string>> order = std::make_shared<std::vector<std::string>>();
    // The registrations last as long as these objects, so an AllFamilies must stay in scope for
    // the whole decode.
    std::vector<std::unique_ptr<ScriptedFamily>> families;

    // Without an answer function every reader reports an empty result, which makes the reader
    // under test go on to the next family.
    explicit AllFamilies(std::function<Ref<Result>(const std::string&)> answer = nullptr) {
        const std::pair<ReaderFamily, const char*> names[] = {
            {ReaderFamily::OneD, "1d"}, {ReaderFamily::QrCode, "qr"}, {ReaderFamily::DataMatrix, "dm"},
            {ReaderFamily::Aztec, "aztec"}, {ReaderFamily::Pdf417, "pdf"}};
        for (const auto& [family, name] : names) {
            // The lambdas outlive this constructor, so they capture copies: the name, the pointer
            // to the log and the answer function.
            const std::string n = name;
            auto seq = order;
            families.push_back(std::make_unique<ScriptedFamily>(family, [n, seq, answer](const ReaderCall&) {
                // Noted before answering, so a reader that finds nothing still shows in the order.
                seq->push_back(n);
                // Calling an empty std::function would throw std::bad_function_call, hence the
                // test first.
                return answer ? answer(n) : Ref<Result>();
            }));
        }
    }
};

// Gives the complete reader list for a hint word, in order. It relies on all five readers finding
// nothing: decode then has to ask every listed reader before it throws, and an early success would
// cut the log short.
std::vector<std::string> askedOrder(uint32_t hintWord) {
    AllFamilies all;
    MultiFormatReader reader;
    Ref<BinaryBitmap> image = bitmapOf(GreyImage(40, 40, 128));
    EXPECT_THROW(reader.decode(image, DecodeHints(hintWord)), Exception);
    return *all.order;
}

// The try-harder flag moves only the one-dimensional reader, from first to last; the
// two-dimensional readers keep their order among themselves.
TEST_F(MultiFormat, ReaderOrderFollowsTheHints) {
    using V = std::vector<std::string>;
    EXPECT_EQ(askedOrder(DecodeHints::QR_HINT.getFormatInfo()), (V{"qr"}));
    EXPECT_EQ(askedOrder(DecodeHints::DEFAULT_HINT.getFormatInfo()), (V{"1d", "qr", "dm", "aztec", "pdf"}));
    EXPECT_EQ(askedOrder(DecodeHints::DEFAULT_HINT.getFormatInfo() | DecodeHints::TRYHARDER_HINT),
              (V{"qr", "dm", "aztec", "pdf", "1d"}));
    // A word with no format bits means all formats, not none. The same holds below when only the
    // try-harder flag is set.
    EXPECT_EQ(askedOrder(0), (V{"1d", "qr", "dm", "aztec", "pdf"}));
    EXPECT_EQ(askedOrder(DecodeHints::TRYHARDER_HINT), (V{"qr", "dm", "aztec", "pdf", "1d"}));
    // A format's bit is 1 shifted by its enum value, so a single one-dimensional format is enough
    // to bring in the one-dimensional reader.
    EXPECT_EQ(askedOrder(1u << EAN_13), (V{"1d"}));
    // This hint covers neither QR Code nor PDF417, in spite of its name.
    EXPECT_EQ(askedOrder(DecodeHints::TWOD_HINT.getFormatInfo()), (V{"dm", "aztec"}));
}

TEST_F(MultiFormat, BuiltInReadersOnlyUntilOthersRegister) {
    ReaderRegistry::restoreBuiltIns();
    EXPECT_TRUE(ReaderRegistry::isRegistered(ReaderFamily::QrCode));
    EXPECT_TRUE(ReaderRegistry::isRegistered(ReaderFamily::OneD));
    EXPECT_TRUE(ReaderRegistry::isRegistered(ReaderFamily::DataMatrix));
    EXPECT_TRUE(ReaderRegistry::isRegistered(ReaderFamily::Aztec));
    EXPECT_TRUE(ReaderRegistry::isRegistered(ReaderFamily::Pdf417));
    MultiFormatReader reader;
    // setHints replaces the list: one entry here, then exactly five after the next call, not six.
    reader.setHints(DecodeHints::QR_HINT);
    ASSERT_EQ(reader.readers.size(), 1u);
    // The cast proves that the entry is the built-in QR Code reader; the count alone would accept
    // a reader of another family.
    EXPECT_NE(dynamic_cast<qrcode::QRCodeReader*>(reader.readers[0].get()), nullptr);
    reader.setHints(DecodeHints::DEFAULT_HINT);
    // One-dimensional, QR Code, Data Matrix, Aztec, PDF417.
    EXPECT_EQ(reader.readers.size(), 5u);
    // A format whose reader is missing is not handed to another symbology.
    ScopedReaderRegistration withoutDataMatrix(ReaderFamily::DataMatrix, nullptr);
    const DecodeHints dataMatrixOnly(1u << DATA_MATRIX);
    // The list is built from the registry when the hints are set, so a changed registration shows
    // only after another setHints.
    reader.setHints(dataMatrixOnly);
    EXPECT_TRUE(reader.readers.empty());
    Ref<BinaryBitmap> image = bitmapOf(GreyImage(40, 40, 128));
    try {
        reader.decodeInternal(image);
        // FAIL() records the failure and returns from the test, so the catch below handles only
        // what decodeInternal itself throws.
        FAIL() << "no reader, no result";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "decodeInternal decode failed.");
    }
    {
        // Fills the gap for this block only. When the block ends, the registry goes back to the
        // state set by withoutDataMatrix, with no Data Matrix reader.
        ScriptedFamily dm(ReaderFamily::DataMatrix, [](const ReaderCall&) { return Ref<Result>(); });
        reader.setHints(dataMatrixOnly);
        EXPECT_EQ(reader.readers.size(), 1u);
    }
    EXPECT_FALSE(ReaderRegistry::isRegistered(ReaderFamily::DataMatrix)) << "the scoped registration is undone";
}

TEST_F(MultiFormat, PointlessPdf417ResultIsNotTrusted) {
    // Try-harder puts the one-dimensional reader after PDF417.
    AllFamilies all([](const std::string& name) -> Ref<Result> {
        if (name == "pdf") return textResult("PDF", {}, PDF_417);
        if (name == "1d") return textResult("ONED", {{1, 1}, {9, 1}}, CODE_128);
        return Ref<Result>();
    });
    MultiFormatReader reader;
    Ref<BinaryBitmap> image = bitmapOf(GreyImage(40, 40, 128));
    // Without try-harder the one-dimensional reader would come first and its answer would end the
    // search before PDF417 was asked.
    Ref<Result> r = reader.decode(image, DecodeHints(DecodeHints::DEFAULT_HINT.getFormatInfo() | DecodeHints::TRYHARDER_HINT));
    EXPECT_EQ(textOf(r), "ONED");
    // The order shows that PDF417 was asked and its text passed over, rather than the reader being
    // skipped.
    EXPECT_EQ(*all.order, (std::vector<std::string>{"qr", "dm", "aztec", "pdf", "1d"}));
}

TEST_F(MultiFormat, PointlessQrResultIsAccepted) {
    AllFamilies all([](const std::string& name) -> Ref<Result> {
        if (name == "qr") return textResult("QR", {}, QR_CODE);
        return Ref<Result>();
    });
    MultiFormatReader reader;
    Ref<BinaryBitmap> image = bitmapOf(GreyImage(40, 40, 128));
    EXPECT_EQ(textOf(reader.decode(image)), "QR");
    // The search stops at the QR Code answer: Data Matrix, Aztec and PDF417 are not asked,
    // although the result has no points.
    EXPECT_EQ(*all.order, (std::vector<std::string>{"1d", "qr"}));
}

// The two checks pull in opposite directions. For a spread of 50 in a width of 100 with a last
// argument of 1, checkResult refuses and checkResultZoom accepts; raising the argument to 2 makes
// checkResult accept. checkResultZoom refuses once the spread fills more of the width, here 50 of
// 60.
TEST_F(MultiFormat, RowSpreadChecks) {
    MultiFormatReader reader;
    Ref<Result> r = textResult("R", {{10, 5}, {60, 5}}, CODE_39);  // spread 50 / 100
    EXPECT_TRUE(reader.checkResult(r, 100.0f, 2.0f));
    EXPECT_FALSE(reader.checkResult(r, 100.0f, 1.0f));
    EXPECT_TRUE(reader.checkResultZoom(r, 100.0f, 1.0f));
    EXPECT_FALSE(reader.checkResultZoom(r, 60.0f, 1.0f));
}

// The one-dimensional ladder on a region: a result spanning too little of
// the region's row is rejected, and retried on the small variants only with
// secondPriority. Beyond the ladder, frames with secondPriority (and photos)
// read the region along four slopes as well.
struct SpreadCase {
    const char* name;
    double spread;  // of the region's 200-pixel row
    bool secondPriority;
    bool photo;
    bool accepted;
    // Reader calls over the whole decodeOneD, failed ones included. This is what separates a plain
    // rejection (1) from one that went through retries and slopes (7).
    std::size_t calls;
};

// Readable in test listings and failure messages.
void PrintTo(const SpreadCase& c, std::ostream* os) { *os << c.name; }

class OneDSpread : public MultiFormat, public ::testing::WithParamInterface<SpreadCase> {};

TEST_P(OneDSpread, AcceptsRowsSpanningThirtyPercent) {
    const SpreadCase& sc = GetParam();
    const GreyImage img = pattern(640, 480);
    Ref<BinaryBitmap> full = bitmapOf(img);
    // process leaves its crop in DetectorRotate and getImageRot fetches it, so the two calls must
    // stay in this order with no other process between them.
    DetectorRotate::process(false, full, regionRect(100, 200, 200, 60, 5.0f, 0.9f, 0.0f));
    Ref<BinaryBitmap> region = DetectorRotate::getImageRot();
    ScriptedFamily oneD(ReaderFamily::OneD, [&](const ReaderCall& call) {
        // The row starts 20 pixels into the crop. A spread of 0.3 gives 0.3 * 200 = 60 pixels, so
        // the row runs from 20 to 80.
        const double start = 20;
        return textResult("ROW", {{start, call.height / 2.0}, {start + sc.spread * 200, call.height / 2.0}}, CODE_128);
    });
    DecodeMultiCodes::secondPriority = sc.secondPriority;
    DecodeMultiCodes::photoMode = sc.photo;
    Ref<ImageReuse> cache(new ImageReuse());
    MultiFormatReader reader;
    if (sc.accepted) {
        Ref<Result> r = reader.decodeOneD(full, region, DecodeHints::ONED_HINT, cache);
        EXPECT_EQ(textOf(r), "ROW");
        // The bar area in full-image coordinates.
        ASSERT_EQ(r->getResultPoints().size(), 4);
        // The region's left edge at 100 plus the row's start at 20 gives 120. For a spread of 0.3
        // the next corner lies at 120 + 60 = 180.
        EXPECT_FLOAT_EQ(r->getResultPoints()[0]->getX(), 120.0f);
        EXPECT_NEAR(r->getResultPoints()[1]->getX(), 120.0 + sc.spread * 200, 0.01);
    } else {
        EXPECT_THROW(reader.decodeOneD(full, region, DecodeHints::ONED_HINT, cache), ReaderException);
    }
    EXPECT_EQ(oneD.calls().size(), sc.calls);
}

// On the 200-pixel row, 0.2 is 40 pixels and is refused, while 0.3 is 60 pixels and passes, so the
// limit itself is accepted. The last two rows differ only in photoMode and expect the same seven
// calls.
const SpreadCase kSpreads[] = {
    // A camera frame without secondPriority does not retry.
    {"twenty_percent_rejected", 0.2, false, false, false, 1},
    {"thirty_percent_accepted", 0.3, false, false, true, 1},
    // The 500 variant and the two small retries, then (beyond the ladder)
    // four readings along slopes.
    {"rejected_then_retried_twice_then_along_four_slopes", 0.2, true, false, false, 3 + 4},
    {"photo_rejected_then_retried_twice_then_along_four_slopes", 0.2, true, true, false, 3 + 4},
};

// gtest builds test names from these strings, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Spreads, OneDSpread, ::testing::ValuesIn(kSpreads),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MultiFormat, OneDRetriesUseGammaThenGreyEnhancementOfTheSmallVariantThenFourSlopes) {
    const GreyImage img = pattern(1200, 800);
    Ref<BinaryBitmap> full = bitmapOf(img);
    DetectorRotate::process(false, full, regionRect(100, 100, 900, 600, 5.0f, 0.9f, 0.0f));
    Ref<BinaryBitmap> region = DetectorRotate::getImageRot();
    ScriptedFamily oneD(ReaderFamily::OneD, [](const ReaderCall&) { return Ref<Result>(); });
    // Set before decoding, because the pixel comparisons at the end need the images the reader was
    // given.
    oneD.log->keepImages = true;
    DecodeMultiCodes::secondPriority = true;
    Ref<ImageReuse> cache(new ImageReuse());
    MultiFormatReader reader;
    EXPECT_THROW(reader.decodeOneD(full, region, DecodeHints::ONED_HINT, cache), ReaderException);
    const std::vector<ReaderCall> calls = oneD.calls();
    // The 500 variant, the two small retries, then the 500 variant sheared
    // along four slopes (its columns shifted, the canvas grown to fit).
    ASSERT_EQ(calls.size(), 7u);
    for (std::size_t i = 3; i < 7; ++i) {
        EXPECT_EQ(calls[i].width, calls[0].width);
        EXPECT_GT(calls[i].height, calls[0].height);
    }
    // Shearing shifts the last column by slope times (width - 1). With a first variant of 750 x
    // 499, 0.15 * 749 = 112.35 rounds to 112 and the height becomes 611; at 0.35 the shift is 262
    // and the height 761.
    EXPECT_EQ(calls[3].height, calls[0].height + static_cast<int>(std::lround(0.15 * (calls[0].width - 1))));
    EXPECT_EQ(calls[6].height, calls[0].height + static_cast<int>(std::lround(0.35 * (calls[0].width - 1))));
    // Factors 600 / 500 and 600 / 250; sides divided in float and truncated.
    const float f500 = 600.0f / 500.0f;
    // Keep these divisions in float. In single precision 600 / 1.2f falls just below 500 and
    // truncates to 499, while 900 / 1.2f gives 750; the small variant likewise comes to 375 x 249.
    // Rounding, or writing 500 and 250 directly, would not match.
    const float f250 = 600.0f / 250.0f;
    EXPECT_EQ(calls[0].width, static_cast<int>(900.0f / f500));
    EXPECT_EQ(calls[0].height, static_cast<int>(600.0f / f500));
    EXPECT_EQ(calls[1].width, static_cast<int>(900.0f / f250));
    EXPECT_EQ(calls[1].height, static_cast<int>(600.0f / f250));
    // Takes the small variant from the cache that decodeOneD filled. The 99 is a factor that must
    // not take effect: a fresh resize by it would be about 9 pixels wide and the comparisons below
    // would fail.
    Ref<BinaryBitmap> small = cache->getResizedCrop250(region, 99.0f);
    EXPECT_EQ(calls[1].image, greyOf(ImageReuse::gammaCorrect(small)));
    EXPECT_EQ(calls[2].image, greyOf(ImageReuse::grayEnhancement(small)));
    EXPECT_EQ(DecodeMultiCodes::photo_mode_num, 1);
}

TEST_F(MultiFormat, OneDWithoutRegion) {
    ScriptedFamily oneD(ReaderFamily::OneD, [](const ReaderCall& call) {
        return textResult("WHOLE", {{call.width * 0.25, call.height / 2.0}, {call.width * 0.75, call.height / 2.0}},
                          EAN_13);
    });
    Ref<BinaryBitmap> full = bitmapOf(pattern(500, 500));
    Ref<ImageReuse> cache(new ImageReuse());
    MultiFormatReader reader;
    // Camera frames are never tried without a region.
    DecodeMultiCodes::photoMode = false;
    EXPECT_THROW(reader.decodeOneD(full, Ref<BinaryBitmap>(), DecodeHints::ONED_HINT, cache), ReaderException);
    // The refusal comes before any reading, which also leaves the log empty, so the photo's call
    // below is entry 0.
    EXPECT_TRUE(oneD.calls().empty());
    // A 500 x 500 photo is decoded enlarged to 1080.
    DecodeMultiCodes::photoMode = true;
    Ref<Result> r = reader.decodeOneD(full, Ref<BinaryBitmap>(), DecodeHints::ONED_HINT, cache);
    ASSERT_EQ(oneD.calls().size(), 1u);
    EXPECT_EQ(oneD.calls()[0].width, 1080);
    EXPECT_EQ(oneD.calls()[0].height, 1080);
    ASSERT_EQ(r->getResultPoints().size(), 4);
    // The reader's quarter point is 270 of 1080 pixels. The enlargement is 1080 / 500 = 2.16, and
    // 270 / 2.16 = 125; likewise 810 / 2.16 = 375.
    EXPECT_NEAR(r->getResultPoints()[0]->getX(), 125.0, 0.01);
    EXPECT_NEAR(r->getResultPoints()[1]->getX(), 375.0, 0.01);
}

// Data Matrix in a small photo region: enlarged to 128 before the 500 step,
// points reported in the full image.
TEST_F(MultiFormat, SmallTwoDRegionIsEnlargedAndMappedBack) {
    Ref<BinaryBitmap> full = bitmapOf(pattern(640, 480));
    DetectorRotate::process(false, full, regionRect(200, 150, 100, 100, 3.0f, 0.9f, 0.0f));
    Ref<BinaryBitmap> region = DetectorRotate::getImageRot();
    ScriptedFamily dm(ReaderFamily::DataMatrix, [](const ReaderCall& call) {
        // (64, 64) is the middle of the 128-pixel variant, which makes the mapping back easy to
        // check.
        return textResult("DM", {{64, 64}, {call.width - 1.0, 0}, {0, call.height - 1.0}}, DATA_MATRIX);
    });
    DecodeMultiCodes::photoMode = true;
    Ref<ImageReuse> cache(new ImageReuse());
    MultiFormatReader reader;
    Ref<BinaryBitmap> hybrid = full;
    Ref<Result> r = reader.decodeTwoD(full, hybrid, region, DecodeHints(1u << DATA_MATRIX), cache);
    // A single call: the answer on the enlarged crop ends the ladder before the 500 step.
    ASSERT_EQ(dm.calls().size(), 1u);
    EXPECT_EQ(dm.calls()[0].width, 128);
    EXPECT_EQ(dm.calls()[0].height, 128);
    EXPECT_EQ(textOf(r), "DM");
    // The enlargement is 128 / 100 = 1.28, so 64 / 1.28 = 50 pixels into the region, whose corner
    // is at (200, 150): (250, 200) in the full image.
    EXPECT_NEAR(r->getResultPoints()[0]->getX(), 250.0, 1.0);
    EXPECT_NEAR(r->getResultPoints()[0]->getY(), 200.0, 1.0);
}

// Camera mode: every step locates but none decodes; the last step's result
// comes back carrying the latest located points, mapped to the full image.
TEST_F(MultiFormat, TwoDRegionLocatedInCameraMode) {
    Ref<BinaryBitmap> full = bitmapOf(pattern(640, 480));
    DetectorRotate::process(false, full, regionRect(200, 150, 100, 80, 2.0f, 0.9f, 0.0f));
    Ref<BinaryBitmap> region = DetectorRotate::getImageRot();
    ScriptedFamily aztec(ReaderFamily::Aztec,
                         [](const ReaderCall&) { return locatedResult({{10, 10}, {50, 10}, {10, 50}}, AZTEC); });
    DecodeMultiCodes::photoMode = false;
    Ref<ImageReuse> cache(new ImageReuse());
    MultiFormatReader reader;
    Ref<BinaryBitmap> hybrid = full;
    Ref<Result> r = reader.decodeTwoD(full, hybrid, region, DecodeHints(1u << AZTEC), cache);
    // A located symbol without text does not end the ladder, so all four steps run.
    EXPECT_EQ(aztec.calls().size(), 4u);
    // A located symbol is returned as a result without text and not thrown as a failure, so
    // callers have to test for text as well as for an empty reference.
    ASSERT_FALSE(r.empty());
    EXPECT_FALSE(hasText(r));
    ASSERT_EQ(r->getResultPoints().size(), 3);
    // The region's corner (200, 150) is added to the reader's points: x is 200 + 10 = 210, and the
    // third point's y is 150 + 50 = 200.
    EXPECT_FLOAT_EQ(r->getResultPoints()[0]->getX(), 210.0f);
    EXPECT_FLOAT_EQ(r->getResultPoints()[2]->getY(), 200.0f);
}

TEST_F(MultiFormat, TwoDWholeImageScalesPointsByTheVariantFactor) {
    Ref<BinaryBitmap> full = bitmapOf(pattern(2000, 1500));
    ScriptedFamily dm(ReaderFamily::DataMatrix,
                      [](const ReaderCall&) { return textResult("DM", {{100, 100}, {200, 100}, {100, 200}}, DATA_MATRIX); });
    Ref<ImageReuse> cache(new ImageReuse());
    MultiFormatReader reader;
    Ref<BinaryBitmap> hybrid = full;
    Ref<Result> r = reader.decodeTwoD(full, hybrid, Ref<BinaryBitmap>(), DecodeHints::TWOD_HINT, cache);
    ASSERT_EQ(dm.calls().size(), 1u);
    // The shorter side is brought to 1080, here the height of 1500. The first variant already
    // answers, so there is one call.
    EXPECT_EQ(dm.calls()[0].height, 1080);
    // The factor is 1500 / 1080, about 1.389, so 100 becomes about 138.89.
    EXPECT_NEAR(r->getResultPoints()[0]->getX(), 100.0 * 1500 / 1080, 0.01);
    // Nothing at all on either variant: the ladder reports failure.
    ScriptedFamily none(ReaderFamily::DataMatrix, [](const ReaderCall&) { return Ref<Result>(); });
    // A new reader builds its list after the empty-handed Data Matrix reader has been registered;
    // the list of the first one was built before that.
    MultiFormatReader again;
    EXPECT_THROW(again.decodeTwoD(full, hybrid, Ref<BinaryBitmap>(), DecodeHints::TWOD_HINT, cache), ReaderException);
}

}  // namespace

}  // namespace pipeline_multi_format_reader_test
