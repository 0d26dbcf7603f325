// Data Matrix through the multi-format reader and the engine's single-code
// entry: photo mode by the whole-image road, camera mode through a detected
// Data Matrix region, and the camera feedback of a symbol that is located
// but cannot be read.

#include <gtest/gtest.h>

#include <string>

#include "support/Degrade.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/MultiFormatReader.h"
#include "zxing/datamatrix/DataMatrixTestUtil.h"
#include "zxing/pipeline/PipelineDecodeSupport.h"

namespace datamatrix_data_matrix_pipeline_test {

namespace {

using namespace zxing;
using zovtest::GreyImage;

// Formats are asked for as bits, one per BarcodeFormat value, so several can be joined into one
// mask.
constexpr int kDataMatrixMask = 1 << DATA_MATRIX;

// A Data Matrix drawn into a camera-like frame, turned by `degrees`.
struct Framed {
    GreyImage frame;
    // Corners run clockwise from the symbol's own top-left: top-left, top-right, bottom-right,
    // bottom-left, in frame pixels. They turn with the symbol, so the first is not always the
    // uppermost one in the frame.
    pipelinetest::PlacedCode code;
};

// Turns the symbol picture, pastes it into a background and carries the symbol's corners through
// the same two steps. The picture comes apart from `s` so that a damaged copy can be framed; it
// must have the module size and quiet zone of `s`, because the corners are worked out from `s`
// alone.
Framed frameWith(const zovtest::GreyImage& symbolImage, const zovtest::RenderedSymbol& s, const std::string& text,
                 int width, int height, double degrees) {
    Framed f;
    f.frame = pipelinetest::backgroundFrame(width, height);
    zovtest::Homography toRotated;
    GreyImage turned = zovtest::rotate(symbolImage, degrees, 255, &toRotated);
    // Places the symbol 31 pixels right of the centre and, on the next line, 17 above it. A turned
    // picture 108 pixels wide in a 400 pixel frame starts at x = 146 + 31 = 177.
    const int x = (width - turned.width) / 2 + 31;
    const int y = (height - turned.height) / 2 - 17;
    zovtest::paste(f.frame, turned, x, y);
    // The shift has to come after the turn, in the order the pixels were moved. The other way
    // round, the paste offset would be turned as well and the corners would miss the symbol.
    const zovtest::Homography toFrame = toRotated.then(zovtest::Homography::translation(x, y));
    const double l = s.symbolLeft;
    const double t = s.symbolTop;
    // This is the outer edge of the last module, not its centre: the module count times the pixels
    // per module, added to the left edge.
    const double r = l + s.modulesWide * s.moduleSize;
    const double b = t + s.matrixRows * s.moduleSize;
    f.code.text = text;
    f.code.corners = {toFrame.map({l, t}), toFrame.map({r, t}), toFrame.map({r, b}), toFrame.map({l, b})};
    f.code.moduleSize = s.moduleSize;
    return f;
}

class DataMatrixPipeline : public ::testing::Test {
protected:
    // Resetting on both sides keeps a test from inheriting state and from handing its own on to a
    // later suite.
    void SetUp() override { pipelinetest::resetProcessState(); }
    void TearDown() override { pipelinetest::resetProcessState(); }
    // As a fixture member it is built before SetUp and destroyed after TearDown, so the strategy
    // flags are put back last.
    dmtest::ScopedStrategy strategy{false};  // put back whatever the requests leave
};

TEST_F(DataMatrixPipeline, MultiFormatReaderAsksTheDataMatrixReader) {
    // This inner guard ends with the test body, before the fixture's own guard, so the two unwind
    // in the right order.
    dmtest::ScopedStrategy photo(true);
    const zovtest::RenderedSymbol s = dmtest::renderSize(7, "multi-format");
    Ref<MultiFormatReader> reader(new MultiFormatReader());
    // One reader and one bitmap serve all the hint words below, so a decode has to leave both fit
    // for another.
    Ref<BinaryBitmap> bitmap = dmtest::bitmapOf(s.image);
    // The words cover the default hint, no format at all, Data Matrix alone and the
    // two-dimensional group. An empty word must still find the symbol.
    for (uint32_t word : {static_cast<uint32_t>(DecodeHints::DEFAULT_HINT.getFormatInfo()), 0u,
                          static_cast<uint32_t>(kDataMatrixMask), static_cast<uint32_t>(DecodeHints::TWOD_HINT.getFormatInfo())}) {
        Ref<Result> r = reader->decode(bitmap, DecodeHints(word));
        ASSERT_FALSE(r.empty()) << word;
        EXPECT_EQ(r->getText()->getText(), "multi-format") << word;
        EXPECT_EQ(r->getBarcodeFormat(), DATA_MATRIX) << word;
    }
    // With QR Code alone asked for, the same bitmap has to end in an exception and not fall back
    // to Data Matrix.
    EXPECT_THROW(reader->decode(bitmap, DecodeHints(DecodeHints::QR_HINT)), std::exception);
}

TEST_F(DataMatrixPipeline, PhotoReadsTheSymbolInALargerPicture) {
    const std::string text = "photo 0123456789 ABC";
    const zovtest::RenderedSymbol s = dmtest::renderSize(9, text, 5);
    for (double degrees : {0.0, 90.0, 8.0}) {
        Framed f = frameWith(s.image, s, text, 960, 720, degrees);
        // Asking for everything and asking for Data Matrix alone must give the same text and
        // corners.
        for (int mask : {ScanAlgDecodeOption::kAllFormats, kDataMatrixMask}) {
            Ref<Result> r = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(f.frame),
                                                               pipelinetest::photoOption(f.frame, mask));
            // Stops the test here when there is no text, as the lines below read through the
            // result.
            ASSERT_TRUE(pipelinetest::hasText(r)) << degrees << " " << mask;
            EXPECT_EQ(pipelinetest::textOf(r), text);
            EXPECT_EQ(r->getBarcodeFormat(), DATA_MATRIX);
            // Top-left, bottom-left, bottom-right, top-right in picture coordinates.
            const ResultPoints& p = r->getResultPoints();
            ASSERT_EQ(p.size(), 4);
            // The reader lists corners counter-clockwise and PlacedCode clockwise, so the second
            // and fourth change places: indexes 0, 3, 2, 1.
            const zovtest::PointF expected[4] = {f.code.corners[0], f.code.corners[3], f.code.corners[2],
                                                 f.code.corners[1]};
            for (int i = 0; i < 4; ++i) {
                // Eight pixels are 1.6 modules at the 5 pixels per module used here. A swapped
                // pair of corners would be off by a whole side, far beyond that.
                EXPECT_NEAR(p[i]->getX(), expected[i].x, 8) << degrees << " corner " << i;
                EXPECT_NEAR(p[i]->getY(), expected[i].y, 8) << degrees << " corner " << i;
            }
        }
    }
}

TEST_F(DataMatrixPipeline, PhotoReadsThroughTheArgbEntryAndIgnoresUnrequestedFormat) {
    const std::string text = "argb";
    const zovtest::RenderedSymbol s = dmtest::renderSize(3, text, 6);
    Framed f = frameWith(s.image, s, text, 400, 300, 0);
    Ref<Result> r = DecodeMultiCodes::decodeSingleCode(zovtest::toArgbSmartArray(f.frame),
                                                       pipelinetest::photoOption(f.frame));
    EXPECT_EQ(pipelinetest::textOf(r), text);
    // Only QR Code asked for: the Data Matrix is not read.
    Ref<Result> none = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(f.frame),
                                                          pipelinetest::photoOption(f.frame, 1 << QR_CODE));
    // The frame is the one just read through the ARGB entry, so the missing text comes from the
    // mask and not from a poor picture.
    EXPECT_FALSE(pipelinetest::hasText(none));
}

TEST_F(DataMatrixPipeline, CameraReadsADetectedDataMatrixRegion) {
    const std::string text = "camera region";
    const zovtest::RenderedSymbol s = dmtest::renderSize(6, text, 4);
    Framed f = frameWith(s.image, s, text, 1280, 720, 12.0);
    // The region is scripted around the known corners, which leaves the test to the decoding of a
    // region and not to the finding of one.
    auto detector = pipelinetest::scriptedDetector(f.frame, {pipelinetest::regionAround(f.code, 3.0f, 0.9f, 0.0)});
    // The guard stays in scope for the whole loop, so each request sees the same detector.
    pipelinetest::ScopedDetector scoped(detector);
    // The same frame has to read at each of these frame counts, including the first one, 0.
    for (int frameCount : {0, 1, 2, 4}) {
        Ref<Result> r = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(f.frame),
                                                           pipelinetest::cameraOption(f.frame, frameCount));
        ASSERT_TRUE(pipelinetest::hasText(r)) << frameCount;
        EXPECT_EQ(pipelinetest::textOf(r), text);
        EXPECT_EQ(r->getBarcodeFormat(), DATA_MATRIX);
    }
}

TEST_F(DataMatrixPipeline, CameraWithoutARegionDoesNotTryTheWholePicture) {
    // Size and module pitch match the symbol that CameraReadsADetectedDataMatrixRegion reads. Here
    // it is even upright, and only the scripted region is absent.
    const zovtest::RenderedSymbol s = dmtest::renderSize(6, "no region", 4);
    Framed f = frameWith(s.image, s, "no region", 640, 480, 0);
    Ref<Result> r = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(f.frame),
                                                       pipelinetest::cameraOption(f.frame, 1));
    EXPECT_FALSE(pipelinetest::hasText(r));
}

TEST_F(DataMatrixPipeline, UnreadableSymbolInCameraModeGivesFeedbackNotText) {
    const zovtest::RenderedSymbol s = dmtest::renderSize(8, "unreadable", 3);
    // Nearly half of the inner modules are flipped, while the border stays whole for the detector
    // to find. The 3 and 2 repeat the render's module size and default quiet zone, which keeps the
    // corners taken from `s` valid for this picture.
    const GreyImage broken = dmtest::imageOf(*dmtest::scrambled(s, 0.45), 3, 2);
    Framed f = frameWith(broken, s, "", 1280, 720, 0);
    auto detector = pipelinetest::scriptedDetector(f.frame, {pipelinetest::regionAround(f.code, 3.0f, 0.9f, 0.0)});
    pipelinetest::ScopedDetector scoped(detector);
    Ref<Result> r = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(f.frame),
                                                       pipelinetest::cameraOption(f.frame, 1));
    // A result object must come back even without text, because it carries the zoom request
    // checked below.
    ASSERT_FALSE(r.empty());
    EXPECT_FALSE(pipelinetest::hasText(r));
    // The small located symbol asks the camera to come closer.
    EXPECT_TRUE(r->isNeedZoom());
    // The symbol is 24 modules of 3 pixels, 72 pixels across in a 1280 x 720 frame. A zoom value
    // of 1 or less would not bring it closer.
    EXPECT_GT(r->getZoomValue(), 1.0f);

    // A photo of it gives nothing at all.
    Ref<Result> photo = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(f.frame),
                                                           pipelinetest::photoOption(f.frame));
    EXPECT_FALSE(pipelinetest::hasText(photo));
}

}  // namespace

}  // namespace datamatrix_data_matrix_pipeline_test
