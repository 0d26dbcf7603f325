// PDF417 regions whose symbol is turned by a large angle, read in camera
// frames without secondPriority, which keep the ladder's budget: both
// changes below act inside the region's one PDF417 attempt.

#include <gtest/gtest.h>

#include <string>

#include "../pipeline/PipelineDecodeSupport.h"
#include "Pdf417TestUtil.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/DecodeProcessor.h"
#include "zxing/DetectorRotate.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"
#include "zxing/ReaderRegistry.h"

namespace pdf417_turned_region_test {

using namespace zxing;
using namespace pipelinetest;

namespace {

const std::string kText = "PDF417 turned in a camera frame 0123456789";

// A label with a PDF417 of 3-pixel modules, turned counter-clockwise by
// `turn` degrees, on a mid-grey table in a 1280 x 720 frame, slightly
// soft; the detector reports its region with `angleError` degrees added to
// the true angle.
struct TurnedScene {
    GreyImage frame;
    Ref<MultiDetectorResult> region;
};

TurnedScene sceneWith(double turn, double angleError) {
    zovtest::RenderOptions o = pdf417test::pdfOptions(3, 5, 3);
    o.quietZone = 6;
    const zovtest::RenderedSymbol s = zovtest::render(zovtest::Symbology::Pdf417, kText, o);
    TurnedScene scene;
    scene.frame = backgroundFrame(1280, 720, 120);
    PlacedCode code;
    code.text = kText;
    code.corners = pasteTurned(scene.frame, s, s.image, 640, 360, turn);
    scene.frame = zovtest::gaussianBlur(scene.frame, 0.9);
    scene.region = regionAround(code, 4.0f, 0.95f, -turn + angleError);
    return scene;
}

Ref<Result> decodePlainCameraFrame(const TurnedScene& scene) {
    ScopedDetector detector(scriptedDetector(scene.frame, {scene.region}));
    // Digit 1: the detector sees the whole frame (padded), and frame count
    // 0 sets no priority flag.
    FixedClockDigit clock(1);
    return DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(scene.frame), cameraOption(scene.frame, 0));
}

class Pdf417TurnedRegion : public ::testing::Test {
protected:
    void SetUp() override {
        ReaderRegistry::restoreBuiltIns();
        resetProcessState();
    }
    void TearDown() override { resetProcessState(); }
};

}  // namespace

// Departure from the region decoders' PDF417 attempt: an unshrunk region
// crop is thresholded locally, not with one global threshold over its black
// corners, the table and the label together.
TEST_F(Pdf417TurnedRegion, DepartureLocalThresholdReadsTheCropOnAGreyTable) {
    for (double turn : {50.0, 135.0}) {
        EXPECT_EQ(textOf(decodePlainCameraFrame(sceneWith(turn, 2.0))), kText) << "turn " << turn;
    }
}

// Departure from region rectification: a PDF417 region is turned by the
// angle its rows show, not the detector's, when the two differ.
TEST_F(Pdf417TurnedRegion, DepartureMeasuredRowTurnReplacesAFarOffDetectorAngle) {
    for (double error : {-40.0, 40.0}) {
        EXPECT_EQ(textOf(decodePlainCameraFrame(sceneWith(73.0, error))), kText) << "error " << error;
    }
}

// Beyond the ladder: the local threshold loses a large, low-contrast symbol
// (a block inside a wide bar looks flat), which photos (like thirdPriority
// frames on the ladder) read again through the crop's global threshold.
TEST_F(Pdf417TurnedRegion, DepartureGlobalThresholdRetryInPhotosReadsLargeLowContrastModules) {
    zovtest::RenderOptions o = pdf417test::pdfOptions(7, 5, 3);
    o.quietZone = 4;
    const GreyImage crop = zovtest::contrast(zovtest::renderSymbol(zovtest::Symbology::Pdf417, kText, o), 110, 145);
    for (bool photo : {false, true}) {
        resetProcessState();
        DecodeMultiCodes::photoMode = photo;
        DecodeMultiCodes::secondPriority = photo;
        Ref<DecodeProcessor> p(new DecodeProcessor(Ref<LuminanceSource>(new PlanarYUVLuminanceSource(
            zovtest::toSmartArray(crop), crop.width, crop.height, 0, 0, crop.width, crop.height, false))));
        p->detectBitmap = pdf417test::bitmapOf(crop, false);
        const Ref<Result> r = p->decodePdf417(DecodeHints::PDF417_HINT,
                                              regionRect(0, 0, static_cast<float>(crop.width),
                                                         static_cast<float>(crop.height), 4.0f, 0.9f));
        EXPECT_EQ(textOf(r), photo ? kText : "") << (photo ? "photo" : "plain camera frame");
    }
}

// Beyond the ladder: when the region turned by the measured angle gives
// nothing, photos and secondPriority frames read it turned by the
// detector's own angle too; plain frames do not. A scripted PDF417 reader
// reads only the crop of the detector's angle.
TEST_F(Pdf417TurnedRegion, DepartureDetectorAngleRetryOnlyBeyondTheLadder) {
    const TurnedScene scene = sceneWith(73.0, 30.0);
    DetectorRotate::process(false, pdf417test::bitmapOf(scene.frame), scene.region);
    const int w = DetectorRotate::getImageRot()->getWidth();
    const int h = DetectorRotate::getImageRot()->getHeight();
    for (int frameCount : {0, 1}) {
        SCOPED_TRACE(frameCount);
        ScriptedFamily pdf(ReaderFamily::Pdf417, [&](const ReaderCall& c) {
            return c.width == w && c.height == h ? textResult("DETECTOR ANGLE", {{1, 1}, {2, 1}, {2, 2}, {1, 2}}, PDF_417)
                                                 : Ref<Result>();
        });
        resetProcessState();
        ScopedDetector detector(scriptedDetector(scene.frame, {scene.region}));
        FixedClockDigit clock(1);
        const Ref<Result> r =
            DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(scene.frame), cameraOption(scene.frame, frameCount));
        EXPECT_EQ(textOf(r), frameCount == 1 ? "DETECTOR ANGLE" : "");
        if (frameCount == 0) {
            EXPECT_EQ(pdf.calls().size(), 1u);
        }
    }
}

// Beyond the ladder: when a PDF417 region gives nothing, photos and
// secondPriority frames read it once more from a box a little tighter (a
// loose box's turned crop holds more of the scene); plain frames do not. A
// scripted PDF417 reader reads only crops smaller than the region's own.
TEST_F(Pdf417TurnedRegion, DepartureTighterBoxRetryOnlyBeyondTheLadder) {
    const TurnedScene scene = sceneWith(73.0, 0.0);
    DetectorRotate::process(false, pdf417test::bitmapOf(scene.frame), scene.region);
    const double regionArea =
        static_cast<double>(DetectorRotate::getImageRot()->getWidth()) * DetectorRotate::getImageRot()->getHeight();
    struct Case {
        const char* name;
        bool photo;
        int frameCount;
        bool reads;
    };
    for (const Case& c : {Case{"plain camera frame", false, 0, false}, Case{"secondPriority frame", false, 1, true},
                          Case{"photo", true, 0, true}}) {
        SCOPED_TRACE(c.name);
        ScriptedFamily pdf(ReaderFamily::Pdf417, [&](const ReaderCall& call) {
            return static_cast<double>(call.width) * call.height < 0.9 * regionArea
                       ? textResult("TIGHTER BOX", {{1, 1}, {2, 1}, {2, 2}, {1, 2}}, PDF_417)
                       : Ref<Result>();
        });
        resetProcessState();
        ScopedDetector detector(scriptedDetector(scene.frame, {scene.region}));
        FixedClockDigit clock(1);
        const Ref<Result> r = DecodeMultiCodes::decodeSingleCode(
            zovtest::toSmartArray(scene.frame),
            c.photo ? photoOption(scene.frame) : cameraOption(scene.frame, c.frameCount));
        EXPECT_EQ(textOf(r), c.reads ? "TIGHTER BOX" : "");
    }
}

}  // namespace pdf417_turned_region_test
