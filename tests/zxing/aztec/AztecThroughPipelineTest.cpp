// Aztec symbols through the multi-format reader and the engine's single-code
// entry: the whole-picture road in photo mode and the detected-region road
// in camera mode, with a located but unreadable symbol turned into a zoom
// request.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "AztecTestUtil.h"
#include "support/Degrade.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/MultiFormatReader.h"
#include "zxing/ScanAlgDecodeOption.h"
#include "zxing/pipeline/PipelineDecodeSupport.h"

namespace aztec_through_pipeline_test {

using namespace zxing;
using namespace pipelinetest;
using zovtest::Symbology;

namespace {

constexpr int kAztecMask = 1 << AZTEC;

// Draws an Aztec symbol turned counter-clockwise by `degrees` with its centre
// at (cx, cy); `wipe` clears that many modules off every data corner.
PlacedCode placeAztec(GreyImage& frame, const std::string& text, int moduleSize, int size, double cx, double cy,
                      double degrees = 0.0, int wipe = 0) {
    zovtest::RenderedSymbol s = zovtest::render(Symbology::Aztec, text, aztectest::aztecOptions(moduleSize, size));
    GreyImage img = s.image;
    if (wipe > 0) {
        const int side = wipe * moduleSize;
        // Distance from the near squares to the far ones. For size 10 (41 modules) with modules of
        // 2 pixels and a wipe of 13, side is 26 and far is 82 - 26 = 56.
        const int far = s.modulesWide * moduleSize - side;
        // Corners go row by row here: 0 and 1 at the top, 2 and 3 at the bottom. Top left and
        // bottom right turn dark, the other two light.
        for (int corner = 0; corner < 4; corner++)
            zovtest::fillRect(img, s.symbolLeft + (corner % 2) * far, s.symbolTop + (corner / 2) * far, side, side,
                              corner == 0 || corner == 3 ? 0 : 255);
    }
    PlacedCode placed;
    placed.text = text;
    // The geometry comes from s and the pixels from img, which may have been wiped. The corners
    // are kept for comparison with the result points in the frame.
    placed.corners = pasteTurned(frame, s, img, cx, cy, degrees);
    placed.moduleSize = moduleSize;
    return placed;
}

// Every placed corner has a result point near it.
void expectOnCorners(const Ref<Result>& r, const PlacedCode& code, double tolerance) {
    const ResultPoints& pts = r->getResultPoints();
    // Stops this helper before the loop indexes four points; the calling test itself goes on.
    ASSERT_EQ(pts.size(), 4);
    for (const PointF& c : code.corners) {
        // Takes the nearest result point for a placed corner, so the order of the points does not
        // matter and turned symbols can be checked in the same way.
        double best = 1e9;
        for (int i = 0; i < 4; i++) best = std::min(best, std::hypot(pts[i]->getX() - c.x, pts[i]->getY() - c.y));
        EXPECT_LT(best, tolerance) << "corner " << c.x << "," << c.y;
    }
}

Ref<Result> decodeFrame(const GreyImage& frame, const Ref<ScanAlgDecodeOption>& option) {
    return DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), option);
}

class AztecThroughPipeline : public ::testing::Test {
protected:
    // Reset on both sides, so that a test neither inherits process-wide state from an earlier one
    // nor leaves its own behind.
    void SetUp() override { resetProcessState(); }
    void TearDown() override { resetProcessState(); }
};

}  // namespace

TEST_F(AztecThroughPipeline, MultiFormatReaderDispatchesToTheAztecReader) {
    aztectest::ScopedModes photo(true);
    GreyImage img = zovtest::renderSymbol(Symbology::Aztec, "MULTI FORMAT", aztectest::aztecOptions(3));
    // Asking for Aztec, the default hints and an empty hint word must lead to the same result; the
    // check after the loop shows that a word naming other formats shuts Aztec out.
    for (const DecodeHints& hints : {DecodeHints(kAztecMask), DecodeHints::DEFAULT_HINT, DecodeHints(0)}) {
        Ref<BinaryBitmap> bitmap = aztectest::bitmapOf(img);
        MultiFormatReader reader;
        Ref<Result> r = reader.decode(bitmap, hints);
        EXPECT_EQ(textOf(r), "MULTI FORMAT");
        EXPECT_EQ(r->getBarcodeFormat(), AZTEC);
    }
    // Not asked for, not read.
    Ref<BinaryBitmap> bitmap = aztectest::bitmapOf(img);
    MultiFormatReader reader;
    EXPECT_THROW(reader.decode(bitmap, DecodeHints::QR_HINT), std::exception);
}

TEST_F(AztecThroughPipeline, PhotoModeReadsTheWholePicture) {
    struct Case {
        int size;
        int module;
        double degrees;
    };
    // Larger symbols get smaller modules, so their sizes in the frame stay similar: size 2 is 19
    // modules of 6 pixels, or 114 pixels, and size 14 is 57 modules of 3, or 171.
    for (const Case c : {Case{2, 6, 0.0}, Case{4, 5, 90.0}, Case{8, 4, 180.0}, Case{14, 3, 0.0}}) {
        GreyImage frame = backgroundFrame(1280, 960, 215);
        const std::string text = "Photo " + std::to_string(c.size);
        PlacedCode code = placeAztec(frame, text, c.module, c.size, 640, 480, c.degrees);
        for (int mask : {ScanAlgDecodeOption::kAllFormats, kAztecMask}) {
            Ref<Result> r = decodeFrame(frame, photoOption(frame, mask));
            ASSERT_TRUE(hasText(r)) << "size " << c.size << " mask " << mask;
            EXPECT_EQ(textOf(r), text);
            EXPECT_EQ(r->getBarcodeFormat(), AZTEC);
            // The tolerance grows with the module: 15 pixels for modules of 6, and 9 for modules
            // of 3.
            expectOnCorners(r, code, 2.0 * c.module + 3.0);
        }
    }
}

TEST_F(AztecThroughPipeline, CameraModeReadsADetectedRegion) {
    for (double degrees : {0.0, 30.0, -60.0}) {
        GreyImage frame = backgroundFrame(1280, 720, 205);
        PlacedCode code = placeAztec(frame, "Camera region", 4, 6, 760, 330, degrees);
        // The region's angle has the opposite sign to the one given to placeAztec, which turns
        // counter-clockwise. The scripted detector has to stay in scope until the frame is
        // decoded.
        ScopedDetector scoped(scriptedDetector(frame, {regionAround(code, 2.0f, 0.9f, -degrees)}));
        Ref<Result> r = decodeFrame(frame, cameraOption(frame, 4));
        ASSERT_TRUE(hasText(r)) << degrees;
        EXPECT_EQ(textOf(r), "Camera region");
        EXPECT_EQ(r->getBarcodeFormat(), AZTEC);
        expectOnCorners(r, code, 12.0);
    }
}

TEST_F(AztecThroughPipeline, UnreadableSymbolAsksForZoomInCameraModeOnly) {
    GreyImage frame = backgroundFrame(1280, 720, 205);
    // Small in the frame, its four data corners wiped out.
    PlacedCode code = placeAztec(frame, aztectest::sampleText(120), 2, 10, 640, 360, 0.0, 13);
    {
        // The inner block ends the life of the scripted detector before the photo-mode run starts.
        ScopedDetector scoped(scriptedDetector(frame, {regionAround(code, 2.0f, 0.9f, 0.0)}));
        Ref<Result> r = decodeFrame(frame, cameraOption(frame, 4));
        // Checked first, and as an assertion, because the checks below dereference the result.
        ASSERT_FALSE(r.empty());
        EXPECT_FALSE(hasText(r));
        EXPECT_TRUE(r->isNeedZoom());
        EXPECT_GT(r->getZoomValue(), 1.0f);
    }
    // Clears what the camera run left behind, so the photo run below starts from a fresh state.
    resetProcessState();
    Ref<Result> photo = decodeFrame(frame, photoOption(frame));
    EXPECT_FALSE(hasText(photo));
}

}  // namespace aztec_through_pipeline_test
