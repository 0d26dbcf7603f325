// Selection and ordering of finder pattern candidates.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "DetectorTestSupport.h"
#include "zxing/common/Exception.h"
#include "zxing/qrcode/detector/FinderPatternFinder.h"

namespace qr_finder_pattern_selection_test {

using zxing::DecodeMultiCodes;
using zxing::Ref;
using zxing::qrcode::FinderPattern;
using zxing::qrcode::FinderPatternFinder;
using zxing::qrcode::FinderPatternInfo;
using namespace detectortest;

namespace {

// Re-exports selectAndOrder so that the tests can run the whole selection on candidate lists they
// fill by hand, without a row scan. The single strategies are called on the same object and need
// no such declaration.
class SelectingFinder : public FinderPatternFinder {
public:
    using FinderPatternFinder::FinderPatternFinder;
    using FinderPatternFinder::selectAndOrder;
};

// The count defaults to one observation, so a test names it only where the selection should weigh
// how often a candidate was seen.
struct P {
    float x, y, size;
    int count = 1;
};

// Marks each candidate as a strict match, including those a test puts in the secondary list, so
// the list a candidate sits in is what sets it apart here.
Ref<FinderPattern> pattern(const P& p) { return Ref<FinderPattern>(new FinderPattern(p.x, p.y, p.size, true, p.count)); }

// Appends without clearing. A test that sets up a second scenario has to clear the lists first, or
// the earlier candidates take part again.
void fill(std::vector<Ref<FinderPattern>>& list, const std::vector<P>& points) {
    for (const auto& p : points) list.push_back(pattern(p));
}

// Turns the outcome into a string, so one comparison checks both that the call threw and which
// refusal it was. Other exception types pass through and fail the test.
std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const zxing::Exception& e) {
        return e.what();
    }
    return "<no exception>";
}

void expectAt(const Ref<FinderPattern>& p, float x, float y, const std::string& label) {
    EXPECT_FLOAT_EQ(x, p->getX()) << label;
    EXPECT_FLOAT_EQ(y, p->getY()) << label;
}

class FinderPatternSelectionTest : public ::testing::Test {
protected:
    // The guard member is constructed with the fixture, so it already exists when the flags are
    // cleared here. The image has to be made before the finder, which receives it in its
    // constructor.
    void SetUp() override {
        StrategyStateGuard::clearFlags();  // qrDecodeCount 1: plain ordering
        image = blank(300, 300);
        finder = std::make_unique<SelectingFinder>(image, Ref<zxing::ResultPointCallback>());
    }
    // Looks the list up through the current finder on each call, so it stays right after a test
    // replaces the finder. A reference kept across that replacement would dangle.
    std::vector<Ref<FinderPattern>>& primary() { return finder->getPossibleCenters(); }
    std::vector<Ref<FinderPattern>>& secondary() { return finder->getSecondaryCenters(); }

    // Declared first, so it is constructed before the image and the finder and destroyed after
    // them.
    StrategyStateGuard guard;
    Ref<zxing::BitMatrix> image;
    std::unique_ptr<SelectingFinder> finder;
};

// The corner comes last in the input, so its place in the result must come from geometry: it faces
// the longest side, 141.4 against two legs of 100. With y growing downwards, (100, 200) is the
// bottom-left.
TEST_F(FinderPatternSelectionTest, RightIsoscelesTripleIsOrderedWithTheCornerTopLeft) {
    fill(primary(), {{200, 100, 4.1f}, {100, 200, 4.2f}, {100, 100, 4.0f}});
    Ref<FinderPatternInfo> info = finder->selectAndOrder();
    expectAt(info->getBottomLeft(), 100, 200, "bottom-left");
    expectAt(info->getTopLeft(), 100, 100, "top-left");
    expectAt(info->getTopRight(), 200, 100, "top-right");
}

// The size 9.0 candidate at (150, 150) also forms an exact right isosceles triangle with (100,
// 100) and (200, 100). Its size, 2.25 times 4.0, is what has to rule it out.
TEST_F(FinderPatternSelectionTest, BestTripleAmongManyCandidates) {
    // A symbol's three centres plus distractors of other sizes and places.
    fill(primary(), {{100, 100, 4.0f},
                     {40, 250, 4.1f},
                     {200, 100, 4.1f},
                     {260, 30, 3.9f},
                     {100, 200, 4.2f},
                     {150, 150, 9.0f}});
    Ref<FinderPatternInfo> info = finder->selectAndOrder();
    expectAt(info->getBottomLeft(), 100, 200, "bottom-left");
    expectAt(info->getTopLeft(), 100, 100, "top-left");
    expectAt(info->getTopRight(), 200, 100, "top-right");
}

// The triangle is exact, so only the size can fail: 5.7 / 4.0 = 1.425. The strategy is called
// directly because selectAndOrder would go on to the wider limits, where a ratio up to 2 is
// accepted.
TEST_F(FinderPatternSelectionTest, SizesBeyondOnePointFourFormNoTriple) {
    fill(primary(), {{100, 100, 4.0f}, {200, 100, 4.2f}, {100, 200, 5.7f}});
    EXPECT_EQ("distortion numeric limits exception", messageOf([&] { finder->selectBestPossibleCenters(true); }));
}

// Seen in strong perspective, the far finder looks much smaller and the
// corner opens: when the usual limits find no triple, sizes up to twice
// the smallest and corners with a cosine under 0.6 still form one; beyond
// that nothing does.
TEST_F(FinderPatternSelectionTest, SkewedTripleWhenNoneFitsTheUsualLimits) {
    const float sine = std::sqrt(1.0f - 0.25f);  // a corner whose cosine is 0.5
    // The size ratio is 7.6 / 4.0 = 1.9, just inside the wider limit. A cosine of 0.5 between two
    // sides of 100 makes the third side about 100 too, so the expected top-left depends on how
    // nearly equal sides are compared.
    fill(primary(), {{100, 100, 4.0f}, {200, 100, 4.2f}, {100 + 50, 100 + 100 * sine, 7.6f}});
    Ref<FinderPatternInfo> info = finder->selectAndOrder();
    expectAt(info->getTopLeft(), 100, 100, "top-left");

    primary().clear();
    // An exact right angle with a ratio of 8.4 / 4.0 = 2.1, so the size alone causes the refusal.
    fill(primary(), {{100, 100, 4.0f}, {200, 100, 4.2f}, {100, 200, 8.4f}});
    EXPECT_EQ("distortion numeric limits exception", messageOf([&] { finder->selectAndOrder(); }));
    const float wide = std::sqrt(1.0f - 0.49f);  // a corner whose cosine is -0.7
    primary().clear();
    // The reverse case: the sizes differ by only 5 percent, and the opening angle alone causes the
    // refusal. The negative cosine shows that the limit also holds for obtuse corners.
    fill(primary(), {{100, 100, 4.0f}, {200, 100, 4.2f}, {100 - 70, 100 + 100 * wide, 4.1f}});
    EXPECT_EQ("distortion numeric limits exception", messageOf([&] { finder->selectAndOrder(); }));
}

TEST_F(FinderPatternSelectionTest, CosineLimitsOfTheStrategies) {
    // Two equal sides of 100 meeting at an angle whose cosine is 0.3.
    const float sine = std::sqrt(1.0f - 0.09f);
    // The corner is the first point and the third lands near (80, 145.4). The sizes stay within 5
    // percent, so the cosine decides each outcome below.
    const std::vector<P> triangle = {{50, 50, 4.0f}, {150, 50, 4.1f}, {50 + 30, 50 + 100 * sine, 4.2f}};
    fill(primary(), triangle);
    // The flag selects the cosine limit: with true 0.3 is accepted, with false it is refused.
    EXPECT_EQ(3u, finder->selectBestPossibleCenters(true).size());
    EXPECT_EQ("distortion numeric limits exception", messageOf([&] { finder->selectBestPossibleCenters(false); }));

    // The rigid strategy (limit 0.2) on the same triangle.
    primary().clear();
    // The rigid strategy takes the corner from the primary list and its two partners from the
    // secondary one, hence this split.
    fill(primary(), {triangle[0]});
    fill(secondary(), {triangle[1], triangle[2]});
    EXPECT_EQ("distortion numeric limits exception", messageOf([&] { finder->selectBestPatternsRigid(); }));

    // The match strategy (limit 0.2).
    primary().clear();
    secondary().clear();
    // The match strategy starts from two primary candidates and looks for the third in the
    // secondary list. It reports failure with a different message from the strategies above.
    fill(primary(), {triangle[0], triangle[1]});
    fill(secondary(), {triangle[2]});
    EXPECT_EQ("centers not found exception", messageOf([&] { finder->selectMatchCenters(); }));
}

TEST_F(FinderPatternSelectionTest, TwoCandidatesOfVeryDifferentSizeKeepTheLarger) {
    fill(primary(), {{100, 100, 3.1f}, {200, 100, 2.0f}});
    // The smaller candidate is removed from the primary list before the exception is thrown, so
    // the list can be inspected afterwards. The sizes differ by a factor of 1.55, and the one
    // candidate left cannot make a triple.
    EXPECT_EQ("patternInfo size = 0 exception", messageOf([&] { finder->selectAndOrder(); }));
    ASSERT_EQ(1u, primary().size());
    EXPECT_FLOAT_EQ(3.1f, primary()[0]->getEstimatedModuleSize());
}

// The two known centres serve as one side of a right isosceles triangle, or as its diagonal when
// they are far apart on both axes. For (100, 160) and (110, 100) the upper one is the corner: its
// arm (-10, 60) turned by a right angle is (60, 10), which gives (170, 110). With equal x the list
// order matters, since the third centre is placed level with the second candidate.
TEST_F(FinderPatternSelectionTest, ThirdCentreEstimatedFromTwo) {
    struct Case {
        const char* name;
        P first, second;
        float x, y;  // the estimated centre
    };
    // Sizes 5: the limit is 10 * 7 / 1.5 = 46.7 pixels.
    const Case cases[] = {
        {"side by side", {100, 100, 5}, {150, 100, 5}, 100, 150},
        {"side by side, right first", {150, 100, 5}, {100, 100, 5}, 100, 150},
        {"one above the other", {100, 160, 5}, {110, 100, 5}, 170, 110},
        {"one above the other, same order", {110, 100, 5}, {100, 160, 5}, 170, 110},
        // Equal x: the second candidate is taken as the left one.
        {"one above the other, equal x", {100, 100, 5}, {100, 160, 5}, 40, 160},
        {"one above the other, equal x, lower first", {100, 160, 5}, {100, 100, 5}, 160, 100},
        {"diagonal", {100, 200, 5}, {200, 100, 5}, 100, 100},
    };
    for (const auto& tc : cases) {
        // Both lists are emptied because the estimate works on the finder's own lists and each
        // case must start with exactly its two candidates.
        primary().clear();
        secondary().clear();
        fill(primary(), {tc.first, tc.second});
        auto triple = finder->estimateOtherPattern();
        ASSERT_EQ(3u, triple.size()) << tc.name;
        expectAt(triple[2], tc.x, tc.y, tc.name);
        EXPECT_FLOAT_EQ(5.0f, triple[2]->getEstimatedModuleSize()) << tc.name;
        // Both inputs are strict matches, yet the estimated centre is not, since no scan confirmed
        // it.
        EXPECT_FALSE(triple[2]->isStrictMatch()) << tc.name;
    }
    primary().clear();
    // The offsets are 40 and 30, each under 46.7, although the straight distance is 50. The limit
    // therefore applies to each axis, not to the distance.
    fill(primary(), {{100, 100, 5}, {140, 130, 5}});  // closer than the limit both ways
    EXPECT_EQ("centers not found exception", messageOf([&] { finder->estimateOtherPattern(); }));
}

// With no secondary candidate to complete the pair, selectAndOrder falls back on the estimate and
// then orders its result like any other triple.
TEST_F(FinderPatternSelectionTest, TwoPrimaryCandidatesWithoutSecondaryEstimateTheThird) {
    fill(primary(), {{100, 100, 5}, {150, 100, 5}});
    Ref<FinderPatternInfo> info = finder->selectAndOrder();
    expectAt(info->getBottomLeft(), 100, 150, "bottom-left");
    expectAt(info->getTopLeft(), 100, 100, "top-left");
    expectAt(info->getTopRight(), 150, 100, "top-right");
    // Too close together: nothing to estimate.
    primary().clear();
    fill(primary(), {{100, 100, 5}, {130, 110, 5}});
    EXPECT_EQ("centers not found exception", messageOf([&] { finder->selectAndOrder(); }));
}

TEST_F(FinderPatternSelectionTest, OnePrimaryAndOneSecondaryFormThePair) {
    fill(primary(), {{100, 100, 5}});
    fill(secondary(), {{150, 100, 5}});
    Ref<FinderPatternInfo> info = finder->selectAndOrder();
    // The secondary candidate is taken out of its list to complete the pair. From there the result
    // is the same as for two primary candidates at these positions.
    EXPECT_TRUE(secondary().empty());
    expectAt(info->getBottomLeft(), 100, 150, "bottom-left");
    expectAt(info->getTopRight(), 150, 100, "top-right");
}

TEST_F(FinderPatternSelectionTest, MatchCentersTakesTheBestThirdInTheSizeWindow) {
    fill(primary(), {{100, 100, 4.0f}, {200, 100, 4.4f}});
    // The first candidate would form an exact triangle with its corner at (200, 100), so only its
    // size excludes it. The second has a square corner too, but legs of 100 and 105. The best one
    // comes last, so stopping at the first acceptable candidate would fail the test.
    fill(secondary(), {{200, 200, 6.0f},    // right angle but too large
                       {100, 205, 4.1f},    // nearly right
                       {100, 200, 4.0f}});  // exactly right
    auto triple = finder->selectMatchCenters();
    // The chosen third is also added to the primary list, so a caller finds the list changed after
    // the call.
    ASSERT_EQ(3u, primary().size());
    expectAt(triple[0], 200, 100, "larger candidate first");
    expectAt(triple[1], 100, 100, "smaller second");
    expectAt(triple[2], 100, 200, "third");
}

TEST_F(FinderPatternSelectionTest, RigidNeedsOnlyTheFirstPartnerFarAway) {
    // q with a far partner b and a near partner d.
    fill(primary(), {{100, 100, 4.0f}});
    // Partners are taken in ascending order of size, so the one 90 pixels away comes first and
    // passes the distance test. The second, only 10 pixels away, is then accepted.
    fill(secondary(), {{190, 100, 4.0f}, {100, 110, 4.2f}});
    auto triple = finder->selectBestPatternsRigid();
    expectAt(triple[0], 100, 100, "q");
    expectAt(triple[1], 190, 100, "a");
    expectAt(triple[2], 100, 110, "b");
    // With the near one first in size order it would be the first partner:
    // refused.
    secondary().clear();
    fill(secondary(), {{190, 100, 4.2f}, {100, 110, 4.0f}});
    EXPECT_EQ("distortion numeric limits exception", messageOf([&] { finder->selectBestPatternsRigid(); }));
    primary().clear();
    // Without a primary candidate there is no corner to start from, and the two secondary
    // candidates left in place do not help.
    EXPECT_EQ("distortion numeric limits exception", messageOf([&] { finder->selectBestPatternsRigid(); }));
}

// The candidates have one size and lie 20 pixels apart, so a triple from the filter still spans
// enough of the 300 by 300 image: 90000 / 400 = 225, under the limit of 900.
TEST_F(FinderPatternSelectionTest, SecondaryCandidatesAloneSwitchStrategyAtTwenty) {
    // Candidates on one line form no triangle: the triple search refuses
    // them, the size filter does not look at geometry.
    for (int n : {19, 20}) {
        primary().clear();
        secondary().clear();
        for (int k = 0; k < n; ++k) fill(secondary(), {{10.0f + 20.0f * static_cast<float>(k), 100, 4.0f}});
        if (n < 20) {
            EXPECT_EQ("distortion numeric limits exception", messageOf([&] { finder->selectAndOrder(); }));
        } else {
            Ref<FinderPatternInfo> info = finder->selectAndOrder();
            // Which three candidates are chosen is left open. Only their common row is checked.
            EXPECT_FLOAT_EQ(100.0f, info->getTopLeft()->getY());
            EXPECT_FLOAT_EQ(100.0f, info->getBottomLeft()->getY());
            EXPECT_FLOAT_EQ(100.0f, info->getTopRight()->getY());
        }
        // Holds on both paths, the one that throws included: selecting from the secondary list
        // does not consume it.
        EXPECT_EQ(static_cast<std::size_t>(n), secondary().size());  // kept
    }
}

TEST_F(FinderPatternSelectionTest, SizeFilterDropsOutliersAndPrefersConfirmedCandidates) {
    for (int k = 0; k < 17; ++k) fill(primary(), {{static_cast<float>(k), 0, 4.0f, 1}});
    // The two candidates of size 12 have the highest count, 9, so the size filter must act before
    // the counts are compared. The mean size of all 22 is 104 / 22 = 4.7, which leaves 12 far
    // outside and 4 close by.
    fill(primary(), {{100, 0, 4.0f, 5}, {101, 0, 4.0f, 5}, {102, 0, 4.0f, 5}, {200, 0, 12.0f, 9}, {201, 0, 12.0f, 9}});
    auto best = finder->selectBestPatterns();
    ASSERT_EQ(3u, best.size());
    // The primary list itself is cut down to the chosen three.
    EXPECT_EQ(3u, primary().size());
    for (auto& p : best) {
        EXPECT_EQ(5, p->getCount());
        EXPECT_GE(p->getX(), 100.0f);
    }
    primary().clear();
    fill(primary(), {{1, 1, 4}, {2, 2, 4}});
    EXPECT_EQ("Could not find three finder patterns", messageOf([&] { finder->selectBestPatterns(); }));
}

TEST_F(FinderPatternSelectionTest, SpanTooSmallForTheImage) {
    image = blank(1000, 1000);
    // The finder from SetUp was built on the 300 by 300 image, where a side of 30 would pass with
    // 90000 / 900 = 100. A new one is needed for the larger area to count, and it starts with
    // empty lists.
    finder = std::make_unique<SelectingFinder>(image, Ref<zxing::ResultPointCallback>());
    fill(primary(), {{100, 100, 2.0f}, {130, 100, 2.1f}, {100, 130, 2.2f}});  // 1e6 / 900 = 1111 > 900
    EXPECT_EQ("s / sCode > 900 exception", messageOf([&] { finder->selectAndOrder(); }));
    primary().clear();
    // A side of 34 gives 1e6 / 1156 = 865, just under the limit.
    fill(primary(), {{100, 100, 2.0f}, {134, 100, 2.1f}, {100, 134, 2.2f}});  // 1156: accepted
    Ref<FinderPatternInfo> info = finder->selectAndOrder();
    expectAt(info->getTopLeft(), 100, 100, "top-left");
    expectAt(info->getTopRight(), 134, 100, "top-right");
    expectAt(info->getBottomLeft(), 100, 134, "bottom-left");
}

// An odd attempt takes the corner facing the longest side. On an even one, nearly equal sides move
// it to the point facing the second longest: for the "middle corner" points the sides are 103.9,
// 102 and 100, so the corner moves from (100, 0) to (0, 0). The right isosceles triangle keeps its
// corner, since 141.4 stands clear of 100. In each expected triple the turn from top-right to
// bottom-left about the corner has the same sense.
TEST(FinderPatternOrderTest, AlternativeCornerOnEvenAttempts) {
    StrategyStateGuard guard;
    struct Case {
        const char* name;
        std::vector<P> points;
        int decodeCount;
        std::vector<std::pair<float, float>> expected;  // bottom-left, top-left, top-right
    };
    const Case cases[] = {
        {"right isosceles, odd", {{100, 100, 4}, {200, 100, 4}, {100, 200, 4}}, 1, {{100, 200}, {100, 100}, {200, 100}}},
        {"right isosceles, even", {{100, 100, 4}, {200, 100, 4}, {100, 200, 4}}, 2, {{100, 200}, {100, 100}, {200, 100}}},
        {"middle corner, odd", {{0, 0, 4}, {100, 0, 4}, {52, 90, 4}}, 1, {{0, 0}, {100, 0}, {52, 90}}},
        {"middle corner, even", {{0, 0, 4}, {100, 0, 4}, {52, 90, 4}}, 2, {{52, 90}, {0, 0}, {100, 0}}},
        {"last corner, odd", {{0, 0, 4}, {105, 0, 4}, {53, 88, 4}}, 3, {{105, 0}, {53, 88}, {0, 0}}},
        {"last corner, even", {{0, 0, 4}, {105, 0, 4}, {53, 88, 4}}, 4, {{0, 0}, {105, 0}, {53, 88}}},
        // The base class's example: the corner goes to the middle.
        {"corner first", {{0, 0, 4}, {10, 0, 4}, {0, 10, 4}}, 1, {{0, 10}, {0, 0}, {10, 0}}},
    };
    for (const auto& tc : cases) {
        // The ordering reads this shared counter, not an argument, so it has to be set before each
        // call.
        DecodeMultiCodes::qrDecodeCount = tc.decodeCount;
        std::vector<Ref<FinderPattern>> patterns;
        fill(patterns, tc.points);
        auto ordered = FinderPatternFinder::orderBestPatterns(patterns);
        ASSERT_EQ(3u, ordered.size());
        for (int k = 0; k < 3; ++k)
            expectAt(ordered[static_cast<std::size_t>(k)], tc.expected[static_cast<std::size_t>(k)].first,
                     tc.expected[static_cast<std::size_t>(k)].second, std::string(tc.name) + " #" + std::to_string(k));
    }
}

// The offsets 3 and 4 give a distance of 5. The comparison puts the smaller module size first,
// which makes it usable for an ascending sort.
TEST(FinderPatternOrderTest, DistanceHelpers) {
    Ref<FinderPattern> a(new FinderPattern(1, 2, 4, true));
    Ref<FinderPattern> b(new FinderPattern(4, 6, 5, true));
    EXPECT_FLOAT_EQ(5.0f, FinderPatternFinder::distance(a, b));
    EXPECT_DOUBLE_EQ(25.0, FinderPatternFinder::squaredDistance(a, b));
    EXPECT_TRUE(FinderPatternFinder::compareEstimatedModule(a, b));
    EXPECT_FALSE(FinderPatternFinder::compareEstimatedModule(b, a));
}

}  // namespace

}  // namespace qr_finder_pattern_selection_test
