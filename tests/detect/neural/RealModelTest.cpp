// The whole road from bundle files to region records with real model
// files: small models built here in the runtime's FlatBuffers format and
// run by the runtime's own sessions. The detection model carries its head
// outputs channel-first and transposes them to anchor order, as a trained
// model does; the orientation model answers a fixed direction.

#include <gtest/gtest.h>

#include <cmath>

#include "detect/neural/DetectorTestSupport.h"
#include "predict/support/model_builder.h"
#include "predict/support/test_ops.h"
#include "support/GreyImage.h"

namespace detecttest {
namespace {

using tessaloom::predict::test::ModelBuilder;
using zxing::LoomixProcess;

constexpr int kCols = 512;
constexpr int kRows = 256;

struct DetectionHeads {
    std::vector<float> deltas;  // 4 per anchor, anchor order
    std::vector<float> scores;  // 6 per anchor
};

// A head of `width` values per anchor, computed channel-first [1, width,
// 1, A] by the node named `name` (the test operator adds 1 to a constant)
// and turned to [1, 1, A, width] by a final layout node, which the runtime
// offers under the name of its producer.
void addHead(ModelBuilder& b, const std::string& name, const std::vector<float>& perAnchor, int width) {
    const int anchors = static_cast<int>(perAnchor.size()) / width;
    std::vector<float> channelFirst(perAnchor.size());
    for (int a = 0; a < anchors; ++a)
        for (int c = 0; c < width; ++c)
            channelFirst[static_cast<std::size_t>(c * anchors + a)] = perAnchor[static_cast<std::size_t>(a * width + c)] - 1.0f;
    const uint32_t head = b.AddConstant({1, width, 1, anchors}, channelFirst);
    const uint32_t computed = b.AddTensor();
    b.AddOp(name, tessaloom::predict::test::kTestOpType, {head}, {computed});
    const uint32_t out = b.AddTensor();
    b.AddOp(name + "/to_anchor_order", tessaloom::predict::OpT_Nchw2Nhwc, {computed}, {out});
    b.MarkOutput(out);
}

std::vector<char> detectionModel(const DetectionHeads& heads, const std::string& deltaName = "Squeeze",
                                 const std::string& scoreName = "convert_scores", int inputSide = 320) {
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t in = b.AddInput({1, 1, inputSide, inputSide});
    const uint32_t seen = b.AddTensor();
    b.AddOp("input_seen", tessaloom::predict::test::kTestOpType, {in}, {seen});
    b.MarkOutput(seen);
    addHead(b, deltaName, heads.deltas, 4);
    addHead(b, scoreName, heads.scores, 6);
    const std::vector<uint8_t> bytes = b.Finish();
    return std::vector<char>(bytes.begin(), bytes.end());
}

// Answers (o0, o1) whatever the crop: the test operator adds 1.
std::vector<char> angleModel(float o0, float o1) {
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t in = b.AddInput({1, 1, 128, 128});
    const uint32_t seen = b.AddTensor();
    b.AddOp("input_seen", tessaloom::predict::test::kTestOpType, {in}, {seen});
    const uint32_t direction = b.AddConstant({1, 2}, {o0 - 1.0f, o1 - 1.0f});
    const uint32_t out = b.AddTensor();
    b.AddOp("mobilenetv3_small/Tanh", tessaloom::predict::test::kTestOpType, {direction}, {out});
    b.MarkOutput(out);
    b.MarkOutput(seen);
    const std::vector<uint8_t> bytes = b.Finish();
    return std::vector<char>(bytes.begin(), bytes.end());
}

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
}  // namespace detecttest
