// The orientation step (the square crop the angle model sees, the angle
// formula per class) and the region objects the pipeline receives.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "detect/neural/DetectorTestSupport.h"
#include "detect/neural/MultipleBarcodeDetector.h"
#include "support/GreyImage.h"

namespace detecttest {
namespace detect_region_orientation_test {
namespace {

using zxing::LoomixProcess;

// Fixture for the orientation step with both models present. Tests steer the angle model through
// the `angle` object before calling detectBox and read what it was fed from `angle->inputs`, which
// keeps growing over several detections in one test.
class OrientationTest : public DetectorFixture {
protected:
    void SetUp() override {
        DetectorFixture::SetUp();
        // Both files hold plain words, not model data: the answers come from the scripted
        // sessions, so a test changes `angle->outputs` and leaves these files alone.
        writeFile("detect.qx", "scripted detection model");
        writeFile("angle.qx", "scripted angle model");
    }

    // One box of one class on a cols x rows picture.
    std::vector<Record> detectBox(int label, double x0, double y0, double x1, double y1, int cols = 1024,
                                  int rows = 512, const zovtest::GreyImage* picture = nullptr) {
        // The anchors are read once: start afresh for a new table.
        LoomixProcess::clearAll();
        // The anchor is built for this picture's size, so cols and rows here must be the same as
        // those passed to the detection below.
        writeFile("anchors.bin", anchorBytes({anchorForBox(x0, y0, x1, y1, cols, rows)}));
        setScores({classScore(label, 0.9f)});
        const zovtest::GreyImage plain(cols, rows, 100);
        const auto grey = zovtest::toSmartArray(picture ? *picture : plain);
        // The detection takes rows before cols, the reverse of GreyImage and anchorForBox.
        // Swapping them would still compile.
        return recordsOf(LoomixProcess::multiBarcodeDetect(grey, rows, cols, 0, false));
    }
};

// One row of the angle table. The box size matters for label 3, whose factor depends on how
// elongated the box is.
struct AngleCase {
    const char* name;
    int label;
    double w, h;  // box size
    // The model's answer read as a direction: the turn is atan2(o1, o0), so (1, 0) is 0 degrees,
    // (0, 1) is 90 and (-1, 0) is 180.
    float o0, o1;
    float angle;
};

// GoogleTest finds this by argument lookup and prints the case name in failure messages instead of
// the raw bytes of the struct.
void PrintTo(const AngleCase& c, std::ostream* os) { *os << c.name; }

class AngleFormulaTest : public OrientationTest, public ::testing::WithParamInterface<AngleCase> {};

TEST_P(AngleFormulaTest, StoredAngleFollowsTheClassFactor) {
    const AngleCase& c = GetParam();
    // The third value is surplus: the angle depends on the first two floats alone, and a longer
    // output is accepted.
    angle->outputs["mobilenetv3_small/Tanh"] = {c.o0, c.o1, 0.5f};
    const std::vector<Record> r = detectBox(c.label, 200, 100, 200 + c.w, 100 + c.h);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(r[0].angle, c.angle, 1e-4);
    // Stored angles lie in (-180, 0]. A result that would come out positive is moved down by 180,
    // as the two "Down" cases show.
    EXPECT_LE(r[0].angle, 0.0f);
    EXPECT_GT(r[0].angle, -180.0f);
    // Negating a turn of 0 can give -0.0, which passes the comparison above because -0.0 equals
    // 0.0. The sign bit is the one way to tell them apart.
    EXPECT_FALSE(std::signbit(r[0].angle) && r[0].angle == 0.0f);
}

// The stored angle is the negated turn times a factor: a quarter for labels 1 and 2 and a square
// label 3, a half for labels 4 and 5 and an elongated label 3. QrQuarterTurnUp: 90 / 4 gives
// -22.5. QrQuarterTurnDown: the turn is -90, so -(-90) / 4 = 22.5, less 180 is -157.5. Pdf417Down:
// 45 - 180 = -135. DataMatrixWide at 100 x 55 already counts as elongated. A NaN answer gives 0.
INSTANTIATE_TEST_SUITE_P(
    Classes, AngleFormulaTest,
    ::testing::Values(AngleCase{"QrQuarterTurnUp", 1, 60, 60, 0, 1, -22.5f},
                      AngleCase{"QrHalfTurn", 1, 60, 60, -1, 0, -45.0f},
                      AngleCase{"QrQuarterTurnDown", 1, 60, 60, 0, -1, -157.5f},
                      AngleCase{"QrUpright", 1, 60, 60, 1, 0, 0.0f},
                      AngleCase{"AztecEighthTurn", 2, 60, 60, 1, 1, -11.25f},
                      AngleCase{"OneDimensional", 5, 120, 40, 0, 1, -45.0f},
                      AngleCase{"Pdf417Down", 4, 120, 40, 0, -1, -135.0f},
                      AngleCase{"DataMatrixTall", 3, 40, 100, 0, 1, -45.0f},
                      AngleCase{"DataMatrixSquare", 3, 60, 60, 0, 1, -22.5f},
                      AngleCase{"DataMatrixWide", 3, 100, 55, 0, 1, -45.0f},
                      AngleCase{"NotANumber", 1, 60, 60, std::numeric_limits<float>::quiet_NaN(), 1, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

// The crop's position shows in the angle model's input: on a picture whose
// grey value is the column (or row) index, the first input value is the
// crop's left (or top) and the last one its right (or bottom) edge.
zovtest::GreyImage gradient(int cols, int rows, bool byColumn) {
    // Grey values are one byte, so an index above 255 would wrap and no longer name a unique
    // column or row. The callers keep both sides at 256 or less.
    zovtest::GreyImage g(cols, rows, 0);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) g.at(x, y) = static_cast<uint8_t>(byColumn ? x : y);
    return g;
}

// First and last value of the angle model's input of one run.
void expectEnds(const std::vector<float>& in, float first, float last) {
    // The size is checked first because front() and back() of an empty vector are undefined. A
    // failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_EQ(in.size(), 128u * 128u);
    EXPECT_NEAR(in.front(), first, 1e-3);
    EXPECT_NEAR(in.back(), last, 1e-3);
}

TEST_F(OrientationTest, WideBoxAtTheTopEdgeGetsASquareCropFromRowZero) {
    // 50 x 20 at y 5: the square is 50 high and would start at 5 - 15.
    const zovtest::GreyImage rowsPicture = gradient(256, 256, false);
    ASSERT_EQ(detectBox(1, 100, 5, 150, 25, 256, 256, &rowsPicture).size(), 1u);
    ASSERT_EQ(angle->inputs.size(), 1u);
    // The start of 5 - 15 = -10 is raised to 0 and the height stays 50, so the rows run from 0 to
    // 49: the square is shifted, not shortened.
    expectEnds(angle->inputs[0], 0, 49);
    const zovtest::GreyImage colsPicture = gradient(256, 256, true);
    detectBox(1, 100, 5, 150, 25, 256, 256, &colsPicture);
    // The width was already the longer side, so the columns are those of the box, 100 to 149.
    expectEnds(angle->inputs[1], 100, 149);
}

TEST_F(OrientationTest, TallBoxNearTheRightEdgeGetsACropInsideThePicture) {
    // 20 wide, 50 high, x max + 15 past the right edge: left = cols - 51.
    const zovtest::GreyImage colsPicture = gradient(256, 128, true);
    ASSERT_EQ(detectBox(1, 226, 30, 246, 80, 256, 128, &colsPicture).size(), 1u);
    ASSERT_EQ(angle->inputs.size(), 1u);
    // Centring would start at 226 - 15 = 211 and end at 261, past 256 columns. The left edge
    // becomes 256 - 51 = 205, and 50 columns from there end at 254, one short of the last column.
    expectEnds(angle->inputs[0], 205, 254);
    const zovtest::GreyImage rowsPicture = gradient(256, 128, false);
    detectBox(1, 226, 30, 246, 80, 256, 128, &rowsPicture);
    expectEnds(angle->inputs[1], 30, 79);
}

TEST_F(OrientationTest, CropsNearTheBottomAndRightEdgesStayInside) {
    const zovtest::GreyImage rowsPicture = gradient(256, 128, false);
    const zovtest::GreyImage colsPicture = gradient(256, 128, true);
    // A wide box near the bottom: the square moves up to end at row 126.
    ASSERT_EQ(detectBox(1, 176, 110, 255, 125, 256, 128, &rowsPicture).size(), 1u);
    // The box is 79 x 15, so the padding is (79 - 15) / 2 = 32 and the square would cover rows 78
    // to 156. It moves up to 128 - 80 = 48 and ends at 48 + 78 = 126.
    expectEnds(angle->inputs[0], 48, 126);
    // A box reaching past the right edge: the square is cut there.
    ASSERT_EQ(detectBox(1, 240, 50, 270, 60, 256, 128, &colsPicture).size(), 1u);
    // Here the long side itself crosses the edge, so the crop is cut to columns 240 to 255 and is
    // no longer square.
    expectEnds(angle->inputs[1], 240, 255);
    detectBox(1, 240, 50, 270, 60, 256, 128, &rowsPicture);
    // The height still comes from the uncut width of 30: padding (30 - 10) / 2 = 10 gives rows 40
    // to 69.
    expectEnds(angle->inputs[2], 40, 69);
}

TEST_F(OrientationTest, CropValuesAreRawGreyLevels) {
    const std::vector<Record> r = detectBox(1, 100, 100, 200, 200);
    ASSERT_EQ(r.size(), 1u);
    // The plain picture is 100 everywhere, so any scaling or mean subtraction before the model
    // would show here.
    for (float v : angle->inputs[0]) ASSERT_EQ(v, 100.0f);
}

TEST_F(OrientationTest, FailedAngleRunLeavesThatAngleAtZeroOnly) {
    // A usable direction is set on purpose: the failing return code alone must keep the angle at
    // 0, where this output would give -22.5.
    angle->outputs["mobilenetv3_small/Tanh"] = {0.0f, 1.0f};
    angle->runResult = -1;
    std::vector<Record> r = detectBox(1, 100, 100, 200, 200);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].angle, 0.0f);
    const auto grey = zovtest::toSmartArray(zovtest::GreyImage(1024, 512, 100));
    angle->runResult = 0;
    angle->outputs["mobilenetv3_small/Tanh"] = {0.5f};  // one float is not enough
    // Called directly, not through detectBox, whose clearAll would drop the session and spoil the
    // single-creation check below.
    r = recordsOf(LoomixProcess::multiBarcodeDetect(grey, 512, 1024, 0, false));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].angle, 0.0f);
    angle->outputs.clear();
    r = recordsOf(LoomixProcess::multiBarcodeDetect(grey, 512, 1024, 0, false));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].angle, 0.0f);
    EXPECT_TRUE(LoomixProcess::hasAngleSession());
    EXPECT_EQ(angleCreated, 1);
    // Each of the three failures reached the model, and none of them cost the session or the
    // region.
    EXPECT_EQ(angle->runs, 3);
}

TEST_F(OrientationTest, EachRegionGetsItsOwnAngle) {
    writeFile("anchors.bin", anchorBytes({anchorForBox(100, 100, 200, 200, 1024, 512),
                                          anchorForBox(400, 100, 500, 200, 1024, 512)}));
    setScores({classScore(1, 0.9f), classScore(5, 0.8f)});
    // The angle model's answer depends on the crop it sees.
    zovtest::GreyImage picture(1024, 512, 40);
    for (int y = 0; y < 512; ++y)
        for (int x = 300; x < 1024; ++x) picture.at(x, y) = 220;
    // The left box sees grey 40 and answers (-1, 0); the right box lies beyond column 300, sees
    // 220 and answers (0, -1). Mixed-up crops or angles would swap the results.
    angle->answer = [](const std::vector<float>& in) {
        std::map<std::string, std::vector<float>> out;
        out["mobilenetv3_small/Tanh"] = in[0] > 128 ? std::vector<float>{0, -1} : std::vector<float>{-1, 0};
        return out;
    };
    const std::vector<Record> r =
        recordsOf(LoomixProcess::multiBarcodeDetect(zovtest::toSmartArray(picture), 512, 1024, 0, false));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_FLOAT_EQ(r[0].angle, -45.0f);  // QR Code, (-1, 0)
    EXPECT_FLOAT_EQ(r[1].angle, -135.0f);  // one-dimensional, (0, -1)
    EXPECT_EQ(angle->runs, 2);
}

TEST_F(OrientationTest, ModelWhoseInputIsNot128SquareGivesNoAngle) {
    angle->outputs["mobilenetv3_small/Tanh"] = {0.0f, 1.0f};
    angle->inputDims = {1, 1, 64, 64};
    const std::vector<Record> r = detectBox(1, 100, 100, 200, 200);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].angle, 0.0f);
    // The input shape is checked before running, so the model is never fed a crop of the wrong
    // size.
    EXPECT_EQ(angle->runs, 0);
}

TEST_F(OrientationTest, ExceptionInTheAngleModelEndsTheDetectionAndDropsTheSessions) {
    angle->throwOnRun = true;
    EXPECT_TRUE(detectBox(1, 100, 100, 200, 200).empty());
    // Unlike an error code, an exception discards the whole result and both sessions. These checks
    // must precede the next detectBox, which clears the sessions itself.
    EXPECT_FALSE(LoomixProcess::hasDetectSession());
    EXPECT_FALSE(LoomixProcess::hasAngleSession());
    angle->throwOnRun = false;
    EXPECT_EQ(detectBox(1, 100, 100, 200, 200).size(), 1u);
}

// The region objects.

TEST_F(OrientationTest, ProcessTurnsEveryRecordIntoARegionInOrder) {
    writeFile("anchors.bin", anchorBytes({anchorForBox(100, 100, 200, 200, 1024, 512),
                                          anchorForBox(400, 100, 500, 200, 1024, 512)}));
    // Three classes pass on the first anchor, but an anchor yields two records at most, so the
    // third stays as an all-zero record. With the second anchor's 0.6 that makes four, in score
    // order.
    setScores({{0, 0.9f, 0.8f, 0.7f, 0, 0}, classScore(4, 0.6f)});
    angle->outputs["mobilenetv3_small/Tanh"] = {0.0f, 1.0f};
    const auto grey = zovtest::toSmartArray(zovtest::GreyImage(1024, 512, 100));
    const std::vector<Record> records = recordsOf(LoomixProcess::multiBarcodeDetect(grey, 512, 1024, 0, false));
    ASSERT_EQ(records.size(), 4u);

    zxing::Ref<MultipleBarcodeDetector> detector(new MultipleBarcodeDetector());
    EXPECT_EQ(detector->count, 0);
    EXPECT_EQ(detector->results->size(), 0);
    // The last two arguments differ from the direct call above, yet the regions must match its
    // records exactly.
    detector->process(false, grey, 512, 1024, 1, true);
    EXPECT_EQ(detector->count, 4);
    ASSERT_EQ(detector->results->size(), 4);
    for (int i = 0; i < 4; ++i) {
        const auto& region = detector->results[i];
        const Record& rec = records[static_cast<std::size_t>(i)];
        EXPECT_EQ(region->getRectLeftTopX(), rec.x);
        EXPECT_EQ(region->getRectLeftTopY(), rec.y);
        EXPECT_EQ(region->getRectWidth(), rec.w);
        EXPECT_EQ(region->getRectHeight(), rec.h);
        EXPECT_EQ(region->getRotateRectCenterX(), rec.cx);
        EXPECT_EQ(region->getRotateRectCenterY(), rec.cy);
        EXPECT_EQ(region->getRotateRectWidth(), rec.rw);
        EXPECT_EQ(region->getRotateRectAngle(), rec.angle);
        EXPECT_EQ(region->getReferenceBinScore(), rec.score);
        EXPECT_EQ(region->getReferenceBin(), rec.label);
    }
    EXPECT_EQ(detector->results[3]->getReferenceBin(), 4.0f);  // the second anchor
    // The all-zero record becomes a region too: process does not filter, so code walking the
    // results can meet an empty region with label 0.
    EXPECT_EQ(detector->results[2]->getReferenceBin(), 0.0f);  // the first anchor's third class

    // A second pass appends; clear empties.
    detector->process(false, grey, 512, 1024, 0, false);
    EXPECT_EQ(detector->results->size(), 8);
    detector->clear();
    EXPECT_EQ(detector->count, 0);
    EXPECT_EQ(detector->results->size(), 0);
}

TEST_F(OrientationTest, ProcessWithNothingFoundLeavesTheListEmpty) {
    writeFile("anchors.bin", anchorBytes({anchorForBox(100, 100, 200, 200, 1024, 512)}));
    // A score of 0.1 is below even the low threshold, so the model runs but no record comes back.
    setScores({classScore(1, 0.1f)});
    zxing::Ref<MultipleBarcodeDetector> detector(new MultipleBarcodeDetector());
    detector->process(false, zovtest::toSmartArray(zovtest::GreyImage(1024, 512, 100)), 512, 1024, 0, false);
    EXPECT_EQ(detector->count, 0);
    EXPECT_EQ(detector->results->size(), 0);
    detector->process(false, nullptr, 512, 1024, 0, false);
    EXPECT_EQ(detector->count, 0);
}

// Valid indexes run from 0 to size - 1; a null array has none, so the check can come before any
// access.
TEST(MultipleBarcodeDetectorTest, IndexValidity) {
    const auto records = zxing::makeSharedArray<float>(10);
    EXPECT_TRUE(MultipleBarcodeDetector::isIdxValid(records, 0));
    EXPECT_TRUE(MultipleBarcodeDetector::isIdxValid(records, 9));
    EXPECT_FALSE(MultipleBarcodeDetector::isIdxValid(records, 10));
    EXPECT_FALSE(MultipleBarcodeDetector::isIdxValid(records, -1));
    EXPECT_FALSE(MultipleBarcodeDetector::isIdxValid(nullptr, 0));
}

}  // namespace
}  // namespace detect_region_orientation_test
}  // namespace detecttest
