// PDF417 regions whose symbol is turned by a large angle, read in camera
// frames without secondPriority, which keep the ladder's budget: both
// changes below act inside the region's one PDF417 attempt.

#include <gtest/gtest.h>

#include <string>

#include "../pipeline/PipelineDecodeSupport.h"
#include "Pdf417TestUtil.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/ReaderRegistry.h"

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
