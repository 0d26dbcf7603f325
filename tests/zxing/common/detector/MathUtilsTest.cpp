/*
 * Checks the in-place range sort against std::sort on random data, then on boundary ranges,
 * rejected ranges and long ordered input. Both bounds of the range are inclusive, and elements
 * outside it must stay where they are.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "zxing/common/Exception.h"
#include "zxing/common/detector/MathUtils.h"

namespace common_math_utils_test {

using zxing::common::detector::MathUtils;

TEST(MathUtils, QuickSortSortsOnlyTheGivenRange) {
    // A fixed seed makes a failing trial repeat on the next run.
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> value(-5, 5);  // many equal elements
    for (int n : {1, 2, 3, 10, 57}) {
        for (int trial = 0; trial < 20; trial++) {
            std::vector<int> v(static_cast<std::size_t>(n));
            for (int& x : v) x = value(rng);
            std::uniform_int_distribution<int> pos(0, n - 1);
            int left = pos(rng), right = pos(rng);
            // Swapping keeps left at or below right, so these trials have at least one element;
            // the reversed range is tested separately.
            if (left > right) std::swap(left, right);
            std::vector<int> expected = v;
            // std::sort takes an exclusive end, hence the + 1: for right = 3 it stops before index
            // 4. Comparing whole vectors then also catches a write outside the range.
            std::sort(expected.begin() + left, expected.begin() + right + 1);
            MathUtils::quickSort(v, left, right);
            ASSERT_EQ(v, expected) << n << " [" << left << ", " << right << "]";
        }
    }
}

TEST(MathUtils, QuickSortEdgeRanges) {
    std::vector<int> v = {4, 4, 4, 4};
    MathUtils::quickSort(v, 0, 3);
    EXPECT_EQ(v, (std::vector<int>{4, 4, 4, 4}));
    v = {9, 1, 5};
    MathUtils::quickSort(v, 1, 1);  // one element
    EXPECT_EQ(v, (std::vector<int>{9, 1, 5}));
    MathUtils::quickSort(v, 2, 0);  // empty range
    EXPECT_EQ(v, (std::vector<int>{9, 1, 5}));
    // Index 3 is one past the end of three elements. The bounds are checked before anything moves,
    // so the vector is still unsorted afterwards.
    EXPECT_THROW(MathUtils::quickSort(v, 0, 3), zxing::IllegalArgumentException);
    EXPECT_THROW(MathUtils::quickSort(v, -1, 2), zxing::IllegalArgumentException);
    EXPECT_EQ(v, (std::vector<int>{9, 1, 5}));
}

// Sorted and reverse-sorted input is the quadratic worst case of this
// partition scheme; it must still come out right.
TEST(MathUtils, QuickSortOfSortedAndReversedInput) {
    std::vector<int> v(5000);
    for (std::size_t i = 0; i < v.size(); i++) v[i] = static_cast<int>(i);
    std::vector<int> rev(v.rbegin(), v.rend());
    MathUtils::quickSort(rev, 0, static_cast<int>(rev.size()) - 1);
    EXPECT_EQ(rev, v);
    // Sorting a copy keeps v intact as the reference.
    std::vector<int> same = v;
    MathUtils::quickSort(same, 0, static_cast<int>(same.size()) - 1);
    EXPECT_EQ(same, v);
}

}  // namespace common_math_utils_test
