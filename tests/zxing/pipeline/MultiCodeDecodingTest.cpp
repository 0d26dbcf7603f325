// Multi-code decoding through the engine's entry: every detected region is
// rectified and decoded by the reader of its class.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "PipelineDecodeSupport.h"
#include "support/SymbolRenderer.h"
#include "zxing/DecodeMultiCodes.h"

namespace pipeline_multi_code_decoding_test {

using namespace zxing;
using namespace pipelinetest;

namespace {

class MultiCodeDecoding : public ::testing::Test {
protected:
    void SetUp() override { resetProcessState(); }
    void TearDown() override { resetProcessState(); }
};

// A one-dimensional reader stand-in: reads "4006381333931" from any image,
// its row from 10 % to 90 % of the width at mid-height.
ScriptedReader::Answer eanEverywhere() {
    return [](const ReaderCall& call) {
        return textResult("4006381333931", {{call.width * 0.1, call.height / 2.0}, {call.width * 0.9, call.height / 2.0}},
                          EAN_13);
    };
}

struct MultiCase {
    const char* name;
    bool photo;
    bool argb;
};

// Readable in test listings and failure messages.
void PrintTo(const MultiCase& c, std::ostream* os) { *os << c.name; }

class TwoQrCodes : public MultiCodeDecoding, public ::testing::WithParamInterface<MultiCase> {};

// Two small QR Codes and a one-dimensional code, all detected: three
// entries in detection order, each with its points in the picture.
TEST_P(TwoQrCodes, EveryDetectedRegionGivesAnEntryInDetectionOrder) {
    const MultiCase& mc = GetParam();
    GreyImage frame = backgroundFrame(1920, 1080);
    const PlacedCode first = placeQr(frame, "FIRST-OF-TWO", 2, 500, 400, 25.0, 3);
    const PlacedCode second = placeQr(frame, "SECOND-OF-TWO", 3, 1400, 650, -40.0, 2);
    ScriptedFamily oneD(ReaderFamily::OneD, eanEverywhere());
    auto detector = scriptedDetector(frame, {regionAround(first, 1.0f, 0.6f, -25.0),
                                             regionRect(900, 800, 300, 120, 5.0f, 0.9f),
                                             regionAround(second, 1.0f, 0.8f, 40.0)});
    ScopedDetector scoped(detector);

    Ref<ScanAlgDecodeOption> option = mc.photo ? photoOption(frame) : cameraOption(frame, 4);
    ArrayRef<Ref<Result>> all = mc.argb ? DecodeMultiCodes::decodeMultiCode(zovtest::toArgbSmartArray(frame), option)
                                        : DecodeMultiCodes::decodeMultiCode(zovtest::toSmartArray(frame), option);
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(textOf(all[0]), first.text);
    EXPECT_EQ(textOf(all[1]), "4006381333931");
    EXPECT_EQ(textOf(all[2]), second.text);
    expectCornersNear(all[0], first, 3.0);
    expectCornersNear(all[2], second, 3.0);

    // The bar area lies in the one-dimensional region (corners of its row
    // span, full-image coordinates).
    const ResultPoints& bars = all[1]->getResultPoints();
    ASSERT_EQ(bars.size(), 4);
    EXPECT_NEAR(bars[0]->getX(), 900 + 30, 2.0);
    EXPECT_NEAR(bars[1]->getX(), 900 + 270, 2.0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_GE(bars[i]->getY(), 800 - 1);
        EXPECT_LE(bars[i]->getY(), 920 + 1);
    }
    ASSERT_EQ(detector->seen.size(), 1u);
    EXPECT_EQ(detector->seen[0].multi, 1);
    // Multi-code decoding always runs as frame 1.
    EXPECT_EQ(option->frameCount, 1);
}

const MultiCase kMultiCases[] = {
    {"photo_grey", true, false},
    {"camera_argb", false, true},
};

INSTANTIATE_TEST_SUITE_P(Modes, TwoQrCodes, ::testing::ValuesIn(kMultiCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two regions on one code read it twice: it is one symbol and gives one
// entry (the first region's). A departure from the rule that kept every
// region's reading: callers took the repeats for more codes.
TEST_F(MultiCodeDecoding, TwoRegionsOnTheSameCodeGiveOneEntryDuplicatesDropped) {
    GreyImage frame = backgroundFrame(1280, 720);
    const PlacedCode code = placeQr(frame, "TWICE", 4, 640, 360);
    auto detector = scriptedDetector(frame, {regionAround(code, 1.0f, 0.9f, 0.0), regionAround(code, 1.0f, 0.5f, 0.0)});
    ScopedDetector scoped(detector);
    ArrayRef<Ref<Result>> all = DecodeMultiCodes::decodeMultiCode(zovtest::toSmartArray(frame), photoOption(frame));
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(textOf(all[0]), "TWICE");
    expectCornersNear(all[0], code, 3.0);
}

// An Aztec symbol in a photo-like scene that the detector marks three times,
// as Aztec, QR Code and Data Matrix (each read by the Aztec reader through
// the class confusion), beside two QR Codes of one text at different
// places: the Aztec once, both QR Codes.
TEST_F(MultiCodeDecoding, OneSymbolInSeveralRegionsOnceSameTextElsewhereKept) {
    GreyImage frame = backgroundFrame(1280, 720);
    const zovtest::RenderedSymbol aztec = zovtest::render(zovtest::Symbology::Aztec, "ONE AZTEC", {.moduleSize = 5});
    PlacedCode az;
    az.text = "ONE AZTEC";
    az.corners = pasteTurned(frame, aztec, aztec.image, 640, 360, 10.0);
    az.moduleSize = 5;
    const PlacedCode left = placeQr(frame, "SAME TEXT", 4, 250, 360, -5.0);
    const PlacedCode right = placeQr(frame, "SAME TEXT", 4, 1030, 360, 5.0);
    for (const bool photo : {true, false}) {
        auto detector = scriptedDetector(frame, {regionAround(az, 2.0f, 0.9f, -10.0), regionAround(left, 1.0f, 0.85f, 5.0),
                                                 regionAround(az, 1.0f, 0.7f, -10.0), regionAround(right, 1.0f, 0.6f, -5.0),
                                                 regionAround(az, 3.0f, 0.5f, -10.0)});
        ScopedDetector scoped(detector);
        ArrayRef<Ref<Result>> all = DecodeMultiCodes::decodeMultiCode(
            zovtest::toSmartArray(frame), photo ? photoOption(frame) : cameraOption(frame, 3));
        ASSERT_EQ(all.size(), 3) << (photo ? "photo" : "camera");
        EXPECT_EQ(textOf(all[0]), "ONE AZTEC");
        EXPECT_EQ(all[0]->getBarcodeFormat(), AZTEC);
        EXPECT_EQ(textOf(all[1]), "SAME TEXT");
        EXPECT_EQ(textOf(all[2]), "SAME TEXT");
        expectCornersNear(all[1], left, 3.0);
        expectCornersNear(all[2], right, 3.0);
    }
}

// What counts as one symbol read twice: the same format and text, and
// positions that overlap (the centre of one within the other's bounds).
TEST(MultiCodeDuplicates, SameFormatTextAndPlace) {
    struct Case {
        const char* name;
        Ref<Result> a, b;
        bool same;
    };
    const std::vector<PointF> square{{100, 100}, {200, 100}, {200, 200}, {100, 200}};
    const std::vector<PointF> shifted{{130, 120}, {230, 120}, {230, 220}, {130, 220}};
    const std::vector<PointF> beside{{210, 100}, {310, 100}, {310, 200}, {210, 200}};
    const std::vector<PointF> inside{{140, 140}, {160, 140}, {160, 160}, {140, 160}};
    // A one-dimensional code read on two rows: each result a row's ends.
    const std::vector<PointF> rowA{{100, 150}, {300, 150}};
    const std::vector<PointF> rowB{{101, 150.5}, {299, 150.5}};
    const std::vector<PointF> rowFar{{100, 400}, {300, 400}};
    // A reader's mapping back can leave a point undefined: it is left out of
    // the bounds, even as the first point.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<PointF> squareAfterNaN{{nan, nan}, {100, 100}, {200, 100}, {200, 200}, {100, 200}};
    const Case cases[] = {
        {"OverlappingPlaces", textResult("X", square, QR_CODE), textResult("X", shifted, QR_CODE), true},
        {"OneInsideTheOther", textResult("X", square, AZTEC), textResult("X", inside, AZTEC), true},
        {"TouchingSideBySide", textResult("X", square, QR_CODE), textResult("X", beside, QR_CODE), false},
        {"OtherText", textResult("X", square, QR_CODE), textResult("Y", shifted, QR_CODE), false},
        {"OtherFormat", textResult("X", square, QR_CODE), textResult("X", shifted, DATA_MATRIX), false},
        {"RowsOfOneCode", textResult("1", rowA, EAN_13), textResult("1", rowB, EAN_13), true},
        {"RowsFarApart", textResult("1", rowA, EAN_13), textResult("1", rowFar, EAN_13), false},
        {"NonFinitePointLeftOut", textResult("X", squareAfterNaN, QR_CODE), textResult("X", shifted, QR_CODE), true},
        {"WithoutPoints", textResult("X", {}, QR_CODE), textResult("X", {}, QR_CODE), false},
        {"Empty", Ref<Result>(), textResult("X", square, QR_CODE), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeMultiCodes::isSameSymbol(c.a, c.b), c.same) << c.name;
        EXPECT_EQ(DecodeMultiCodes::isSameSymbol(c.b, c.a), c.same) << c.name << " (swapped)";
    }
}

TEST_F(MultiCodeDecoding, CameraFrameWithoutRegionGivesNothing) {
    GreyImage frame = backgroundFrame(1280, 720);
    placeQr(frame, "READABLE", 4, 640, 360);
    auto detector = scriptedDetector(frame, {});
    ScopedDetector scoped(detector);
    EXPECT_EQ(DecodeMultiCodes::decodeMultiCode(zovtest::toSmartArray(frame), cameraOption(frame, 1)).size(), 0);
    // Without any detector installed, too.
    RegionDetector::setActive(nullptr);
    EXPECT_EQ(DecodeMultiCodes::decodeMultiCode(zovtest::toSmartArray(frame), cameraOption(frame, 1)).size(), 0);
}

TEST_F(MultiCodeDecoding, PhotoWithoutRegionGivesAtMostOneEntry) {
    GreyImage frame = backgroundFrame(900, 700);
    const PlacedCode left = placeQr(frame, "LEFT", 4, 250, 350);
    placeQr(frame, "RIGHT", 4, 650, 350);
    ArrayRef<Ref<Result>> all = DecodeMultiCodes::decodeMultiCode(zovtest::toSmartArray(frame), photoOption(frame));
    ASSERT_EQ(all.size(), 1);
    EXPECT_TRUE(textOf(all[0]) == "LEFT" || textOf(all[0]) == "RIGHT");
    // The 900 x 700 picture is worked on at 800 pixels; the corners come back
    // in picture coordinates.
    if (textOf(all[0]) == "LEFT") expectCornersNear(all[0], left, 6.0);
}

TEST_F(MultiCodeDecoding, FrameCountIsOverwrittenWithOne) {
    GreyImage frame = backgroundFrame(640, 480);
    placeQr(frame, "COUNT", 4, 320, 240);
    auto detector = scriptedDetector(frame, {});
    ScopedDetector scoped(detector);
    Ref<ScanAlgDecodeOption> option = cameraOption(frame, 7);
    DecodeMultiCodes::decodeMultiCode(zovtest::toSmartArray(frame), option);
    EXPECT_EQ(option->frameCount, 1);
    EXPECT_TRUE(DecodeMultiCodes::secondPriority);
    EXPECT_FALSE(DecodeMultiCodes::thirdPriority);
    EXPECT_FALSE(DecodeMultiCodes::fifthPriority);
}

// Regions were found but none decoded: one last QR Code attempt on the
// whole picture (at most 500 pixels).
TEST_F(MultiCodeDecoding, UndecodedRegionsEndWithOneWholeImageQrAttempt) {
    GreyImage frame = backgroundFrame(480, 400);
    const PlacedCode code = placeQr(frame, "LAST-CHANCE", 4, 260, 220);
    ScriptedFamily oneD(ReaderFamily::OneD, [](const ReaderCall&) { return Ref<Result>(); });
    auto detector = scriptedDetector(frame, {regionRect(10, 10, 100, 40, 5.0f, 0.9f)});
    ScopedDetector scoped(detector);
    ArrayRef<Ref<Result>> all = DecodeMultiCodes::decodeMultiCode(zovtest::toSmartArray(frame), cameraOption(frame, 0));
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(textOf(all[0]), "LAST-CHANCE");
    expectCornersNear(all[0], code, 3.0);
    EXPECT_FALSE(oneD.calls().empty());
}

// A region that lies outside the picture cannot be rectified; it must not be
// decoded from the previous region's crop (which would repeat that code).
TEST_F(MultiCodeDecoding, UnrectifiableRegionDoesNotReuseThePreviousCrop) {
    GreyImage frame = backgroundFrame(1280, 720);
    const PlacedCode code = placeQr(frame, "ONLY-ONCE", 2, 400, 300, 30.0, 2);
    auto detector = scriptedDetector(frame, {regionAround(code, 1.0f, 0.9f, -30.0),
                                             regionRect(1280, 100, 200, 200, 1.0f, 0.8f)});
    ScopedDetector scoped(detector);
    ArrayRef<Ref<Result>> all = DecodeMultiCodes::decodeMultiCode(zovtest::toSmartArray(frame), photoOption(frame));
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(textOf(all[0]), "ONLY-ONCE");
}

TEST_F(MultiCodeDecoding, RefusedRequestsGiveAnEmptyArray) {
    GreyImage frame = backgroundFrame(400, 400);
    placeQr(frame, "NO", 4, 200, 200);
    Ref<ScanAlgDecodeOption> thin(new ScanAlgDecodeOption(400, 29, ScanAlgDecodeOption::kAllFormats, false, true));
    ArrayRef<Ref<Result>> a = DecodeMultiCodes::decodeMultiCode(zovtest::toSmartArray(frame), thin);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a.size(), 0);
    EXPECT_EQ(DecodeMultiCodes::decodeMultiCode(zovtest::toArgbSmartArray(frame), thin).size(), 0);
    Ref<ScanAlgDecodeOption> tooBig(new ScanAlgDecodeOption(401, 400, ScanAlgDecodeOption::kAllFormats, false, true));
    EXPECT_EQ(DecodeMultiCodes::decodeMultiCode(zovtest::toSmartArray(frame), tooBig).size(), 0);
    EXPECT_EQ(DecodeMultiCodes::decodeMultiCode(zovtest::toArgbSmartArray(frame), tooBig).size(), 0);
    EXPECT_EQ(DecodeMultiCodes::decodeMultiCode(std::shared_ptr<SmartArray<char>>(), photoOption(frame)).size(), 0);
    EXPECT_EQ(DecodeMultiCodes::decodeMultiCode(zovtest::toSmartArray(frame), Ref<ScanAlgDecodeOption>()).size(), 0);
}

}  // namespace

}  // namespace pipeline_multi_code_decoding_test
