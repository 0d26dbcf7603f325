/*
 * Reads one row as Interleaved 2 of 5. decodeRow finds the start pattern, then the end pattern on
 * the mirrored row, and matches the payload between them ten elements at a time, bars for one
 * digit and spaces for the next. The start search leaves its measurements in narrowLineWidth and
 * widestLineWidth, which size the white zone asked for at both ends, so decodeStart has to run
 * before decodeEnd. The symbol carries no check digit here, so the element widths, the exact end
 * of the payload and the digit count decide whether a row is refused, by exception.
 */
#include "zxing/oned/ITFReader.h"

#include <algorithm>
#include <cmath>

#include "zxing/common/Exception.h"
#include "zxing/common/FloatToInt.h"
#include "zxing/common/detector/MathUtils.h"
#include "zxing/oned/OneDResultPoint.h"

namespace zxing::oned {

namespace {

// Each pair yields two digits, so the lengths are even. The largest also serves as a bound:
// decodeRow takes longer texts, such as 16 digits, but refuses 2 or 4.
const int kDefaultAllowedLengths[] = {6, 8, 10, 12, 14};

}  // namespace

// Average deviation as a fraction of the digit's total width; a match must stay below it.
const float ITFReader::MAX_AVG_VARIANCE = 0.3f;
// Counted in modules: with two-pixel modules a single element may be off by 1.5 pixels.
const float ITFReader::MAX_INDIVIDUAL_VARIANCE = 0.75f;
const int ITFReader::START_PATTERN[4] = {1, 1, 1, 1};
const int ITFReader::END_PATTERN_REVERSED[3] = {1, 1, 2};
const ArrayRef<int> ITFReader::DEFAULT_ALLOWED_LENGTHS(kDefaultAllowedLengths, 5);

// Each row has exactly two wide elements. decodeMiddle relies on values above 1 being wide and on
// index % 10 being the digit, so row 13 is a 3.
const int ITFReader::PATTERNS[20][5] = {
    {1, 1, 2, 2, 1}, {2, 1, 1, 1, 2}, {1, 2, 1, 1, 2}, {2, 2, 1, 1, 1}, {1, 1, 2, 1, 2},  // 0-4, wide 2
    {2, 1, 2, 1, 1}, {1, 2, 2, 1, 1}, {1, 1, 1, 2, 2}, {2, 1, 1, 2, 1}, {1, 2, 1, 2, 1},  // 5-9, wide 2
    {1, 1, 3, 3, 1}, {3, 1, 1, 1, 3}, {1, 3, 1, 1, 3}, {3, 3, 1, 1, 1}, {1, 1, 3, 1, 3},  // 0-4, wide 3
    {3, 1, 3, 1, 1}, {1, 3, 3, 1, 1}, {1, 1, 1, 3, 3}, {3, 1, 1, 3, 1}, {1, 3, 1, 3, 1},  // 5-9, wide 3
};

ITFReader::ITFReader() = default;

int ITFReader::quietZoneWidth() const {
    // Narrow 2 and widest 6 give max(20, 9) = 20; narrow 1 and widest 8 give max(10, 12) = 12.
    return std::max(10 * narrowLineWidth, common::truncateToInt(widestLineWidth * 1.5));
}

Ref<Result> ITFReader::decodeRow(int rowNumber, Ref<BitArray>& row, const DecodeHints&) {
    const std::vector<int> startRange = decodeStart(row);
    const std::vector<int> endRange = decodeEnd(row);

    std::string result;
    result.reserve(20);
    std::vector<int> startElements(4, 0);
    recordPattern(row, startRange[0], startElements);
    decodeMiddle(row, startRange[1], endRange[0], result, startElements);

    const int length = static_cast<int>(result.size());
    bool lengthOK = false;
    int maxAllowedLength = 0;
    for (int allowed : DEFAULT_ALLOWED_LENGTHS.values()) {
        if (length == allowed) {
            lengthOK = true;
            break;
        }
        maxAllowedLength = std::max(maxAllowedLength, allowed);
    }
    if (!lengthOK && length > maxAllowedLength) lengthOK = true;
    if (!lengthOK) throw ReaderException();

    ResultPoints points(2);
    // The points mark the inner ends of the two guards, so the width check in OneDReader measures
    // the payload alone.
    points[0] = Ref<ResultPoint>(new OneDResultPoint(static_cast<float>(startRange[1]), static_cast<float>(rowNumber)));
    points[1] = Ref<ResultPoint>(new OneDResultPoint(static_cast<float>(endRange[0]), static_cast<float>(rowNumber)));
    return Ref<Result>(new Result(Ref<String>(new String(result)), ArrayRef<char>(), points, ITF));
}

namespace {

// Element widths of one colour, split into narrow and wide.
struct Widths {
    std::vector<int> narrow;
    std::vector<int> wide;
};

// Takes a copy because nth_element reorders it. An even count gives the upper middle value, 3 for
// {2, 2, 3, 3}; v must not be empty.
int median(std::vector<int> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// All narrow elements of a colour share one width, all wide ones another,
// and the two do not overlap. Each digit is matched on its own, so without
// this a row of another symbology (bars of one to four modules) can pass as
// digits whose wide elements are two modules here and four there.
bool consistent(const Widths& w) {
    // No wide element means that no pair was read; decodeRow then refuses the empty text by its
    // length.
    if (w.narrow.empty() || w.wide.empty()) return true;
    const auto [nMin, nMax] = std::minmax_element(w.narrow.begin(), w.narrow.end());
    const auto [wMin, wMax] = std::minmax_element(w.wide.begin(), w.wide.end());
    if (*nMax >= *wMin) return false;
    for (const std::vector<int>* set : {&w.narrow, &w.wide}) {
        // The fixed 1.5 pixels allow for rounding in small symbols: a median of 2 tolerates 2.2,
        // so widths 1 to 4, and a median of 20 tolerates 8.5, so 12 to 28.
        const double m = median(*set);
        for (int x : *set)
            if (std::fabs(x - m) > 0.35 * m + 1.5) return false;
    }
    return true;
}

}  // namespace

void ITFReader::decodeMiddle(Ref<BitArray>& row, int payloadStart, int payloadEnd, std::string& resultString) {
    decodeMiddle(row, payloadStart, payloadEnd, resultString, {});
}

void ITFReader::decodeMiddle(Ref<BitArray>& row, int payloadStart, int payloadEnd, std::string& resultString,
                             const std::vector<int>& startPattern) {
    // Kept apart by colour because ink spread widens bars and thins spaces together, which would
    // blur one shared narrow width.
    Widths bars;
    Widths spaces;
    // The start pattern's four elements are narrow: bar, space, bar, space.
    for (std::size_t i = 0; i < startPattern.size(); ++i) (i % 2 == 0 ? bars : spaces).narrow.push_back(startPattern[i]);
    std::vector<int> counterDigitPair(10, 0);
    std::vector<int> counterBlack(5, 0);
    std::vector<int> counterWhite(5, 0);

    while (payloadStart < payloadEnd) {
        // This may measure into the end pattern when the payload is not a whole number of pairs;
        // payloadStart then overshoots payloadEnd and the check after the loop refuses the row.
        recordPattern(row, payloadStart, counterDigitPair);
        const int widest = *std::max_element(counterDigitPair.begin(), counterDigitPair.end());
        const int narrowest = *std::min_element(counterDigitPair.begin(), counterDigitPair.end());
        // Integer division: 17 / 2 is 8 and passes, 18 / 2 is 9 and fails. The zero test has to
        // come first.
        if (narrowest <= 0 || widest / narrowest > 8) throw ReaderException();

        // Widths 4 2 2 4 2 2 2 2 4 4 split into bars 4 2 2 2 4, a 1, and spaces 2 4 2 2 4, a 2,
        // giving "12".
        for (int k = 0; k < 5; ++k) {
            const int twoK = 2 * k;
            counterBlack[static_cast<std::size_t>(k)] = counterDigitPair[static_cast<std::size_t>(twoK)];
            counterWhite[static_cast<std::size_t>(k)] = counterDigitPair[static_cast<std::size_t>(twoK + 1)];
        }
        const int black = decodeDigitIndex(counterBlack);
        const int white = decodeDigitIndex(counterWhite);
        resultString.push_back(static_cast<char>('0' + black % 10));
        resultString.push_back(static_cast<char>('0' + white % 10));
        // The matched row, not the width itself, decides what counts as wide; consistent() then
        // compares those choices over the whole payload.
        for (int k = 0; k < 5; ++k) {
            const std::size_t j = static_cast<std::size_t>(k);
            (PATTERNS[black][k] > 1 ? bars.wide : bars.narrow).push_back(counterBlack[j]);
            (PATTERNS[white][k] > 1 ? spaces.wide : spaces.narrow).push_back(counterWhite[j]);
        }

        for (int c : counterDigitPair) payloadStart += c;
    }
    // The pairs must end where the end pattern begins.
    if (payloadStart != payloadEnd) throw ReaderException();
    if (!consistent(bars) || !consistent(spaces)) throw ReaderException();
}

std::vector<int> ITFReader::decodeStart(Ref<BitArray>& row) {
    int a = row->getNextSet(0);
    if (a >= row->getSize()) throw ReaderException();
    // A refused candidate moves the search on by one bar and one space, so it resumes on a bar and
    // the next candidate may overlap the last.
    while (true) {
        const std::vector<int> startPattern = findGuardPatternStart(row, a, START_PATTERN);
        // Must be set before validateQuietZone, which reads it. Elements of 2, 3, 2 and 3 pixels
        // give 10 / 4 = 2.
        narrowLineWidth = (startPattern[1] - startPattern[0]) / 4;
        if (validateQuietZone(row, startPattern[0])) return startPattern;
        a = startPattern[2];
    }
}

// Looks only to the left of startPattern; decodeEnd calls it on the mirrored row, where left is
// the symbol's right side.
bool ITFReader::validateQuietZone(Ref<BitArray>& row, int startPattern) {
    const int quietCount = quietZoneWidth();
    // The whole zone must lie inside the row.
    if (startPattern - quietCount < 0 || startPattern > row->getSize()) return false;
    return row->isRange(startPattern - quietCount, startPattern, false, true);
}

int ITFReader::skipWhiteSpace(Ref<BitArray>& row) {
    const int width = row->getSize();
    const int endStart = row->getNextSet(0);
    if (endStart == width) throw ReaderException();
    return endStart;
}

std::vector<int> ITFReader::decodeEnd(Ref<BitArray>& row) {
    // Look for the end pattern from the right, on the mirrored row.
    BitArray::Reverse reversed(row);
    const int size = row->getSize();
    int a = row->getNextSet(0);
    if (a >= size) throw ReaderException();
    while (true) {
        const std::vector<int> endPattern = findGuardPatternEnd(row, a, END_PATTERN_REVERSED);
        // Mirroring swaps the ends: in a row of 100 pixels, a mirrored pattern from 10 up to 18
        // becomes 82 up to 90.
        if (validateQuietZone(row, endPattern[0])) return {size - endPattern[1], size - endPattern[0]};
        a = endPattern[2];
    }
}

std::vector<int> ITFReader::findGuardPatternStart(Ref<BitArray>& row, int rowOffset, const int[4]) {
    if (rowOffset < 0 || rowOffset >= row->getSize()) throw ReaderException();
    std::vector<int> counters(4, 0);
    std::vector<int> sorted(4, 0);
    std::vector<int> pair(10, 0);
    std::vector<int> found;
    findRunWindow(row, rowOffset, false, counters, [&](int patternStart, int end) {
        // Four elements of about the same width.
        sorted = counters;
        // Sorts a copy, since found below needs counters in row order. Widths 1, 2, 2, 3 pass; 1,
        // 2, 2, 4 fail the limit of three.
        common::detector::MathUtils::quickSort(sorted, 0, 3);
        const double wide = (sorted[2] + sorted[3]) * 0.5;
        const double narrow = (sorted[0] + sorted[1]) * 0.5;
        if (!(wide / narrow < 4.0 && static_cast<double>(sorted[3]) / sorted[0] <= 3.0)) return false;
        // These ten elements are the first digit pair. A row too short to hold them makes
        // recordPattern throw.
        recordPattern(row, end, pair);
        widestLineWidth = *std::max_element(pair.begin(), pair.end());
        found = {patternStart, end, patternStart + counters[0] + counters[1]};
        return true;
    });
    return found;
}

std::vector<int> ITFReader::findGuardPatternEnd(Ref<BitArray>& row, int rowOffset, const int[3]) {
    if (rowOffset < 0 || rowOffset >= row->getSize()) throw ReaderException();
    std::vector<int> counters(3, 0);
    std::vector<int> found;
    findRunWindow(row, rowOffset, false, counters, [&](int patternStart, int end) {
        // Two narrow elements of about the same width, then a wide bar.
        const float c0 = static_cast<float>(counters[0]);
        const float c1 = static_cast<float>(counters[1]);
        const float c2 = static_cast<float>(counters[2]);
        // Widths 2, 2, 4 give ratios 1 and 2 and pass; three equal widths give a wideRatio of 1
        // and fail.
        const float narrowRatio = std::max(c0, c1) / std::min(c0, c1);
        const float wideRatio = 2.0f * c2 / (c0 + c1);
        if (!(narrowRatio <= 3.0f && wideRatio > 1.5f && wideRatio < 4.0f)) return false;
        found = {patternStart, end, patternStart + counters[0] + counters[1]};
        return true;
    });
    return found;
}

int ITFReader::decodeDigit(const std::vector<int>& counters) { return decodeDigitIndex(counters) % 10; }

int ITFReader::decodeDigitIndex(const std::vector<int>& counters) {
    float bestVariance = MAX_AVG_VARIANCE;
    int bestMatch = -1;
    for (int i = 0; i < 20; ++i) {
        // Widths 2, 2, 4, 4, 2 fit row 0 with variance 0 and row 10 with about 0.19, so row 0
        // wins. A total under 7 pixels fits no row.
        const float variance = patternMatchVariance(counters, PATTERNS[i], MAX_INDIVIDUAL_VARIANCE);
        if (variance < bestVariance) {
            bestVariance = variance;
            bestMatch = i;
        } else if (std::fabs(variance - bestVariance) < 1e-7f) {
            // Two rows fit equally well: no answer unless a better one follows.
            bestMatch = -1;
        }
    }
    if (bestMatch < 0) throw ReaderException();
    return bestMatch;
}

}  // namespace zxing::oned
