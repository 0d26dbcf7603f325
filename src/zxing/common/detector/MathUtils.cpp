/*
 * Sorts a stretch of an int vector by quicksort; quickSort checks the range once, so the recursion
 * in sortRange can index without tests.
 */
#include "zxing/common/detector/MathUtils.h"

#include <utility>

#include "zxing/common/Exception.h"

namespace zxing::common::detector {

namespace {

void sortRange(std::vector<int>& values, int left, int right) {
    while (left < right) {
        const int pivot = values[static_cast<std::size_t>(right)];
        int i = left;
        // During the scan, left to i-1 holds values up to the pivot and i to j-1 larger ones. {3,
        // 1, 2} has pivot 2: 1 changes places with 3, giving {1, 3, 2} and i = 1.
        for (int j = left; j < right; j++) {
            if (values[static_cast<std::size_t>(j)] <= pivot) {
                if (values[static_cast<std::size_t>(i)] != values[static_cast<std::size_t>(j)]) {
                    std::swap(values[static_cast<std::size_t>(i)], values[static_cast<std::size_t>(j)]);
                }
                i++;
            }
        }
        // i is the pivot's final place; if nothing was larger, i equals right and the pivot is
        // there already.
        if (values[static_cast<std::size_t>(i)] > pivot) {
            std::swap(values[static_cast<std::size_t>(i)], values[static_cast<std::size_t>(right)]);
        }
        // The two parts are disjoint, so which is sorted first does not change
        // the result; recursing into the smaller one bounds the stack depth.
        if (i - left < right - i) {
            sortRange(values, left, i - 1);
            left = i + 1;
        } else {
            sortRange(values, i + 1, right);
            right = i - 1;
        }
    }
}

}  // namespace

void MathUtils::quickSort(std::vector<int>& values, int left, int right) {
    // Comes before the range test, so an empty vector with 0 and -1 is accepted.
    if (left >= right) return;
    if (left < 0 || static_cast<std::size_t>(right) >= values.size()) {
        throw IllegalArgumentException("Sort range outside the values");
    }
    sortRange(values, left, right);
}

}  // namespace zxing::common::detector
