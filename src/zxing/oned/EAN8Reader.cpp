#include "zxing/oned/EAN8Reader.h"

#include <cmath>

#include "zxing/common/Exception.h"

namespace zxing::oned {

namespace {

constexpr float kMaxAvgVariance = 0.43f;
constexpr float kMaxIndividualVariance = 0.7f;
// Eight digits and a check digit, no parity pattern: a digit that fits two
// patterns about equally is refused rather than guessed.
constexpr float kMinMargin = 0.02f;

}  // namespace

EAN8Reader::EAN8Reader() : decodeMiddleCounters(4, 0) {}

int EAN8Reader::decodeMiddle(Ref<BitArray>& row, Range startRange, std::string& result) {
    std::vector<int>& counters = decodeMiddleCounters;
    counters.assign(4, 0);
    const int end = row->getSize();
    int rowOffset = startRange.end;

    for (int x = 0; x < 4 && rowOffset < end; ++x) {
        const int bestMatch = decodeDigitShort(row, counters, rowOffset, L_PATTERNS);
        result.push_back(static_cast<char>('0' + bestMatch));
        const int width = counters[0] + counters[1] + counters[2] + counters[3];
        digitWidths.push_back(width);
        rowOffset += width;
    }

    const Range middleRange = findGuardPattern(row, rowOffset, true, MIDDLE_PATTERN);
    rowOffset = middleRange.end;

    for (int x = 0; x < 4 && rowOffset < end; ++x) {
        const int bestMatch = decodeDigitShort(row, counters, rowOffset, L_PATTERNS);
        result.push_back(static_cast<char>('0' + bestMatch));
        const int width = counters[0] + counters[1] + counters[2] + counters[3];
        digitWidths.push_back(width);
        rowOffset += width;
    }
    return rowOffset;
}

int EAN8Reader::decodeDigitShort(Ref<BitArray>& row, std::vector<int>& counters, int rowOffset,
                                 const std::vector<std::vector<int>>& patterns) {
    return decodeDigit(row, counters, rowOffset, patterns, kMaxAvgVariance, kMaxIndividualVariance, kMinMargin);
}

bool EAN8Reader::checkModelNum(Range startRange, Range endRange) {
    const double modules = modulesOf(startRange, endRange, 6);
    if (std::fabs(modules - standardWidth) > 0.1 * standardWidth) return false;
    // Both guards must show the same module width, or, seen in
    // perspective, each that of the digit next to it.
    const double startModule = (startRange.end - startRange.start) / 3.0;
    const double endModule = (endRange.end - endRange.start) / 3.0;
    return std::fabs(startModule / endModule - 1.0) < 0.2 || guardsFitDigits(startRange, endRange, 3);
}

bool EAN8Reader::checkQuietZoom(int start, int end, Ref<BitArray>& row) {
    const int quietEnd = end + static_cast<int>(1.5 * (end - start));
    // A zone that would run past the row fails.
    if (end < 0 || quietEnd < end || quietEnd > row->getSize()) return false;
    return row->isRange(end, quietEnd, false, true);
}

BarcodeFormat EAN8Reader::getBarcodeFormat() { return EAN_8; }

}  // namespace zxing::oned
