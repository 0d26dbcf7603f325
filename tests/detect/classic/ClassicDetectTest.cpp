// Block grid, histograms, labelling, block tests of both detectors and the
// driver's handling of odd input.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "detect/classic/OneDimCodeDetect.h"
#include "detect/classic/TwoDimCodeDetect.h"
#include "zxing/imageoperation/ImageProcess.h"

namespace classic_detect_test {

namespace {

typedef vyn::Mat_<unsigned char, 1> Grey;
typedef vyn::Mat_<float, 1> Floats;

TEST(ClassicDetect, WindowSizesTheGrid) {
    OneDimCodeDetect d(600, 800, 600, 800, 1.f, 12);
    // The divisor splits the short side: 600 / 20 gives blocks of 30 pixels. The 800 side then
    // holds 26 whole blocks, and its last 20 pixels belong to no block.
    d.SetWindowPara(20);
    EXPECT_EQ(d.blockSize, 30);
    EXPECT_EQ(d.gridRows, 20);
    EXPECT_EQ(d.gridCols, 26);
    EXPECT_EQ(d.blocks.size(), 20u);
    EXPECT_EQ(d.blocks[0].size(), 26u);
    // Portrait: the short side is the columns.
    OneDimCodeDetect p(800, 600, 800, 600, 1.f, 12);
    p.SetWindowPara(20);
    EXPECT_EQ(p.gridRows, 26);
    EXPECT_EQ(p.gridCols, 20);
    // A divisor of 0, or one larger than the image, gives an empty grid.
    for (int div : {0, -3, 1000}) {
        OneDimCodeDetect e(25, 30, 25, 30, 1.f, 12);
        // With 1000 the integer division 25 / 1000 gives 0, so this case must end in the same
        // empty grid as the divisors 0 and -3.
        e.SetWindowPara(div);
        EXPECT_EQ(e.gridRows, 0);
        EXPECT_EQ(e.gridCols, 0);
        // Labelling has to accept a grid without rows and report no components.
        e.ComputeConnectedComponent(1);
        EXPECT_EQ(e.componentCount, 0);
    }
}

TEST(ClassicDetect, NewBlocksStartUnset) {
    const BlockInfo b;
    // -2 means no bin has been chosen. Real bins run from 0 to 11, so the marker cannot be
    // mistaken for one.
    EXPECT_EQ(b.dominantBin, -2);
    EXPECT_EQ(b.strongBins[3], -2);
    EXPECT_EQ(b.binOrder, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_FALSE(b.candidate);
    // Low entropy is what makes a block a candidate, so a block nobody has analysed starts at the
    // far end of the scale.
    EXPECT_GT(b.entropy, 1e38f);
}

TEST(ClassicDetect, HistogramFoldsDirectionsIntoTwelveBins) {
    OneDimCodeDetect d(4, 8, 4, 8, 1.f, 12);
    d.SetWindowPara(1);  // one 4 x 4 block, one column of pixels left over
    ASSERT_EQ(d.blockSize, 4);
    Grey grey(4, 8, 10);
    Floats mag(4, 8, 0.f), phase(4, 8, 0.f);
    mag.at(0, 0) = 0.5f;
    phase.at(0, 0) = static_cast<float>(M_PI);  // bin 12 -> 11
    mag.at(1, 1) = 0.25f;
    phase.at(1, 1) = 4.0f;  // folded to 0.858 -> bin 3
    // 0.1 falls below the strength limit and 0.25 above it, so this pixel must be missing from the
    // count, the sum and the bins.
    mag.at(2, 2) = 0.1f;    // not strong
    phase.at(2, 2) = 1.0f;
    grey.at(3, 3) = 26;
    ASSERT_TRUE(d.CalGradientHist(grey, mag, phase));
    const BlockInfo& b = d.blocks[0][0];
    EXPECT_EQ(b.strongCount, 2);
    EXPECT_EQ(b.binCounts[11], 1);
    EXPECT_EQ(b.binCounts[3], 1);
    EXPECT_FLOAT_EQ(b.strongSum, 0.75f);
    // Bins 11 and 3 hold one pixel each, so the count cannot rank them. The weight does: 0.5 in
    // bin 11 comes before 0.25 in bin 3.
    EXPECT_EQ(b.binOrder[0], 11);
    EXPECT_EQ(b.binOrder[1], 3);
    // Fifteen pixels of 10 and one of 26 add up to 176, and 176 / 16 is 11.
    EXPECT_FLOAT_EQ(b.greyMean, 11.f);
    // The squared deviations are 15 * 1 + 15 * 15 = 240. Dividing by all 16 pixels gives 15;
    // dividing by 15 would give a deviation of 4 and fail here.
    EXPECT_NEAR(b.greyStdDev, std::sqrt(15.0), 1e-4);
    // Block size 0 is refused.
    OneDimCodeDetect e(4, 8, 4, 8, 1.f, 12);
    e.SetWindowPara(0);
    EXPECT_THROW(e.CalGradientHist(grey, mag, phase), vyn::VYNAssertException);
}

// A grid of marked blocks with given dominant bins (-1: unmarked).
void markGrid(MultipleCodeDetect& d, const std::vector<std::vector<int>>& bins) {
    // Fills the grid state directly instead of going through SetWindowPara, so the layout need not
    // match the image size given to the constructor. The rows must be non-empty and equally long,
    // because the width is taken from the first one.
    d.gridRows = static_cast<int>(bins.size());
    d.gridCols = static_cast<int>(bins[0].size());
    // With blocks of 10 pixels, expected pixel positions are simply block indices times 10.
    d.blockSize = 10;
    d.blocks.assign(bins.size(), std::vector<BlockInfo>(bins[0].size()));
    // Mask and labels are indexed with the same row and column as the blocks, so all three must
    // have the same shape.
    d.candidateMask.assign(bins.size(), std::vector<bool>(bins[0].size(), false));
    d.componentLabels.assign(bins.size(), std::vector<int>(bins[0].size(), 0));
    for (size_t r = 0; r < bins.size(); r++)
        for (size_t c = 0; c < bins[r].size(); c++) {
            // A skipped cell keeps its unset dominant bin of -2 and stays out of the mask.
            if (bins[r][c] < 0) continue;
            d.candidateMask[r][c] = true;
            d.blocks[r][c].dominantBin = bins[r][c];
            d.blocks[r][c].verticalBinDistance = bins[r][c];
        }
}

TEST(ClassicDetect, LabellingJoinsUpLeftOnlyWithConnectivityOne) {
    // The three marked blocks share bin 2 and touch only at corners, so the connectivity argument
    // alone decides between one component and three.
    const std::vector<std::vector<int>> diag = {{2, -1, -1}, {-1, 2, -1}, {-1, -1, 2}};
    OneDimCodeDetect a(30, 30, 30, 30, 1.f, 12), b(30, 30, 30, 30, 1.f, 12);
    markGrid(a, diag);
    a.ComputeConnectedComponent(1);
    EXPECT_EQ(a.componentCount, 1);
    markGrid(b, diag);
    b.ComputeConnectedComponent(0);
    EXPECT_EQ(b.componentCount, 3);
    // Up-right neighbours never join.
    OneDimCodeDetect c(30, 30, 30, 30, 1.f, 12);
    // Equal bins again, but on the other diagonal: even connectivity 1 must leave these two blocks
    // apart.
    markGrid(c, {{-1, 5}, {5, -1}});
    c.ComputeConnectedComponent(1);
    EXPECT_EQ(c.componentCount, 2);
    EXPECT_NE(c.componentLabels[0][1], c.componentLabels[1][0]);
}

TEST(ClassicDetect, LabellingMergesAcrossCompatibleBinsOnly) {
    OneDimCodeDetect d(40, 40, 40, 40, 1.f, 12);
    // A U shape of bins 0/11 (neighbours on the circle) and a separate bar
    // of bin 6 next to it.
    markGrid(d, {{0, -1, 11, 6}, {11, -1, 0, 6}, {0, 11, 0, 6}});
    // Going row by row, the two arms of the U look separate until the bottom row links them, so
    // their labels have to be merged afterwards. Bin 6 is five steps from 11 and six from 0, which
    // keeps the bar apart although it touches the right arm.
    d.ComputeConnectedComponent(0);
    EXPECT_EQ(d.componentCount, 2);
    EXPECT_EQ(d.componentLabels[0][0], d.componentLabels[0][2]);
    EXPECT_NE(d.componentLabels[0][0], d.componentLabels[0][3]);
    for (int r = 0; r < 3; r++) EXPECT_EQ(d.componentLabels[r][3], d.componentLabels[0][3]);
}

TEST(ClassicDetect, OneDimensionalBlockTest) {
    OneDimCodeDetect d(20, 20, 20, 20, 1.f, 12);
    markGrid(d, {{-1, -1}});
    BlockInfo& single = d.blocks[0][0];
    single.strongCount = 100;
    single.strongSum = 10;
    single.binWeights[4] = 10;
    // The histogram is written by hand here, so the order must be too: heaviest bin first, as
    // CalGradientHist leaves it.
    single.binOrder = {4, 0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11};
    BlockInfo& spread = d.blocks[0][1];
    // This block has more strong pixels and a larger sum than the other one, so only its even
    // spread can cause the rejection.
    spread.strongCount = 120;
    spread.strongSum = 12;
    for (float& w : spread.binWeights) w = 1;
    d.GradientAnalysis();
    // Bin 4 has share 1 and adds nothing, as log(1) is 0. Each of the eleven empty bins counts as
    // the float epsilon, 2^-23, and adds epsilon * 23 * log(2), about 2.1e-5 in total.
    EXPECT_NEAR(single.entropy, 11 * 1.1920929e-07 * 23 * std::log(2.0), 1e-6);
    EXPECT_EQ(single.dominantBin, 4);
    EXPECT_TRUE(single.candidate);
    // Twelve equal shares of 1/12 give log(12), about 2.48, the largest entropy twelve bins can
    // have.
    EXPECT_NEAR(spread.entropy, std::log(12.0), 1e-5);
    EXPECT_EQ(spread.dominantBin, -2);
    EXPECT_FALSE(spread.candidate);
    // Bins 0 and 11 are neighbours.
    EXPECT_TRUE(d.IsSameOri(0, 0, 0, 0));
    d.blocks[0][0].dominantBin = 0;
    d.blocks[0][1].dominantBin = 11;
    EXPECT_TRUE(d.IsSameOri(0, 0, 0, 1));
    // Bin 2 is two steps from bin 0, one more than the comparison tolerates.
    d.blocks[0][1].dominantBin = 2;
    EXPECT_FALSE(d.IsSameOri(0, 0, 0, 1));
}

TEST(ClassicDetect, OneDimensionalComponentsNeedFourBlocksOfFewBins) {
    OneDimCodeDetect d(100, 100, 100, 100, 1.f, 12);
    markGrid(d, {{3, 3, 3, -1, 2, 3, 4, 5, 6}, {-1, -1, -1, -1, -1, -1, -1, -1, -1}, {3, 3, 3, 3, -1, -1, -1, -1, -1}});
    // markGrid leaves the entropy at its huge starting value, so a low one is set to make the
    // blocks look analysed.
    for (auto& row : d.blocks)
        for (auto& b : row) b.entropy = 0.5f;
    d.ComputeConnectedComponent(0);  // bins 2..6 chain as neighbours: one component of five bins
    Floats unused(1, 1, 0.f);
    d.ComputeROI(unused);
    EXPECT_EQ(d.roiCount, 1);  // only the four-block bar
    ASSERT_EQ(d.roiLeft.size(), 1u);
    EXPECT_EQ(d.roiLeft[0], 0);
    // The bar covers block columns 0 to 3 in row 2. Right and bottom are exclusive edges: (3 + 1)
    // * 10 = 40 and (2 + 1) * 10 = 30.
    EXPECT_EQ(d.roiRight[0], 40);
    EXPECT_EQ(d.roiTop[0], 20);
    EXPECT_EQ(d.roiBottom[0], 30);
    EXPECT_EQ(d.roiBin[0], 3);
}

TEST(ClassicDetect, TwoDimensionalOrthogonality) {
    // The result is the distance around the circle of twelve bins divided by 6, the largest
    // possible. Bins 0 and 11 are one step apart, giving 1/6.
    EXPECT_FLOAT_EQ(TwoDimCodeDetect::ortho(0, 6), 1.f);
    EXPECT_FLOAT_EQ(TwoDimCodeDetect::ortho(0, 3), 0.5f);
    EXPECT_FLOAT_EQ(TwoDimCodeDetect::ortho(2, 2), 0.f);
    EXPECT_NEAR(TwoDimCodeDetect::ortho(0, 11), 0.1667f, 1e-4);

    TwoDimCodeDetect d(20, 30, 20, 30, 1.f, 12);
    markGrid(d, {{-1, -1, -1}});
    // Weights must be passed heaviest first, since their sequence becomes binOrder without
    // sorting. Bins left out keep weight 0 and follow in index order.
    auto setBins = [](BlockInfo& b, std::vector<std::pair<int, float>> w) {
        b.strongCount = 100;
        b.strongSum = 0;
        std::vector<int> order;
        for (auto [bin, weight] : w) {
            b.binWeights[bin] = weight;
            b.strongSum += weight;
            order.push_back(bin);
        }
        for (int k = 0; k < 12; k++)
            if (std::find(order.begin(), order.end(), k) == order.end()) order.push_back(k);
        b.binOrder = order;
    };
    setBins(d.blocks[0][0], {{3, 200}, {9, 150}});  // perpendicular pair
    // Bins 3 and 9 are perpendicular here as well, so the low weight alone must reject the block.
    setBins(d.blocks[0][1], {{3, 89}, {9, 80}});    // top weight below 90
    // The two leading bins match the accepted block. What differs is the floor: the weakest
    // weight, 70, is above 200 / 3, about 66.7.
    setBins(d.blocks[0][2], {{3, 200}, {9, 150}, {0, 120}, {1, 110}, {2, 100}, {4, 90}, {5, 90}, {6, 80},
                             {7, 80}, {8, 70}, {10, 70}, {11, 70}});  // weakest bin above a third of the top
    d.GradientAnalysis();
    EXPECT_FLOAT_EQ(d.blocks[0][0].orthogonality, 1.f);
    EXPECT_EQ(d.blocks[0][0].verticalBinDistance, 3);
    EXPECT_EQ(d.blocks[0][1].dominantBin, -2);
    EXPECT_EQ(d.blocks[0][2].dominantBin, -2);
}

TEST(ClassicDetect, MorphologySearchNeedsRoom) {
    TwoDimCodeDetect d(1, 1, 1, 1, 1.f, 12);
    Floats mag(1, 1, 0.f);
    float out[10] = {};
    int count = 0;
    d.MorphologyROI(mag, out, count);
    EXPECT_EQ(count, 0);
}

TEST(ClassicDriver, OddInputGivesAnEmptyResult) {
    EXPECT_FALSE(zxing::ImageProcess::multiBarcodeDetect(nullptr, 10, 10, 0, true));
    auto buf = zxing::makeSharedArray<char>(100);
    // The buffer is valid in this call and the next, so the bad dimension alone has to lead to the
    // empty result.
    EXPECT_FALSE(zxing::ImageProcess::multiBarcodeDetect(buf, 0, 10, 0, true));
    EXPECT_FALSE(zxing::ImageProcess::multiBarcodeDetect(buf, 10, -1, 0, true));
    // A buffer smaller than the stated size is never read past its end.
    EXPECT_FALSE(zxing::ImageProcess::multiBarcodeDetect(buf, 20, 20, 0, true));
    // Tiny and thin pictures, flat or not, give no regions and no fault.
    for (auto [rows, cols] : {std::pair{1, 1}, std::pair{1, 100}, std::pair{100, 1}, std::pair{3, 3},
                              std::pair{25, 1000}, std::pair{5, 7}}) {
        auto img = zxing::makeSharedArray<char>(rows * cols);
        // The step of 37 makes neighbouring pixels differ strongly, so the pictures with more than
        // one pixel do have edges. The empty result must come from their shape, not from flatness.
        for (int i = 0; i < rows * cols; i++) (*img)[i] = static_cast<char>((i * 37) & 0xFF);
        for (int variant : {0, 1}) EXPECT_FALSE(zxing::ImageProcess::multiBarcodeDetect(img, rows, cols, variant, false));
    }
    // A flat image has no gradients anywhere.
    auto flat = zxing::makeSharedArray<char>(300 * 400);
    EXPECT_FALSE(zxing::ImageProcess::multiBarcodeDetect(flat, 300, 400, 1, true));
}

}  // namespace

namespace {

// The detectors fit rectangles to the row ends of a component only; that
// must give exactly the rectangle of all its points.
TEST(ClassicDetect, RowEndsGiveTheSameRectangle) {
    // The fixed seed makes a failing trial repeatable, and the assertions print its number.
    std::mt19937 gen(77);
    for (int trial = 0; trial < 200; trial++) {
        // A random blob: filled discs and bars in a small mask.
        vyn::Mat_<unsigned char, 1> mask(40, 50, 0);
        std::uniform_int_distribution<int> px(0, 49), py(0, 39), rad(1, 9);
        // One to four shapes per trial, disc and bar in turn. Shapes that overlap merge into one
        // component, which gives less regular outlines.
        for (int k = 0; k < 1 + trial % 4; k++) {
            const int cx = px(gen), cy = py(gen), r = rad(gen), shape = k % 2;
            for (int y = 0; y < 40; y++)
                for (int x = 0; x < 50; x++) {
                    // A bar is 2r + 1 wide and 2(r / 3) + 1 high in integer division: r = 9 gives
                    // 19 x 7, while r = 2 gives a single row of 5 pixels. That flat case must also
                    // agree when only its two ends are left.
                    const bool in = shape == 0 ? (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r
                                               : std::abs(x - cx) <= r && std::abs(y - cy) <= r / 3;
                    if (in) mask.at(y, x) = 255;
                }
        }
        vyn::Mat_<int, 1> labels(40, 50, 0);
        std::map<int, std::vector<vyn::Point2f>> parts;
        zovcv::getConnectedDomainPoint(mask, labels, parts);
        for (auto& [label, pts] : parts) {
            if (pts.size() <= 3) continue;
            // A point between the two ends of its row lies on the segment joining them, so it
            // cannot be a corner of the convex hull. The smallest rectangle depends on the hull
            // alone.
            std::vector<vyn::Point2f> ends = MultipleCodeDetect::rowEnds(pts);
            const vyn::RotatedRect a = zovcv::minAreaRect(pts), b = zovcv::minAreaRect(ends);
            // Compared without a tolerance, because both point sets are expected to lead to the
            // same hull and the same arithmetic.
            ASSERT_EQ(a.center, b.center) << trial;
            ASSERT_EQ(a.size, b.size) << trial;
            ASSERT_EQ(a.angle, b.angle) << trial;
        }
    }
}

}  // namespace

namespace {

// Noise and stripes of many shapes: whatever the driver returns is whole
// records of finite numbers, and nothing faults (the sanitizer build checks
// every access).
TEST(ClassicDriver, ArbitraryPicturesGiveWellFormedRecords) {
    std::mt19937 gen(5);
    const std::pair<int, int> sizes[] = {{31, 47}, {500, 20}, {20, 600}, {97, 130}, {240, 320}, {510, 505}};
    for (auto [rows, cols] : sizes)
        for (int pattern = 0; pattern < 3; pattern++) {
            auto img = zxing::makeSharedArray<char>(rows * cols);
            for (int y = 0; y < rows; y++)
                for (int x = 0; x < cols; x++) {
                    int v;
                    switch (pattern) {
                        case 0: v = static_cast<int>(gen() & 0xFF); break;
                        // Columns three pixels wide alternate between 20 and 220.
                        case 1: v = ((x / 3) % 2) * 200 + 20; break;  // bars
                        default: v = (((x / 5) + (y / 5)) % 2) * 255;  // checkerboard
                    }
                    (*img)[y * cols + x] = static_cast<char>(v);
                }
            for (int variant : {0, 2})
                for (bool conn : {false, true}) {
                    const auto res = zxing::ImageProcess::multiBarcodeDetect(img, rows, cols, variant, conn);
                    // An empty result is acceptable, since the test checks the form of what is
                    // found and not whether anything is found.
                    if (!res) continue;
                    // A record is ten floats long, so any remainder would mean one was cut short.
                    ASSERT_EQ(res->size() % 10, 0);
                    for (int i = 0; i < res->size(); i++) ASSERT_TRUE(std::isfinite((*res)[i]));
                    // Index 9, then 19, 29 and so on, is the last field of each record, which may
                    // hold just these three values.
                    for (int i = 9; i < res->size(); i += 10)
                        ASSERT_TRUE((*res)[i] == 1.f || (*res)[i] == 2.f || (*res)[i] == -2.f);
                }
        }
}

}  // namespace

}  // namespace classic_detect_test
