// Zint renders under the degradations of a camera picture: small turns,
// perspective, blur, noise, uneven light and damage within the
// error-correction capacity; damage beyond it fails clearly.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/Degrade.h"
#include "zxing/datamatrix/DataMatrixTestUtil.h"

namespace datamatrix_degraded_symbol_test {

namespace {

using zovtest::GreyImage;

// Renders symbols with Zint, spoils the picture and decodes it with the photo strategy on,
// expecting either the exact text or no result. The degradations sit in one table, whose functions
// receive both the clean picture and the rendered symbol, since block damage needs the symbol's
// position and size. Each entry is crossed with four symbol sizes, 52 cases in all, and run
// through one parameterised test. A separate test applies damage that error correction can't
// repair and expects an empty result.
struct Degradation {
    const char* name;
    std::function<GreyImage(const GreyImage&, const zovtest::RenderedSymbol&)> apply;
};

// A white block over `share` of the symbol's width and height, in the middle.
GreyImage blockDamage(const zovtest::RenderedSymbol& s, double share) {
    // The share applies to each side, so the covered area is its square: 0.25 hides about 6% of
    // the symbol, 0.6 hides 36%. For 32 modules of 6 pixels and 0.25, the side is 48 pixels and
    // starts 72 pixels inside the symbol.
    const int w = static_cast<int>(s.modulesWide * s.moduleSize * share);
    const int h = static_cast<int>(s.matrixRows * s.moduleSize * share);
    const int x = s.symbolLeft + (s.modulesWide * s.moduleSize - w) / 2;
    const int y = s.symbolTop + (s.matrixRows * s.moduleSize - h) / 2;
    return zovtest::damage(s.image, x, y, w, h, 255);
}

const Degradation kDegradations[] = {
    {"Turned4Degrees", [](const GreyImage& g, const auto&) { return zovtest::rotate(g, 4); }},
    {"Turned11Degrees", [](const GreyImage& g, const auto&) { return zovtest::rotate(g, 11); }},
    {"TurnedMinus7Degrees", [](const GreyImage& g, const auto&) { return zovtest::rotate(g, -7); }},
    {"Turned30Degrees", [](const GreyImage& g, const auto&) { return zovtest::rotate(g, 30); }},
    {"Turned197Degrees", [](const GreyImage& g, const auto&) { return zovtest::rotate(g, 197); }},
    {"TiltedSideways", [](const GreyImage& g, const auto&) { return zovtest::tilt(g, 25, 0); }},
    {"TiltedBackwards", [](const GreyImage& g, const auto&) { return zovtest::tilt(g, 0, 20); }},
    {"TiltedAndTurned", [](const GreyImage& g, const auto&) { return zovtest::rotate(zovtest::tilt(g, 15, 10), 6); }},
    {"Blurred", [](const GreyImage& g, const auto&) { return zovtest::gaussianBlur(g, 1.2); }},
    {"Noisy", [](const GreyImage& g, const auto&) { return zovtest::addNoise(g, 12, 11); }},
    {"LowContrast", [](const GreyImage& g, const auto&) { return zovtest::contrast(g, 90, 170); }},
    {"ShrunkAndBlurred",
     [](const GreyImage& g, const auto&) { return zovtest::gaussianBlur(zovtest::scale(g, 0.7, zovtest::ScaleFilter::Area), 0.6); }},
    {"DamagedWithinCapacity", [](const GreyImage&, const auto& s) { return blockDamage(s, 0.25); }},
};

struct Case {
    int size;
    Degradation degradation;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; it has no
// readable form for the std::function inside.
void PrintTo(const Case& c, std::ostream* os) { *os << "size " << c.size << " " << c.degradation.name; }

class Degraded : public ::testing::TestWithParam<Case> {};

TEST_P(Degraded, StillDecodes) {
    dmtest::ScopedStrategy photo(true);
    const int number = GetParam().size;
    const std::string text = dmtest::textForSize(number, 3);
    const zovtest::RenderedSymbol s = dmtest::renderSize(number, text, 6, 3);
    auto d = dmtest::decode(GetParam().degradation.apply(s.image, s));
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->text, text);
}

std::vector<Case> cases() {
    std::vector<Case> out;
    // These are size numbers, not module counts; 27 is a rectangle.
    for (int size : {4, 10, 17, 27})
        for (const Degradation& d : kDegradations) out.push_back({size, d});
    return out;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    // GoogleTest needs unique names of letters, digits and underscores, so a minus sign has to be
    // spelled out in a degradation's name.
    return "Size" + std::to_string(info.param.size) + "_" + info.param.degradation.name;
}

INSTANTIATE_TEST_SUITE_P(DataMatrix, Degraded, ::testing::ValuesIn(cases()), caseName);

TEST(DataMatrixDamage, BeyondCapacityFailsClearly) {
    dmtest::ScopedStrategy photo(true);
    for (int number : {4, 10, 17}) {
        const zovtest::RenderedSymbol s = dmtest::renderSize(number, dmtest::textForSize(number), 6, 3);
        // Size 10 has 36 error-correction codewords among its 98 and can repair 18 wrong ones,
        // about 18%, while this block hides 36% of the area.
        EXPECT_FALSE(dmtest::decode(blockDamage(s, 0.6)).has_value()) << number;
        EXPECT_FALSE(dmtest::decode(dmtest::imageOf(*dmtest::scrambled(s, 0.4), 6, 3)).has_value()) << number;
    }
}

}  // namespace

}  // namespace datamatrix_degraded_symbol_test
