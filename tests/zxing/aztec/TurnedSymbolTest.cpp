// Aztec symbols turned by any angle, not only near quarter turns: the bull's
// eye is walked toward its corners wherever they point.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "AztecTestUtil.h"
#include "support/Degrade.h"

namespace aztec_turned_symbol_test {

using namespace zxing;
using namespace aztectest;
using zovtest::GreyImage;
using zovtest::RenderedSymbol;
using zovtest::Symbology;

namespace {

struct Case {
    int size;  // Zint size: 1..4 compact, 5.. full range
    double degrees;
    int moduleSize;
    uint8_t background;  // what the turn uncovers: white, or black as in a turned crop
    double blur;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << "size " << c.size << " turned " << c.degrees << " module " << c.moduleSize << " background "
        << int(c.background) << " blur " << c.blur;
}

class AztecTurned : public ::testing::TestWithParam<Case> {};

TEST_P(AztecTurned, Decodes) {
    ScopedModes modes(true);
    const Case c = GetParam();
    const std::string data = sampleText(8 + c.size * 4);
    RenderedSymbol s = zovtest::render(Symbology::Aztec, data, aztecOptions(c.moduleSize, c.size));
    GreyImage img = zovtest::rotate(zovtest::pad(s.image, 3 * c.moduleSize), c.degrees, c.background);
    if (c.blur > 0) img = zovtest::gaussianBlur(img, c.blur);
    Ref<Result> r = decodeImage(img);
    EXPECT_EQ(textOf(r), data);
}

std::vector<Case> cases() {
    std::vector<Case> out;
    for (int size : {1, 3, 6, 12})
        for (double degrees : {12.0, 27.0, 45.0, 62.0, 81.0, 137.0, 213.0, 308.0})
            out.push_back({size, degrees, 4, 255, 0.0});
    // Turned by a couple of degrees only: the diagonal walk can miss a ring
    // of a full-range bull's eye there.
    for (int size : {6, 8, 12})
        for (double degrees : {2.5, -3.0}) out.push_back({size, degrees, 4, 255, 0.0});
    // Small modules, blur, and the black corners of a turned crop.
    for (double degrees : {20.0, 38.0, 71.0}) {
        out.push_back({2, degrees, 3, 255, 0.0});
        out.push_back({7, degrees, 4, 255, 0.8});
        out.push_back({4, degrees, 4, 0, 0.0});
    }
    return out;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    const Case& c = info.param;
    const int tenths = static_cast<int>(std::lround(c.degrees * 10));
    std::string turned = (tenths < 0 ? "Minus" : "") + std::to_string(std::abs(tenths) / 10);
    if (tenths % 10 != 0) turned += "_" + std::to_string(std::abs(tenths) % 10);
    std::string name = (c.size <= 4 ? "Compact" + std::to_string(c.size) : "Full" + std::to_string(c.size - 4)) +
                       "_Turned" + turned + "_Module" +
                       std::to_string(c.moduleSize);
    if (c.background == 0) name += "_BlackCorners";
    if (c.blur > 0) name += "_Blurred";
    return name;
}

INSTANTIATE_TEST_SUITE_P(Pictures, AztecTurned, ::testing::ValuesIn(cases()), caseName);

}  // namespace

}  // namespace aztec_turned_symbol_test
