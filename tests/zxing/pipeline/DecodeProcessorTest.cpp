// The decode processor's shared helpers and its roads, with scripted readers
// standing in for the symbologies so that the variants, factors and point
// mappings can be checked exactly.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PipelineDecodeSupport.h"
#include "PipelineTestImages.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/DecodeProcessor.h"
#include "zxing/DetectorRotate.h"
#include "zxing/ToneMapping.h"
#include "zxing/common/Exception.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"
#include "zxing/imageoperation/ImageProcess.h"

namespace pipeline_decode_processor_test {

using namespace zxing;
using namespace pipelinetest;

namespace {

// The tests set static members of DecodeMultiCodes such as thirdPriority, photoMode and
// qrToneMapping. These outlive a test, so the state is reset on both sides: before, against
// leftovers of other tests, and after, so that nothing steers the next one.
class Processor : public ::testing::Test {
protected:
    void SetUp() override { resetProcessState(); }
    void TearDown() override { resetProcessState(); }
};

// The source window starts at (0, 0) and spans the full width and height, so a point reported by
// the processor can be compared with picture coordinates without any crop offset.
Ref<DecodeProcessor> processorOf(const GreyImage& img) {
    return Ref<DecodeProcessor>(new DecodeProcessor(Ref<LuminanceSource>(new PlanarYUVLuminanceSource(
        zovtest::toSmartArray(img), img.width, img.height, 0, 0, img.width, img.height, false))));
}

// A QR Code stand-in that always reads the same text, its four points at
// fixed positions of the image it is given.
ScriptedReader::Answer qrAt(std::vector<PointF> points) {
    // The points are captured by value because the answer is called long after this function has
    // returned.
    return [points](const ReaderCall&) { return textResult("QR", points, QR_CODE); };
}

// The block size is not visible from outside, so the result is compared pixel by pixel with a
// direct threshold run that is given the expected block.
TEST_F(Processor, AdaptiveBlockIsTheLargestOddSizeUpTo45ThatFits) {
    struct Case {
        int width, height, block;
    };
    // The shorter side limits the block: 30 is even and gives 29, 44 gives 43, 45 fits exactly,
    // 200 x 100 is capped at 45, and a width of 3 still works with a block of 3.
    for (const Case& c : {Case{30, 200, 29}, Case{45, 45, 45}, Case{44, 44, 43}, Case{200, 100, 45}, Case{3, 50, 3}}) {
        const GreyImage img = pattern(c.width, c.height, 7);
        auto grey = zovtest::toSmartArray(img);
        Ref<BitMatrix> m = DecodeProcessor::adaptivebinary(grey, c.width, c.height);
        // This call takes the height before the width, the reverse of
        // DecodeProcessor::adaptivebinary above. The non-square cases would expose a swap.
        SharedArray<char> expected = ImageProcess::adaptivebinary(grey, c.height, c.width, c.block);
        ASSERT_TRUE(expected);
        ASSERT_EQ(m->getWidth(), c.width);
        ASSERT_EQ(m->getHeight(), c.height);
        int mismatches = 0;
        // A byte of 0 in the thresholded image must be a set bit in the matrix. Mismatches are
        // counted first so that a wrong block size gives one failure per case instead of
        // thousands.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                if (m->get(x, y) != ((*expected)[y * c.width + x] == 0)) ++mismatches;
        EXPECT_EQ(mismatches, 0) << c.width << "x" << c.height;
    }
    // Too small to threshold.
    EXPECT_THROW(DecodeProcessor::adaptivebinary(zovtest::toSmartArray(GreyImage(1, 1, 9)), 1, 1), Exception);
    // A missing image must be reported by the same exception as one that is too small, not by a
    // crash.
    EXPECT_THROW(DecodeProcessor::adaptivebinary(nullptr, 10, 10), Exception);
}

TEST_F(Processor, ResizedPointsMapBackOnlyForFourPoints) {
    Ref<Result> four = locatedResult({{1, 2}, {3, 4}, {5, 6}, {7, 8}}, QR_CODE);
    // One point carries the possible flag, so that the check further down can tell whether
    // rebuilding the points keeps it.
    four->getResultPoints()[0] = Ref<ResultPoint>(new ResultPoint(1.0f, 2.0f, true));
    Ref<ResultPoint> untouched = four->getResultPoints()[1];
    // A factor of 1 with no offset has nothing to correct. The next check compares addresses, so
    // even an equal copy of the point would fail it.
    DecodeProcessor::correctResizeCropCornerPoints(four, 1.0f, 0, 0);
    EXPECT_EQ(four->getResultPoints()[1].get(), untouched.get());

    // Points are scaled first and shifted afterwards: (1, 2) becomes (1 * 2 + 5, 2 * 2 - 1) = (7,
    // 3), and (7, 8) becomes (19, 15). Shifting first would give 12 for the first x.
    DecodeProcessor::correctResizeCropCornerPoints(four, 2.0f, 5, -1);
    const ResultPoints& p = four->getResultPoints();
    ASSERT_EQ(p.size(), 4);
    EXPECT_FLOAT_EQ(p[0]->getX(), 7.0f);
    EXPECT_FLOAT_EQ(p[0]->getY(), 3.0f);
    EXPECT_TRUE(p[0]->getisPossible());
    EXPECT_FLOAT_EQ(p[3]->getX(), 19.0f);
    EXPECT_FLOAT_EQ(p[3]->getY(), 15.0f);

    // With three points the call changes nothing: x stays 5 although scaling and shifting would
    // make it 15. An empty result is handed back empty.
    Ref<Result> three = locatedResult({{1, 2}, {3, 4}, {5, 6}}, QR_CODE);
    DecodeProcessor::correctResizeCropCornerPoints(three, 2.0f, 5, 5);
    EXPECT_FLOAT_EQ(three->getResultPoints()[2]->getX(), 5.0f);
    Ref<Result> none;
    EXPECT_TRUE(DecodeProcessor::correctResizeCropCornerPoints(none, 2.0f, 0, 0).empty());
}

// The full-image QR Code road works on at most about 800 pixels and maps
// the points back by the factor it used.
struct FullImageCase {
    const char* name;
    int width, height;
    // Picture pixels per pixel of the working image: sizes are divided by it, points are
    // multiplied by it.
    float factor;
};

// Readable in test listings and failure messages.
void PrintTo(const FullImageCase& c, std::ostream* os) { *os << c.name; }

// Deriving from Processor gives each parameter set the same state reset as the plain tests.
class QrFullImage : public Processor, public ::testing::WithParamInterface<FullImageCase> {};

// The scripted points are in coordinates of the image the reader receives, so the returned points
// show which factor the processor applied on the way back. The flat grey picture is enough because
// no real reader looks at it.
TEST_P(QrFullImage, VariantAndPointFactor) {
    const FullImageCase& fc = GetParam();
    ScriptedFamily qr(ReaderFamily::QrCode, qrAt({{10, 20}, {110, 20}, {110, 120}, {10, 120}}));
    Ref<DecodeProcessor> p = processorOf(GreyImage(fc.width, fc.height, 128));
    // The empty region is what selects the reading of the whole picture.
    Ref<Result> r = p->decodeQR(DecodeHints::QR_HINT, Ref<MultiDetectorResult>());
    ASSERT_EQ(textOf(r), "QR");
    // The first attempt already succeeds, so a second call would mean that decoding went on after
    // a result.
    ASSERT_EQ(qr.calls().size(), 1u);
    // Working sizes are truncated, not rounded: for 801 x 600 the height is 600 / 1.00125 =
    // 599.25, so the reader gets 599 rows.
    EXPECT_EQ(qr.calls()[0].width, static_cast<int>(fc.width / fc.factor));
    EXPECT_EQ(qr.calls()[0].height, static_cast<int>(fc.height / fc.factor));
    EXPECT_FLOAT_EQ(r->getResultPoints()[0]->getX(), 10 * fc.factor);
    EXPECT_FLOAT_EQ(r->getResultPoints()[2]->getY(), 120 * fc.factor);
}

// Up to full HD the longer side is brought to 800: 1920 / 800 = 2.4 gives 800 x 450. At an aspect
// of 2 the shorter side is brought to 860 instead, which leaves 1720 x 860 and keeps more detail
// in a long, narrow picture.
const FullImageCase kFullImageCases[] = {
    {"square_800_full_size", 800, 800, 1.0f},
    {"just_over_800", 801, 600, 801.0f / 800.0f},
    {"full_hd_by_longer_side", 1920, 1080, 1920.0f / 800.0f},
    {"wide_by_shorter_side", 2000, 1000, 1000.0f / 860.0f},
    {"tall_by_shorter_side", 1000, 2000, 1000.0f / 860.0f},
};

INSTANTIATE_TEST_SUITE_P(Sizes, QrFullImage, ::testing::ValuesIn(kFullImageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A picture whose working image has an aspect of about 1.271 gets one more
// attempt with single-point sampling on the hybrid binarisation.
TEST_F(Processor, AspectAttemptUsesSinglePointSampling) {
    // The reader answers just while singlePoint is set, so getting a text at all proves that the
    // extra attempt ran with the flag raised.
    ScriptedFamily qr(ReaderFamily::QrCode, [](const ReaderCall&) -> Ref<Result> {
        if (!DecodeMultiCodes::singlePoint) return Ref<Result>();
        return textResult("ASPECT", {{100, 100}, {200, 100}, {200, 200}, {100, 200}}, QR_CODE);
    });
    // The factor is 1271 / 800 = 1.58875, which makes the working image 800 x 629 with an aspect
    // of about 1.272.
    Ref<DecodeProcessor> p = processorOf(GreyImage(1271, 1000, 128));
    Ref<Result> r = p->decodeQR(DecodeHints::QR_HINT, Ref<MultiDetectorResult>());
    ASSERT_EQ(textOf(r), "ASPECT");
    EXPECT_FLOAT_EQ(r->getResultPoints()[0]->getX(), 100 * 1271.0f / 800.0f);
    // The flag is static, so it has to be lowered on the successful path too, or later reads would
    // sample single points.
    EXPECT_FALSE(DecodeMultiCodes::singlePoint);
    EXPECT_EQ(qr.calls().size(), 3u);  // adaptive, global, aspect
}

// Retries by priority run only after a located result and lower their flags
// afterwards.
TEST_F(Processor, RetriesFollowThePrioritiesAndLowerTheirFlags) {
    // The flags are lowered again before decodeQR returns, so they have to be recorded at the
    // moment of each read.
    struct Seen {
        bool special, hybrid, tone;
    };
    std::vector<Seen> seen;
    ScriptedFamily qr(ReaderFamily::QrCode, [&](const ReaderCall&) {
        seen.push_back({DecodeMultiCodes::qrSpecialMethod, DecodeMultiCodes::qrHybridMethod,
                        DecodeMultiCodes::qrToneMapping});
        // This answer has points but no text: the code counts as located and not yet read, which
        // is the condition for the retries.
        return locatedResult({{100, 300}, {100, 100}, {300, 100}, {300, 300}}, QR_CODE);
    });
    DecodeMultiCodes::thirdPriority = true;
    DecodeMultiCodes::fifthPriority = true;
    Ref<DecodeProcessor> p = processorOf(pattern(600, 500));
    Ref<Result> r = p->decodeQR(DecodeHints::QR_HINT, Ref<MultiDetectorResult>());
    ASSERT_FALSE(r.empty());
    // After the retries fail as well, the caller still gets the located result with its points.
    EXPECT_FALSE(hasText(r));
    bool special = false, hybrid = false;
    for (const Seen& s : seen) {
        // The flags are combined over the reads, so the test fixes which retries happen but leaves
        // their order and number open.
        special = special || s.special;
        hybrid = hybrid || s.hybrid;
        EXPECT_FALSE(s.tone);
    }
    EXPECT_TRUE(special);
    EXPECT_TRUE(hybrid);
    EXPECT_FALSE(DecodeMultiCodes::qrSpecialMethod);
    EXPECT_FALSE(DecodeMultiCodes::qrHybridMethod);
    EXPECT_FALSE(DecodeMultiCodes::qrToneMapping);
    EXPECT_FALSE(DecodeMultiCodes::pureBarcode);
    EXPECT_FALSE(DecodeMultiCodes::singlePoint);

    // Nothing found at all: no retry, whatever the priorities.
    ScriptedFamily nothing(ReaderFamily::QrCode, [](const ReaderCall&) { return Ref<Result>(); });
    // The two priorities raised above are not reset here, so the count of two reads shows that a
    // missing location alone prevents the retries.
    Ref<DecodeProcessor> q = processorOf(pattern(600, 500));
    EXPECT_TRUE(q->decodeQR(DecodeHints::QR_HINT, Ref<MultiDetectorResult>()).empty());
    EXPECT_EQ(nothing.calls().size(), 2u);  // adaptive and global of the first attempt
}

// The region road decodes regions up to 500 pixels at their own size and
// larger ones on the 500 variant.
TEST_F(Processor, RegionRoadWorksOnAtMost500Pixels) {
    // 400 x 300 passes unchanged. 1000 x 600 is halved to 500 x 300, so the scripted x of 50 has
    // to come back as 50 * 1000 / 500 = 100.
    for (const auto& [w, h, sw, sh] : {std::tuple{400, 300, 400, 300}, std::tuple{1000, 600, 500, 300}}) {
        ScriptedFamily qr(ReaderFamily::QrCode, qrAt({{10, 10}, {50, 10}, {50, 50}, {10, 50}}));
        Ref<DecodeProcessor> p = processorOf(pattern(1200, 800));
        // The region image is set by hand in place of a crop. Its size differs from the 1200 x 800
        // picture, so the size the reader sees tells which of the two was decoded.
        p->detectBitmap = bitmapOf(pattern(w, h));
        Ref<Result> r = p->decodeQRUseDetRes(DecodeHints::QR_HINT);
        ASSERT_EQ(qr.calls().size(), 1u);
        EXPECT_EQ(qr.calls()[0].width, sw);
        EXPECT_EQ(qr.calls()[0].height, sh);
        EXPECT_TRUE(DecodeMultiCodes::isDetect);
        // No rotation record: the mapping is the variant's scaling.
        EXPECT_FLOAT_EQ(r->getResultPoints()[1]->getX(), 50.0f * w / sw);
    }
    // Without a detectBitmap there is no region to read, and the call has to return an empty
    // result.
    Ref<DecodeProcessor> p = processorOf(pattern(100, 100));
    EXPECT_TRUE(p->decodeQRUseDetRes(DecodeHints::QR_HINT).empty());
}

TEST_F(Processor, ToneMappingRetryDecodesTheToneMappedRegion) {
    ScriptedFamily qr(ReaderFamily::QrCode, [](const ReaderCall&) { return Ref<Result>(); });
    // Has to be set before decoding, because the comparison below needs the image of the first
    // read.
    qr.log->keepImages = true;
    Ref<DecodeProcessor> p = processorOf(pattern(640, 480));
    const GreyImage region = zovtest::contrast(pattern(300, 200, 3), 20, 90);
    p->detectBitmap = bitmapOf(region);
    DecodeMultiCodes::qrToneMapping = true;
    p->decodeQRUseDetRes(DecodeHints::QR_HINT);
    ASSERT_FALSE(qr.calls().empty());
    // The expected image is computed from the same region by the tone mapping itself, so the test
    // checks that its output reaches the reader and not how the mapping looks.
    Ref<LuminanceSource> mapped = common::ToneMapping::toneMapping(p->detectBitmap->getLuminanceSource());
    EXPECT_EQ(qr.calls()[0].image, zovtest::fromSmartArray(*mapped->getMatrix(), 300, 200));
    // Guards the comparison above: if tone mapping left this region unchanged, the test would pass
    // without the mapping being applied.
    EXPECT_NE(qr.calls()[0].image, region);
}

TEST_F(Processor, LightOnDarkCodeNeedsTheThirdPriorityInCameraMode) {
    // No script is installed in this test, so the real QR Code reader has to read the rendered
    // symbol.
    GreyImage code = zovtest::renderSymbol(zovtest::Symbology::QrCode, "INVERTED", qrRenderOptions(4, 2));
    code = zovtest::invert(code);
    for (bool third : {false, true}) {
        // The first pass leaves static state behind, so each pass starts afresh and differs from
        // the other in the priority alone.
        resetProcessState();
        DecodeMultiCodes::thirdPriority = third;
        Ref<DecodeProcessor> p = processorOf(pattern(640, 480));
        p->detectBitmap = bitmapOf(code);
        Ref<Result> r = p->decodeQRUseDetRes(DecodeHints::QR_HINT);
        EXPECT_EQ(textOf(r), third ? "INVERTED" : "") << "thirdPriority " << third;
    }
}

// PDF417: shrink only by a factor of at least 1.25, and map the points back.
struct PdfCase {
    const char* name;
    int width, height;
    // Selects the path: true decodes a region of the given size inside a fixed 1500 x 1300
    // picture, false decodes a picture of that size.
    bool region;
    int seenWidth, seenHeight;
    float factor;
};

// Readable in test listings and failure messages.
void PrintTo(const PdfCase& c, std::ostream* os) { *os << c.name; }

class Pdf417Factor : public Processor, public ::testing::WithParamInterface<PdfCase> {};

TEST_P(Pdf417Factor, ShrinksOnlyWhenWorthIt) {
    const PdfCase& pc = GetParam();
    ScriptedFamily pdf(ReaderFamily::Pdf417,
                       [](const ReaderCall&) { return textResult("PDF", {{100, 50}, {300, 50}, {100, 90}, {300, 90}}, PDF_417); });
    // The region cases use a picture larger than every region in the table, so the sizes checked
    // below cannot come from the picture by accident.
    Ref<DecodeProcessor> p = processorOf(GreyImage(pc.region ? 1500 : pc.width, pc.region ? 1300 : pc.height, 128));
    Ref<MultiDetectorResult> region;
    if (pc.region) {
        region = regionRect(0, 0, static_cast<float>(pc.width), static_cast<float>(pc.height), 4.0f, 0.9f);
        p->detectBitmap = bitmapOf(GreyImage(pc.width, pc.height, 128));
    }
    Ref<Result> r = p->decodePdf417(DecodeHints::PDF417_HINT, region);
    ASSERT_EQ(pdf.calls().size(), 1u);
    EXPECT_EQ(pdf.calls()[0].width, pc.seenWidth);
    EXPECT_EQ(pdf.calls()[0].height, pc.seenHeight);
    ASSERT_EQ(r->getResultPoints().size(), 4);
    // A tolerance of one pixel allows for the truncated working size. For 2000 x 1400 the expected
    // x is 300 * 1.2963 = 388.9.
    EXPECT_NEAR(r->getResultPoints()[1]->getX(), 300 * pc.factor, 1.0);
    EXPECT_NEAR(r->getResultPoints()[3]->getY(), 90 * pc.factor, 1.0);
}

// The factor is the shorter side over 1080 for a whole picture and over 800 for a region. 1100 /
// 1080 = 1.02 and 850 / 800 = 1.06 stay below 1.25 and keep the size, while 1400 / 1080 = 1.30 and
// 1100 / 800 = 1.375 shrink: 1200 / 1.375 = 872.7 becomes 872.
const PdfCase kPdfCases[] = {
    {"whole_1300x1100_kept", 1300, 1100, false, 1300, 1100, 1.0f},
    {"whole_2000x1400_shrunk", 2000, 1400, false, 1542, 1080, 1400.0f / 1080.0f},
    {"region_900x850_kept", 900, 850, true, 900, 850, 1.0f},
    {"region_1200x1100_shrunk", 1200, 1100, true, 872, 800, 1100.0f / 800.0f},
};

INSTANTIATE_TEST_SUITE_P(Sizes, Pdf417Factor, ::testing::ValuesIn(kPdfCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Processor, Pdf417RegionRetryNeedsTheThirdPriority) {
    for (bool third : {false, true}) {
        int calls = 0;
        ScriptedFamily pdf(ReaderFamily::Pdf417, [&](const ReaderCall&) -> Ref<Result> {
            // The first read fails on purpose, so a text can come from a second read alone.
            if (++calls == 1) return Ref<Result>();
            return textResult("PDF", {{1, 1}, {2, 1}, {1, 2}, {2, 2}}, PDF_417);
        });
        DecodeMultiCodes::thirdPriority = third;
        Ref<DecodeProcessor> p = processorOf(GreyImage(800, 600, 128));
        p->detectBitmap = bitmapOf(GreyImage(300, 200, 128));
        Ref<Result> r = p->decodePdf417(DecodeHints::PDF417_HINT, regionRect(0, 0, 300, 200, 4.0f, 0.9f));
        EXPECT_EQ(textOf(r), third ? "PDF" : "");
        // The count separates a retry that was skipped from one that ran and found nothing.
        EXPECT_EQ(calls, third ? 2 : 1);
    }
}

// Multi-code QR Code decoding of the whole picture: four binarisations,
// points scaled back by the variant's factor.
TEST_F(Processor, QrMultiWorksOnAtMost800Pixels) {
    // 900 / 1.125 gives a width of 800, and the points grow by the same factor: 80 becomes 90 and
    // 120 becomes 135. 640 x 480 is read as it is.
    for (const auto& [w, h, f] : {std::tuple{900, 700, 900.0f / 800.0f}, std::tuple{640, 480, 1.0f}}) {
        ScriptedFamily qr(ReaderFamily::QrCode, qrAt({{80, 40}, {160, 40}, {160, 120}, {80, 120}}));
        Ref<DecodeProcessor> p = processorOf(GreyImage(w, h, 128));
        Ref<Result> r = p->decodeQRMulti(DecodeHints::QR_HINT, Ref<MultiDetectorResult>());
        ASSERT_EQ(textOf(r), "QR");
        ASSERT_EQ(qr.calls().size(), 1u);
        EXPECT_EQ(qr.calls()[0].width, static_cast<int>(w / f));
        EXPECT_FLOAT_EQ(r->getResultPoints()[0]->getX(), 80 * f);
        EXPECT_FLOAT_EQ(r->getResultPoints()[2]->getY(), 120 * f);
    }
    // Nothing on the adaptive threshold ends the call.
    ScriptedFamily none(ReaderFamily::QrCode, [](const ReaderCall&) { return Ref<Result>(); });
    Ref<DecodeProcessor> p = processorOf(GreyImage(640, 480, 128));
    EXPECT_TRUE(p->decodeQRMulti(DecodeHints::QR_HINT, Ref<MultiDetectorResult>()).empty());
    // One read, although more binarisations exist: the later ones are not tried when the first
    // finds nothing.
    EXPECT_EQ(none.calls().size(), 1u);
}

TEST_F(Processor, TwoDZoomOnlyInCameraMode) {
    for (bool photo : {true, false}) {
        ScriptedFamily dm(ReaderFamily::DataMatrix,
                          [](const ReaderCall&) { return locatedResult({{450, 450}, {550, 450}, {450, 550}}, DATA_MATRIX); });
        DecodeMultiCodes::photoMode = photo;
        Ref<DecodeProcessor> p = processorOf(GreyImage(1000, 1000, 128));
        // The hints are built from a bit mask with one bit per format, here the Data Matrix bit.
        Ref<Result> r = p->decode2d(DecodeHints(1u << DATA_MATRIX), Ref<MultiDetectorResult>());
        ASSERT_FALSE(r.empty());
        // Both passes get the same located code without text. The zoom request is for a live
        // camera, so a photo must not raise it.
        EXPECT_EQ(p->getisNeedzoom(), !photo);
        if (!photo) {
            EXPECT_GE(p->getZoomValue2d(), 1.08f);
            EXPECT_FLOAT_EQ(p->getZoomValue2d(), 1.8f);
        }
    }
}

// Cache slots keep what their first request built. The one-dimensional
// fallback asks the whole-image slot for a 1080 variant after PDF417 has
// filled it with the picture itself: its points must still come back in
// picture coordinates.
TEST_F(Processor, PointsFollowTheVariantTheCacheReallyHolds) {
    GreyImage frame = backgroundFrame(640, 480);
    ScriptedFamily pdf(ReaderFamily::Pdf417, [](const ReaderCall&) { return Ref<Result>(); });
    ScriptedFamily oneD(ReaderFamily::OneD, [](const ReaderCall& call) {
        // The points are fractions of whatever width the reader is given, so a correct mapping
        // leads to the same picture position for any variant, and a factor taken from the wrong
        // variant shows up as a shift.
        return textResult("4006381333931", {{call.width * 0.25, call.height * 0.5}, {call.width * 0.75, call.height * 0.5}},
                          EAN_13);
    });
    // PDF_417 has to be in the mask although it finds nothing, because its attempt is what fills
    // the cache slot before the one-dimensional reader asks for it.
    const int mask = (1 << PDF_417) | (1 << EAN_13);
    Ref<Result> r = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), photoOption(frame, mask));
    ASSERT_EQ(textOf(r), "4006381333931");
    ASSERT_EQ(oneD.calls().size(), 1u);
    EXPECT_EQ(oneD.calls()[0].width, 640) << "the slot held the picture itself";
    // The reader gave two points, and the result that comes back carries four.
    ASSERT_EQ(r->getResultPoints().size(), 4);
    EXPECT_NEAR(r->getResultPoints()[0]->getX(), 160.0, 0.5);
    EXPECT_NEAR(r->getResultPoints()[1]->getX(), 480.0, 0.5);
}

// A request must not map its points through the rectification of an
// earlier request, even when its own detection fails before it starts.
TEST_F(Processor, EarlierRequestsRectificationDoesNotLeakIn) {
    GreyImage frame = backgroundFrame(800, 600);
    {
        // The 30 degree turn matters: it makes the first request rectify the region and so fill
        // the static rotation record.
        auto detector = scriptedDetector(frame, {regionRect(300, 200, 200, 150, 5.0f, 0.9f, 30.0f)});
        ScopedDetector scoped(detector);
        // A camera frame: a photo would clear the record for its search of
        // the whole picture.
        DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), cameraOption(frame, 0, 1 << EAN_13));
        // Precondition of the whole test: without a filled record there would be nothing to leak,
        // and the checks below would prove nothing.
        ASSERT_EQ(DetectorRotate::rotateTranslation.size(), 5) << "the first request rectified a turned region";
    }
    auto failing = scriptedDetector(frame, {});
    // The detector throws, so the second request gets no region of its own that could replace the
    // old record.
    failing->throwOnDetect = true;
    ScopedDetector scoped(failing);
    ScriptedFamily oneD(ReaderFamily::OneD, [](const ReaderCall& call) {
        return textResult("ROW", {{call.width * 0.25, call.height * 0.5}, {call.width * 0.75, call.height * 0.5}}, CODE_128);
    });
    Ref<Result> r = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), photoOption(frame, 1 << CODE_128));
    ASSERT_EQ(textOf(r), "ROW");
    // A quarter and three quarters of the 800 pixel width are 200 and 600. A mapping through the
    // old 30 degree record would move them.
    EXPECT_NEAR(r->getResultPoints()[0]->getX(), 200.0, 0.5);
    EXPECT_NEAR(r->getResultPoints()[1]->getX(), 600.0, 0.5);
}

}  // namespace

}  // namespace pipeline_decode_processor_test
