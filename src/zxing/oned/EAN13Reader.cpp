#include "zxing/oned/EAN13Reader.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "zxing/common/Exception.h"

namespace zxing::oned {

const int EAN13Reader::FIRST_DIGIT_ENCODINGS[10] = {0x00, 0x0B, 0x0D, 0x0E, 0x13, 0x19, 0x1C, 0x15, 0x16, 0x1A};

namespace {

// A digit whose runs fit its runner-up pattern within this much variance is
// a toss-up: at modules near a pixel, neighbouring rows share the same blur
// and take the same wrong one.
constexpr float kToss = 0.01f;
// More toss-ups than this in one row and it is refused outright: a row
// that blurred misread with three such digits (and another digit misread
// clearly) passed the check digit.
constexpr std::size_t kMaxTossDigits = 2;

using Digits = std::array<int, 12>;
using TossUps = std::array<std::size_t, kMaxTossDigits>;

// Whether another reading of the toss-up digits, each taken as read or as
// its runner-up, also passes the check digit: then nothing tells the two
// texts apart. A single digit read wrong never passes (its weight, 1 or 3,
// is prime to 10) unless its parity changes the leading digit; two or more
// do one time in ten. matches are rows of L_AND_G_PATTERNS on the left and
// of L_PATTERNS on the right.
bool tossUpsAmbiguous(const Digits& matches, const Digits& runnerUps, std::size_t count, const TossUps& tossUps,
                      std::size_t tossCount) {
    for (unsigned mask = 1; mask < (1u << tossCount); ++mask) {
        Digits other = matches;
        for (std::size_t k = 0; k < tossCount; ++k)
            if ((mask >> k) & 1u) other[tossUps[k]] = runnerUps[tossUps[k]];
        int lgPattern = 0;
        std::string text;
        for (std::size_t x = 0; x < count; ++x) {
            if (x < 6 && other[x] >= 10) lgPattern |= 1 << (5 - x);
            text.push_back(static_cast<char>('0' + other[x] % 10));
        }
        try {
            EAN13Reader::determineFirstDigit(text, lgPattern);
        } catch (const NotFoundException&) {
            continue;  // parities that name no leading digit
        }
        if (EAN13Reader::checkEndNum(text)) return true;
    }
    return false;
}

}  // namespace

EAN13Reader::EAN13Reader() : decodeMiddleCounters(4, 0) {}

int EAN13Reader::decodeMiddle(Ref<BitArray>& row, Range startRange, std::string& resultString) {
    std::vector<int>& counters = decodeMiddleCounters;
    counters.assign(4, 0);
    const int end = row->getSize();
    int rowOffset = startRange.end;
    int lgPattern = 0;
    // Fixed arrays: this runs for every start guard of every scanned row.
    Digits matches{};
    Digits runnerUps{};
    std::size_t count = 0;
    TossUps tossUps{};
    std::size_t tossCount = 0;
    // Appends the digit at rowOffset to resultString and moves past it.
    auto readDigit = [&](const std::vector<std::vector<int>>& patterns) {
        float margin = 0.0f;
        int runnerUp = -1;
        const int bestMatch = decodeDigit(row, counters, rowOffset, patterns, MAX_AVG_VARIANCE,
                                          MAX_INDIVIDUAL_VARIANCE, 0.0f, &margin, &runnerUp);
        if (margin < kToss && runnerUp >= 0) {
            if (tossCount == kMaxTossDigits) throw NotFoundException();
            tossUps[tossCount++] = count;
        }
        matches[count] = bestMatch;
        runnerUps[count++] = runnerUp;
        resultString.push_back(static_cast<char>('0' + bestMatch % 10));
        const int width = counters[0] + counters[1] + counters[2] + counters[3];
        digitWidths.push_back(width);
        rowOffset += width;
        return bestMatch;
    };

    for (int x = 0; x < 6 && rowOffset < end; ++x)
        if (readDigit(L_AND_G_PATTERNS) >= 10) lgPattern |= 1 << (5 - x);

    determineFirstDigit(resultString, lgPattern);
    firstDigit = resultString.substr(0, 1);

    const Range middleRange = findGuardPattern(row, rowOffset, true, MIDDLE_PATTERN);
    rowOffset = middleRange.end;

    for (int x = 0; x < 6 && rowOffset < end; ++x) readDigit(L_PATTERNS);

    if (!checkEndNum(resultString)) throw NotFoundException();
    if (tossUpsAmbiguous(matches, runnerUps, count, tossUps, tossCount)) throw NotFoundException();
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
