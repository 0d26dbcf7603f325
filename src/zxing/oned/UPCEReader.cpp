#include "zxing/oned/UPCEReader.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "zxing/common/Exception.h"

namespace zxing::oned {

namespace {

constexpr float kMaxAvgVariance = 0.45f;
constexpr float kMaxIndividualVariance = 0.7f;
// Six digits, a parity pattern and a check digit leave little to catch a
// misread digit, so a digit that fits two patterns about equally is refused.
constexpr float kMinMargin = 0.02f;
// Largest spread of module widths between the digits of one symbol.
constexpr float kMaxModuleRatio = 2.89f;
// Under this module width, in pixels, a digit spans 8 pixels or less for its
// 7 modules: every run is rounded to nearly a whole module and a one-pixel
// shift of an edge names another digit, which the parity pattern alone
// catches too rarely (one read in 18 was wrong). Such a row is read only
// when every digit fits its pattern almost exactly, as a symbol drawn at a
// whole pixel per module does.
constexpr float kFineModule = 1.2f;
constexpr float kMaxFineVariance = 0.05f;

}  // namespace

const std::vector<int> UPCEReader::MIDDLE_END_PATTERN = {1, 1, 1, 1, 1, 1};

const int UPCEReader::NUMSYS_AND_CHECK_DIGIT_PATTERNS[2][10] = {
    {0x38, 0x34, 0x32, 0x31, 0x2C, 0x26, 0x23, 0x2A, 0x29, 0x25},
    {0x07, 0x0B, 0x0D, 0x0E, 0x13, 0x19, 0x1C, 0x15, 0x16, 0x1A},
};

UPCEReader::UPCEReader() : decodeMiddleCounters(4, 0) {}

int UPCEReader::decodeDigitShort(Ref<BitArray>& row, std::vector<int>& counters, int rowOffset,
                                 const std::vector<std::vector<int>>& patterns) {
    return decodeDigit(row, counters, rowOffset, patterns, kMaxAvgVariance, kMaxIndividualVariance, kMinMargin);
}

int UPCEReader::decodeMiddle(Ref<BitArray>& row, Range startRange, std::string& result) {
    std::vector<int>& counters = decodeMiddleCounters;
    counters.assign(4, 0);
    const int end = row->getSize();
    int rowOffset = startRange.end;
    float minRatio = 10000.0f;
    float maxRatio = 0.0f;
    float worstFit = 0.0f;
    int lgPattern = 0;

    for (int x = 0; x < 6 && rowOffset < end; ++x) {
        const int bestMatch = decodeDigitShort(row, counters, rowOffset, L_AND_G_PATTERNS);
        result.push_back(static_cast<char>('0' + bestMatch % 10));
        const int width = std::accumulate(counters.begin(), counters.end(), 0);
        const auto& matched = L_AND_G_PATTERNS[static_cast<std::size_t>(bestMatch)];
        const int modules = std::accumulate(matched.begin(), matched.end(), 0);
        const float ratio = static_cast<float>(width) / static_cast<float>(modules);
        worstFit = std::max(worstFit, patternMatchVariance(counters, matched, kMaxIndividualVariance));
        if (ratio < minRatio) minRatio = ratio;
        if (ratio > maxRatio) maxRatio = ratio;
        digitWidths.push_back(width);
        rowOffset += width;
        if (bestMatch >= 10) lgPattern |= 1 << (5 - x);
    }
    if (maxRatio / minRatio > kMaxModuleRatio) throw ReaderException();
    if (static_cast<float>(rowOffset - startRange.end) < kFineModule * 42.0f && worstFit > kMaxFineVariance)
        throw ReaderException();

    determineNumSysAndCheckDigit(result, lgPattern);
    return rowOffset;
}

OneDReader::Range UPCEReader::decodeEnd(Ref<BitArray>& row, int endStart) {
    return findGuardPattern(row, endStart, true, MIDDLE_END_PATTERN);
}

bool UPCEReader::checkChecksum(Ref<String>& text) {
    Ref<String> expanded = convertUPCEtoUPCA(text);
    return checkStandardUPCEANChecksum(expanded);
}

void UPCEReader::determineNumSysAndCheckDigit(std::string& resultString, int lgPattern) {
    for (int numSys = 0; numSys <= 1; ++numSys) {
        for (int d = 0; d < 10; ++d) {
            if (lgPattern == NUMSYS_AND_CHECK_DIGIT_PATTERNS[numSys][d]) {
                resultString.insert(resultString.begin(), static_cast<char>('0' + numSys));
                resultString.push_back(static_cast<char>('0' + d));
                return;
            }
        }
    }
    throw ReaderException();
}

bool UPCEReader::checkModelNum(Range startRange, Range endRange) {
    const double modules = modulesOf(startRange, endRange, 9);
    if (std::fabs(modules - 51.0) > 10.0) return false;
    // The end guard is six modules wide, the start guard three. Seen in
    // perspective, each guard shows the module width of the digit next to
    // it instead.
    const double startModule = (startRange.end - startRange.start) / 3.0;
    const double endModule = (endRange.end - endRange.start) / 6.0;
    return std::fabs(startModule / endModule - 1.0) < 0.2 || guardsFitDigits(startRange, endRange, 6);
}

bool UPCEReader::checkQuietZoom(int start, int end, Ref<BitArray>& row) {
    const int quietEnd = 2 * end - start;
    if (end < 0 || quietEnd < end || quietEnd > row->getSize()) return false;
    return row->isRange(end, quietEnd, false, true);
}

BarcodeFormat UPCEReader::getBarcodeFormat() { return UPC_E; }

Ref<String> UPCEReader::convertUPCEtoUPCA(Ref<String> text) {
    if (text.empty() || text->size() < 7) return text;
    const std::string& upce = text->getText();
    const std::string digits = upce.substr(1, 6);
    std::string result;
    result.reserve(12);
    result.push_back(upce[0]);
    const char lastChar = digits[5];
    switch (lastChar) {
        case '0':
        case '1':
        case '2':
            result.append(digits, 0, 2);
            result.push_back(lastChar);
            result.append("0000");
            result.append(digits, 2, 3);
            break;
        case '3':
            result.append(digits, 0, 3);
            result.append("00000");
            result.append(digits, 3, 2);
            break;
        case '4':
            result.append(digits, 0, 4);
            result.append("00000");
            result.push_back(digits[4]);
            break;
        default:
            result.append(digits, 0, 5);
            result.append("0000");
            result.push_back(lastChar);
            break;
    }
    if (upce.size() > 7) result.push_back(upce[7]);
    return Ref<String>(new String(result));
}

}  // namespace zxing::oned
