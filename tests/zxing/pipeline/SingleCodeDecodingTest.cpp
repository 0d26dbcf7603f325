// Single-code decoding through the engine's entry, end to end: QR Codes in
// photos and camera frames, the rotation of strategies by frame count, small
// and low-contrast codes, camera feedback, and the refusals.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "PipelineDecodeSupport.h"
#include "support/Degrade.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/DecodeProcessor.h"

namespace pipeline_single_code_decoding_test {

using namespace zxing;
using namespace pipelinetest;

namespace {

class SingleCodeDecoding : public ::testing::Test {
protected:
    void SetUp() override { resetProcessState(); }
    void TearDown() override { resetProcessState(); }
};

struct FrameCase {
    const char* name;
    int width;
    int height;
    int moduleSize;
    int version;
    double degrees;
};

// Readable in test listings and failure messages.
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

// A QR Code of a realistic size in frames of common camera sizes.
const FrameCase kFrames[] = {
    {"hd_upright", 1280, 720, 4, 5, 0.0},
    {"fullhd_v7_turned", 1920, 1080, 5, 7, 20.0},
    {"vga_v3", 640, 480, 4, 3, -35.0},
    {"portrait", 720, 1280, 4, 6, 10.0},
};

class FrameDecoding : public SingleCodeDecoding, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameDecoding, PhotoAndCameraFramesDecodeWithFullImagePoints) {
    const FrameCase& fc = GetParam();
    GreyImage frame = backgroundFrame(fc.width, fc.height);
    const PlacedCode code =
        placeQr(frame, std::string("ZOV-") + fc.name, fc.moduleSize, fc.width * 0.45, fc.height * 0.55, fc.degrees, fc.version);

    // Photo mode, grey entry.
    Ref<Result> photo = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), photoOption(frame));
    EXPECT_EQ(textOf(photo), code.text);
    expectCornersNear(photo, code, 2.0 * code.moduleSize);

    // Camera mode at every frame count of a rotation period of the first two
    // priorities, through the ARGB entry.
    for (int count = 0; count < 6; ++count) {
        Ref<Result> camera = DecodeMultiCodes::decodeSingleCode(zovtest::toArgbSmartArray(frame), cameraOption(frame, count));
        EXPECT_EQ(textOf(camera), code.text) << "frame count " << count;
        expectCornersNear(camera, code, 2.0 * code.moduleSize);
        // The request left the flags of its frame count.
        EXPECT_EQ(DecodeMultiCodes::secondPriority, count % 2 == 1);
        EXPECT_EQ(DecodeMultiCodes::thirdPriority, count % 3 == 2);
        EXPECT_EQ(DecodeMultiCodes::fifthPriority, count % 5 == 4);
        EXPECT_FALSE(DecodeMultiCodes::photoMode);
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, FrameDecoding, ::testing::ValuesIn(kFrames),
                         [](const auto& info) { return std::string(info.param.name); });

// A code whose modules are too small for the full-image ladder (it works on
// a variant of about 800 pixels) decodes from the detector's region at full
// resolution, with its corners mapped back to the frame. Photos read the
// whole picture at full resolution as well once the ladder and the regions
// give nothing, so there it reads without a region too.
TEST_F(SingleCodeDecoding, SmallCodeNeedsTheRegionVariantOrAPhotosFullResolutionReading) {
    GreyImage frame = backgroundFrame(1920, 1080);
    const PlacedCode code = placeQr(frame, "SMALL-2PX", 2, 700, 500, 0.0, 4);

    for (int count = 0; count < 6; ++count) {
        Ref<Result> alone = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), cameraOption(frame, count));
        EXPECT_FALSE(hasText(alone)) << "the full-image ladder alone should not read 2-pixel modules, frame " << count;
    }
    Ref<Result> photo = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), photoOption(frame));
    EXPECT_EQ(textOf(photo), code.text);
    expectCornersNear(photo, code, 3.0);

    auto detector = scriptedDetector(frame, {regionAround(code, 1.0f, 0.9f, 0.0)});
    ScopedDetector scoped(detector);
    Ref<Result> r = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), photoOption(frame));
    EXPECT_EQ(textOf(r), code.text);
    expectCornersNear(r, code, 3.0);
    ASSERT_EQ(detector->seen.size(), 1u);
}

// Modules of two to two and a half pixels, softened as by a lens: the
// binarised finder patterns' one-module rings come out one or three pixels
// wide and fail the finder's ratio tests on the region's own crop. The
// region is read from an enlarged copy, in photos and every other camera
// frame, with the corners back on the frame.
TEST_F(SingleCodeDecoding, SmallSoftCodeReadsFromAnEnlargedRegionCopy) {
    struct SmallCase {
        double module;
        int version;
        double degrees;
        double blur;
    };
    for (const SmallCase& c : {SmallCase{2.4, 3, -2.7, 0.9}, SmallCase{2.1, 4, 4.0, 0.8}}) {
        SCOPED_TRACE("module " + std::to_string(c.module));
        resetProcessState();
        FixedClockDigit clock(1);  // camera detection on the whole frame
        GreyImage frame = backgroundFrame(1280, 720);
        const zovtest::RenderedSymbol s =
            zovtest::render(zovtest::Symbology::QrCode, "SMALL AND SOFT " + std::to_string(c.version), qrRenderOptions(4, c.version));
        const double f = c.module / 4.0;
        zovtest::Homography toFrame;
        toFrame.m = {f, 0, 0, 0, f, 0, 0, 0, 1};
        zovtest::Homography toTurned;
        const GreyImage turned =
            zovtest::rotate(zovtest::scale(s.image, f, zovtest::ScaleFilter::Area), c.degrees, 255, &toTurned);
        const int x = 500;
        const int y = 300;
        zovtest::paste(frame, turned, x, y);
        toFrame = toFrame.then(toTurned).then(zovtest::Homography::translation(x, y));
        frame = zovtest::addNoise(zovtest::gaussianBlur(frame, c.blur), 3.0, 7);
        PlacedCode code;
        code.text = "SMALL AND SOFT " + std::to_string(c.version);
        const double l = s.symbolLeft, t = s.symbolTop;
        const double r = l + s.modulesWide * s.moduleSize, b = t + s.modulesHigh * s.moduleSize;
        code.corners = {toFrame.map({l, t}), toFrame.map({r, t}), toFrame.map({r, b}), toFrame.map({l, b})};
        code.moduleSize = c.module;
        auto detector = scriptedDetector(frame, {regionAround(code, 1.0f, 0.9f, 0.0)});
        ScopedDetector scoped(detector);
        for (int frameCount : {1, 3}) {
            const Ref<Result> r = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), cameraOption(frame, frameCount));
            EXPECT_EQ(textOf(r), code.text) << "camera frame " << frameCount;
            if (hasText(r)) expectCornersNear(r, code, 3.0);
        }
        const Ref<Result> photo = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), photoOption(frame));
        EXPECT_EQ(textOf(photo), code.text) << "photo";
        if (hasText(photo)) expectCornersNear(photo, code, 3.0);
    }
}

// Low-contrast and badly exposed codes still decode.
struct ToneCase {
    const char* name;
    uint8_t dark;
    uint8_t light;
    double gamma;
};

// Readable in test listings and failure messages.
void PrintTo(const ToneCase& c, std::ostream* os) { *os << c.name; }

class ToneDecoding : public SingleCodeDecoding, public ::testing::WithParamInterface<ToneCase> {};

TEST_P(ToneDecoding, DecodesInPhotoAndCameraMode) {
    const ToneCase& tc = GetParam();
    GreyImage frame = backgroundFrame(1280, 720, 160);
    const PlacedCode code = placeQr(frame, std::string("TONE-") + tc.name, 4, 640, 360, 0.0, 4);
    frame = zovtest::contrast(frame, tc.dark, tc.light);
    if (tc.gamma != 1.0) frame = zovtest::gamma(frame, tc.gamma);
    EXPECT_EQ(textOf(DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), photoOption(frame))), code.text);
    EXPECT_EQ(textOf(DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), cameraOption(frame, 3))),
              code.text);
}

const ToneCase kTones[] = {
    {"faint", 110, 132, 1.0},
    {"dark", 0, 60, 1.0},
    {"washed_out", 200, 255, 1.0},
    {"crushed_gamma", 0, 255, 3.5},
};

INSTANTIATE_TEST_SUITE_P(Tones, ToneDecoding, ::testing::ValuesIn(kTones),
                         [](const auto& info) { return std::string(info.param.name); });

// A code whose finder patterns are intact but whose data area is inverted
// (a quarter of the modules wrong, beyond level M's correction): the QR Code
// reader locates it without decoding it.
PlacedCode placeDamagedQr(GreyImage& frame, double cx, double cy, int moduleSize = 4) {
    PlacedCode code = placeQr(frame, "DAMAGED-DATA-AREA-0123456789", moduleSize, cx, cy, 0.0, 5);
    const int left = static_cast<int>(std::lround(code.minX()));
    const int top = static_cast<int>(std::lround(code.minY()));
    for (int y = top + 9 * moduleSize; y < top + 28 * moduleSize; ++y)
        for (int x = left + 9 * moduleSize; x < left + 28 * moduleSize; ++x)
            if (frame.contains(x, y)) frame.at(x, y) = static_cast<uint8_t>(255 - frame.at(x, y));
    return code;
}

// A small located code in the middle of a camera frame asks for zoom, sized
// from its corners; the full-image ladder reports it without any region.
TEST_F(SingleCodeDecoding, CameraFrameWithSmallLocatedCodeGivesZoomRequest) {
    GreyImage frame = backgroundFrame(1280, 720);
    const PlacedCode code = placeDamagedQr(frame, 640, 360);
    Ref<Result> r = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), cameraOption(frame, 0));
    ASSERT_FALSE(r.empty());
    EXPECT_FALSE(hasText(r));
    EXPECT_TRUE(r->isNeedZoom());
    EXPECT_EQ(r->getBarcodeFormat(), NONE);
    // The code's corners, as the reader marks them, give the zoom.
    ResultPoints corners(4);
    for (int i = 0; i < 4; ++i)
        corners[i] = Ref<ResultPoint>(new ResultPoint(static_cast<float>(code.corners[static_cast<std::size_t>(i)].x),
                                                      static_cast<float>(code.corners[static_cast<std::size_t>(i)].y), i < 3));
    const float expected = DecodeProcessor::resultToZoom(1280, 720, corners);
    EXPECT_GT(expected, 1.0f);
    EXPECT_NEAR(r->getZoomValue(), expected, 0.05);
}

// A located code that already covers the centred square needs no zoom: the
// located result itself comes back, in frame coordinates.
TEST_F(SingleCodeDecoding, CameraFrameWithLargeLocatedCodeGivesLocatedResult) {
    GreyImage frame = backgroundFrame(1280, 720);
    const PlacedCode code = placeDamagedQr(frame, 640, 360, 15);
    Ref<Result> r = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), cameraOption(frame, 0));
    ASSERT_FALSE(r.empty());
    EXPECT_FALSE(hasText(r));
    EXPECT_FALSE(r->isNeedZoom());
    EXPECT_EQ(r->getBarcodeFormat(), QR_CODE);
    expectCornersNear(r, code, 1.5 * code.moduleSize);
}

// In a photo asking for QR Code only, a located code comes back located, in
// full-image coordinates; when other formats are asked for too, the
// full-image fallbacks of those formats replace it with their own (empty)
// outcome.
TEST_F(SingleCodeDecoding, PhotoWithLocatedCodeReturnsItInFullImageCoordinates) {
    GreyImage frame = backgroundFrame(1600, 1200);
    const PlacedCode code = placeDamagedQr(frame, 700, 650, 6);
    EXPECT_TRUE(DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), photoOption(frame)).empty());
    Ref<Result> r = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), photoOption(frame, 1 << QR_CODE));
    ASSERT_FALSE(r.empty());
    EXPECT_FALSE(hasText(r));
    EXPECT_FALSE(r->isNeedZoom());
    expectCornersNear(r, code, 2.5 * code.moduleSize);
}

// A located but undecodable code in the middle of a camera frame, found by
// the detector: the frame becomes a zoom request sized from the region.
TEST_F(SingleCodeDecoding, LocatedRegionInCameraFrameGivesZoomRequest) {
    GreyImage frame = backgroundFrame(1280, 720);
    const PlacedCode code = placeDamagedQr(frame, 640, 360);
    Ref<MultiDetectorResult> region = regionAround(code, 1.0f, 0.9f, 0.0);
    auto detector = scriptedDetector(frame, {region});
    ScopedDetector scoped(detector);
    for (int count : {0, 1, 2, 4}) {
        Ref<Result> r = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), cameraOption(frame, count));
        ASSERT_FALSE(r.empty()) << "frame count " << count;
        EXPECT_FALSE(hasText(r));
        EXPECT_TRUE(r->isNeedZoom());
        EXPECT_EQ(r->getBarcodeFormat(), NONE);
        ResultPoints corners(3);
        corners[0] = Ref<ResultPoint>(new ResultPoint(region->getRectLeftTopX(), region->getRectLeftTopY()));
        corners[1] = Ref<ResultPoint>(
            new ResultPoint(region->getRectLeftTopX() + region->getRectWidth(), region->getRectLeftTopY()));
        corners[2] = Ref<ResultPoint>(
            new ResultPoint(region->getRectLeftTopX(), region->getRectLeftTopY() + region->getRectHeight()));
        const float expected = DecodeProcessor::resultToZoom2D(1280, 720, corners);
        EXPECT_GT(expected, 1.0f);
        EXPECT_FLOAT_EQ(r->getZoomValue(), expected);
    }
    // The same code in a photo is handed back located, without feedback.
    Ref<Result> photo = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), photoOption(frame, 1 << QR_CODE));
    ASSERT_FALSE(photo.empty());
    EXPECT_FALSE(photo->isNeedZoom());
    expectCornersNear(photo, code, 2.5 * code.moduleSize);
}

struct ExposureCase {
    const char* name;
    uint8_t background;
    int step;
};

// Readable in test listings and failure messages.
void PrintTo(const ExposureCase& c, std::ostream* os) { *os << c.name; }

class ExposureFeedback : public SingleCodeDecoding, public ::testing::WithParamInterface<ExposureCase> {};

// A confident region in the middle of a frame that yields nothing turns
// into an exposure step from the brightness of its crop.
TEST_P(ExposureFeedback, CentredRegionGivesExposureStep) {
    const ExposureCase& ec = GetParam();
    GreyImage frame(1280, 720, ec.background);
    Ref<MultiDetectorResult> region = regionRect(540, 300, 200, 120, 5.0f, 0.8f);
    auto detector = scriptedDetector(frame, {region});
    ScopedDetector scoped(detector);
    Ref<Result> r = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), cameraOption(frame, 0));
    ASSERT_FALSE(r.empty());
    EXPECT_FALSE(hasText(r));
    EXPECT_FALSE(r->isNeedZoom());
    EXPECT_EQ(r->getBarcodeFormat(), NONE);
    EXPECT_EQ(r->getExposureAdjustmentValue(), ec.step);
    ASSERT_EQ(r->getDetectArea().size(), 1u);
    EXPECT_EQ(r->getDetectArea()[0]->left, 540);
    EXPECT_EQ(r->getDetectArea()[0]->top, 300);
    EXPECT_EQ(r->getDetectArea()[0]->right, 740);
    EXPECT_EQ(r->getDetectArea()[0]->bottom, 420);
}

const ExposureCase kExposures[] = {
    {"very_dark", 20, 2}, {"dark", 70, 1}, {"fine", 120, 0}, {"bright", 170, -1}, {"very_bright", 240, -2},
};

INSTANTIATE_TEST_SUITE_P(Brightness, ExposureFeedback, ::testing::ValuesIn(kExposures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SingleCodeDecoding, RegionOutsideTheMiddleGivesNoExposureStep) {
    GreyImage frame(1280, 720, 20);
    auto detector = scriptedDetector(frame, {regionRect(40, 30, 200, 120, 5.0f, 0.8f)});
    ScopedDetector scoped(detector);
    EXPECT_TRUE(DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), cameraOption(frame, 0)).empty());
}

TEST_F(SingleCodeDecoding, ExposureResultWinsOverLocatedResult) {
    GreyImage frame = backgroundFrame(1280, 720, 230);
    const PlacedCode code = placeDamagedQr(frame, 640, 360, 15);
    // A one-dimensional region over the code: its decoder finds nothing.
    auto detector = scriptedDetector(frame, {regionAround(code, 5.0f, 0.9f, 0.0)});
    ScopedDetector scoped(detector);
    Ref<Result> r = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), cameraOption(frame, 0));
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r->getBarcodeFormat(), NONE);
    EXPECT_TRUE(r->getResultPoints().empty() || r->getResultPoints().size() == 0);
    EXPECT_EQ(r->getDetectArea().size(), 1u);
}

// Photo mode: when every region fails, the whole picture is searched too
// (beyond the design, whose photos search it only when no region is found);
// when that gives no text either, the last region's located outcome is the
// answer, in full-image coordinates.
TEST_F(SingleCodeDecoding, PhotoWithFailingRegionsGoesOnToTheWholePictureThenReturnsLastRegionOutcome) {
    GreyImage frame = backgroundFrame(1280, 960);
    const PlacedCode code = placeDamagedQr(frame, 800, 500);
    ScriptedFamily oneD(ReaderFamily::OneD, [](const ReaderCall&) { return Ref<Result>(); });
    auto detector = scriptedDetector(frame, {regionAround(code, 1.0f, 0.7f, 0.0), regionRect(100, 100, 200, 200, 1.0f, 0.9f)});
    ScopedDetector scoped(detector);
    Ref<Result> r = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), photoOption(frame));
    ASSERT_FALSE(r.empty());
    EXPECT_FALSE(hasText(r));
    expectCornersNear(r, code, 2.5 * code.moduleSize);
    EXPECT_FALSE(oneD.calls().empty()) << "the whole-picture search runs after failing regions";
    EXPECT_TRUE(DecodeMultiCodes::isQRDetect);
}

// Camera frames, with and without secondPriority, keep to their regions:
// when every region fails, the whole frame is not searched.
TEST_F(SingleCodeDecoding, CameraFrameWithFailingRegionsDoesNotSearchTheWholeFrame) {
    GreyImage frame = backgroundFrame(1280, 960);
    const PlacedCode code = placeDamagedQr(frame, 800, 500);
    ScriptedFamily oneD(ReaderFamily::OneD, [](const ReaderCall&) { return Ref<Result>(); });
    auto detector = scriptedDetector(frame, {regionAround(code, 1.0f, 0.7f, 0.0), regionRect(100, 100, 200, 200, 1.0f, 0.9f)});
    ScopedDetector scoped(detector);
    for (int count : {0, 1}) {
        Ref<Result> r = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), cameraOption(frame, count));
        EXPECT_FALSE(hasText(r)) << "camera frame " << count;
        EXPECT_TRUE(oneD.calls().empty()) << "camera frame " << count;
    }
}

TEST_F(SingleCodeDecoding, MaskWithoutQrSkipsTheQrLadderButStillDetects) {
    GreyImage frame = backgroundFrame(800, 600);
    placeQr(frame, "NOT-ASKED-FOR", 4, 400, 300);
    ScriptedFamily qr(ReaderFamily::QrCode, [](const ReaderCall&) { return Ref<Result>(); });
    auto detector = scriptedDetector(frame, {});
    ScopedDetector scoped(detector);
    const int mask = ScanAlgDecodeOption::kAllFormats & ~(1 << QR_CODE);
    Ref<Result> r = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), photoOption(frame, mask));
    EXPECT_TRUE(r.empty());
    EXPECT_EQ(detector->seen.size(), 1u);
    EXPECT_TRUE(qr.calls().empty());
}

TEST_F(SingleCodeDecoding, QuarterTurnSwapsTheOptionAndReportsTurnedCoordinates) {
    GreyImage frame = backgroundFrame(1000, 700);
    const PlacedCode code = placeQr(frame, "TURNED", 4, 380, 330);
    Ref<ScanAlgDecodeOption> option(new ScanAlgDecodeOption(1000, 700, ScanAlgDecodeOption::kAllFormats, true, true));
    Ref<Result> r = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), option);
    EXPECT_EQ(option->width, 700);
    EXPECT_EQ(option->height, 1000);
    EXPECT_EQ(textOf(r), "TURNED");
    // Clockwise quarter turn: (x, y) goes to (H - y, x) in continuous
    // coordinates.
    PlacedCode turned = code;
    for (auto& c : turned.corners) c = {700.0 - c.y, c.x};
    expectCornersNear(r, turned, 8.0);
}

TEST_F(SingleCodeDecoding, RefusedRequestsGiveNothing) {
    GreyImage frame = backgroundFrame(400, 400);
    placeQr(frame, "REFUSED", 4, 200, 200);
    auto grey = zovtest::toSmartArray(frame);
    auto argb = zovtest::toArgbSmartArray(frame);

    // Under 30 pixels on a side.
    Ref<ScanAlgDecodeOption> thin(new ScanAlgDecodeOption(29, 400, ScanAlgDecodeOption::kAllFormats, false, true));
    EXPECT_TRUE(DecodeMultiCodes::decodeSingleCode(grey, thin).empty());
    EXPECT_TRUE(DecodeMultiCodes::decodeSingleCode(argb, thin).empty());
    Ref<ScanAlgDecodeOption> negative(new ScanAlgDecodeOption(-400, -400, ScanAlgDecodeOption::kAllFormats, false, true));
    EXPECT_TRUE(DecodeMultiCodes::decodeSingleCode(grey, negative).empty());

    // No buffer, no option.
    EXPECT_TRUE(DecodeMultiCodes::decodeSingleCode(std::shared_ptr<SmartArray<char>>(), photoOption(frame)).empty());
    EXPECT_TRUE(DecodeMultiCodes::decodeSingleCode(std::shared_ptr<SmartArray<int>>(), photoOption(frame)).empty());
    EXPECT_TRUE(DecodeMultiCodes::decodeSingleCode(grey, Ref<ScanAlgDecodeOption>()).empty());

    // A buffer shorter than the size leaves the previous request's state.
    DecodeMultiCodes::photoMode = true;
    DecodeMultiCodes::secondPriority = true;
    DecodeMultiCodes::modelSize = 7.5f;
    Ref<ScanAlgDecodeOption> tooBig(new ScanAlgDecodeOption(400, 401, ScanAlgDecodeOption::kAllFormats, false, false));
    EXPECT_TRUE(DecodeMultiCodes::decodeSingleCode(grey, tooBig).empty());
    EXPECT_TRUE(DecodeMultiCodes::decodeSingleCode(argb, tooBig).empty());
    EXPECT_TRUE(DecodeMultiCodes::photoMode);
    EXPECT_TRUE(DecodeMultiCodes::secondPriority);
    EXPECT_FLOAT_EQ(DecodeMultiCodes::modelSize, 7.5f);

    // A longer buffer is fine: only width x height bytes are read.
    Ref<ScanAlgDecodeOption> smaller(new ScanAlgDecodeOption(400, 399, ScanAlgDecodeOption::kAllFormats, false, true));
    EXPECT_EQ(textOf(DecodeMultiCodes::decodeSingleCode(grey, smaller)), "REFUSED");
}

TEST_F(SingleCodeDecoding, GreyAndArgbEntriesAgree) {
    GreyImage frame = backgroundFrame(900, 700);
    const PlacedCode code = placeQr(frame, "SAME-ANSWER", 3, 500, 300, 30.0);
    Ref<Result> grey = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), cameraOption(frame, 1));
    Ref<Result> argb = DecodeMultiCodes::decodeSingleCode(zovtest::toArgbSmartArray(frame), cameraOption(frame, 1));
    ASSERT_EQ(textOf(grey), code.text);
    ASSERT_EQ(textOf(argb), code.text);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(grey->getResultPoints()[i]->getX(), argb->getResultPoints()[i]->getX());
        EXPECT_FLOAT_EQ(grey->getResultPoints()[i]->getY(), argb->getResultPoints()[i]->getY());
    }
}

// The region diagnostics stay off standard output unless ZOVSCAN_DEBUG asks
// for them.
TEST_F(SingleCodeDecoding, RegionDiagnosticsAreQuietByDefault) {
    if (std::getenv("ZOVSCAN_DEBUG") != nullptr) GTEST_SKIP() << "ZOVSCAN_DEBUG is set";
    GreyImage frame = backgroundFrame(640, 480);
    auto detector = scriptedDetector(frame, {regionRect(100, 100, 80, 80, 5.0f, 0.9f)});
    ScopedDetector scoped(detector);
    ::testing::internal::CaptureStdout();
    DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), photoOption(frame));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(detector->seen.size(), 1u);
}

// Callers on several threads: the entries serialise the requests, so each
// gets its own answer.
TEST_F(SingleCodeDecoding, ConcurrentCallersEachGetTheirOwnCode) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 3;
    std::vector<GreyImage> frames;
    std::vector<std::string> texts;
    for (int t = 0; t < kThreads; ++t) {
        GreyImage frame = backgroundFrame(640 + 80 * t, 480);
        texts.push_back("THREAD-" + std::to_string(t));
        placeQr(frame, texts.back(), 3, 300 + 20 * t, 240, 15.0 * t);
        frames.push_back(frame);
    }
    std::vector<std::vector<std::string>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const GreyImage& f = frames[static_cast<std::size_t>(t)];
                if ((t + round) % 2 == 0) {
                    got[static_cast<std::size_t>(t)].push_back(
                        textOf(DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(f), cameraOption(f, t + round))));
                } else {
                    ArrayRef<Ref<Result>> all = DecodeMultiCodes::decodeMultiCode(zovtest::toArgbSmartArray(f), photoOption(f));
                    got[static_cast<std::size_t>(t)].push_back(all.size() == 1 ? textOf(all[0]) : "");
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(got[static_cast<std::size_t>(t)].size(), static_cast<std::size_t>(kRounds));
        for (const std::string& text : got[static_cast<std::size_t>(t)]) EXPECT_EQ(text, texts[static_cast<std::size_t>(t)]);
    }
}

}  // namespace

}  // namespace pipeline_single_code_decoding_test
