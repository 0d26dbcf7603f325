#include "zxing/oned/EAN13Reader.h"

#include <cmath>

#include "zxing/common/Exception.h"

namespace zxing::oned {

const int EAN13Reader::FIRST_DIGIT_ENCODINGS[10] = {0x00, 0x0B, 0x0D, 0x0E, 0x13, 0x19, 0x1C, 0x15, 0x16, 0x1A};

namespace {

// A digit whose runs fit its runner-up pattern within this much variance is
// a toss-up. One such digit is still caught by the check digit, but two
// misread together pass it one time in ten, and at module widths near a
// pixel neighbouring rows share the same blur and misread alike.
constexpr float kToss = 0.01f;
constexpr int kMaxTossDigits = 1;

}  // namespace

EAN13Reader::EAN13Reader() : decodeMiddleCounters(4, 0) {}

int EAN13Reader::decodeMiddle(Ref<BitArray>& row, Range startRange, std::string& resultString) {
    std::vector<int>& counters = decodeMiddleCounters;
    counters.assign(4, 0);
    const int end = row->getSize();
    int rowOffset = startRange.end;
    int lgPattern = 0;
    int tossDigits = 0;

    for (int x = 0; x < 6 && rowOffset < end; ++x) {
        float margin = 0.0f;
        const int bestMatch = decodeDigit(row, counters, rowOffset, L_AND_G_PATTERNS, MAX_AVG_VARIANCE,
                                          MAX_INDIVIDUAL_VARIANCE, 0.0f, &margin);
        if (margin < kToss && ++tossDigits > kMaxTossDigits) throw NotFoundException();
        resultString.push_back(static_cast<char>('0' + bestMatch % 10));
        const int width = counters[0] + counters[1] + counters[2] + counters[3];
        digitWidths.push_back(width);
        rowOffset += width;
        if (bestMatch >= 10) lgPattern |= 1 << (5 - x);
    }

    determineFirstDigit(resultString, lgPattern);
    firstDigit = resultString.substr(0, 1);

    const Range middleRange = findGuardPattern(row, rowOffset, true, MIDDLE_PATTERN);
    rowOffset = middleRange.end;

    for (int x = 0; x < 6 && rowOffset < end; ++x) {
        float margin = 0.0f;
        const int bestMatch =
            decodeDigit(row, counters, rowOffset, L_PATTERNS, MAX_AVG_VARIANCE, MAX_INDIVIDUAL_VARIANCE, 0.0f, &margin);
        if (margin < kToss && ++tossDigits > kMaxTossDigits) throw NotFoundException();
        resultString.push_back(static_cast<char>('0' + bestMatch));
        const int width = counters[0] + counters[1] + counters[2] + counters[3];
        digitWidths.push_back(width);
        rowOffset += width;
    }

    if (!checkEndNum(resultString)) throw NotFoundException();
    return rowOffset;
}

bool EAN13Reader::checkEndNum(const std::string& resultString) {
    const int length = static_cast<int>(resultString.size());
    if (length == 0) return false;
    int total = 0;
    for (int i = 0; i < length - 1; ++i) {
        const int digit = resultString[static_cast<std::size_t>(i)] - '0';
        total += (i % 2 == 0) ? digit : 3 * digit;
    }
    total += resultString[static_cast<std::size_t>(length - 1)] - '0';
    return total % 10 == 0;
}

void EAN13Reader::determineFirstDigit(std::string& resultString, int lgPattern) {
    for (int d = 0; d < 10; ++d) {
        if (lgPattern == FIRST_DIGIT_ENCODINGS[d]) {
            resultString.insert(resultString.begin(), static_cast<char>('0' + d));
            return;
        }
    }
    throw NotFoundException();
}

bool EAN13Reader::checkModelNum(Range startRange, Range endRange) {
    const double modules = modulesOf(startRange, endRange, 6);
    if (std::fabs(modules - standardWidth) <= 0.19 * standardWidth) return true;
    // A UPC-A symbol (leading 0) may show up to the UPC-A allowance.
    return firstDigit == "0" && std::fabs(modules - upcaWidth) <= 0.19 * upcaWidth;
}

bool EAN13Reader::checkQuietZoom(int start, int end, Ref<BitArray>& row) {
    const int quietEnd = 2 * end - start;
    if (end < 0 || quietEnd < end || quietEnd > row->getSize()) return false;
    return row->isRange(end, quietEnd, false, false);
}

BarcodeFormat EAN13Reader::getBarcodeFormat() { return EAN_13; }

}  // namespace zxing::oned
