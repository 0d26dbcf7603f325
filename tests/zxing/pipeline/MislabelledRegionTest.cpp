// Regions whose class the detector got wrong: a QR Code, Data Matrix or
// Aztec symbol in a region of another two-dimensional class is still read,
// beyond the ladder, in photos and camera frames with secondPriority, by
// single- and multi-code decoding (which always has secondPriority); so are a
// PDF417 in a region of those classes and a one-dimensional code in a PDF417
// region. Camera frames without it read a region with its class's reader
// only.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "PipelineDecodeSupport.h"
#include "zxing/DecodeMultiCodes.h"

namespace pipeline_mislabelled_region_test {

using namespace zxing;
using namespace pipelinetest;

namespace {

struct Mislabelled {
    const char* name;
    zovtest::Symbology symbology;
    const char* text;
    float label;  // the class the detector gave: 1 QR Code, 2 Aztec, 3 Data Matrix
};

// Readable in test listings and failure messages.
void PrintTo(const Mislabelled& c, std::ostream* os) { *os << c.name; }

const std::vector<Mislabelled> kCases{
    {"DataMatrixAsQr", zovtest::Symbology::DataMatrix, "DM IN A QR REGION", 1.0f},
    {"DataMatrixAsAztec", zovtest::Symbology::DataMatrix, "DM IN AN AZTEC REGION", 2.0f},
    {"AztecAsQr", zovtest::Symbology::Aztec, "AZTEC IN A QR REGION", 1.0f},
    {"AztecAsDataMatrix", zovtest::Symbology::Aztec, "AZTEC IN A DM REGION", 3.0f},
};

// Data Matrix and Aztec results list their corners in their readers' own
// orders: every corner of the symbol must have a result point near it.
void expectCornersAmongPoints(const Ref<Result>& r, const PlacedCode& code, double tolerance) {
    const ResultPoints& p = r->getResultPoints();
    ASSERT_GE(p.size(), 4);
    for (const PointF& corner : code.corners) {
        double nearest = 1e9;
        for (int i = 0; i < p.size(); ++i)
            nearest = std::min(nearest, std::hypot(p[i]->getX() - corner.x, p[i]->getY() - corner.y));
        EXPECT_LE(nearest, tolerance) << "corner (" << corner.x << ", " << corner.y << ")";
    }
}

// A code only its mislabelled region can give: camera frame 0 (without
// secondPriority) does not read it, frames 1 and 3 and photos do, and
// multi-code photo decoding returns it once.
void expectReadBeyondTheLadderOnly(GreyImage& frame, const PlacedCode& code, double cornerTolerance,
                                   bool cornersAmongPoints = false) {
    auto checkPoints = [&](const Ref<Result>& r) {
        if (cornersAmongPoints) expectCornersAmongPoints(r, code, cornerTolerance);
        else expectCornersNear(r, code, cornerTolerance);
    };
    EXPECT_FALSE(hasText(DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), cameraOption(frame, 0))))
        << "camera frame 0";
    for (int frameCount : {1, 3}) {
        const Ref<Result> r =
            DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), cameraOption(frame, frameCount));
        EXPECT_EQ(textOf(r), code.text) << "camera frame " << frameCount;
        if (hasText(r)) checkPoints(r);
    }
    const Ref<Result> photo = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), photoOption(frame));
    EXPECT_EQ(textOf(photo), code.text) << "photo";
    const ArrayRef<Ref<Result>> all = DecodeMultiCodes::decodeMultiCode(zovtest::toSmartArray(frame), photoOption(frame));
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(textOf(all[0]), code.text);
}

class MislabelledRegion : public ::testing::TestWithParam<Mislabelled> {
protected:
    void SetUp() override { resetProcessState(); }
    void TearDown() override { resetProcessState(); }
};

TEST_P(MislabelledRegion, IsReadByTheReaderOfItsTrueClassInPhotosAndSecondPriorityFrames) {
    const Mislabelled& c = GetParam();
    FixedClockDigit clock(1);  // camera detection on the whole frame
    GreyImage frame = backgroundFrame(800, 600);
    const zovtest::RenderedSymbol s = zovtest::render(c.symbology, c.text, {.moduleSize = 6});
    PlacedCode code;
    code.text = c.text;
    code.corners = pasteTurned(frame, s, s.image, 450, 280, 12.0);
    code.moduleSize = 6;
    auto detector = scriptedDetector(frame, {regionAround(code, c.label, 0.8f, -12.0)});
    ScopedDetector scoped(detector);

    // Camera frames never search the whole frame: only the region can give
    // the text, and only with secondPriority.
    EXPECT_FALSE(hasText(DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), cameraOption(frame, 0))))
        << "camera frame 0";
    for (int frameCount : {1, 3}) {
        const Ref<Result> r = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), cameraOption(frame, frameCount));
        ASSERT_TRUE(hasText(r)) << "camera frame " << frameCount;
        EXPECT_EQ(textOf(r), c.text);
        expectCornersAmongPoints(r, code, 2.5 * code.moduleSize);
    }
    const Ref<Result> photo = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), photoOption(frame));
    EXPECT_EQ(textOf(photo), c.text);
    const ArrayRef<Ref<Result>> all = DecodeMultiCodes::decodeMultiCode(zovtest::toSmartArray(frame), cameraOption(frame, 0));
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(textOf(all[0]), c.text);
}

INSTANTIATE_TEST_SUITE_P(Classes, MislabelledRegion, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Mislabelled>& info) { return std::string(info.param.name); });

// A QR Code in a Data Matrix or an Aztec region. Its modules of two pixels
// are too small for the whole-picture reading (a copy of about 800 pixels),
// so only the region, read at full resolution, gives the text.
TEST(MislabelledQrCode, IsReadInDataMatrixAndAztecRegionsInPhotosAndSecondPriorityFrames) {
    for (float label : {2.0f, 3.0f}) {
        SCOPED_TRACE("label " + std::to_string(label));
        resetProcessState();
        FixedClockDigit clock(1);  // camera detection on the whole frame
        GreyImage frame = backgroundFrame(1920, 1080);
        const PlacedCode code = placeQr(frame, "QR IN ANOTHER REGION", 2, 700, 500, 0.0, 4);
        auto detector = scriptedDetector(frame, {regionAround(code, label, 0.8f, 0.0)});
        ScopedDetector scoped(detector);
        expectReadBeyondTheLadderOnly(frame, code, 3.0);
    }
    resetProcessState();
}

// The other classes' readers go cheapest and most often right first: a QR
// Code in a Data Matrix or an Aztec region is read before the remaining
// two-dimensional reader is tried at all.
TEST(MislabelledQrCode, IsReadBeforeTheOtherTwoDimensionalReaderIsTried) {
    struct Case {
        float label;
        zxing::ReaderFamily untried;
    };
    for (const Case c : {Case{2.0f, zxing::ReaderFamily::DataMatrix}, Case{3.0f, zxing::ReaderFamily::Aztec}}) {
        SCOPED_TRACE("label " + std::to_string(c.label));
        resetProcessState();
        GreyImage frame = backgroundFrame(1920, 1080);
        const PlacedCode code = placeQr(frame, "QR BEFORE THE OTHERS", 2, 700, 500, 0.0, 4);
        auto detector = scriptedDetector(frame, {regionAround(code, c.label, 0.8f, 0.0)});
        ScopedDetector scoped(detector);
        ScriptedFamily other(c.untried, [](const ReaderCall&) { return Ref<Result>(); });
        const Ref<Result> photo = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), photoOption(frame));
        EXPECT_EQ(textOf(photo), code.text);
        EXPECT_EQ(other.calls().size(), 0u);
    }
    resetProcessState();
}

// A one-dimensional code in a PDF417 region is read by the one-dimensional
// reader beyond the ladder. The code is a fifth of the frame's width, too
// narrow for the rows of the photo's whole-picture reading, so only the
// region gives the text.
TEST(MislabelledLinearRegion, OneDimensionalCodeInPdf417RegionIsReadInPhotosAndSecondPriorityFrames) {
    struct Case {
        const char* name;
        zovtest::Symbology symbology;
        const char* text;
        int moduleSize;
    };
    for (const Case& c : {Case{"Ean13", zovtest::Symbology::Ean13, "5901234123457", 4},
                          Case{"Code128", zovtest::Symbology::Code128, "ONE-D AS PDF417", 3}}) {
        SCOPED_TRACE(c.name);
        resetProcessState();
        FixedClockDigit clock(1);  // camera detection on the whole frame
        GreyImage frame = backgroundFrame(1920, 1080);
        const zovtest::RenderedSymbol s = zovtest::render(c.symbology, c.text, {.moduleSize = c.moduleSize});
        PlacedCode code;
        code.text = c.text;
        code.corners = pasteTurned(frame, s, s.image, 700, 500, 0.0);
        code.moduleSize = c.moduleSize;
        auto detector = scriptedDetector(frame, {regionAround(code, 4.0f, 0.8f, 0.0)});
        ScopedDetector scoped(detector);
        expectReadBeyondTheLadderOnly(frame, code, 3.0 * c.moduleSize);
    }
    resetProcessState();
}

// A turned PDF417 of two-pixel modules in a QR Code, Aztec or Data Matrix
// region. A square class's angle is known up to quarter turns: the region
// gives the symbol's turn less a quarter turn, or the turn itself, and the
// rows are found either way. The whole-picture readings do not follow rows
// turned this far, so only the region gives the text.
TEST(MislabelledPdf417, IsReadInRegionsOfTheSquareClassesInPhotosAndSecondPriorityFrames) {
    struct Case {
        float label;
        double regionAngle;  // the detector's, for a symbol turned by 130 degrees
    };
    const char* text = "PDF417 IN A SQUARE REGION 0123456789";
    for (const Case c : {Case{1.0f, -40.0}, Case{2.0f, -130.0}, Case{3.0f, -40.0}}) {
        SCOPED_TRACE("label " + std::to_string(c.label) + " angle " + std::to_string(c.regionAngle));
        resetProcessState();
        FixedClockDigit clock(1);  // camera detection on the whole frame
        GreyImage frame = backgroundFrame(1920, 1080);
        zovtest::RenderOptions o;
        o.moduleSize = 2;
        o.pdf417Columns = 4;
        const zovtest::RenderedSymbol s = zovtest::render(zovtest::Symbology::Pdf417, text, o);
        PlacedCode code;
        code.text = text;
        code.corners = pasteTurned(frame, s, s.image, 800, 500, 130.0);
        code.moduleSize = 2;
        auto detector = scriptedDetector(frame, {regionAround(code, c.label, 0.8f, c.regionAngle)});
        ScopedDetector scoped(detector);
        expectReadBeyondTheLadderOnly(frame, code, 3.0 * code.moduleSize, true);
    }
    resetProcessState();
}

// A square-class region of a symbol that shows no rows costs no PDF417
// reading: a Data Matrix symbol, its middle inverted past reading, in a QR
// Code region.
TEST(MislabelledPdf417, SquareSymbolWithoutRowsGetsNoPdf417Reading) {
    resetProcessState();
    FixedClockDigit clock(1);  // camera detection on the whole frame
    GreyImage frame = backgroundFrame(800, 600);
    zovtest::RenderedSymbol s = zovtest::render(zovtest::Symbology::DataMatrix, "NO ROWS IN HERE", {.moduleSize = 6});
    for (int y = s.image.height / 3; y < s.image.height * 2 / 3; ++y)
        for (int x = s.image.width / 4; x < s.image.width * 3 / 4; ++x) s.image.at(x, y) = 255 - s.image.at(x, y);
    PlacedCode code;
    code.corners = pasteTurned(frame, s, s.image, 400, 300, 20.0);
    auto detector = scriptedDetector(frame, {regionAround(code, 1.0f, 0.8f, -20.0)});
    ScopedDetector scoped(detector);
    ScriptedFamily pdf417(zxing::ReaderFamily::Pdf417, [](const ReaderCall&) { return Ref<Result>(); });
    // A frame with secondPriority: it reads regions beyond the ladder but,
    // unlike a photo, never searches the whole picture with every reader.
    EXPECT_FALSE(hasText(DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), cameraOption(frame, 1))));
    EXPECT_EQ(pdf417.calls().size(), 0u);
    resetProcessState();
}

// A one-dimensional region is not read as a two-dimensional code: the
// detector does not confuse those.
TEST(MislabelledRegionLimits, OneDimensionalRegionGetsNoTwoDimensionalReading) {
    resetProcessState();
    FixedClockDigit clock(1);
    GreyImage frame = backgroundFrame(800, 600);
    const zovtest::RenderedSymbol s = zovtest::render(zovtest::Symbology::DataMatrix, "NOT FROM A 1D REGION", {.moduleSize = 6});
    PlacedCode code;
    code.corners = pasteTurned(frame, s, s.image, 400, 300, 0.0);
    auto detector = scriptedDetector(frame, {regionAround(code, 5.0f, 0.8f, 0.0)});
    ScopedDetector scoped(detector);
    EXPECT_FALSE(hasText(DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), cameraOption(frame, 0))));
    resetProcessState();
}

}  // namespace

}  // namespace pipeline_mislabelled_region_test
