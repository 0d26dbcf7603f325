// Tests of the photo scenes: curl, JPEG round trips, compositing, and that
// the dense-code and sheet scenes are seeded and hold what they say.

#include <gtest/gtest.h>

#include <set>

#include "support/Degrade.h"
#include "support/HardScenes.h"

namespace support_hard_scenes_test {

using namespace zovtest;

namespace {

// Vertical stripes four pixels wide over a light page.
GreyImage stripes(int w, int h) {
    GreyImage img(w, h, 230);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x / 4) % 2 == 0) img.at(x, y) = 20;
    return img;
}

}  // namespace

TEST(HardScenesTest, CurlKeepsTheEdgesAndBowsTheRows) {
    const GreyImage page = stripes(200, 100);
    const GreyImage same = curl(page, 0.0);
    EXPECT_EQ(same.width, page.width);
    EXPECT_EQ(same.height, page.height);
    EXPECT_LT(meanAbsDiff(same, page), 1.0);

    const GreyImage bent = curl(page, 0.08, 2.5, 255);
    // The middle comes nearer the camera: the page grows a little there,
    // the rows bow, and the corners show the background.
    EXPECT_GE(bent.width, page.width);
    EXPECT_GT(bent.height, page.height);
    EXPECT_EQ(bent.at(0, 0), 255);
    EXPECT_NE(bent.at(bent.width / 2, 1), 255);
    // The page's top edge bows upwards towards the middle.
    auto topAt = [&](int x) {
        int y = 0;
        while (y < bent.height && bent.at(x, y) == 255) ++y;
        return y;
    };
    EXPECT_LT(topAt(bent.width / 2), topAt(2));
}

TEST(HardScenesTest, JpegRoundTripIsCloseButLossy) {
    GreyImage page = stripes(64, 48);
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            page.at(x, y) = static_cast<uint8_t>(page.at(x, y) / 2 + (x * 7 + y * 13) % 97);
    const GreyImage good = jpegRoundTrip(page, 95);
    const GreyImage poor = jpegRoundTrip(page, 20);
    ASSERT_EQ(good.width, page.width);
    ASSERT_EQ(good.height, page.height);
    EXPECT_GT(maxAbsDiff(good, page), 0);
    EXPECT_LT(meanAbsDiff(good, page), 4.0);
    EXPECT_GT(meanAbsDiff(poor, page), meanAbsDiff(good, page));
    EXPECT_THROW(jpegRoundTrip(GreyImage(), 90), std::invalid_argument);
}

TEST(HardScenesTest, WarpIntoPaintsOnlyTheMappedSource) {
    GreyImage canvas(40, 30, 100);
    const GreyImage patch(10, 10, 200);
    warpInto(canvas, patch, Homography::translation(5, 7));
    EXPECT_EQ(canvas.at(4, 7), 100);
    EXPECT_EQ(canvas.at(5, 7), 200);
    EXPECT_EQ(canvas.at(14, 16), 200);
    EXPECT_EQ(canvas.at(15, 16), 100);
    // Off the canvas: clipped, nothing thrown.
    warpInto(canvas, patch, Homography::translation(35, 25));
    EXPECT_EQ(canvas.at(39, 29), 200);
}

TEST(HardScenesTest, DenseQrScenesAreSeededAndHoldTheirCode) {
    const DenseQrScene a = makeDenseQrScene(7u, 3);
    const DenseQrScene b = makeDenseQrScene(7u, 3);
    EXPECT_EQ(a.photo, b.photo);
    EXPECT_EQ(a.text, b.text);
    EXPECT_GE(a.version, 20);
    EXPECT_LE(a.version, 40);
    EXPECT_GE(a.module, 2.4);  // 2.5 and more, shrunk a little only when the code would not fit
    EXPECT_GT(a.photo.width * a.photo.height, 1200000);
    EXPECT_LT(a.photo.width * a.photo.height, 1800000);
    EXPECT_GE(a.labelX, 0);
    EXPECT_LE(a.labelX + a.labelWidth, a.photo.width);
    EXPECT_LE(a.labelY + a.labelHeight, a.photo.height);
    const DenseQrScene forced = makeDenseQrScene(7u, 3, true, 33, 3.0);
    EXPECT_EQ(forced.version, 33);
    EXPECT_NE(forced.text, a.text);
    EXPECT_DOUBLE_EQ(forced.module, 3.0);
}

TEST(HardScenesTest, SheetScenesHoldDistinctCodesOfEverySheet) {
    SheetOptions o;
    o.width = 1200;
    o.height = 900;
    o.sheets = 2;
    o.rows = 2;
    o.columns = 2;
    o.jpeg = false;
    const SheetScene a = makeSheetScene(11u, 0, o);
    const SheetScene b = makeSheetScene(11u, 0, o);
    EXPECT_EQ(a.photo, b.photo);
    ASSERT_EQ(a.texts.size(), 8u);
    EXPECT_EQ(std::set<std::string>(a.texts.begin(), a.texts.end()).size(), 8u);
    EXPECT_EQ(a.photo.width, 1200);
    EXPECT_EQ(a.photo.height, 900);
}

}  // namespace support_hard_scenes_test
