// The attempt budget of a camera frame. Without secondPriority a frame reads
// each region with the ladder of its class only: the reader calls per region
// are the ladder's. Photos and frames with secondPriority may try harder
// (other classes' readers, the unturned crop, sloping rows, an enlarged
// copy, regions grown past the detection crop's edge).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PipelineDecodeSupport.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/DetectorRotate.h"

namespace pipeline_attempt_budget_test {

using namespace zxing;
using namespace pipelinetest;

namespace {

// Every reader family scripted to find nothing, each call counted.
struct AllFamilies {
    ScriptedFamily qr{ReaderFamily::QrCode, [](const ReaderCall&) { return Ref<Result>(); }};
    ScriptedFamily dataMatrix{ReaderFamily::DataMatrix, [](const ReaderCall&) { return Ref<Result>(); }};
    ScriptedFamily aztec{ReaderFamily::Aztec, [](const ReaderCall&) { return Ref<Result>(); }};
    ScriptedFamily pdf417{ReaderFamily::Pdf417, [](const ReaderCall&) { return Ref<Result>(); }};
    ScriptedFamily oneD{ReaderFamily::OneD, [](const ReaderCall&) { return Ref<Result>(); }};
};

struct LadderCase {
    const char* name;
    float label;
    // Calls of a frame without secondPriority (frame count 0): the two
    // full-image QR Code attempts (adaptive and global) come first in every
    // case.
    std::size_t qr, dataMatrix, aztec, pdf417, oneD;
};

// Readable in test listings and failure messages.
void PrintTo(const LadderCase& c, std::ostream* os) { *os << c.name; }

const LadderCase kLadders[] = {
    // The region's first QR Code attempt finds nothing at all: the ladder
    // stops there.
    {"QrCode", 1.0f, 2 + 1, 0, 0, 0, 0},
    // The 500 step, the 250 gamma and grey-enhancement steps, the hybrid step.
    {"Aztec", 2.0f, 2, 0, 4, 0, 0},
    {"DataMatrix", 3.0f, 2, 4, 0, 0, 0},
    // The 800 variant; the hybrid 500 retry is for thirdPriority.
    {"Pdf417", 4.0f, 2, 0, 0, 1, 0},
    // The 500 variant; the small-variant retries are for secondPriority.
    {"OneD", 5.0f, 2, 0, 0, 0, 1},
};

class RegionLadder : public ::testing::TestWithParam<LadderCase> {
protected:
    void SetUp() override { resetProcessState(); }
    void TearDown() override { resetProcessState(); }
};

// A region turned by 8 degrees (the unturned crop would be read beyond the
// ladder) in a 4:3 frame detected whole.
TEST_P(RegionLadder, CameraFrameWithoutSecondPriorityMakesTheLaddersCallsOnly) {
    const LadderCase& c = GetParam();
    FixedClockDigit clock(1);
    GreyImage frame = backgroundFrame(640, 480);
    auto detector = scriptedDetector(frame, {regionRect(200, 150, 180, 120, c.label, 0.9f, 8.0f)});
    ScopedDetector scoped(detector);
    AllFamilies readers;
    const Ref<Result> r = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), cameraOption(frame, 0));
    EXPECT_FALSE(hasText(r));
    EXPECT_EQ(readers.qr.calls().size(), c.qr);
    EXPECT_EQ(readers.dataMatrix.calls().size(), c.dataMatrix);
    EXPECT_EQ(readers.aztec.calls().size(), c.aztec);
    EXPECT_EQ(readers.pdf417.calls().size(), c.pdf417);
    EXPECT_EQ(readers.oneD.calls().size(), c.oneD);
}

// The same region in a frame with secondPriority, and in a photo: more
// calls than the ladder's (the departures each case shows), never fewer.
TEST_P(RegionLadder, SecondPriorityFramesAndPhotosTryHarder) {
    const LadderCase& c = GetParam();
    FixedClockDigit clock(1);
    GreyImage frame = backgroundFrame(640, 480);
    auto detector = scriptedDetector(frame, {regionRect(200, 150, 180, 120, c.label, 0.9f, 8.0f)});
    ScopedDetector scoped(detector);
    for (bool photo : {false, true}) {
        SCOPED_TRACE(photo ? "photo" : "camera frame 1");
        resetProcessState();
        AllFamilies readers;
        DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), photo ? photoOption(frame) : cameraOption(frame, 1));
        const std::size_t total = readers.qr.calls().size() + readers.dataMatrix.calls().size() +
                                  readers.aztec.calls().size() + readers.pdf417.calls().size() +
                                  readers.oneD.calls().size();
        EXPECT_GT(total, c.qr + c.dataMatrix + c.aztec + c.pdf417 + c.oneD);
        switch (static_cast<int>(c.label)) {
            case 1:  // read as Data Matrix and Aztec too
                EXPECT_FALSE(readers.dataMatrix.calls().empty());
                EXPECT_FALSE(readers.aztec.calls().empty());
                break;
            case 2:  // read as Data Matrix and as a QR Code region too
                EXPECT_FALSE(readers.dataMatrix.calls().empty());
                EXPECT_GT(readers.qr.calls().size(), c.qr);
                break;
            case 3:
                EXPECT_FALSE(readers.aztec.calls().empty());
                EXPECT_GT(readers.qr.calls().size(), c.qr);
                break;
            case 4:  // the unturned crop
                EXPECT_GT(readers.pdf417.calls().size(), c.pdf417);
                break;
            default:  // the small variants (the Part's), then sloping rows
                EXPECT_GT(readers.oneD.calls().size(), 3u);
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Classes, RegionLadder, ::testing::ValuesIn(kLadders),
                         [](const ::testing::TestParamInfo<LadderCase>& info) { return std::string(info.param.name); });

// Camera frames on an even clock digit go to the detector as a centred crop.
// A region that reaches the crop's edge is rectified as the detector drew it
// in a frame without secondPriority, and grown past that edge in one with it.
TEST(RegionAtTheCropEdge, GrowsPastItInSecondPriorityFramesOnly) {
    resetProcessState();
    FixedClockDigit clock(2);  // a 1280 x 720 frame is detected on x 208 to 1072
    GreyImage frame = backgroundFrame(1280, 720);
    AllFamilies readers;
    for (int count : {0, 1}) {
        SCOPED_TRACE("camera frame " + std::to_string(count));
        auto detector = scriptedDetector(frame, {regionRect(900, 300, 172, 100, 5.0f, 0.9f)});
        ScopedDetector scoped(detector);
        DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), cameraOption(frame, count));
        // The last rectified region's axis crop.
        EXPECT_EQ(DetectorRotate::left, 900);
        EXPECT_EQ(DetectorRotate::crop_w, count == 0 ? 172 : 172 + 43);
    }
    resetProcessState();
}

}  // namespace

}  // namespace pipeline_attempt_budget_test
