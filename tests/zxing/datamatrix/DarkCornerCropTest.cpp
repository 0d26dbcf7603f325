// The pipeline turns each region's crop by the region's angle and fills what
// lies outside the picture with black. When the crop is tight and the angle
// is a few degrees off, those black corners come close to the symbol: the
// reader must still find it.

#include <gtest/gtest.h>

#include <string>

#include "support/Degrade.h"
#include "zxing/datamatrix/DataMatrixTestUtil.h"

namespace datamatrix_dark_corner_crop_test {

namespace {

struct Case {
    int size;  // 1..24 square, 25..30 rectangular
    double degrees;
};

void PrintTo(const Case& c, std::ostream* os) { *os << "size " << c.size << " turned " << c.degrees; }

class DarkCornerCrop : public ::testing::TestWithParam<Case> {};

TEST_P(DarkCornerCrop, Decodes) {
    dmtest::ScopedStrategy photo(true);
    const Case c = GetParam();
    const std::string text = dmtest::textForSize(c.size, 5);
    const zovtest::RenderedSymbol s = dmtest::renderSize(c.size, text, 6, 2);
    const zovtest::GreyImage turned = zovtest::rotate(s.image, c.degrees, 0);
    auto d = dmtest::decode(turned);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->text, text);
    // The same turn on white was always read; it still is.
    auto light = dmtest::decode(zovtest::rotate(s.image, c.degrees, 255));
    ASSERT_TRUE(light.has_value());
    EXPECT_EQ(light->text, text);
}

// Reading without the dark border areas goes beyond the reader's one
// reading: a camera frame without secondPriority keeps to the crop as it
// is, one with secondPriority reads it.
TEST(DarkCornerCropBudget, ClearedCopyIsReadInSecondPriorityFramesOnly) {
    dmtest::ScopedStrategy camera(false);
    const std::string text = dmtest::textForSize(10, 5);
    const zovtest::GreyImage turned = zovtest::rotate(dmtest::renderSize(10, text, 6, 2).image, 12.0, 0);
    {
        readertest::ScopedSecondPriority ordinary(false);
        auto d = dmtest::decode(turned);
        EXPECT_TRUE(!d.has_value() || !d->hasText);
    }
    readertest::ScopedSecondPriority tryHarder;
    auto d = dmtest::decode(turned);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->text, text);
}

std::vector<Case> cases() {
    std::vector<Case> out;
    for (int size : {3, 10, 27, 30})
        for (double degrees : {6.0, 12.0, 20.0, -9.0, 187.0}) out.push_back({size, degrees});
    return out;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    const int d = static_cast<int>(info.param.degrees);
    return "Size" + std::to_string(info.param.size) + "_" + (d < 0 ? "Minus" + std::to_string(-d) : std::to_string(d));
}

INSTANTIATE_TEST_SUITE_P(DataMatrix, DarkCornerCrop, ::testing::ValuesIn(cases()), caseName);

// A symbol on a white label with a margin of two modules, turned a little,
// on a surface of dark blotches: no straight light line runs all round it.
class LabelOnTexture : public ::testing::TestWithParam<Case> {};

TEST_P(LabelOnTexture, Decodes) {
    dmtest::ScopedStrategy photo(true);
    const Case c = GetParam();
    const std::string text = dmtest::textForSize(c.size, 9);
    const zovtest::RenderedSymbol s = dmtest::renderSize(c.size, text, 5, 2);
    const zovtest::GreyImage label = zovtest::rotate(s.image, c.degrees, 140);
    zovtest::GreyImage surface(label.width + 60, label.height + 60, 140);
    for (int y = 0; y < surface.height; ++y)
        for (int x = 0; x < surface.width; ++x)
            if ((x / 8 + y / 8) % 3 == 0) surface.pixels[static_cast<std::size_t>(y) * surface.width + x] = 40;
    zovtest::paste(surface, label, 30, 30);
    auto d = dmtest::decode(surface);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->text, text);
}

std::vector<Case> labelCases() {
    std::vector<Case> out;
    for (int size : {14, 28})
        for (double degrees : {4.0, -6.0}) out.push_back({size, degrees});
    out.push_back({10, 4.0});
    return out;
}

INSTANTIATE_TEST_SUITE_P(DataMatrix, LabelOnTexture, ::testing::ValuesIn(labelCases()), caseName);

}  // namespace

}  // namespace datamatrix_dark_corner_crop_test
