#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "support/GreyImage.h"
#include "zxing/ToneMapping.h"
#include "zxing/common/Exception.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"

namespace pipeline_tone_mapping_test {

using zovtest::GreyImage;
using zxing::LuminanceSource;
using zxing::PlanarYUVLuminanceSource;
using zxing::Ref;
using zxing::common::ToneMapping;

namespace {

Ref<LuminanceSource> sourceOf(const GreyImage& img) {
    return Ref<LuminanceSource>(new PlanarYUVLuminanceSource(zovtest::toSmartArray(img), img.width, img.height, 0,
                                                             0, img.width, img.height, false));
}

GreyImage greyOf(const Ref<LuminanceSource>& source) {
    return zovtest::fromSmartArray(*source->getMatrix(), source->getWidth(), source->getHeight());
}

// An image of `outer` with the block [x0, x1) x [y0, y1) set to `inner`.
GreyImage withBlock(int w, int h, uint8_t outer, int x0, int y0, int x1, int y1, uint8_t inner) {
    GreyImage img(w, h, outer);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) img.at(x, y) = inner;
    return img;
}

// A source that has no pixel matrix to give.
class NoPixels : public LuminanceSource {
public:
    NoPixels() : LuminanceSource(40, 40) {}
    std::shared_ptr<zxing::SmartArray<char>> getRow(int, std::shared_ptr<zxing::SmartArray<char>>& row) const override {
        return row;
    }
    std::shared_ptr<zxing::SmartArray<char>> getMatrix() const override { return nullptr; }
};

class ToneMappingTest : public ::testing::Test {
protected:
    void SetUp() override { ToneMapping::keyMap.clear(); }
    void TearDown() override { ToneMapping::keyMap.clear(); }
};

}  // namespace

TEST_F(ToneMappingTest, CurveValuesMatchHandComputation) {
    struct Case {
        int v;
        float luminance;
        int mapped;
    };
    // y = x (2.51 x + 0.03) L / (x (2.43 x + 0.59) + 0.14), x = v / L, truncated.
    const Case cases[] = {
        {10, 128, 11},    // 11.25
        {128, 128, 102},  // 102.89
        {255, 128, 117},  // 117.04
        {255, 255, 204},  // x = 1: 2.54 / 3.16 of 255 = 204.97
        {50, 100, 61},    // 61.63
        {100, 100, 80},   // 80.38
        {200, 100, 91},   // 91.49
        {200, 200, 160},  // 160.76
        {0, 100, 0},
        {255, 0, 0},      // luminance 0 maps everything to 0
        {0, 0, 0},
        {1, 0, 0},
    };
    for (const auto& c : cases) {
        ToneMapping::keyMap.clear();
        EXPECT_EQ(ToneMapping::ACESToneMapping(c.v, c.luminance), c.mapped) << c.v << " at " << c.luminance;
    }
}

TEST_F(ToneMappingTest, CurveIsMemoisedByGreyValueAlone) {
    EXPECT_EQ(ToneMapping::ACESToneMapping(200, 100.0f), 91);
    ASSERT_EQ(ToneMapping::keyMap.size(), 1u);
    EXPECT_EQ(ToneMapping::keyMap.at(200), 91);
    // The memo answers even for another luminance: it belongs to one image.
    EXPECT_EQ(ToneMapping::ACESToneMapping(200, 200.0f), 91);
    EXPECT_EQ(ToneMapping::keyMap.size(), 1u);
    ToneMapping::keyMap.clear();
    EXPECT_EQ(ToneMapping::ACESToneMapping(200, 200.0f), 160);
}

TEST_F(ToneMappingTest, LuminanceIsFourTimesTheCentreSumOverAllPixels) {
    struct Case {
        const char* name;
        GreyImage img;
        int luminance;
    };
    const Case cases[] = {
        // Centre rows 2..5, columns 2..5: 16 x 100 / 64 = 25, times 4.
        {"8x8", withBlock(8, 8, 0, 2, 2, 6, 6, 100), 100},
        // Bright border outside the centre does not count.
        {"8x8 bright border", withBlock(8, 8, 255, 2, 2, 6, 6, 0), 0},
        // 10 x 6: rows 1..3 (6/4 = 1, 18/4 = 4), columns 2..6 (10/4 = 2,
        // 30/4 = 7): 15 x 200 / 60 = 50, times 4.
        {"10x6", withBlock(10, 6, 0, 2, 1, 7, 4, 200), 200},
        // The integer division comes before the factor 4: 16 x 99 / 64 = 24.
        {"8x8 rounding", withBlock(8, 8, 0, 2, 2, 6, 6, 99), 96},
        // A one-pixel image has an empty centre.
        {"1x1", GreyImage(1, 1, 255), 0},
        // 3 x 3: rows and columns 0..1, 4 x 255 / 9 = 113.
        {"3x3 white", GreyImage(3, 3, 255), 452},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToneMapping::getLuminance(sourceOf(c.img)), c.luminance) << c.name;
    }
}

TEST_F(ToneMappingTest, LuminanceWithoutPixelsIsOne) {
    EXPECT_EQ(ToneMapping::getLuminance(Ref<LuminanceSource>(new NoPixels())), 1);
    EXPECT_EQ(ToneMapping::getLuminance(Ref<LuminanceSource>()), 1);
    // A source of width 0: no pixels, and no division by its pixel count.
    auto buffer = std::make_shared<zxing::SmartArray<char>>(1);
    Ref<LuminanceSource> empty(new PlanarYUVLuminanceSource(buffer, 0, 1, 0, 0, 0, 1, false));
    EXPECT_EQ(ToneMapping::getLuminance(empty), 1);
}

TEST_F(ToneMappingTest, MapsEveryPixelWithTheImagesLuminance) {
    // Centre 100 (L = 100), border 50 and 200.
    GreyImage img = withBlock(8, 8, 50, 2, 2, 6, 6, 100);
    img.at(0, 0) = 200;
    img.at(7, 7) = 200;
    const Ref<LuminanceSource> mapped = ToneMapping::toneMapping(sourceOf(img));
    ASSERT_EQ(mapped->getWidth(), 8);
    ASSERT_EQ(mapped->getHeight(), 8);
    const GreyImage out = greyOf(mapped);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const int expected = img.at(x, y) == 100 ? 80 : img.at(x, y) == 50 ? 61 : 91;
            EXPECT_EQ(out.at(x, y), expected) << x << "," << y;
        }
    }
    EXPECT_TRUE(ToneMapping::keyMap.empty());
    // The input is left as it was.
    EXPECT_EQ(img, greyOf(sourceOf(img)));
}

TEST_F(ToneMappingTest, KeepsWidthAndHeightOfOddSizes) {
    for (const auto& [w, h] : {std::pair{1, 1}, {37, 5}, {5, 37}, {64, 48}}) {
        GreyImage img(w, h, 0);
        for (int i = 0; i < w * h; ++i) img.pixels[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i * 7);
        const Ref<LuminanceSource> mapped = ToneMapping::toneMapping(sourceOf(img));
        EXPECT_EQ(mapped->getWidth(), w);
        EXPECT_EQ(mapped->getHeight(), h);
        EXPECT_EQ(static_cast<int>(mapped->getMatrix()->size_), w * h);
    }
}

TEST_F(ToneMappingTest, BlackCentreGivesBlackImage) {
    const GreyImage img = withBlock(12, 12, 255, 3, 3, 9, 9, 0);
    const GreyImage out = greyOf(ToneMapping::toneMapping(sourceOf(img)));
    EXPECT_EQ(out, GreyImage(12, 12, 0));
}

TEST_F(ToneMappingTest, SecondImageUsesItsOwnLuminance) {
    // First image: L = 100, value 200 maps to 91.
    const GreyImage first = withBlock(8, 8, 200, 2, 2, 6, 6, 100);
    EXPECT_EQ(greyOf(ToneMapping::toneMapping(sourceOf(first))).at(0, 0), 91);
    // Second image: L = 200, the same value maps to 160, not the memoised 91.
    const GreyImage second = withBlock(8, 8, 0, 2, 2, 6, 6, 200);
    const GreyImage out = greyOf(ToneMapping::toneMapping(sourceOf(second)));
    EXPECT_EQ(out.at(3, 3), 160);
    EXPECT_EQ(out.at(0, 0), 0);
}

TEST_F(ToneMappingTest, StaleMemoEntriesDoNotLeakIntoAMapping) {
    // A direct call leaves an entry for another luminance behind.
    EXPECT_EQ(ToneMapping::ACESToneMapping(200, 100.0f), 91);
    const GreyImage img = withBlock(8, 8, 0, 2, 2, 6, 6, 200);  // L = 200
    EXPECT_EQ(greyOf(ToneMapping::toneMapping(sourceOf(img))).at(3, 3), 160);
}

TEST_F(ToneMappingTest, ValuesPastWhiteStayWhite) {
    // 3 x 3 white: L = 452 and 255 maps to 295, which in eight bits would
    // wrap to 39 (dark).
    EXPECT_EQ(ToneMapping::ACESToneMapping(255, 452.0f), 295);
    ToneMapping::keyMap.clear();
    const GreyImage out = greyOf(ToneMapping::toneMapping(sourceOf(GreyImage(3, 3, 255))));
    EXPECT_EQ(out, GreyImage(3, 3, 255));
}

TEST_F(ToneMappingTest, SourceWithoutPixelsIsRefused) {
    EXPECT_THROW(ToneMapping::toneMapping(Ref<LuminanceSource>(new NoPixels())), zxing::IllegalArgumentException);
    EXPECT_TRUE(ToneMapping::keyMap.empty());
}

}  // namespace pipeline_tone_mapping_test
