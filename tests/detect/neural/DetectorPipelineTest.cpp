// The neural detector in the decode pipeline: with the model files in the
// bundle it is the pipeline's detector, and a region its (scripted) model
// points at is rectified and read by the reader of its class, in single-
// and multi-code decoding. Camera frames are used because without a region
// they take no full-image road, so a text proves the detector's region.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "detect/neural/DetectorTestSupport.h"
#include "detect/neural/NeuralRegionDetector.h"
#include "detect/neural/RealModels.h"
#include "zxing/pipeline/PipelineDecodeSupport.h"

namespace detecttest {
namespace detector_pipeline_test {
namespace {

using pipelinetest::pasteTurned;
using pipelinetest::PlacedCode;
using zovtest::GreyImage;
using zovtest::Symbology;
using zxing::ArrayRef;
using zxing::DecodeMultiCodes;
using zxing::Ref;
using zxing::Result;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Draws a symbol turned counter-clockwise (as displayed) by `degrees`, centred
// at (cx, cy); its corners in frame coordinates.
PlacedCode place(GreyImage& frame, Symbology s, const std::string& text, const zovtest::RenderOptions& options,
                 double cx, double cy, double degrees = 0.0) {
    const zovtest::RenderedSymbol r = zovtest::render(s, text, options);
    PlacedCode placed;
    placed.text = text;
    placed.corners = pasteTurned(frame, r, r.image, cx, cy, degrees);
    placed.moduleSize = options.moduleSize;
    return placed;
}

Anchor anchorOver(const PlacedCode& code) {
    return anchorForBox(code.minX(), code.minY(), code.maxX(), code.maxY(), kWidth, kHeight);
}

struct ClassCase {
    const char* name;
    Symbology symbology;
    int label;
    zovtest::RenderOptions options;
    const char* textA;
    const char* textB;
};

void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.name; }

zovtest::RenderOptions withModule(int m) {
    zovtest::RenderOptions o;
    o.moduleSize = m;
    return o;
}

zovtest::RenderOptions qrOptions() {
    zovtest::RenderOptions o = withModule(4);
    o.qrEcLevel = 'M';
    return o;
}

zovtest::RenderOptions pdfOptions() {
    zovtest::RenderOptions o = withModule(2);
    o.pdf417Columns = 3;
    return o;
}

class PipelineFixture : public DetectorFixture {
protected:
    void SetUp() override {
        DetectorFixture::SetUp();
        pipelinetest::resetProcessState();
        // The QR Code ladder waits for the detector, as for any other class.
        DecodeMultiCodes::setIsQRFirst(false);
        writeFile("detect.qx", "scripted detection model");
    }
    void TearDown() override {
        DecodeMultiCodes::setIsQRFirst(true);
        pipelinetest::resetProcessState();
        DetectorFixture::TearDown();
    }

    Ref<Result> decodeSingle(const GreyImage& frame) {
        return DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), pipelinetest::cameraOption(frame, 0));
    }
    std::vector<std::string> decodeMulti(const GreyImage& frame) {
        const ArrayRef<Ref<Result>> all =
            DecodeMultiCodes::decodeMultiCode(zovtest::toSmartArray(frame), pipelinetest::cameraOption(frame, 0));
        std::vector<std::string> texts;
        for (int i = 0; i < all.size(); ++i) texts.push_back(pipelinetest::textOf(all[i]));
        std::sort(texts.begin(), texts.end());
        return texts;
    }

    // Detection on the whole (unpadded 4:3) frame.
    pipelinetest::FixedClockDigit clock{1};
};

class DetectorRoadTest : public PipelineFixture, public ::testing::WithParamInterface<ClassCase> {};

TEST_P(DetectorRoadTest, TheRegionTheModelPointsAtIsReadByItsClassReader) {
    const ClassCase& c = GetParam();
    GreyImage frame = pipelinetest::backgroundFrame(kWidth, kHeight, 215);
    const PlacedCode a = place(frame, c.symbology, c.textA, c.options, 170, 240);
    const PlacedCode b = place(frame, c.symbology, c.textB, c.options, 470, 240);
    writeFile("anchors.bin", anchorBytes({anchorOver(a), anchorOver(b)}));
    ASSERT_TRUE(zxing::NeuralRegionDetector::modelsPresent());
    ASSERT_NE(zxing::RegionDetector::active(), nullptr);

    // Nothing found: camera frames read nothing.
    setScores({classScore(c.label, 0.1f), classScore(c.label, 0.1f)});
    EXPECT_FALSE(pipelinetest::hasText(decodeSingle(frame)));
    EXPECT_TRUE(decodeMulti(frame).empty());
    const int runsBefore = detect->runs;
    EXPECT_GE(runsBefore, 2);

    // Single: the region the model scores is the one read.
    setScores({classScore(c.label, 0.9f), classScore(c.label, 0.1f)});
    Ref<Result> r = decodeSingle(frame);
    EXPECT_EQ(pipelinetest::textOf(r), c.textA);
    EXPECT_NEAR(zxing::DetectorRotate::left, std::max(0.0, a.minX() - (a.maxX() - a.minX()) / 5), 2.0);
    setScores({classScore(c.label, 0.1f), classScore(c.label, 0.9f)});
    r = decodeSingle(frame);
    EXPECT_EQ(pipelinetest::textOf(r), c.textB);
    EXPECT_NEAR(zxing::DetectorRotate::top, std::max(0.0, b.minY() - (b.maxY() - b.minY()) / 5), 2.0);

    // Multi: every region.
    setScores({classScore(c.label, 0.9f), classScore(c.label, 0.8f)});
    EXPECT_EQ(decodeMulti(frame), (std::vector<std::string>{c.textA, c.textB}));
    EXPECT_GT(detect->runs, runsBefore);
    EXPECT_EQ(detectCreated, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Classes, DetectorRoadTest,
    ::testing::Values(ClassCase{"QrCode", Symbology::QrCode, 1, qrOptions(), "first region", "second region"},
                      ClassCase{"Aztec", Symbology::Aztec, 2, withModule(4), "AZTEC LEFT", "AZTEC RIGHT"},
                      ClassCase{"DataMatrix", Symbology::DataMatrix, 3, withModule(4), "DM LEFT", "DM RIGHT"},
                      ClassCase{"Pdf417", Symbology::Pdf417, 4, pdfOptions(), "PDF LEFT", "PDF RIGHT"},
                      ClassCase{"Code128", Symbology::Code128, 5, withModule(2), "LEFT-128", "RIGHT-128"},
                      ClassCase{"Ean13", Symbology::Ean13, 5, withModule(2), "4006381333931", "9780201379624"}),
    [](const auto& info) { return std::string(info.param.name); });

// The angle model's answer turns the crop upright: a one-dimensional symbol
// turned by 45 degrees (beyond what reading along slopes recovers) is read
// when the model says (cos 90, sin 90), the angle doubled for a symbol that
// reads both ways up.
TEST_F(PipelineFixture, TheAngleModelsAnswerTurnsTheRegionUpright) {
    writeFile("angle.qx", "scripted angle model");
    GreyImage frame = pipelinetest::backgroundFrame(kWidth, kHeight, 215);
    const PlacedCode code = place(frame, Symbology::Code128, "TURNED-128", withModule(3), 320, 240, 45.0);
    writeFile("anchors.bin", anchorBytes({anchorOver(code)}));
    setScores({classScore(5, 0.9f)});

    angle->outputs["mobilenetv3_small/Tanh"] = {1.0f, 0.0f};  // upright: not read
    EXPECT_FALSE(pipelinetest::hasText(decodeSingle(frame)));

    const float phi = static_cast<float>(90.0 * 3.14159265358979323846 / 180.0);
    angle->outputs["mobilenetv3_small/Tanh"] = {std::cos(phi), std::sin(phi)};
    EXPECT_EQ(pipelinetest::textOf(decodeSingle(frame)), "TURNED-128");
    EXPECT_GE(angle->runs, 2);
}

// The same road with model files the runtime runs: a PDF417 symbol turned
// by 90 degrees is scored by the detection model, and the orientation
// model's (-1, 0) gives a = 180 x 0.5 = 90, stored -90, which turns the crop
// upright. Told (1, 0) instead, the crop stays on its side and is not read.
TEST_F(PipelineFixture, RealModelFilesDriveThePipeline) {
    tessaloom::predict::test::RegisterTestOp();
    zxing::LoomixProcess::setSessionFactory(nullptr);
    GreyImage frame = pipelinetest::backgroundFrame(kWidth, kHeight, 215);
    const PlacedCode code = place(frame, Symbology::Pdf417, "REAL MODELS", pdfOptions(), 320, 240, 90.0);
    const PlacedCode other = place(frame, Symbology::Pdf417, "NOT THIS ONE", pdfOptions(), 560, 240);
    writeFile("anchors.bin", anchorBytes({anchorOver(code), anchorOver(other)}));
    DetectionHeads heads;
    heads.deltas.assign(8, 0.0f);
    heads.scores = {0, 0, 0, 0, 0.8f, 0, 0, 0, 0, 0, 0.1f, 0};
    writeFile("detect.qx", detectionModel(heads));
    writeFile("angle.qx", angleModel(1.0f, 0.0f));
    EXPECT_FALSE(pipelinetest::hasText(decodeSingle(frame)));
    zxing::LoomixProcess::clearAll();
    writeFile("angle.qx", angleModel(-1.0f, 0.0f));
    EXPECT_EQ(pipelinetest::textOf(decodeSingle(frame)), "REAL MODELS");
    EXPECT_EQ(decodeMulti(frame), std::vector<std::string>{"REAL MODELS"});
    EXPECT_TRUE(zxing::LoomixProcess::hasAngleSession());
}

TEST_F(PipelineFixture, WithoutModelFilesThePipelineHasNoDetector) {
    removeFile("detect.qx");
    EXPECT_FALSE(zxing::NeuralRegionDetector::modelsPresent());
    EXPECT_EQ(zxing::RegionDetector::active(), nullptr);
    writeFile("detect.qx", "scripted detection model");
    EXPECT_EQ(zxing::RegionDetector::active(), nullptr);  // the anchors are missing too
    writeFile("anchors.bin", anchorBytes({anchorForBox(0, 0, 10, 10, kWidth, kHeight)}));
    EXPECT_NE(zxing::RegionDetector::active(), nullptr);
    // A detector installed by hand takes precedence.
    auto mine = std::make_shared<zxing::NeuralRegionDetector>();
    zxing::RegionDetector::setActive(mine);
    EXPECT_EQ(zxing::RegionDetector::active(), mine);
    zxing::RegionDetector::setActive(nullptr);
}

}  // namespace
}  // namespace detector_pipeline_test
}  // namespace detecttest
