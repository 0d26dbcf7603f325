/*
 * Turns one row into a result by matching run widths, and throws at the first test that fails. The
 * guard search slides a window of runs along the row; the subclass's decodeMiddle then collects
 * the digits, for which decodeDigit picks the closest pattern and cross-checks it by edge
 * distances. decodeMiddle has to run before the width and white-zone tests, because they work from
 * digitWidths. That vector and decodeRowStringBuffer are members rewritten for each row, so two
 * threads must not share a reader.
 */
#include "zxing/oned/UPCEANReader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "zxing/common/Exception.h"
#include "zxing/oned/OneDResultPoint.h"

namespace zxing::oned {

namespace {

std::vector<std::vector<int>> makeLAndG() {
    std::vector<std::vector<int>> rows(UPCEANReader::L_PATTERNS);
    // Reversed copies follow the ten originals, so index 10 + d is digit d in set B: {3, 2, 1, 1}
    // at 0 becomes {1, 1, 2, 3} at 10.
    for (const auto& l : UPCEANReader::L_PATTERNS) rows.emplace_back(l.rbegin(), l.rend());
    return rows;
}

}  // namespace

const float UPCEANReader::MAX_AVG_VARIANCE = 0.46f;
const float UPCEANReader::MAX_INDIVIDUAL_VARIANCE = 0.8f;

const std::vector<int> UPCEANReader::START_END_PATTERN = {1, 1, 1};
const std::vector<int> UPCEANReader::MIDDLE_PATTERN = {1, 1, 1, 1, 1};
const std::vector<int> UPCEANReader::END_PATTERN = {1, 1, 1, 1, 1, 1};
// The index is the digit's value and each row adds up to 7 modules. Only widths are stored, so the
// colour of the first run is up to the caller's offset.
const std::vector<std::vector<int>> UPCEANReader::L_PATTERNS = {
    {3, 2, 1, 1}, {2, 2, 2, 1}, {2, 1, 2, 2}, {1, 4, 1, 1}, {1, 1, 3, 2},
    {1, 2, 3, 1}, {1, 1, 1, 4}, {1, 3, 1, 2}, {1, 2, 1, 3}, {3, 1, 1, 2},
};
// Must stay below L_PATTERNS: makeLAndG reads it during start-up, and statics in one source file
// are built in order of definition.
const std::vector<std::vector<int>> UPCEANReader::L_AND_G_PATTERNS = makeLAndG();

UPCEANReader::UPCEANReader() { decodeRowStringBuffer.reserve(20); }

UPCEANReader::~UPCEANReader() = default;

Ref<Result> UPCEANReader::decodeRow(int rowNumber, Ref<BitArray>& row, const DecodeHints& hints) {
    return decodeRow(rowNumber, row, findStartGuardPattern(row), hints);
}

Ref<Result> UPCEANReader::decodeRow(int rowNumber, Ref<BitArray>& row, Range startRange, const DecodeHints&) {
    std::string& result = decodeRowStringBuffer;
    // An exception on an earlier row can leave half a symbol in both buffers, so they are emptied
    // here and not at the end.
    result.clear();
    digitWidths.clear();
    const int endStart = decodeMiddle(row, startRange, result);
    // The default search slides on until something fits, so the guard it returns may lie well past
    // endStart; the gap test that follows rejects that.
    const Range endRange = decodeEnd(row, endStart);

    // The end guard must follow the last digit directly.
    if (endRange.start - endStart >= 2) throw ReaderException();
    if (!checkModelNum(startRange, endRange)) throw ReaderException();
    // A row read across the digit borders (from the wrong end, or entering
    // the symbol through its top or bottom edge) still fits the guards and
    // the width now and then, but its "digits" differ in width.
    if (!evenDigitWidths(digitWidths)) throw ReaderException();
    // Room for a white zone as wide as the end guard.
    if (2 * endRange.end - endRange.start >= row->getSize()) throw ReaderException();
    if (!checkQuietZoom(endRange.start, endRange.end, row)) throw ReaderException();
    if (!quietBeforeStart(row, startRange, startQuietModules())) throw ReaderException();
    // The checksum alone does not enforce a length, so short texts are stopped before it.
    if (result.size() < 8) throw FormatException();

    Ref<String> resultString(new String(result));
    if (!checkChecksum(resultString)) throw ReaderException();

    // Each point is the middle of a guard: a start guard from 10 to 16 gives x = 13.
    const float left = static_cast<float>(startRange.start + startRange.end) * 0.5f;
    const float right = static_cast<float>(endRange.start + endRange.end) * 0.5f;
    ResultPoints points(2);
    points[0] = Ref<ResultPoint>(new OneDResultPoint(left, static_cast<float>(rowNumber)));
    points[1] = Ref<ResultPoint>(new OneDResultPoint(right, static_cast<float>(rowNumber)));
    return Ref<Result>(new Result(resultString, ArrayRef<char>(), points, getBarcodeFormat()));
}

bool UPCEANReader::quietBeforeStart(Ref<BitArray>& row, Range startRange, int modules) const {
    if (modules <= 0 || digitWidths.empty()) return true;
    long digits = 0;
    for (int w : digitWidths) digits += w;
    // The average module over the digits: 12 digits of 14 pixels give 168 / 84 = 2 pixels, so
    // modules = 9 asks for 18 white pixels.
    const double module = static_cast<double>(digits) / (7.0 * static_cast<double>(digitWidths.size()));
    int i = startRange.start - 1;
    while (i >= 0 && !row->get(i)) --i;
    // White that reaches the row's start passes however short it is, so a closely cropped symbol
    // can still be read.
    if (i < 0) return true;
    return static_cast<double>(startRange.start - 1 - i) >= modules * module;
}

OneDReader::Range UPCEANReader::decodeEnd(Ref<BitArray>& row, int endStart) {
    return findGuardPattern(row, endStart, false, START_END_PATTERN);
}

bool UPCEANReader::checkChecksum(Ref<String>& text) { return checkStandardUPCEANChecksum(text); }

OneDReader::Range UPCEANReader::findStartGuardPattern(Ref<BitArray>& row) { return findStartGuardPattern(row, 0); }

OneDReader::Range UPCEANReader::findStartGuardPattern(Ref<BitArray>& row, int rowOffset) {
    std::vector<int> counters(START_END_PATTERN.size(), 0);
    int nextStart = rowOffset;
    while (true) {
        const Range startRange = findGuardPattern(row, nextStart, false, START_END_PATTERN, counters);
        const int start = startRange.start;
        // A rejected guard is skipped whole, so each pass moves forward until a guard is accepted
        // or findGuardPattern throws at the row's end.
        nextStart = startRange.end;
        // At least (guard width - 3) white pixels right before the guard.
        const int quietStart = start - (startRange.end - start);
        // For a guard from 20 to 26 the tries begin at 14 to 17, so three white pixels are enough.
        // For one from 2 to 8 they would all begin before pixel 0, and the guard is passed over.
        for (int i = quietStart; i <= quietStart + 3 && i <= start; ++i) {
            if (i < 0) continue;
            if (row->isRange(i, start, false, true)) return startRange;
        }
        std::fill(counters.begin(), counters.end(), 0);
    }
}

OneDReader::Range UPCEANReader::findGuardPattern(Ref<BitArray>& row, int rowOffset, bool whiteFirst,
                                                 const std::vector<int>& pattern) {
    std::vector<int> counters(pattern.size(), 0);
    return findGuardPattern(row, rowOffset, whiteFirst, pattern, counters);
}

OneDReader::Range UPCEANReader::findGuardPattern(Ref<BitArray>& row, int rowOffset, bool whiteFirst,
                                                 const std::vector<int>& pattern, std::vector<int>& counters) {
    const int patternLength = static_cast<int>(pattern.size());
    if (patternLength < 2) throw ReaderException();
    counters.assign(pattern.size(), 0);
    const int width = row->getSize();
    if (rowOffset < 0) rowOffset = 0;
    // The window must begin on a pixel of the first run's colour, or its first counter would stay
    // 0.
    rowOffset = whiteFirst ? row->getNextUnset(rowOffset) : row->getNextSet(rowOffset);
    if (rowOffset >= width) throw ReaderException();

    Range found;
    // The window is tested only when the run after it begins, so a guard touching the row's end is
    // not found. The call returns only after a match, so found is set by then.
    findRunWindow(row, rowOffset, whiteFirst, counters, [&](int patternStart, int end) {
        if (!(patternMatchVariance(counters, pattern, MAX_INDIVIDUAL_VARIANCE) < MAX_AVG_VARIANCE)) return false;
        found = Range{patternStart, end};
        return true;
    });
    return found;
}

int UPCEANReader::decodeDigit(Ref<BitArray>& row, std::vector<int>& counters, int rowOffset,
                              const std::vector<std::vector<int>>& patterns) {
    return decodeDigit(row, counters, rowOffset, patterns, MAX_AVG_VARIANCE, MAX_INDIVIDUAL_VARIANCE);
}

int UPCEANReader::decodeDigit(Ref<BitArray>& row, std::vector<int>& counters, int rowOffset,
                              const std::vector<std::vector<int>>& patterns, float maxAvgVariance,
                              float maxIndividualVariance, float minMargin, float* margin, int* runnerUp) {
    recordPattern(row, rowOffset, counters);
    // Starting at the limit makes the limit the first runner-up. With 0.46, a single match at 0.10
    // has a margin of 0.36 and secondMatch -1; variances 0.30 then 0.10 give a margin of 0.20 and
    // secondMatch 0.
    float bestVariance = maxAvgVariance;
    float secondVariance = std::numeric_limits<float>::max();
    int bestMatch = -1;
    int secondMatch = -1;
    const int max = static_cast<int>(patterns.size());
    for (int i = 0; i < max; ++i) {
        const float variance = patternMatchVariance(counters, patterns[static_cast<std::size_t>(i)], maxIndividualVariance);
        if (variance < bestVariance) {
            secondVariance = bestVariance;
            secondMatch = bestMatch;
            bestVariance = variance;
            bestMatch = i;
        } else if (variance < secondVariance) {
            secondVariance = variance;
            secondMatch = i;
        }
    }
    if (bestMatch < 0) throw ReaderException();
    // With minMargin 0 a tie passes and the earlier pattern wins.
    if (secondVariance - bestVariance < minMargin) throw ReaderException();
    if (!edgesAgree(counters, patterns[static_cast<std::size_t>(bestMatch)])) throw ReaderException();
    // Both outputs are written only on success; after an exception they keep their old values.
    if (margin != nullptr) *margin = secondVariance - bestVariance;
    if (runnerUp != nullptr) *runnerUp = secondMatch;
    return bestMatch;
}

bool UPCEANReader::edgesAgree(const std::vector<int>& counters, const std::vector<int>& pattern) {
    // The distances from one edge to the next edge of the same kind (a bar
    // and the space beside it) do not change when blur or the threshold
    // widen every bar by the same amount, as they do at small modules; the
    // run widths themselves do. Both must name the same digit.
    if (counters.size() < 4 || pattern.size() < 4) return false;
    const int width = counters[0] + counters[1] + counters[2] + counters[3];
    if (width <= 0) return false;
    const double module = width / 7.0;
    // Not a strict half module: at one and a half pixels per module the
    // pixel grid alone moves an edge pair by that much on right digits.
    const auto near = [&](int pixels, int modules) { return std::fabs(pixels / module - modules) < 0.7; };
    // Digit {3, 2, 1, 1} at 2 pixels per module is 6, 4, 2, 2; with bars one pixel wider it reads
    // 5, 5, 1, 3, yet the pairs still give 5 and 3 modules. The last pair needs no test, as it is
    // 7 modules less the first.
    return near(counters[0] + counters[1], pattern[0] + pattern[1]) &&
           near(counters[1] + counters[2], pattern[1] + pattern[2]);
}

bool UPCEANReader::checkStandardUPCEANChecksum(Ref<String>& text) {
    if (text.empty()) return false;
    const std::string& s = text->getText();
    const int length = static_cast<int>(s.size());
    if (length == 0) return false;
    int sum = 0;
    // Weights 3 and 1 alternate leftwards from the digit before the check digit, so one loop
    // serves every length. 96385074 gives 3 * 24 + 14 = 86, and 1000 - 86 ends in 4, the check
    // digit.
    for (int i = length - 2; i >= 0; i -= 2) {
        const int digit = s[static_cast<std::size_t>(i)] - '0';
        if (digit < 0 || digit > 9) return false;
        sum += digit;
    }
    sum *= 3;
    for (int i = length - 3; i >= 0; i -= 2) {
        const int digit = s[static_cast<std::size_t>(i)] - '0';
        if (digit < 0 || digit > 9) return false;
        sum += digit;
    }
    const int check = s[static_cast<std::size_t>(length - 1)] - '0';
    if (check < 0 || check > 9) return false;
    // The + 10 keeps the value in 0 to 9 when sum exceeds 1000 and the first remainder is
    // negative.
    return check == ((1000 - sum) % 10 + 10) % 10;
}

int UPCEANReader::getStandardUPCEANChecksum(const std::string& digits) {
    const int length = static_cast<int>(digits.size());
    int sum = 0;
    // The input has no check digit, so weight 3 starts at the last character here: 9638507 gives
    // 4. An empty string gives 0.
    for (int i = length - 1; i >= 0; i -= 2) {
        const int digit = digits[static_cast<std::size_t>(i)] - '0';
        if (digit < 0 || digit > 9) return -1;
        sum += digit;
    }
    sum *= 3;
    for (int i = length - 2; i >= 0; i -= 2) {
        const int digit = digits[static_cast<std::size_t>(i)] - '0';
        if (digit < 0 || digit > 9) return -1;
        sum += digit;
    }
    return ((1000 - sum) % 10 + 10) % 10;
}

bool UPCEANReader::evenDigitWidths(const std::vector<int>& widths) {
    // A digit starts and ends on edges of the same kind, so blur does not
    // change its width; perspective changes it only slowly along the row.
    for (std::size_t i = 1; i < widths.size(); ++i) {
        const int a = widths[i - 1];
        const int b = widths[i];
        // Beside a 14-pixel digit, 18 passes (4 against 5.6) and 21 fails (7 against 6.2). Only
        // neighbours are compared, so a slow drift along the row is accepted.
        if (std::abs(a - b) > 0.2 * std::max(a, b) + 2.0) return false;
    }
    return true;
}

bool UPCEANReader::guardsFitDigits(Range startRange, Range endRange, int endGuardModules) const {
    if (digitWidths.empty()) return false;
    // A guard runs from one bar's edge to another bar's other edge, so ink
    // spread and blur change its width, unlike a digit's.
    constexpr double kTolerance = 0.25;
    const double startModule = (startRange.end - startRange.start) / 3.0;
    const double endModule = static_cast<double>(endRange.end - endRange.start) / endGuardModules;
    const double firstDigit = digitWidths.front() / 7.0;
    const double lastDigit = digitWidths.back() / 7.0;
    // Next to a 14-pixel digit (module 2), a 6-pixel start guard fits exactly, while one of 8
    // pixels is a third too wide and fails.
    return std::fabs(startModule / firstDigit - 1.0) < kTolerance && std::fabs(endModule / lastDigit - 1.0) < kTolerance;
}

double UPCEANReader::modulesOf(Range startRange, Range endRange, int guardModules) {
    const int sW = startRange.end - startRange.start;
    const int eW = endRange.end - endRange.start;
    const int total = endRange.end - startRange.start;
    // Guards of 6 and 6 pixels with guardModules 6 give a module of 2, so a total of 190 is 95
    // modules. One extra guard pixel already turns that into 88, so callers need a tolerance. Both
    // ranges must not be empty, or this divides by zero.
    const double moduleWidth = static_cast<double>(sW + eW) / guardModules;
    return std::round(total / moduleWidth);
}

}  // namespace zxing::oned
