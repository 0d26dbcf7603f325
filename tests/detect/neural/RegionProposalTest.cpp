// Region proposals: box decoding against the anchors, the two thresholds,
// the PDF417 twin of one-dimensional candidates, suppression per class, the
// merge, the per-anchor limit, growth and clipping.

#include <gtest/gtest.h>

#include <algorithm>

#include "detect/neural/DetectorTestSupport.h"
#include "support/GreyImage.h"

namespace detecttest {
namespace detect_region_proposal_test {
namespace {

using zxing::LoomixProcess;

// Sizes whose fractions are exact in float, so boxes land on whole pixels.
constexpr int kProposalCols = 1024;
constexpr int kProposalRows = 512;

class ProposalTest : public DetectorFixture {
protected:
    void SetUp() override {
        DetectorFixture::SetUp();
        writeFile("detect.qx", "scripted detection model");
        // No orientation model: every angle is 0 and only the proposals count.
    }

    // Anchors and scores in one go; deltas zero.
    void script(const std::vector<Anchor>& anchors, const std::vector<std::vector<float>>& scores) {
        writeFile("anchors.bin", anchorBytes(anchors));
        setScores(scores);
    }

    std::vector<Record> run(int cols = kProposalCols, int rows = kProposalRows) {
        const auto grey = zovtest::toSmartArray(zovtest::GreyImage(cols, rows, 90));
        return recordsOf(LoomixProcess::multiBarcodeDetect(grey, rows, cols, 0, false));
    }

    Anchor box(double x0, double y0, double x1, double y1) const { return anchorForBox(x0, y0, x1, y1, kProposalCols, kProposalRows); }
};

// Well-separated 40 x 40 boxes on a grid.
Anchor gridBox(int i) {
    const int col = i % 12;
    const int row = i / 12;
    return anchorForBox(10 + col * 52, 10 + row * 52, 50 + col * 52, 50 + row * 52, kProposalCols, kProposalRows);
}

TEST_F(ProposalTest, ScoresBelowTheLowThresholdGiveNothing) {
    script({gridBox(0), gridBox(1)}, {classScore(1, 0.19f), classScore(5, 0.1999f)});
    EXPECT_TRUE(run().empty());
    EXPECT_EQ(detect->runs, 1);
}

TEST_F(ProposalTest, LowThresholdPassRunsOnlyWhenTheHighOneFindsNothing) {
    script({gridBox(0), gridBox(1)}, {classScore(2, 0.3f), classScore(3, 0.2f)});
    std::vector<Record> r = run();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_FLOAT_EQ(r[0].score, 0.3f);
    EXPECT_EQ(r[0].label, 2.0f);
    EXPECT_FLOAT_EQ(r[1].score, 0.2f);
    EXPECT_EQ(r[1].label, 3.0f);

    // A score of exactly 0.35 passes the high threshold, and then the 0.3
    // candidate is not looked at.
    setScores({classScore(2, 0.3f), classScore(3, 0.35f)});
    r = run();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_FLOAT_EQ(r[0].score, 0.35f);
}

TEST_F(ProposalTest, WeakOneDimensionalCandidatesAreLeftOutAtTheMerge) {
    script({gridBox(0)}, {classScore(5, 0.25f)});
    EXPECT_TRUE(run().empty());
    setScores({classScore(5, 0.3f)});
    const std::vector<Record> r = run();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].label, 5.0f);
}

TEST_F(ProposalTest, OneDimensionalAnchorStandsForPdf417WithItsOwnScore) {
    script({box(100, 100, 300, 200)}, {{0, 0, 0, 0, 0.15f, 0.6f}});
    const std::vector<Record> r = run();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].label, 5.0f);
    EXPECT_FLOAT_EQ(r[0].score, 0.6f);
    EXPECT_EQ(r[1].label, 4.0f);
    EXPECT_FLOAT_EQ(r[1].score, 0.15f);
    EXPECT_EQ(std::vector<float>({r[0].x, r[0].y, r[0].w, r[0].h}), std::vector<float>({r[1].x, r[1].y, r[1].w, r[1].h}));

    // A PDF417 score of 0.1 or less is not enough.
    setScores({{0, 0, 0, 0, 0.09f, 0.6f}});
    ASSERT_EQ(run().size(), 1u);
}

TEST_F(ProposalTest, BoxesAreDecodedFromDeltasAgainstTheAnchors) {
    script({box(100, 100, 200, 150)}, {classScore(1, 0.9f)});
    // ty = 10 moves the centre down by one anchor height, th = 5 ln 2
    // doubles the height; tx = -5 moves left by half a width.
    detect->outputs["Squeeze"] = {10.0f, -5.0f, 5.0f * std::log(2.0f), 0.0f};
    const std::vector<Record> r = run();
    ASSERT_EQ(r.size(), 1u);
    // Box: x 50..150, y 125..225 (centre y 175, height 100); grown by a
    // fifth: x 30..170, y 105..245.
    EXPECT_NEAR(r[0].x, 30, 1);
    EXPECT_NEAR(r[0].y, 105, 1);
    EXPECT_NEAR(r[0].w, 140, 1);
    EXPECT_NEAR(r[0].h, 140, 1);
}

TEST_F(ProposalTest, RecordFieldsOfAGrownBox) {
    // A box of 100 x 50 at (200, 100) grows by 20 and 10 pixels.
    script({box(200, 100, 300, 150)}, {classScore(3, 0.8f)});
    const std::vector<Record> r = run();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].x, 180);
    EXPECT_EQ(r[0].y, 90);
    EXPECT_EQ(r[0].w, 140);
    EXPECT_EQ(r[0].h, 70);
    EXPECT_EQ(r[0].cx, 250);
    EXPECT_EQ(r[0].cy, 125);
    EXPECT_EQ(r[0].rw, 0);
    EXPECT_EQ(r[0].angle, 0);
    EXPECT_FLOAT_EQ(r[0].score, 0.8f);
    EXPECT_EQ(r[0].label, 3);
}

TEST_F(ProposalTest, GrowthIsAFifthTruncated) {
    // w = 9.9: 9.9 / 5 truncates to 1.
    script({box(100.05, 100, 109.95, 200)}, {classScore(1, 0.9f)});
    const std::vector<Record> r = run();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].x, 99);   // 100.05 - 1, truncated
    EXPECT_EQ(r[0].w, 11);   // 110.95 truncated to 110
    EXPECT_EQ(r[0].y, 80);
    EXPECT_EQ(r[0].h, 140);
}

TEST_F(ProposalTest, BoxesPastTheEdgesAreClippedInsideThePicture) {
    script({box(-50, -30, 100, 60), box(900, 400, 1100, 520)}, {classScore(1, 0.9f), classScore(2, 0.8f)});
    const std::vector<Record> r = run();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].x, 0);
    EXPECT_EQ(r[0].y, 0);
    EXPECT_EQ(r[0].w, 130);  // 100 + 30
    EXPECT_EQ(r[0].h, 78);   // 60 + 18
    EXPECT_EQ(r[1].x, 860);  // 900 - 40
    EXPECT_EQ(r[1].y, 376);  // 400 - 24
    EXPECT_EQ(r[1].x + r[1].w, kProposalCols - 1);
    EXPECT_EQ(r[1].y + r[1].h, kProposalRows - 1);
}

TEST_F(ProposalTest, BoxesWhollyOutsideThePictureAreDropped) {
    script({box(1100, 100, 1200, 200), box(100, -300, 200, -100), box(100, 100, 200, 200)},
           {classScore(1, 0.9f), classScore(2, 0.9f), classScore(3, 0.5f)});
    const std::vector<Record> r = run();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].label, 3);
    for (const Record& rec : r) {
        EXPECT_GT(rec.w, 0);
        EXPECT_GT(rec.h, 0);
    }
}

TEST_F(ProposalTest, DegenerateBoxIsSkippedAloneAndTheSessionsStay) {
    writeFile("angle.qx", "scripted angle model");
    script({box(100, 100, 102, 103), box(300, 300, 400, 400)}, {classScore(1, 0.9f), classScore(1, 0.8f)});
    const std::vector<Record> r = run();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_FLOAT_EQ(r[0].score, 0.8f);
    EXPECT_TRUE(LoomixProcess::hasDetectSession());
    EXPECT_TRUE(LoomixProcess::hasAngleSession());
    EXPECT_EQ(angle->runs, 1);
    EXPECT_EQ(detectCreated, 1);
}

TEST_F(ProposalTest, NonFiniteScoresAndBoxesAreIgnored) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    script({gridBox(0), gridBox(1), gridBox(2)}, {classScore(1, nan), classScore(1, 0.9f), classScore(2, 0.7f)});
    detect->outputs["Squeeze"][10] = 1000.0f;  // anchor 2: exp(200) overflows the height
    const std::vector<Record> r = run();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_FLOAT_EQ(r[0].score, 0.9f);
}

// Two boxes of one label with a chosen overlap ratio: [100, 130] and
// [100 + shift, 130 + shift] wide, 15 high.
struct OverlapCase {
    const char* name;
    double shift;
    int otherLabel;  // 0: same label
    std::size_t kept;
};

void PrintTo(const OverlapCase& c, std::ostream* os) { *os << c.name; }

class SuppressionTest : public ProposalTest, public ::testing::WithParamInterface<OverlapCase> {};

TEST_P(SuppressionTest, OverlapAboveHalfDropsTheWeakerOfOneLabel) {
    const OverlapCase& c = GetParam();
    script({box(100, 112.5, 130, 127.5), box(100 + c.shift, 112.5, 130 + c.shift, 127.5)},
           {classScore(1, 0.9f), classScore(c.otherLabel == 0 ? 1 : c.otherLabel, 0.8f)});
    const std::vector<Record> r = run();
    ASSERT_EQ(r.size(), c.kept);
    EXPECT_FLOAT_EQ(r[0].score, 0.9f);
}

// Shift 10 gives intersection 300, union 600: exactly 0.5. Shift 9.8 gives
// 303 / 597 = 0.5075.
INSTANTIATE_TEST_SUITE_P(Ratios, SuppressionTest,
                         ::testing::Values(OverlapCase{"ExactlyHalfKeepsBoth", 10.0, 0, 2},
                                           OverlapCase{"JustAboveHalfDrops", 9.8, 0, 1},
                                           OverlapCase{"SameBoxDrops", 0.0, 0, 1},
                                           OverlapCase{"OtherLabelNeverSuppresses", 0.0, 3, 2},
                                           OverlapCase{"DisjointKeepsBoth", 40.0, 0, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProposalTest, SuppressionComparesWithKeptCandidatesOnly) {
    // B overlaps A (dropped); C overlaps B but not A, so it stays.
    script({box(100, 100, 130, 110), box(105, 100, 135, 110), box(125, 100, 155, 110)},
           {classScore(1, 0.9f), classScore(1, 0.8f), classScore(1, 0.7f)});
    const std::vector<Record> r = run();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_FLOAT_EQ(r[0].score, 0.9f);
    EXPECT_FLOAT_EQ(r[1].score, 0.7f);
}

TEST_F(ProposalTest, SixtySeparatedCandidatesOfOneLabelYieldTheTwentyBest) {
    std::vector<Anchor> anchors;
    std::vector<std::vector<float>> scores;
    for (int i = 0; i < 60; ++i) {
        anchors.push_back(gridBox(i));
        scores.push_back(classScore(2, 0.36f + 0.01f * static_cast<float>((i * 37) % 60)));
    }
    // Other labels are limited on their own.
    anchors.push_back(gridBox(60));
    scores.push_back(classScore(3, 0.4f));
    script(anchors, scores);
    const std::vector<Record> r = run();
    ASSERT_EQ(r.size(), 21u);
    int label2 = 0;
    for (const Record& rec : r) {
        if (rec.label == 2) {
            ++label2;
            EXPECT_GE(rec.score, 0.36f + 0.01f * 40 - 1e-5f);
        }
    }
    EXPECT_EQ(label2, 20);
    EXPECT_TRUE(std::is_sorted(r.begin(), r.end(), [](const Record& a, const Record& b) { return a.score > b.score; }));
}

TEST_F(ProposalTest, AnAnchorGivesAtMostTwoRecordsTheThirdStandsAsZeros) {
    script({box(100, 100, 200, 200), box(300, 100, 400, 200)}, {{0, 0.9f, 0.7f, 0.5f, 0, 0}, classScore(1, 0.6f)});
    const std::vector<Record> r = run();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].label, 1);
    EXPECT_FLOAT_EQ(r[0].score, 0.9f);
    EXPECT_EQ(r[1].label, 2);
    EXPECT_FLOAT_EQ(r[1].score, 0.7f);
    EXPECT_EQ(r[2].label, 1);  // the other anchor, 0.6
    const Record& zeros = r[3];
    EXPECT_EQ(std::vector<float>({zeros.x, zeros.y, zeros.w, zeros.h, zeros.cx, zeros.cy, zeros.rw, zeros.angle,
                                  zeros.score, zeros.label}),
              std::vector<float>(10, 0.0f));
}

}  // namespace
}  // namespace detect_region_proposal_test
}  // namespace detecttest
