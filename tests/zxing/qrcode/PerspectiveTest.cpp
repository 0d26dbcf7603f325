// QR Code symbols seen in strong perspective, turned towards the camera
// about both axes: the far finder patterns look much smaller than the near
// one, the corner between them opens or closes, and a parallelogram through
// the three finders misses the far modules by whole modules.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "support/Degrade.h"
#include "support/SymbolRenderer.h"
#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/Exception.h"
#include "zxing/common/GlobalHistogramBinarizer.h"
#include "zxing/common/HybridBinarizer.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"
#include "zxing/pipeline/ReaderTestSupport.h"
#include "zxing/qrcode/QRCodeReader.h"

namespace qr_perspective_test {

using namespace zxing;
using zovtest::GreyImage;

namespace {

const std::string kText = "The quick brown fox jumps over the lazy dog 0123456789 and again the quick brown fox jumps";

// The text read, and the result's corner points.
std::string read(const GreyImage& img, bool hybrid, std::vector<zovtest::PointF>* corners = nullptr) {
    Ref<LuminanceSource> source(new PlanarYUVLuminanceSource(zovtest::toSmartArray(img), img.width, img.height, 0, 0,
                                                             img.width, img.height, false));
    Ref<Binarizer> binarizer = hybrid ? Ref<Binarizer>(new HybridBinarizer(source))
                                      : Ref<Binarizer>(new GlobalHistogramBinarizer(source));
    Ref<BinaryBitmap> bitmap(new BinaryBitmap(binarizer));
    qrcode::QRCodeReader reader;
    try {
        Ref<Result> r = reader.decode(bitmap, DecodeHints::QR_HINT);
        if (corners != nullptr) {
            const ResultPoints& points = r->getResultPoints();
            for (int i = 0; i < points.size(); ++i)
                if (!points[i].empty()) corners->push_back({points[i]->getX(), points[i]->getY()});
        }
        return r->getText().empty() ? "<located only>" : r->getText()->getText();
    } catch (const zxing::Exception& e) {
        return std::string("<failed: ") + e.what() + ">";
    }
}

}  // namespace

class QRPerspectiveTest : public ::testing::TestWithParam<std::tuple<int, int, int>> {};

// The second readings that follow the perspective go beyond the reader's
// reading: photos and camera frames with secondPriority.
TEST_P(QRPerspectiveTest, ReadsInPhotosAndSecondPriorityFrames) {
    readertest::ScopedSecondPriority tryHarder;
    const auto [version, yaw, pitch] = GetParam();
    zovtest::RenderOptions o;
    o.moduleSize = 6;
    o.qrEcLevel = 'M';
    o.qrVersion = version;
    const std::string text = kText.substr(0, static_cast<std::size_t>(version) * 8);
    const zovtest::RenderedSymbol symbol = zovtest::render(zovtest::Symbology::QrCode, text, o);
    zovtest::Homography tilt;
    const GreyImage view = zovtest::pad(zovtest::tilt(symbol.image, yaw, pitch, 2.2, 255, &tilt), 20);
    // The decode pipeline tries both binarizations; one must read, and
    // neither may read another text.
    std::vector<zovtest::PointF> hybridCorners, globalCorners;
    const std::string hybrid = read(view, true, &hybridCorners);
    const std::string global = read(view, false, &globalCorners);
    EXPECT_TRUE(hybrid == text || global == text) << "hybrid: " << hybrid << "\nglobal histogram: " << global;
    for (const std::string& got : {hybrid, global}) {
        if (got.rfind('<', 0) != 0) {
            EXPECT_EQ(got, text);
        }
    }
    // The corners of the grid that read lie on the symbol's corners, within
    // about a module of the far side.
    const std::vector<zovtest::PointF>& corners = hybrid == text ? hybridCorners : globalCorners;
    ASSERT_EQ(corners.size(), 4u);
    const double l = symbol.symbolLeft, t = symbol.symbolTop;
    const double r = l + symbol.modulesWide * symbol.moduleSize, b = t + symbol.matrixRows * symbol.moduleSize;
    for (zovtest::PointF c : {zovtest::PointF{l, t}, zovtest::PointF{r, t}, zovtest::PointF{r, b}, zovtest::PointF{l, b}}) {
        const zovtest::PointF want = tilt.map(c);
        double nearest = 1e9;
        for (zovtest::PointF got : corners) nearest = std::min(nearest, std::hypot(got.x - want.x - 20, got.y - want.y - 20));
        EXPECT_LT(nearest, 5.0) << "corner at " << want.x + 20 << ", " << want.y + 20;
    }
}

INSTANTIATE_TEST_SUITE_P(Views, QRPerspectiveTest,
                         ::testing::Combine(::testing::Values(2, 5, 8), ::testing::Values(30, 40),
                                            ::testing::Values(-20, 0, 15, 30)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int, int>>& i) {
                             const auto sign = [](int d) { return (d < 0 ? "Minus" : "Plus") + std::to_string(std::abs(d)); };
                             return "Version" + std::to_string(std::get<0>(i.param)) + "_Yaw" + sign(std::get<1>(i.param)) +
                                    "_Pitch" + sign(std::get<2>(i.param));
                         });

}  // namespace qr_perspective_test
