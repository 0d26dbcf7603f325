// Light-on-dark codes (a screen in dark mode, a label printed white on
// black) in photo mode: after the usual road gives no text, the inverted
// picture is searched too. Camera frames without secondPriority keep their
// road, and pictures without a code give nothing.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "PipelineDecodeSupport.h"
#include "support/Degrade.h"
#include "support/SymbolRenderer.h"
#include "support/UpcEanDigits.h"
#include "zxing/DecodeMultiCodes.h"

namespace pipeline_light_on_dark_test {

using namespace zxing;
using namespace pipelinetest;
using zovtest::Symbology;

namespace {

struct InvertedCase {
    Symbology symbology;
    int moduleSize;
};

void PrintTo(const InvertedCase& c, std::ostream* os) { *os << zovtest::symbologyName(c.symbology); }

// The code drawn light on a dark ground with a margin of that ground around
// it, a little uneven and grainy, as a screen or a print gives it.
GreyImage lightOnDark(const InvertedCase& c) {
    zovtest::RenderOptions o;
    o.moduleSize = c.moduleSize;
    const GreyImage code = zovtest::renderSymbol(c.symbology, zovtest::sampleData(c.symbology), o);
    GreyImage scene = zovtest::placeOnCanvas(code, code.width + 140, code.height + 100, 70, 50, 255);
    scene = zovtest::contrast(zovtest::invert(scene), 25, 225);
    return zovtest::addNoise(scene, 4.0, 7);
}

// The text a reader gives: EAN-13 with its check digit.
std::string expectedText(Symbology s) {
    const std::string data = zovtest::sampleData(s);
    return s == Symbology::Ean13 ? data + zovtest::upcEanCheckDigit(data) : data;
}

class LightOnDark : public ::testing::TestWithParam<InvertedCase> {
protected:
    void SetUp() override { resetProcessState(); }
    void TearDown() override { resetProcessState(); }
};

TEST_P(LightOnDark, PhotoReadsTheInvertedCode) {
    const InvertedCase& c = GetParam();
    const GreyImage scene = lightOnDark(c);
    const Ref<Result> r = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(scene), photoOption(scene));
    EXPECT_EQ(textOf(r), expectedText(c.symbology));
}

// The detector's class of each symbology.
float labelOf(Symbology s) {
    switch (s) {
        case Symbology::QrCode: return 1.0f;
        case Symbology::Aztec: return 2.0f;
        case Symbology::DataMatrix: return 3.0f;
        case Symbology::Pdf417: return 4.0f;
        default: return 5.0f;
    }
}

// The detector runs once per picture: the inverted picture's readings use
// the regions found on the picture itself, and those regions read the code.
TEST_P(LightOnDark, PhotoDetectsOncePerPictureAndReadsTheRegion) {
    const InvertedCase& c = GetParam();
    const GreyImage scene = lightOnDark(c);
    // The code lies at (70, 50), its size is the canvas's less the margins.
    const float w = static_cast<float>(scene.width - 140), h = static_cast<float>(scene.height - 100);
    auto detector = scriptedDetector(scene, {regionRect(70 - 0.1f * w, 50 - 0.1f * h, 1.2f * w, 1.2f * h,
                                                        labelOf(c.symbology), 0.9f)});
    ScopedDetector scoped(detector);
    const Ref<Result> r = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(scene), photoOption(scene));
    EXPECT_EQ(textOf(r), expectedText(c.symbology));
    EXPECT_EQ(detector->seen.size(), 1u);
}

TEST_P(LightOnDark, CameraFramesWithoutSecondPriorityKeepTheirRoad) {
    const InvertedCase& c = GetParam();
    const GreyImage scene = lightOnDark(c);
    for (int frameCount : {0, 2, 4}) {
        const Ref<Result> r =
            DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(scene), cameraOption(scene, frameCount));
        EXPECT_FALSE(hasText(r)) << "frame " << frameCount << ": " << textOf(r);
    }
}

const InvertedCase kCases[] = {
    {Symbology::QrCode, 4},  {Symbology::DataMatrix, 5}, {Symbology::Aztec, 5},
    {Symbology::Ean13, 3},   {Symbology::Code128, 3},    {Symbology::Pdf417, 3},
};

INSTANTIATE_TEST_SUITE_P(SixSymbologies, LightOnDark, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<InvertedCase>& info) {
                             return std::string(zovtest::symbologyName(info.param.symbology));
                         });

// A dark picture with bright specks and stripes: it looks enough like a
// light-on-dark code for the inverted search to run, and gives no text.
TEST(LightOnDarkSearch, DarkPictureWithoutACodeGivesNothing) {
    resetProcessState();
    GreyImage scene(640, 480, 30);
    for (int y = 0; y < scene.height; ++y) {
        for (int x = 0; x < scene.width; ++x) {
            if ((x / 7 + y / 11) % 9 == 0 || ((x * 31 + y * 17) % 97) < 9) scene.at(x, y) = 210;
        }
    }
    scene = zovtest::addNoise(scene, 6.0, 3);
    EXPECT_TRUE(DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(scene), photoOption(scene)).empty());
    resetProcessState();
}

}  // namespace

}  // namespace pipeline_light_on_dark_test
