// Piecewise sampling of large QR Codes between their alignment patterns:
// exact on a flat symbol, refused without a grid to stand on, and the
// reading that makes bent and foreshortened large symbols decode.

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "support/Degrade.h"
#include "support/HardScenes.h"
#include "support/SymbolRenderer.h"
#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/Exception.h"
#include "zxing/common/HybridBinarizer.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"
#include "zxing/pipeline/ReaderTestSupport.h"
#include "zxing/qrcode/QRCodeReader.h"
#include "zxing/qrcode/detector/AlignmentGrid.h"

namespace qr_alignment_grid_test {

using namespace zxing;
using zovtest::GreyImage;

namespace {

std::string textOfLength(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back("abcdefghijklmnopqrstuvwxyz0123456789 :/.-"[(i * 7 + i / 3) % 41]);
    return s;
}

zovtest::RenderedSymbol renderVersion(int version, int moduleSize, const std::string& text) {
    zovtest::RenderOptions o;
    o.moduleSize = moduleSize;
    o.qrVersion = version;
    o.qrEcLevel = 'M';
    return zovtest::render(zovtest::Symbology::QrCode, text, o);
}

Ref<BitMatrix> binarised(const GreyImage& img) {
    Ref<LuminanceSource> source(new PlanarYUVLuminanceSource(zovtest::toSmartArray(img), img.width, img.height, 0, 0,
                                                             img.width, img.height, false));
    return Ref<BinaryBitmap>(new BinaryBitmap(Ref<Binarizer>(new HybridBinarizer(source))))->getBlackMatrix();
}

// The finder centre at grid position (gx, gy) of an upright rendered symbol.
ResultPoint centreAt(const zovtest::RenderedSymbol& s, float gx, float gy) {
    return ResultPoint(static_cast<float>(s.symbolLeft) + gx * static_cast<float>(s.moduleSize),
                       static_cast<float>(s.symbolTop) + gy * static_cast<float>(s.moduleSize));
}

}  // namespace

TEST(AlignmentGridTest, FlatSymbolSamplesExactlyItsModules) {
    for (int version : {7, 22, 40}) {
        SCOPED_TRACE(version);
        const zovtest::RenderedSymbol s = renderVersion(version, 3, textOfLength(40));
        const int d = s.modulesWide;
        const float far = static_cast<float>(d) - 3.5f;
        Ref<PerspectiveTransform> outer;
        Ref<BitMatrix> grid =
            qrcode::AlignmentGrid::sample(binarised(s.image), centreAt(s, 3.5f, 3.5f), centreAt(s, far, 3.5f),
                                          centreAt(s, 3.5f, far), 3.0f, d, &outer);
        ASSERT_FALSE(grid.empty());
        ASSERT_EQ(grid->getWidth(), d);
        int wrong = 0;
        for (int y = 0; y < d; ++y)
            for (int x = 0; x < d; ++x) wrong += grid->get(x, y) != s.isDark(x, y) ? 1 : 0;
        EXPECT_EQ(wrong, 0);
        // The outer map puts the symbol's corner where it was drawn.
        ASSERT_FALSE(outer.empty());
        SmartArray<float> corner(2);
        corner[0] = static_cast<float>(d);
        corner[1] = static_cast<float>(d);
        outer->transformPoints(corner);
        EXPECT_NEAR(corner[0], s.symbolLeft + d * 3, 1.5);
        EXPECT_NEAR(corner[1], s.symbolTop + d * 3, 1.5);
    }
}

TEST(AlignmentGridTest, RefusesWithoutAGridToStandOn) {
    const zovtest::RenderedSymbol s = renderVersion(10, 3, textOfLength(60));
    const int d = s.modulesWide;
    const float far = static_cast<float>(d) - 3.5f;
    const Ref<BitMatrix> matrix = binarised(s.image);
    const ResultPoint tl = centreAt(s, 3.5f, 3.5f), tr = centreAt(s, far, 3.5f), bl = centreAt(s, 3.5f, far);
    // Versions under 7 have one alignment pattern at most; the count must
    // be a QR Code's; the module size must be a size.
    for (int dimension : {41, 25, d + 2, 181}) {
        SCOPED_TRACE(dimension);
        EXPECT_TRUE(qrcode::AlignmentGrid::sample(matrix, tl, tr, bl, 3.0f, dimension).empty());
    }
    EXPECT_TRUE(qrcode::AlignmentGrid::sample(matrix, tl, tr, bl, 0.0f, d).empty());
    EXPECT_TRUE(qrcode::AlignmentGrid::sample(Ref<BitMatrix>(), tl, tr, bl, 3.0f, d).empty());
    // Finders on a blank page: no alignment pattern is seen, nothing is guessed.
    const Ref<BitMatrix> blank = binarised(GreyImage(s.image.width, s.image.height, 230));
    EXPECT_TRUE(qrcode::AlignmentGrid::sample(blank, tl, tr, bl, 3.0f, d).empty());
}

// Bent labels seen at an angle: the projective map through the finders and
// one alignment pattern misses the far modules; the piecewise reading
// follows them. Beyond the reader's own reading: photos only here.
class BentLargeSymbolTest : public ::testing::TestWithParam<std::tuple<int, double, double>> {};

TEST_P(BentLargeSymbolTest, ReadsInPhotoMode) {
    const auto [version, depth, yaw] = GetParam();
    const std::string text = textOfLength(300);
    const zovtest::RenderedSymbol s = renderVersion(version, 5, text);
    GreyImage img = zovtest::tilt(zovtest::curl(s.image, depth), yaw, 6.0, 3.0);
    img = zovtest::pad(zovtest::gaussianBlur(img, 0.8), 20, 255);
    readertest::ScopedDecodeModes photo(true);
    readertest::ScopedSecondPriority notFrame(false);
    Ref<BinaryBitmap> bitmap = readertest::bitmapOf(img, true);
    qrcode::QRCodeReader reader;
    std::string got;
    try {
        Ref<Result> r = reader.decode(bitmap, DecodeHints::QR_HINT);
        if (!r->getText().empty()) got = r->getText()->getText();
    } catch (const zxing::Exception&) {
    }
    EXPECT_EQ(got, text);
}

INSTANTIATE_TEST_SUITE_P(CurledAndTilted, BentLargeSymbolTest,
                         ::testing::Values(std::make_tuple(20, 0.06, 15.0), std::make_tuple(30, 0.05, -20.0),
                                           std::make_tuple(40, 0.04, 10.0)));

// A camera frame without secondPriority keeps the reader's one reading.
TEST(BentLargeSymbolBudgetTest, CameraFrameWithoutSecondPriorityDoesNotSampleByAlignmentGrid) {
    const std::string text = textOfLength(300);
    const zovtest::RenderedSymbol s = renderVersion(30, 5, text);
    GreyImage img = zovtest::tilt(zovtest::curl(s.image, 0.05), -20.0, 6.0, 3.0);
    img = zovtest::pad(zovtest::gaussianBlur(img, 0.8), 20, 255);
    readertest::ScopedDecodeModes camera(false);
    readertest::ScopedSecondPriority notSecond(false);
    Ref<BinaryBitmap> bitmap = readertest::bitmapOf(img, true);
    qrcode::QRCodeReader reader;
    std::string got;
    try {
        Ref<Result> r = reader.decode(bitmap, DecodeHints::QR_HINT);
        if (!r->getText().empty()) got = r->getText()->getText();
    } catch (const zxing::Exception&) {
    }
    EXPECT_EQ(got, "");
}

// Blur leaves a lone module's centre short of the binarizer's threshold;
// judged against its neighbours from the grey picture it still reads right.
TEST(AlignmentGridTest, GreyPictureJudgesBlurredModulesBetterThanTheMatrix) {
    const zovtest::RenderedSymbol s = renderVersion(30, 3, textOfLength(500));
    const GreyImage blurred = zovtest::addNoise(zovtest::gaussianBlur(s.image, 1.3), 4.0, 7u);
    Ref<LuminanceSource> source(new PlanarYUVLuminanceSource(
        zovtest::toSmartArray(blurred), blurred.width, blurred.height, 0, 0, blurred.width, blurred.height, false));
    const Ref<BitMatrix> matrix =
        Ref<BinaryBitmap>(new BinaryBitmap(Ref<Binarizer>(new HybridBinarizer(source))))->getBlackMatrix();
    const int d = s.modulesWide;
    const float far = static_cast<float>(d) - 3.5f;
    auto errors = [&](const LuminanceSource* grey) {
        Ref<BitMatrix> grid = qrcode::AlignmentGrid::sample(matrix, centreAt(s, 3.5f, 3.5f), centreAt(s, far, 3.5f),
                                                            centreAt(s, 3.5f, far), 3.0f, d, nullptr, grey);
        if (grid.empty()) return d * d;
        int wrong = 0;
        for (int y = 0; y < d; ++y)
            for (int x = 0; x < d; ++x) wrong += grid->get(x, y) != s.isDark(x, y) ? 1 : 0;
        return wrong;
    };
    const int fromMatrix = errors(nullptr);
    const int fromGrey = errors(source.get());
    EXPECT_LT(fromGrey * 10, fromMatrix) << fromGrey << " against " << fromMatrix;
    EXPECT_LT(fromGrey, d * d / 200);
    // A grey picture of another size than the matrix is not used.
    const GreyImage other(blurred.width + 1, blurred.height, 128);
    Ref<LuminanceSource> otherSource(new PlanarYUVLuminanceSource(
        zovtest::toSmartArray(other), other.width, other.height, 0, 0, other.width, other.height, false));
    EXPECT_EQ(errors(otherSource.get()), fromMatrix);
}

}  // namespace qr_alignment_grid_test
