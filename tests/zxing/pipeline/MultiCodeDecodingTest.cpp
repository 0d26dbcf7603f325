// Multi-code decoding through the engine's entry: every detected region is
// rectified and decoded by the reader of its class.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PipelineDecodeSupport.h"
#include "zxing/DecodeMultiCodes.h"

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

TEST_F(MultiCodeDecoding, TwoRegionsOnTheSameCodeGiveTwoEntries) {
    GreyImage frame = backgroundFrame(1280, 720);
    const PlacedCode code = placeQr(frame, "TWICE", 4, 640, 360);
    auto detector = scriptedDetector(frame, {regionAround(code, 1.0f, 0.9f, 0.0), regionAround(code, 1.0f, 0.5f, 0.0)});
    ScopedDetector scoped(detector);
    ArrayRef<Ref<Result>> all = DecodeMultiCodes::decodeMultiCode(zovtest::toSmartArray(frame), photoOption(frame));
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(textOf(all[0]), "TWICE");
    EXPECT_EQ(textOf(all[1]), "TWICE");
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
