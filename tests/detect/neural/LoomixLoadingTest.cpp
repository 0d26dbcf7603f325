// Model, anchor and session loading of the neural detector: what is read
// from the bundle and when, what a missing or broken file gives, and how a
// failed detection makes the next one start afresh.

#include <gtest/gtest.h>

#include "detect/neural/DetectorTestSupport.h"
#include "support/GreyImage.h"

namespace detecttest {
namespace detect_loomix_loading_test {
namespace {

using zxing::LoomixProcess;

// Runs LoomixProcess::multiBarcodeDetect on a temporary bundle with scripted sessions and judges
// it by the records returned, the session and run counters and the state it keeps. That state is
// static and outlives a call, so the base fixture clears it around each test. A typical test
// writes the model files, breaks one thing, expects an empty result, then repairs it and detects
// again. The outcomes differ in what survives: a missing file is looked for again, unusable
// outputs leave the sessions in place, and an exception during the run drops both sessions.
zxing::SharedArray<char> greyImage(int width, int height, uint8_t value = 128) {
    return zovtest::toSmartArray(zovtest::GreyImage(width, height, value));
}

// One anchor covering the middle of a 200 x 100 image, found as QR Code.
class LoadingTest : public DetectorFixture {
protected:
    // Prepares the anchor and scores but writes no files, so each test chooses what the bundle
    // holds. The box gives centre (0.5, 0.5), height 0.6 and width 0.5 as fractions of the image.
    void SetUp() override {
        DetectorFixture::SetUp();
        anchors = {anchorForBox(50, 20, 150, 80, 200, 100)};
        setScores({classScore(1, 0.9f)});
    }
    // Rows come before columns: 100, 200 describes the 200 wide, 100 high image.
    zxing::SharedArray<float> detectOnce() { return LoomixProcess::multiBarcodeDetect(image, 100, 200, 0, false); }

    std::vector<Anchor> anchors;
    zxing::SharedArray<char> image = greyImage(200, 100);
};

// Offset 1 puts the first float on an unaligned address, and the second ends on the array's last
// byte.
TEST(Byte2FloatTest, ReadsLittleEndianFloatsAtAnyOffset) {
    auto bytes = zxing::makeSharedArray<char>(9);
    const float v = -1234.5f;
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    // Shifting stores the lowest byte first whatever the byte order of the host.
    for (int b = 0; b < 4; ++b) (*bytes)[1 + b] = static_cast<char>((bits >> (8 * b)) & 0xff);
    EXPECT_EQ(zxing::byte2float(bytes, 1), v);
    (*bytes)[5] = 0;
    (*bytes)[6] = 0;
    (*bytes)[7] = static_cast<char>(0x80);
    (*bytes)[8] = 0x3f;
    // The bytes 00 00 80 3f, lowest first, form 0x3f800000, which is 1.0f.
    EXPECT_EQ(zxing::byte2float(bytes, 5), 1.0f);
    EXPECT_EQ(LoomixProcess::getAnchorsSize(), 8136);
}

TEST_F(LoadingTest, TwoDetectionsCreateEachSessionOnceAndReadTheFilesOnce) {
    writeModels(anchors);
    ASSERT_EQ(recordsOf(detectOnce()).size(), 1u);
    EXPECT_EQ(detectCreated, 1);
    EXPECT_EQ(angleCreated, 1);
    // The files are not needed any more.
    removeFile("detect.qx");
    // With the files gone, a second result can only come from what the first call kept in memory.
    removeFile("angle.qx");
    removeFile("anchors.bin");
    ASSERT_EQ(recordsOf(detectOnce()).size(), 1u);
    EXPECT_EQ(detectCreated, 1);
    EXPECT_EQ(angleCreated, 1);
    // Two runs show that the model is run again and that the earlier records are not simply
    // returned.
    EXPECT_EQ(detect->runs, 2);
}

struct AnchorFileCase {
    const char* name;
    int bytes;
    int floats;
};

// GoogleTest finds this overload by argument type and prints the case's name when a test fails.
void PrintTo(const AnchorFileCase& c, std::ostream* os) { *os << c.name; }

class AnchorFileTest : public LoadingTest, public ::testing::WithParamInterface<AnchorFileCase> {};

TEST_P(AnchorFileTest, CountsWholeFloatsAndIgnoresTrailingBytes) {
    const AnchorFileCase& c = GetParam();
    std::vector<char> bytes = anchorBytes({anchors[0], anchors[0]});
    // Cuts or zero-pads the 32 bytes of two anchors: 20 bytes keep one anchor and one float, and
    // 15 give 15 / 4 = 3 whole floats.
    bytes.resize(static_cast<std::size_t>(c.bytes), 0);
    writeModels({});
    writeFile("anchors.bin", bytes);
    // The result is ignored, since the scripted outputs cover one anchor while some files hold
    // two; only the loading is checked.
    detectOnce();
    EXPECT_EQ(LoomixProcess::anchorValueCount(), c.floats);
    EXPECT_TRUE(LoomixProcess::hasDetectSession());
}

INSTANTIATE_TEST_SUITE_P(Lengths, AnchorFileTest,
                         ::testing::Values(AnchorFileCase{"TwoAnchors", 32, 8}, AnchorFileCase{"ThreeSpareBytes", 35, 8},
                                           AnchorFileCase{"OneAnchorAndAFloat", 20, 5},
                                           AnchorFileCase{"LessThanAnAnchor", 15, 3},
                                           AnchorFileCase{"LessThanAFloat", 3, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadingTest, AnchorFileShorterThanOneAnchorFindsNothing) {
    writeModels(anchors);
    // Fifteen bytes hold three whole floats, one short of the four an anchor takes.
    writeFile("anchors.bin", std::vector<char>(15, 1));
    EXPECT_FALSE(detectOnce());
    EXPECT_TRUE(LoomixProcess::hasDetectSession());
}

TEST_F(LoadingTest, MissingDetectionModelFindsNothingAndIsLookedForAgain) {
    writeModels(anchors);
    removeFile("detect.qx");
    EXPECT_FALSE(detectOnce());
    EXPECT_EQ(detectCreated, 0);
    EXPECT_EQ(angleCreated, 0);  // the angle model waits for the detection model
    // The earlier failure must not be remembered: once the file appears, the next call loads it
    // and then the angle model.
    writeFile("detect.qx", "scripted detection model");
    EXPECT_EQ(recordsOf(detectOnce()).size(), 1u);
    EXPECT_EQ(detectCreated, 1);
    EXPECT_EQ(angleCreated, 1);
}

TEST_F(LoadingTest, MissingAngleModelStillGivesRegionsWithoutAngle) {
    writeModels(anchors);
    removeFile("angle.qx");
    // Differs from the upright answer (1, 0), so the zero angle below cannot be this model's
    // reply.
    angle->outputs["mobilenetv3_small/Tanh"] = {0.0f, 1.0f};
    const auto records = recordsOf(detectOnce());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].angle, 0.0f);
    EXPECT_EQ(angle->runs, 0);
    EXPECT_FALSE(LoomixProcess::hasAngleSession());
    // Found later, it is used.
    writeFile("angle.qx", "scripted angle model");
    ASSERT_EQ(recordsOf(detectOnce()).size(), 1u);
    EXPECT_EQ(angleCreated, 1);
    // Still 1: the late angle model is added without rebuilding the detection session.
    EXPECT_EQ(detectCreated, 1);
    EXPECT_EQ(angle->runs, 1);
}

TEST_F(LoadingTest, MissingOrEmptyAnchorFileFindsNothingQuietly) {
    writeModels(anchors);
    removeFile("anchors.bin");
    EXPECT_FALSE(detectOnce());
    EXPECT_EQ(detect->runs, 0);
    // Now the file exists but has no bytes, which must end like the missing file.
    writeFile("anchors.bin", std::string());
    EXPECT_FALSE(detectOnce());
    EXPECT_EQ(LoomixProcess::anchorValueCount(), 0);
}

TEST_F(LoadingTest, SessionThatCannotBeCreatedIsTriedAgainOnTheNextCall) {
    writeModels(anchors);
    // The fixture's factory returns no session for bytes starting with "bad", but counts the
    // attempt first, hence 1 here and 2 after the repair.
    writeFile("detect.qx", "bad model");
    EXPECT_FALSE(detectOnce());
    EXPECT_FALSE(LoomixProcess::hasDetectSession());
    EXPECT_EQ(detectCreated, 1);
    writeFile("detect.qx", "scripted detection model");
    EXPECT_EQ(recordsOf(detectOnce()).size(), 1u);
    EXPECT_EQ(detectCreated, 2);
}

TEST_F(LoadingTest, ModelThatMadeNoSessionIsReadAfreshWithoutAnAngleModel) {
    // Without angle.qx the call stops before the load buffers are released;
    // the bytes that failed must not be tried again.
    writeModels(anchors);
    removeFile("angle.qx");
    writeFile("detect.qx", "bad model");
    EXPECT_FALSE(detectOnce());
    writeFile("detect.qx", "scripted detection model");
    // The record is the real proof here: retrying the old bytes would also bring the counter to 2,
    // but would give no session and no record.
    EXPECT_EQ(recordsOf(detectOnce()).size(), 1u);
    EXPECT_EQ(detectCreated, 2);
}

TEST_F(LoadingTest, ExceptionDuringDetectionDropsBothSessionsAndTheNextCallRebuildsThem) {
    writeModels(anchors);
    detect->throwOnRun = true;
    // The exception thrown by run does not reach the caller; it shows up as an empty result.
    EXPECT_FALSE(detectOnce());
    EXPECT_FALSE(LoomixProcess::hasDetectSession());
    EXPECT_FALSE(LoomixProcess::hasAngleSession());
    detect->throwOnRun = false;
    EXPECT_EQ(recordsOf(detectOnce()).size(), 1u);
    EXPECT_EQ(detectCreated, 2);
    EXPECT_EQ(angleCreated, 2);
    EXPECT_EQ(LoomixProcess::anchorValueCount(), 4);  // the anchors stay
}

TEST_F(LoadingTest, ImageTooSmallToResizeDropsTheSessions) {
    writeModels(anchors);
    EXPECT_FALSE(LoomixProcess::multiBarcodeDetect(greyImage(100, 3), 3, 100, 0, false));
    EXPECT_FALSE(LoomixProcess::hasDetectSession());
    EXPECT_EQ(recordsOf(detectOnce()).size(), 1u);
    // The first session was created before the 3-row image was turned down, so the next good call
    // makes the second.
    EXPECT_EQ(detectCreated, 2);
}

TEST_F(LoadingTest, BadImageArgumentsGiveNothing) {
    writeModels(anchors);
    EXPECT_FALSE(LoomixProcess::multiBarcodeDetect(nullptr, 100, 200, 0, false));
    // A null image leaves the session alone, whereas the zero row count below drops it.
    EXPECT_TRUE(LoomixProcess::hasDetectSession());
    EXPECT_FALSE(LoomixProcess::multiBarcodeDetect(image, 0, 200, 0, false));
    EXPECT_FALSE(LoomixProcess::hasDetectSession());
    // A buffer smaller than rows x cols is not read past its end.
    EXPECT_FALSE(LoomixProcess::multiBarcodeDetect(greyImage(200, 99), 100, 200, 0, false));
    EXPECT_EQ(detect->runs, 0);
}

TEST_F(LoadingTest, ModelInputIsTheWholePictureAt320ScaledToMinusOneToOne) {
    writeModels(anchors);
    zovtest::GreyImage picture(200, 100, 0);
    // Left half black, right half white, so a swapped axis or a cropped picture would show in the
    // samples below.
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 200; ++x) picture.at(x, y) = 255;
    ASSERT_TRUE(LoomixProcess::multiBarcodeDetect(zovtest::toSmartArray(picture), 100, 200, 1, true));
    ASSERT_EQ(detect->inputs.size(), 1u);
    const std::vector<float>& in = detect->inputs[0];
    ASSERT_EQ(in.size(), 320u * 320u);
    // Pixels map as (v - 128) / 128: 0 gives -1 and 255 gives 127/128. The index is row * 320 +
    // column, so the first four checks are the corners; they show the 2:1 picture filling the
    // whole square.
    EXPECT_EQ(in[0], -1.0f);
    EXPECT_EQ(in[319], 127.0f / 128.0f);
    EXPECT_EQ(in[319 * 320], -1.0f);
    EXPECT_EQ(in[320 * 320 - 1], 127.0f / 128.0f);
    // Columns 100 and 220 of the top row lie well to either side of the middle at 160, clear of
    // any blending at the edge.
    EXPECT_EQ(in[100], -1.0f);
    EXPECT_EQ(in[220], 127.0f / 128.0f);
}

TEST_F(LoadingTest, ModelWhoseInputIsNot320SquareFindsNothing) {
    writeModels(anchors);
    // The shape is checked before the run, so the run counter stays at 0.
    detect->inputDims = {1, 1, 300, 300};
    EXPECT_FALSE(detectOnce());
    EXPECT_EQ(detect->runs, 0);
    detect->inputDims = {};  // no inputs at all
    EXPECT_FALSE(detectOnce());
    EXPECT_TRUE(LoomixProcess::hasDetectSession());
}

TEST_F(LoadingTest, FailedRunAndMissingOutputsFindNothingAndKeepTheSessions) {
    writeModels(anchors);
    detect->runResult = -103;
    EXPECT_FALSE(detectOnce());
    detect->runResult = 0;
    // A copy, not a reference, because the entry is erased next and put back afterwards, so that
    // the last failure comes from "Squeeze" alone.
    const auto scores = detect->outputs["convert_scores"];
    detect->outputs.erase("convert_scores");
    EXPECT_FALSE(detectOnce());
    detect->outputs["convert_scores"] = scores;
    detect->outputs.erase("Squeeze");
    EXPECT_FALSE(detectOnce());
    EXPECT_TRUE(LoomixProcess::hasDetectSession());
    EXPECT_TRUE(LoomixProcess::hasAngleSession());
    EXPECT_EQ(detectCreated, 1);
}

TEST_F(LoadingTest, OutputsShorterThanTheAnchorTableFindNothing) {
    // Three anchors in the file, outputs for one: nothing is read past the
    // outputs' ends.
    writeModels({anchors[0], anchors[0], anchors[0]});
    EXPECT_FALSE(detectOnce());
    setScores({classScore(1, 0.9f), classScore(1, 0.9f), classScore(1, 0.9f)});
    // Three anchors need 3 x 4 = 12 deltas and 3 x 6 = 18 scores. Each output is tried one value
    // short while the other is complete.
    detect->outputs["Squeeze"].resize(11);
    EXPECT_FALSE(detectOnce());
    detect->outputs["Squeeze"].resize(12);
    detect->outputs["convert_scores"].resize(17);
    EXPECT_FALSE(detectOnce());
    // Growing back appends a zero, the value that was cut off, so the scores are as they were set.
    detect->outputs["convert_scores"].resize(18);
    EXPECT_EQ(recordsOf(detectOnce()).size(), 1u);  // three equal boxes: suppression keeps one
    EXPECT_TRUE(LoomixProcess::hasDetectSession());
}

}  // namespace
}  // namespace detect_loomix_loading_test
}  // namespace detecttest
