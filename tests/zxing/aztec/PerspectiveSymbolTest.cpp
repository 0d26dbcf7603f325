// Aztec symbols seen in perspective, and large full-range symbols with
// small modules turned a few degrees: far from the bull's eye, a reading
// extrapolated from it places the modules off, so the grid has to come
// from the symbol's own outer edges.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "AztecTestUtil.h"
#include "support/Degrade.h"

namespace aztec_perspective_symbol_test {

using namespace zxing;
using namespace aztectest;
using zovtest::GreyImage;
using zovtest::RenderedSymbol;
using zovtest::Symbology;

namespace {

struct Case {
    int size;  // Zint size: 1..4 compact, 5.. full range
    int moduleSize;
    // Perspective: yaw and pitch in degrees, camera distance in symbol sizes.
    double yaw;
    double pitch;
    double distance;
    // Then scaled by this much and turned by this many degrees.
    double scale;
    double turn;
    uint8_t background;  // what the turn uncovers: white, or black as in a turned crop
    bool mirrored = false;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << "size " << c.size << " module " << c.moduleSize << " yaw " << c.yaw << " pitch " << c.pitch
        << " distance " << c.distance << " scale " << c.scale << " turned " << c.turn << " background "
        << int(c.background) << (c.mirrored ? " mirrored" : "");
}

GreyImage picture(const Case& c, const std::string& data) {
    RenderedSymbol s = zovtest::render(Symbology::Aztec, data, aztecOptions(c.moduleSize, c.size));
    GreyImage img = zovtest::pad(s.image, 3 * c.moduleSize);
    if (c.mirrored) img = zovtest::mirror(img);
    if (c.yaw != 0.0 || c.pitch != 0.0) img = zovtest::tilt(img, c.yaw, c.pitch, c.distance);
    if (c.scale != 1.0) img = zovtest::scale(img, c.scale, zovtest::ScaleFilter::Area);
    if (c.turn != 0.0) img = zovtest::rotate(img, c.turn, c.background);
    return img;
}

std::string textFor(int size) { return sampleText(8 + size * 5); }

class AztecInPerspective : public ::testing::TestWithParam<Case> {};

TEST_P(AztecInPerspective, Decodes) {
    ScopedModes modes(true);
    const Case c = GetParam();
    const std::string data = textFor(c.size);
    EXPECT_EQ(textOf(decodeImage(picture(c, data))), data);
}

std::vector<Case> cases() {
    std::vector<Case> out;
    // Compact and full range, small to large, tilted either way.
    const double views[][2] = {{25.0, 0.0}, {-35.0, 12.0}, {30.0, -25.0}, {-22.0, -28.0}, {40.0, 18.0}};
    for (int size : {2, 4, 8, 14})
        for (const auto& v : views) out.push_back({size, 4, v[0], v[1], 2.0, 1.0, 0.0, 255});
    // A near camera foreshortens more.
    for (int size : {4, 8}) out.push_back({size, 4, 32.0, 20.0, 1.5, 1.0, 0.0, 255});
    // Seen from behind, as through a window.
    for (int size : {3, 14}) out.push_back({size, 4, -28.0, 16.0, 2.0, 1.0, 0.0, 255, true});
    // Tilted, then shrunk to a few pixels per module and turned.
    out.push_back({8, 6, -30.0, 15.0, 2.5, 0.5, 7.0, 255});
    out.push_back({14, 6, 28.0, -10.0, 2.5, 0.55, -11.0, 255});
    // Large full-range symbols (14 layers, 71 modules) at about 2.5 pixels
    // per module, turned a few degrees as a crop turned upright hands them.
    for (double turn : {2.0, -3.5, 5.0}) out.push_back({18, 5, 0.0, 0.0, 2.0, 0.5, turn, 0});
    out.push_back({18, 5, 0.0, 0.0, 2.0, 0.5, -2.5, 255});
    return out;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    const Case& c = info.param;
    auto number = [](double v) {
        const int tenths = static_cast<int>(std::lround(v * 10));
        std::string s = (tenths < 0 ? "Minus" : "") + std::to_string(std::abs(tenths) / 10);
        if (tenths % 10 != 0) s += "_" + std::to_string(std::abs(tenths) % 10);
        return s;
    };
    std::string name = c.size <= 4 ? "Compact" + std::to_string(c.size) : "Full" + std::to_string(c.size - 4);
    if (c.yaw != 0.0 || c.pitch != 0.0)
        name += "_Yaw" + number(c.yaw) + "_Pitch" + number(c.pitch) + "_Distance" + number(c.distance);
    name += "_Module" + number(c.moduleSize * c.scale);
    if (c.turn != 0.0) name += "_Turned" + number(c.turn);
    if (c.background == 0) name += "_BlackCorners";
    if (c.mirrored) name += "_Mirrored";
    return name;
}

INSTANTIATE_TEST_SUITE_P(Pictures, AztecInPerspective, ::testing::ValuesIn(cases()), caseName);

// Random damage over a symbol in perspective: the right text or none.
TEST(AztecInPerspectiveDamaged, RightTextOrNone) {
    ScopedModes modes(true);
    const Case c{8, 4, -30.0, 20.0, 2.0, 1.0, 0.0, 255};
    const std::string data = textFor(c.size);
    const GreyImage clean = picture(c, data);
    uint32_t state = 12345u;
    auto next = [&state](int n) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<uint32_t>(n));
    };
    int read = 0;
    for (int k = 0; k < 40; ++k) {
        GreyImage img = clean;
        for (int spot = 0; spot < 6; ++spot) {
            const int w = 3 + next(12);
            const int h = 3 + next(12);
            zovtest::fillRect(img, next(img.width - w), next(img.height - h), w, h, next(2) ? 0 : 255);
        }
        Ref<Result> r;
        try {
            r = decodeImage(img);
        } catch (const std::exception&) {
            continue;
        }
        if (r->getText().empty()) continue;
        EXPECT_EQ(textOf(r), data) << "damage " << k;
        ++read;
    }
    // Some damage is mild enough to read through.
    EXPECT_GT(read, 0);
}

}  // namespace

}  // namespace aztec_perspective_symbol_test
