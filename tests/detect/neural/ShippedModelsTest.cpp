// The models shipped in the resource bundle, through the public API:
// pictures that read only once detection finds, classifies and turns each
// code upright.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "api/ScanUtil/ScanUtil.h"
#include "api/ZovBitMap.h"
#include "detect/neural/LoomixProcess.h"
#include "platform/Bundle.h"
#include "platform/Image.h"
#include "support/Degrade.h"
#include "support/SymbolRenderer.h"

namespace detect_shipped_models_test {

namespace {

using zovtest::GreyImage;
using zovtest::RenderOptions;
using zovtest::Symbology;

const std::string kBundle = std::string(ZOV_RESOURCES_DIR) + "/" + platform::kResourceBundleName;

class ShippedModelsTest : public ::testing::Test {
protected:
    // A skip returns at once, so the test body does not run. GoogleTest still calls TearDown then,
    // which must therefore work when nothing was set here.
    void SetUp() override {
        if (!std::filesystem::exists(kBundle + "/detect.qx")) GTEST_SKIP() << "the bundle holds no detector models";
        platform::Bundle::setResourceBundlePath(kBundle);
        // Cleared after the path is set, so that nothing an earlier test loaded from another
        // bundle is used.
        ScanUtil::clearCachedBundle();
        zxing::LoomixProcess::clearAll();
    }
    void TearDown() override {
        zxing::LoomixProcess::clearAll();
        platform::Bundle::setResourceBundlePath("");
        ScanUtil::clearCachedBundle();
    }
};

platform::UIImagePtr picture(const GreyImage& img) {
    return platform::UIImage::fromGrey(img.pixels.data(), img.width, img.height);
}

GreyImage symbol(Symbology s, const std::string& text, int moduleSize) {
    RenderOptions opt;
    opt.moduleSize = moduleSize;
    opt.dataMatrixShape = zovtest::DataMatrixShape::Square;
    return zovtest::renderSymbol(s, text, opt);
}

TEST_F(ShippedModelsTest, MultiDecodeReadsFiveCodesOfFiveClassesInOnePicture) {
    struct Placed {
        Symbology symbology;
        std::string text;
        int moduleSize, x, y;
    };
    // The texts must be exactly what a reader reports. The EAN-13 therefore carries its check
    // digit: the first twelve digits weigh up to 96, and 4 more makes 100.
    const Placed codes[] = {
        {Symbology::QrCode, "first code of the scene", 10, 100, 100},
        {Symbology::DataMatrix, "second code", 12, 1300, 120},
        {Symbology::Aztec, "third code", 14, 800, 400},
        {Symbology::Pdf417, "fourth code", 4, 150, 700},
        {Symbology::Ean13, "9780201379624", 3, 1300, 720},
    };
    GreyImage scene(1920, 1080, 235);
    std::set<std::string> expected;
    for (const Placed& c : codes) {
        // Each code printed on a white label with a margin around it.
        zovtest::paste(scene, zovtest::pad(symbol(c.symbology, c.text, c.moduleSize), 30), c.x, c.y);
        expected.insert(c.text);
    }
    // 8191 is 2^13 - 1, a format mask with the thirteen lowest bits set.
    const ResultArrayPtr all = ZovBitMap::multiDecodeBitMapForImage(picture(scene), ZovScanOptions::createWithScanFormatType(8191, true));
    ASSERT_TRUE(all);
    std::set<std::string> read;
    // A set ignores the order of the results and repeated reads. A result without text adds an
    // empty string, which no placed code has, so it fails the comparison, as does a misread.
    for (std::size_t i = 0; i < all->size(); ++i) read.insert(all->at(i).asDict().getString("text").value_or(""));
    EXPECT_EQ(read, expected);
}

}  // namespace

}  // namespace detect_shipped_models_test
