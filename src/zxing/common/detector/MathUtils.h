#pragma once
// Small numeric helpers for the detectors and readers.

#include <vector>

namespace zxing::common::detector {

class MathUtils {
public:
    // Sorts values[left..right] ascending in place (both ends included).
    // Throws zxing::IllegalArgumentException for a range outside the vector.
    static void quickSort(std::vector<int>& values, int left, int right);
};

}  // namespace zxing::common::detector
