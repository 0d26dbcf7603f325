/*
 * Settles a vote in one pass over the map: a higher count restarts the list and an equal one joins
 * it, so ties yield several values and no votes an empty array.
 */
#include "zxing/pdf417/decoder/Codeword.h"

#include <vector>

namespace zxing {

ArrayRef<int> BarcodeValue::getValue() const {
    int maxConfidence = -1;
    std::vector<int> result;
    // With votes 7:2, 9:3 and 12:3, the 9 displaces the 7 and the 12 joins it, giving {9, 12}.
    for (const auto& [value, votes] : values) {
        if (votes > maxConfidence) {
            maxConfidence = votes;
            result.clear();
            result.push_back(value);
        } else if (votes == maxConfidence) {
            result.push_back(value);
        }
    }
    return ArrayRef<int>(new Array<int>(result));
}

int BarcodeValue::getConfidence(int value) const {
    auto it = values.find(value);
    return it == values.end() ? 0 : it->second;
}

}  // namespace zxing
