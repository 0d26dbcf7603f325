// The detector end to end on rendered QR Codes: the sampled grid must equal
// the encoder's module matrix, through rotation, perspective and every
// sampling mode of the strategy state.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "DetectorTestSupport.h"
#include "support/Degrade.h"
#include "support/GreyImage.h"
#include "support/SymbolRenderer.h"
#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/DecodeHints.h"
#include "zxing/common/Exception.h"
#include "zxing/common/HybridBinarizer.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"
#include "zxing/qrcode/QRCodeReader.h"
#include "zxing/qrcode/Version.h"
#include "zxing/qrcode/detector/Detector.h"

namespace qr_detector_sampling_test {

using zxing::DecodeHints;
using zxing::DecodeMultiCodes;
using zxing::Ref;
using zxing::qrcode::Detector;
using zxing::qrcode::FinderPattern;
using namespace detectortest;

namespace {

Ref<zxing::BitMatrix> binarise(const zovtest::GreyImage& img) {
    Ref<zxing::LuminanceSource> source(new zxing::PlanarYUVLuminanceSource(
        zovtest::toSmartArray(img), img.width, img.height, 0, 0, img.width, img.height, false));
    Ref<zxing::BinaryBitmap> bitmap(
        new zxing::BinaryBitmap(Ref<zxing::Binarizer>(new zxing::HybridBinarizer(source))));
    return bitmap->getBlackMatrix();
}

zovtest::RenderedSymbol renderQr(int version, int moduleSize, int quietZone = 4) {
    zovtest::RenderOptions opt;
    opt.qrVersion = version;
    opt.moduleSize = moduleSize;
    opt.quietZone = quietZone;
    opt.qrEcLevel = 'M';
    return zovtest::render(zovtest::Symbology::QrCode, "DETECTOR " + std::to_string(version), opt);
}

// Modules where the sampled grid differs from the encoder's matrix.
int mismatches(const zovtest::RenderedSymbol& sym, const zxing::BitMatrix& bits) {
    if (bits.getWidth() != sym.modulesWide || bits.getHeight() != sym.modulesWide) return -1;
    int n = 0;
    for (int row = 0; row < sym.modulesWide; ++row)
        for (int col = 0; col < sym.modulesWide; ++col)
            if (bits.get(col, row) != sym.isDark(col, row)) ++n;
    return n;
}

Ref<zxing::DetectorResult> detect(const zovtest::GreyImage& img) {
    Ref<Detector> detector(new Detector(binarise(img)));
    return detector->detect(DecodeHints());
}

class DetectorSamplingTest : public ::testing::Test {
protected:
    void SetUp() override { StrategyStateGuard::clearFlags(); }
    StrategyStateGuard guard;
};

TEST_F(DetectorSamplingTest, UprightSymbolsOfSeveralVersions) {
    for (int version : {1, 2, 3, 5, 7, 10, 14, 22, 40}) {
        const auto sym = renderQr(version, version >= 22 ? 3 : 4);
        DecodeMultiCodes::qrDimension.clear();
        auto result = detect(sym.image);
        EXPECT_EQ(0, mismatches(sym, *result->getBits())) << "version " << version;
        // One attempt, one dimension.
        EXPECT_EQ(std::vector<int32_t>{sym.modulesWide}, DecodeMultiCodes::qrDimension) << version;
        EXPECT_NEAR(static_cast<float>(sym.moduleSize), result->getModelsize(), 0.25f) << version;
        // Points: bottom-left, top-left, top-right finder centres (and the
        // alignment pattern from version 2 on).
        auto points = result->getPoints();
        ASSERT_EQ(version == 1 ? 3 : 4, points.size()) << version;
        const float ms = static_cast<float>(sym.moduleSize);
        const float left = static_cast<float>(sym.symbolLeft), top = static_cast<float>(sym.symbolTop);
        const float far = static_cast<float>(sym.modulesWide) - 3.5f;
        EXPECT_NEAR(left + 3.5f * ms, points[0]->getX(), 1.0f);
        EXPECT_NEAR(top + far * ms, points[0]->getY(), 1.0f);
        EXPECT_NEAR(left + 3.5f * ms, points[1]->getX(), 1.0f);
        EXPECT_NEAR(top + 3.5f * ms, points[1]->getY(), 1.0f);
        EXPECT_NEAR(left + far * ms, points[2]->getX(), 1.0f);
        EXPECT_NEAR(top + 3.5f * ms, points[2]->getY(), 1.0f);
        // Corners: the symbol's outline, clockwise from top-left.
        auto corners = result->getCornerpoints();
        ASSERT_EQ(4, corners.size());
        const float size = static_cast<float>(sym.modulesWide) * ms;
        const float expected[4][2] = {{left, top}, {left + size, top}, {left + size, top + size}, {left, top + size}};
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(expected[k][0], corners[k]->getX(), 1.5f) << version << " corner " << k;
            EXPECT_NEAR(expected[k][1], corners[k]->getY(), 1.5f) << version << " corner " << k;
            // Strictly confirmed finder centres mark the first three corners.
            EXPECT_EQ(k < 3, corners[k]->getisPossible()) << version << " corner " << k;
        }
    }
}

TEST_F(DetectorSamplingTest, RotatedSymbolsSampleInTheirOwnOrientation) {
    for (int version : {1, 4, 9}) {
        const auto sym = renderQr(version, 5);
        for (double degrees : {90.0, 180.0, 270.0, 17.0, 33.0, 135.0, 301.0}) {
            auto img = zovtest::rotate(sym.image, degrees);
            auto result = detect(img);
            EXPECT_EQ(0, mismatches(sym, *result->getBits())) << "version " << version << ", " << degrees << " deg";
        }
    }
}

TEST_F(DetectorSamplingTest, PerspectiveViews) {
    struct View {
        double yaw, pitch;
    };
    // The ladder estimates the bottom-right alignment pattern from the three
    // finders as if the symbol were a parallelogram and accepts what it finds
    // within four modules of that estimate. Small versions follow steep
    // views; on large ones a steep view moves the pattern too far, and a
    // pattern-like cluster of data modules near the estimate can win, so
    // they get mild views only.
    const View steep[] = {{15, 0}, {0, 15}, {-12, 10}, {10, -12}, {10, 0}, {0, -10}, {8, 8}};
    const View mild[] = {{8, 8}, {0, -10}};
    struct Case {
        int version;
        const View* views;
        int count;
    };
    const Case cases[] = {{2, steep, 7}, {6, steep, 7}, {10, mild, 2}, {20, mild, 2}};
    for (const auto& tc : cases) {
        const auto sym = renderQr(tc.version, 6);
        for (int k = 0; k < tc.count; ++k) {
            const View& v = tc.views[k];
            auto img = zovtest::tilt(sym.image, v.yaw, v.pitch, 3.0);
            auto result = detect(img);
            EXPECT_EQ(0, mismatches(sym, *result->getBits()))
                << "version " << tc.version << ", yaw " << v.yaw << ", pitch " << v.pitch;
            EXPECT_EQ(4, result->getPoints().size());
        }
    }
}

TEST_F(DetectorSamplingTest, EverySamplingModeOfTheStrategyState) {
    struct Mode {
        const char* name;
        bool hybrid, secondPriority, specialMethod, singlePoint;
    };
    const Mode modes[] = {
        {"majority", false, false, false, false},
        {"single sample", true, false, false, false},
        {"single point", false, false, false, true},
        {"quadratic fit", false, true, true, false},
        {"quadratic fit, single sample", true, true, true, false},
        {"second priority alone", false, true, false, false},
    };
    for (int version : {1, 2, 7, 15}) {
        const auto sym = renderQr(version, 5);
        // Version 1 has no alignment pattern: its transform is affine.
        auto img = version == 1 ? zovtest::rotate(sym.image, 20.0) : zovtest::tilt(sym.image, 10, 8, 3.0);
        for (const auto& mode : modes) {
            DecodeMultiCodes::qrHybridMethod = mode.hybrid;
            DecodeMultiCodes::secondPriority = mode.secondPriority;
            DecodeMultiCodes::qrSpecialMethod = mode.specialMethod;
            DecodeMultiCodes::singlePoint = mode.singlePoint;
            auto result = detect(img);
            EXPECT_EQ(0, mismatches(sym, *result->getBits())) << "version " << version << ", " << mode.name;
            // The projective fallback of a failed fit does not leak.
            EXPECT_EQ(mode.specialMethod, DecodeMultiCodes::qrSpecialMethod);
        }
        StrategyStateGuard::clearFlags();
    }
}

TEST_F(DetectorSamplingTest, QuadraticFitFollowsABentSymbol) {
    // A symbol bent like a label on a can: the projective model drifts in the
    // middle, the fit over every alignment pattern follows the bend.
    const auto sym = renderQr(25, 4);
    const zovtest::GreyImage& src = sym.image;
    zovtest::GreyImage bent(src.width + 40, src.height, 255);
    const double cx = src.width / 2.0;
    for (int y = 0; y < bent.height; ++y)
        for (int x = 0; x < bent.width; ++x) {
            // Columns keep their place; rows sag toward the middle.
            const double sx = x - 20.0;
            const double sag = 14.0 * (1.0 - std::pow((sx - cx) / cx, 2.0));
            const double sy = y - sag * (static_cast<double>(y) / src.height);
            bent.at(x, y) = static_cast<uint8_t>(zovtest::sampleBilinear(src, sx + 0.5, sy + 0.5));
        }
    auto projective = detect(bent);
    DecodeMultiCodes::secondPriority = true;
    DecodeMultiCodes::qrSpecialMethod = true;
    auto fitted = detect(bent);
    const int projectiveErrors = mismatches(sym, *projective->getBits());
    const int fittedErrors = mismatches(sym, *fitted->getBits());
    EXPECT_GT(projectiveErrors, 0);
    EXPECT_LT(fittedErrors, projectiveErrors);
}

TEST_F(DetectorSamplingTest, NarrowAlignmentLadderForTheSpecialCase) {
    DecodeMultiCodes::qrSpecialCase = true;
    for (int version : {3, 4}) {
        const auto sym = renderQr(version, 4);
        auto result = detect(zovtest::tilt(sym.image, 10, 10, 2.0));
        EXPECT_EQ(0, mismatches(sym, *result->getBits())) << version;
        EXPECT_EQ(4, result->getPoints().size()) << version;
    }
}

TEST_F(DetectorSamplingTest, BottomRightAlignmentMissingUsesItsNeighbour) {
    // Version 7: alignment centres 6, 22, 38. Erase the bottom-right pattern
    // (module centre 38, 38) and put a copy five modules left of it.
    const auto sym = renderQr(7, 5);
    const int ms = sym.moduleSize;
    auto moduleX = [&](double col) { return sym.symbolLeft + static_cast<int>(col * ms); };
    auto moduleY = [&](double row) { return sym.symbolTop + static_cast<int>(row * ms); };
    auto img = zovtest::damage(sym.image, moduleX(36), moduleY(36), 5 * ms, 5 * ms);
    zovtest::fillRect(img, moduleX(31), moduleY(36), 5 * ms, 5 * ms, 0);
    zovtest::fillRect(img, moduleX(32), moduleY(37), 3 * ms, 3 * ms, 255);
    zovtest::fillRect(img, moduleX(33), moduleY(38), ms, ms, 0);
    auto result = detect(img);
    auto points = result->getPoints();
    ASSERT_EQ(4, points.size());
    // The neighbour at grid (22.5, 38.5).
    EXPECT_NEAR(sym.symbolLeft + 22.5 * ms, points[3]->getX(), 1.0);
    EXPECT_NEAR(sym.symbolTop + 38.5 * ms, points[3]->getY(), 1.0);
    // Only the damaged modules differ.
    EXPECT_LE(mismatches(sym, *result->getBits()), 50);

    // Without the neighbour either, the transform rests on the finders.
    auto bare = zovtest::damage(img, moduleX(20), moduleY(36), 5 * ms, 5 * ms);
    zovtest::fillRect(bare, moduleX(31), moduleY(36), 5 * ms, 5 * ms, 255);
    auto noAlignment = detect(bare);
    EXPECT_EQ(3, noAlignment->getPoints().size());
    EXPECT_LE(mismatches(sym, *noAlignment->getBits()), 50);
}

// Turned symbols under a mild perspective whose bottom-right alignment
// pattern is wiped out: the pattern left of it must be found along both
// symbol axes, not along the image axes, and the symbol must read.
struct TurnedCase {
    int version;
    double degrees, yaw, pitch;
};

void PrintTo(const TurnedCase& c, std::ostream* os) {
    *os << "version " << c.version << ", turned " << c.degrees << " deg, yaw " << c.yaw << ", pitch " << c.pitch;
}

std::string turnedCaseName(const ::testing::TestParamInfo<TurnedCase>& info) {
    const TurnedCase& c = info.param;
    auto signedInt = [](double v) {
        return (v < 0 ? std::string("minus") : std::string()) + std::to_string(static_cast<int>(std::lround(std::fabs(v))));
    };
    return "v" + std::to_string(c.version) + "_turned" + signedInt(c.degrees) + "_yaw" + signedInt(c.yaw) + "_pitch" +
           signedInt(c.pitch);
}

class TurnedSymbolNeighbourTest : public ::testing::TestWithParam<TurnedCase> {
protected:
    void SetUp() override { StrategyStateGuard::clearFlags(); }
    StrategyStateGuard guard;
};

TEST_P(TurnedSymbolNeighbourTest, NeighbourOfAMissingBottomRightAlignmentIsFound) {
    const TurnedCase& tc = GetParam();
    const auto sym = renderQr(tc.version, 5);
    const int ms = sym.moduleSize;
    const int d = sym.modulesWide;
    // The bottom-right alignment pattern covers modules d - 9 .. d - 5.
    auto img = zovtest::damage(sym.image, sym.symbolLeft + (d - 9) * ms, sym.symbolTop + (d - 9) * ms, 5 * ms, 5 * ms);
    zovtest::Homography turned, tilted;
    img = zovtest::rotate(img, tc.degrees, 255, &turned);
    img = zovtest::tilt(img, tc.yaw, tc.pitch, 3.0, 255, &tilted);
    const zovtest::Homography toImage = turned.then(tilted);

    // The neighbour's centre: column of the second-to-last alignment centre.
    const int column = zxing::qrcode::Version::getVersionForNumber(tc.version)->getAlignmentPatternCenters().rbegin()[1];
    const zovtest::PointF expected = toImage.map(
        {sym.symbolLeft + (column + 0.5) * ms, sym.symbolTop + (d - 6.5) * ms});

    auto result = detect(img);
    auto points = result->getPoints();
    ASSERT_EQ(4, points.size()) << "no alignment pattern accepted";
    EXPECT_NEAR(expected.x, points[3]->getX(), 1.5 * ms);
    EXPECT_NEAR(expected.y, points[3]->getY(), 1.5 * ms);
    // The erased pattern is not data: the grid matches but for those modules.
    EXPECT_LE(mismatches(sym, *result->getBits()), 25);

    zxing::qrcode::QRCodeReader reader;
    Ref<zxing::BinaryBitmap> bitmap(new zxing::BinaryBitmap(Ref<zxing::Binarizer>(new zxing::HybridBinarizer(
        Ref<zxing::LuminanceSource>(new zxing::PlanarYUVLuminanceSource(zovtest::toSmartArray(img), img.width,
                                                                       img.height, 0, 0, img.width, img.height,
                                                                       false))))));
    Ref<zxing::Result> read = reader.decode(bitmap, DecodeHints::QR_HINT);
    ASSERT_FALSE(read->getText().empty());
    EXPECT_EQ("DETECTOR " + std::to_string(tc.version), read->getText()->getText());
}

INSTANTIATE_TEST_SUITE_P(Versions7To20, TurnedSymbolNeighbourTest,
                         ::testing::Values(TurnedCase{7, 30, 5, 4}, TurnedCase{7, 55, -5, 5}, TurnedCase{7, 68, -4, 4},
                                           TurnedCase{10, 20, 5, -4}, TurnedCase{12, 48, 4, -5},
                                           TurnedCase{14, 65, 5, 5}, TurnedCase{17, 40, -5, 4},
                                           TurnedCase{20, 35, 4, 4}, TurnedCase{20, 60, -4, -4}),
                         turnedCaseName);

TEST_F(DetectorSamplingTest, PureSymbolIsReadAtAFixedPitch) {
    DecodeMultiCodes::pureBarcode = true;
    DecodeMultiCodes::photoMode = true;
    for (int version : {1, 3, 6}) {
        const auto sym = renderQr(version, 10, 0);  // the image is the symbol
        auto result = detect(sym.image);
        EXPECT_EQ(0, mismatches(sym, *result->getBits())) << version;
        EXPECT_EQ(3, result->getPoints().size());
    }
    // Pure sampling needs both flags.
    DecodeMultiCodes::photoMode = false;
    const auto sym = renderQr(2, 10, 0);
    EXPECT_EQ(4, detect(sym.image)->getPoints().size());
}

TEST_F(DetectorSamplingTest, PurePathSamplePositions) {
    DecodeMultiCodes::pureBarcode = true;
    DecodeMultiCodes::photoMode = true;
    // Centres 140 apart at module size 10: dimension 21. Image 100 high:
    // pitch 4, samples at 2, 6, ..., 82; nothing right of 84 is read.
    auto m = blank(100, 100);
    for (int k = 0; k < 21; ++k) fillRect(*m, 2 + 4 * k, 0, 1, 100, true);
    fillRect(*m, 86, 0, 14, 100, true);
    fillRect(*m, 6, 0, 1, 100, false);  // column 1 of the grid
    Ref<FinderPattern> tl(new FinderPattern(10, 10, 10, true));
    Ref<FinderPattern> tr(new FinderPattern(150, 10, 10, true));
    Ref<FinderPattern> bl(new FinderPattern(10, 150, 10, true));
    Detector detector(m);
    auto bits = detector.processFinderPatternInfo(tl, tr, bl, 10.0f)->getBits();
    ASSERT_EQ(21, bits->getWidth());
    for (int row = 0; row < 21; ++row)
        for (int col = 0; col < 21; ++col) EXPECT_EQ(col != 1, bits->get(col, row)) << col << "," << row;

    // 150 wide, 300 high, dimension 25: pitch 12. Columns 13..24 sample right
    // of the image (dark); column 12 samples x = 150, the row's spare bits.
    auto tall = blank(150, 300);
    Ref<FinderPattern> tr2(new FinderPattern(190, 10, 10, true));
    Ref<FinderPattern> bl2(new FinderPattern(10, 190, 10, true));
    Detector tallDetector(tall);
    auto grid = tallDetector.processFinderPatternInfo(tl, tr2, bl2, 10.0f)->getBits();
    ASSERT_EQ(25, grid->getWidth());
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 25; ++col) EXPECT_EQ(col >= 13, grid->get(col, row)) << col << "," << row;
}

TEST_F(DetectorSamplingTest, CornerPointsAreClampedIntoTheImage) {
    // A symbol whose quiet zone and outer modules are cut off by the image.
    const auto sym = renderQr(3, 6);
    const int cut = sym.symbolLeft + 2;  // two pixels of the symbol gone
    zovtest::GreyImage cropped(sym.image.width - cut, sym.image.height - cut);
    for (int y = 0; y < cropped.height; ++y)
        for (int x = 0; x < cropped.width; ++x) cropped.at(x, y) = sym.image.at(x + cut, y + cut);
    auto result = detect(cropped);
    auto corners = result->getCornerpoints();
    ASSERT_EQ(4, corners.size());
    EXPECT_FLOAT_EQ(0.0f, corners[0]->getX());
    EXPECT_FLOAT_EQ(0.0f, corners[0]->getY());
    EXPECT_FLOAT_EQ(0.0f, corners[3]->getX());
    EXPECT_FLOAT_EQ(0.0f, corners[1]->getY());
    for (int k = 0; k < 4; ++k) {
        EXPECT_GE(corners[k]->getX(), 0.0f);
        EXPECT_LE(corners[k]->getX(), static_cast<float>(cropped.width - 1));
        EXPECT_GE(corners[k]->getY(), 0.0f);
        EXPECT_LE(corners[k]->getY(), static_cast<float>(cropped.height - 1));
    }
}

TEST_F(DetectorSamplingTest, FramesOfACameraSizedImage) {
    // A 1080p frame with one symbol somewhere in it.
    const auto sym = renderQr(6, 7);
    auto frame = zovtest::placeOnCanvas(zovtest::rotate(sym.image, 12.0), 1920, 1080, 700, 300, 200);
    auto result = detect(frame);
    EXPECT_EQ(0, mismatches(sym, *result->getBits()));
}

TEST_F(DetectorSamplingTest, EachLadderRunPushesItsDimension) {
    // Finders of 2-pixel modules 800 pixels apart: the measured size gives
    // 409 modules, which no version has. The finders' stored estimates
    // decide the second run.
    auto m = blank(900, 900);
    drawFinder(*m, 20, 20, 2);
    drawFinder(*m, 820, 20, 2);
    drawFinder(*m, 20, 820, 2);
    struct Case {
        float estimate;
        std::vector<int32_t> pushed;
        int dimension;  // 0: both runs fail
    };
    const Case cases[] = {
        {6.0f, {409, 141}, 141},  // 133 + 7 = 140, rounded up to 141
        {1.0f, {409, 809}, 0},    // both beyond version 40
    };
    for (const auto& tc : cases) {
        DecodeMultiCodes::qrDimension.clear();
        std::vector<Ref<FinderPattern>> triple = {Ref<FinderPattern>(new FinderPattern(27, 827, tc.estimate, true)),
                                                  Ref<FinderPattern>(new FinderPattern(27, 27, tc.estimate, true)),
                                                  Ref<FinderPattern>(new FinderPattern(827, 27, tc.estimate, true))};
        Ref<zxing::qrcode::FinderPatternInfo> info(new zxing::qrcode::FinderPatternInfo(triple));
        Detector detector(m);
        if (tc.dimension == 0) {
            EXPECT_THROW(detector.processFinderPatternInfo2(info), zxing::ReaderException);
        } else {
            EXPECT_EQ(tc.dimension, detector.processFinderPatternInfo2(info)->getBits()->getWidth());
        }
        EXPECT_EQ(tc.pushed, DecodeMultiCodes::qrDimension) << tc.estimate;
    }
    // A clean symbol needs one run only.
    const auto sym = renderQr(5, 4);
    DecodeMultiCodes::qrDimension.clear();
    detect(sym.image);
    EXPECT_EQ(std::vector<int32_t>{37}, DecodeMultiCodes::qrDimension);
}

}  // namespace

}  // namespace qr_detector_sampling_test
