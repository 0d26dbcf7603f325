// QR Code symbols seen in strong perspective, turned towards the camera
// about both axes: the far finder patterns look much smaller than the near
// one, the corner between them opens or closes, and a parallelogram through
// the three finders misses the far modules by whole modules.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>

#include "support/Degrade.h"
#include "support/SymbolRenderer.h"
#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/Exception.h"
#include "zxing/common/GlobalHistogramBinarizer.h"
#include "zxing/common/HybridBinarizer.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"
#include "zxing/qrcode/QRCodeReader.h"

using namespace zxing;
using zovtest::GreyImage;

namespace {

const std::string kText = "The quick brown fox jumps over the lazy dog 0123456789 and again the quick brown fox jumps";

std::string read(const GreyImage& img, bool hybrid) {
    Ref<LuminanceSource> source(new PlanarYUVLuminanceSource(zovtest::toSmartArray(img), img.width, img.height, 0, 0,
                                                             img.width, img.height, false));
    Ref<Binarizer> binarizer = hybrid ? Ref<Binarizer>(new HybridBinarizer(source))
                                      : Ref<Binarizer>(new GlobalHistogramBinarizer(source));
    Ref<BinaryBitmap> bitmap(new BinaryBitmap(binarizer));
    qrcode::QRCodeReader reader;
    try {
        Ref<Result> r = reader.decode(bitmap, DecodeHints::QR_HINT);
        return r->getText().empty() ? "<located only>" : r->getText()->getText();
    } catch (const zxing::Exception& e) {
        return std::string("<failed: ") + e.what() + ">";
    }
}

}  // namespace

class QRPerspectiveTest : public ::testing::TestWithParam<std::tuple<int, int, int>> {};

TEST_P(QRPerspectiveTest, Reads) {
    const auto [version, yaw, pitch] = GetParam();
    zovtest::RenderOptions o;
    o.moduleSize = 6;
    o.qrEcLevel = 'M';
    o.qrVersion = version;
    const std::string text = kText.substr(0, static_cast<std::size_t>(version) * 8);
    const GreyImage symbol = zovtest::render(zovtest::Symbology::QrCode, text, o).image;
    const GreyImage view = zovtest::pad(zovtest::tilt(symbol, yaw, pitch, 2.2, 255), 20);
    // The decode pipeline tries both binarizations; one must read, and
    // neither may read another text.
    const std::string hybrid = read(view, true);
    const std::string global = read(view, false);
    EXPECT_TRUE(hybrid == text || global == text) << "hybrid: " << hybrid << "\nglobal histogram: " << global;
    for (const std::string& got : {hybrid, global}) {
        if (got.rfind('<', 0) != 0) {
            EXPECT_EQ(got, text);
        }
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
