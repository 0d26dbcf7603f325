// The whole road from bundle files to region records with real model
// files: small models built here in the runtime's FlatBuffers format and
// run by the runtime's own sessions. The detection model carries its head
// outputs channel-first and transposes them to anchor order, as a trained
// model does; the orientation model answers a fixed direction.

#include <gtest/gtest.h>

#include <cmath>

#include "detect/neural/DetectorTestSupport.h"
#include "detect/neural/RealModels.h"
#include "support/GreyImage.h"

namespace detecttest {
namespace detect_real_model_test {
namespace {

using zxing::LoomixProcess;

constexpr int kCols = 512;
constexpr int kRows = 256;

class RealModelTest : public DetectorFixture {
protected:
    void SetUp() override {
        DetectorFixture::SetUp();
        tessaloom::predict::test::RegisterTestOp();
        LoomixProcess::setSessionFactory(nullptr);  // the runtime's sessions
        // Two boxes: a QR Code at (100, 50)-(180, 130) and a one-dimensional
        // symbol at (250, 100)-(450, 160); a third anchor scores nothing.
        anchors = {anchorForBox(100, 50, 180, 130, kCols, kRows), anchorForBox(250, 100, 450, 160, kCols, kRows),
                   anchorForBox(0, 0, 40, 40, kCols, kRows)};
        heads.deltas.assign(anchors.size() * 4, 0.0f);
        heads.scores = {0, 0.9f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.7f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f};
        writeFile("anchors.bin", anchorBytes(anchors));
    }

    std::vector<Record> detectOnce() {
        const auto grey = zovtest::toSmartArray(zovtest::GreyImage(kCols, kRows, 120));
        return recordsOf(LoomixProcess::multiBarcodeDetect(grey, kRows, kCols, 0, false));
    }

    std::vector<Anchor> anchors;
    DetectionHeads heads;
};

TEST_F(RealModelTest, BundleFilesToRegionRecords) {
    writeFile("detect.qx", detectionModel(heads));
    writeFile("angle.qx", angleModel(0.0f, 1.0f));
    std::vector<Record> r = detectOnce();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].label, 1.0f);
    EXPECT_FLOAT_EQ(r[0].score, 0.9f);
    EXPECT_EQ(r[0].x, 84);  // 100 - 16
    EXPECT_EQ(r[0].y, 34);
    EXPECT_EQ(r[0].w, 112);
    EXPECT_EQ(r[0].h, 112);
    EXPECT_FLOAT_EQ(r[0].angle, -22.5f);
    EXPECT_EQ(r[1].label, 5.0f);
    EXPECT_EQ(r[1].x, 210);  // 250 - 40
    EXPECT_EQ(r[1].y, 88);   // 100 - 12
    EXPECT_FLOAT_EQ(r[1].angle, -45.0f);

    // The load buffers are gone; the sessions keep their own model bytes
    // (under the address sanitizer a session reading freed bytes fails here).
    removeFile("detect.qx");
    removeFile("angle.qx");
    for (int i = 0; i < 2; ++i) {
        r = detectOnce();
        ASSERT_EQ(r.size(), 2u);
        EXPECT_FLOAT_EQ(r[0].angle, -22.5f);
    }
}

TEST_F(RealModelTest, OutputsUnderOtherNamesGiveNothingAndKeepTheSession) {
    writeFile("detect.qx", detectionModel(heads, "boxes", "convert_scores"));
    EXPECT_TRUE(detectOnce().empty());
    EXPECT_TRUE(LoomixProcess::hasDetectSession());
    LoomixProcess::clearAll();
    writeFile("detect.qx", detectionModel(heads, "Squeeze", "scores"));
    EXPECT_TRUE(detectOnce().empty());
    EXPECT_TRUE(LoomixProcess::hasDetectSession());
}

TEST_F(RealModelTest, ModelWithFewerAnchorsThanTheTableGivesNothing) {
    DetectionHeads two = heads;
    two.deltas.resize(8);
    two.scores.resize(12);
    writeFile("detect.qx", detectionModel(two));
    EXPECT_TRUE(detectOnce().empty());
    EXPECT_TRUE(LoomixProcess::hasDetectSession());
}

TEST_F(RealModelTest, ModelOfAnotherInputSizeGivesNothing) {
    writeFile("detect.qx", detectionModel(heads, "Squeeze", "convert_scores", 160));
    EXPECT_TRUE(detectOnce().empty());
}

TEST_F(RealModelTest, BrokenModelFilesGiveNothingAndAreTriedAgain) {
    std::vector<char> model = detectionModel(heads);
    writeFile("detect.qx", std::vector<char>(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(model.size() / 2)));
    EXPECT_TRUE(detectOnce().empty());
    EXPECT_FALSE(LoomixProcess::hasDetectSession());
    writeFile("detect.qx", std::string("not a model at all"));
    EXPECT_TRUE(detectOnce().empty());
    writeFile("detect.qx", model);
    writeFile("angle.qx", std::string("garbage"));
    const std::vector<Record> r = detectOnce();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].angle, 0.0f);  // the angle model could not be built
    EXPECT_FALSE(LoomixProcess::hasAngleSession());
}

}  // namespace
}  // namespace detect_real_model_test
}  // namespace detecttest
