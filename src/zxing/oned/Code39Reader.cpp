/*
 * Reads one pixel row as Code 39 by measuring black and white runs and sorting them into narrow
 * and wide. decodeRow locates the start asterisk, then turns nine runs at a time into a bit
 * pattern, and the pattern into a character, until it meets the stop asterisk. The white after the
 * stop, the optional check character and the length of the text are tested before a Result is
 * built. Run widths and collected text live in members that decodeRow overwrites, so one reader
 * object handles one row at a time.
 */
#include "zxing/oned/Code39Reader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <numeric>

#include "zxing/common/Exception.h"
#include "zxing/oned/FullAscii.h"
#include "zxing/oned/OneDResultPoint.h"

namespace zxing::oned {

const char* const Code39Reader::ALPHABET_STRING = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. *$/+%";
// Leaves out the asterisk, so that the index of a character is its check value: '-' is 36 and '%'
// is 42. In ALPHABET_STRING the asterisk moves the last four characters up by one.
const char* const Code39Reader::CHECK_DIGIT_STRING = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

const int Code39Reader::CHARACTER_ENCODINGS[44] = {
    0x034, 0x121, 0x061, 0x160, 0x031, 0x130, 0x070, 0x025, 0x124, 0x064,  // 0-9
    0x109, 0x049, 0x148, 0x019, 0x118, 0x058, 0x00D, 0x10C, 0x04C, 0x01C,  // A-J
    0x103, 0x043, 0x142, 0x013, 0x112, 0x052, 0x007, 0x106, 0x046, 0x016,  // K-T
    0x181, 0x0C1, 0x1C0, 0x091, 0x190, 0x0D0, 0x085, 0x184, 0x0C4, 0x094,  // U-Z, '-', '.', ' ', '*'
    0x0A8, 0x0A2, 0x08A, 0x02A,                                            // '$', '/', '+', '%'
};

const int Code39Reader::ASTERISK_ENCODING = 0x094;

Code39Reader::Code39Reader() { init(false, false); }

Code39Reader::Code39Reader(bool usingCheckDigit_) { init(usingCheckDigit_, false); }

Code39Reader::Code39Reader(bool usingCheckDigit_, bool extendedMode_) { init(usingCheckDigit_, extendedMode_); }

void Code39Reader::init(bool usingCheckDigit_, bool extendedMode_) {
    usingCheckDigit = usingCheckDigit_;
    extendedMode = extendedMode_;
    decodeRowResult.reserve(20);
    counters.assign(9, 0);
}

Ref<Result> Code39Reader::decodeRow(int rowNumber, Ref<BitArray>& row, const DecodeHints&) {
    std::fill(counters.begin(), counters.end(), 0);
    std::string& result = decodeRowResult;
    result.clear();

    const std::vector<int> start = findAsteriskPattern(row, counters);
    // A character begins and ends with a bar, so the white between two characters belongs to
    // neither. It is skipped here and at the end of the loop, whatever its width.
    int nextStart = row->getNextSet(start[1]);
    const int end = row->getSize();

    char decodedChar;
    int lastStart;
    do {
        recordPattern(row, nextStart, counters);
        const int pattern = toNarrowWidePattern(counters);
        if (pattern < 0) throw ReaderException();
        decodedChar = patternToChar(pattern);
        result.push_back(decodedChar);
        lastStart = nextStart;
        for (int c : counters) nextStart += c;
        nextStart = row->getNextSet(nextStart);
    } while (decodedChar != '*');
    result.pop_back();

    // White after the stop asterisk: a fifth of its width, unless the row
    // ends in white.
    const int lastPatternSize = std::accumulate(counters.begin(), counters.end(), 0);
    // The loop ends right after reading the stop asterisk, so counters and lastStart still
    // describe it. For a stop 30 pixels wide, 5 pixels of white fail (25 < 30) and 6 pass.
    const int whiteSpaceAfterEnd = nextStart - lastStart - lastPatternSize;
    if (nextStart != end && whiteSpaceAfterEnd * 5 < lastPatternSize) throw ReaderException();
    // A row that ends in the stop's last bar does not end in white: the
    // pattern may be a character cut by the edge of a crop.
    if (lastStart + lastPatternSize >= end) throw ReaderException();

    if (usingCheckDigit) {
        const int max = static_cast<int>(result.size()) - 1;
        if (max < 0) throw ReaderException();
        int total = 0;
        // The last character is the check character and stays out of the sum. "A1B" passes as 10 +
        // 1 = 11, the value of 'B', and gives the text "A1".
        for (int i = 0; i < max; ++i) {
            const char* p = std::strchr(CHECK_DIGIT_STRING, result[static_cast<std::size_t>(i)]);
            if (p == nullptr || *p == '\0') throw ReaderException();
            total += static_cast<int>(p - CHECK_DIGIT_STRING);
        }
        if (result[static_cast<std::size_t>(max)] != CHECK_DIGIT_STRING[total % 43]) throw ReaderException();
        result.pop_back();
    }

    // Tested after the check character is gone, so a row holding nothing but a matching check
    // character "0" is refused too.
    if (result.empty()) throw ReaderException();
    // One character fits between the bars of many other symbols (an
    // Interleaved 2 of 5 reads "5" now and then): so short a text needs
    // white of half an asterisk's width on both sides, as a printed Code 39
    // has, unless the row ends first.
    if (result.size() < 2) {
        const int half = (start[1] - start[0]) / 2;
        const int stopEnd = lastStart + lastPatternSize;
        if (!row->isRange(std::max(0, start[0] - half), start[0], false, true) ||
            !row->isRange(stopEnd, std::min(end, stopEnd + half), false, true))
            throw ReaderException();
    }

    // Shift pairs are resolved only after the check, because the sum covers the characters as
    // printed: "+A" counts as two.
    Ref<String> resultString = extendedMode ? decodeExtended(result) : Ref<String>(new String(result));

    const float left = static_cast<float>(start[0]);
    const float right = static_cast<float>(lastStart + lastPatternSize);
    ResultPoints points(2);
    points[0] = Ref<ResultPoint>(new OneDResultPoint(left, static_cast<float>(rowNumber)));
    points[1] = Ref<ResultPoint>(new OneDResultPoint(right, static_cast<float>(rowNumber)));
    return Ref<Result>(new Result(resultString, ArrayRef<char>(), points, CODE_39));
}

std::vector<int> Code39Reader::findAsteriskPattern(Ref<BitArray>& row, std::vector<int>& counters) {
    counters.assign(9, 0);
    std::vector<int> found;
    // The lambda reads the widths of the current window from counters, so it must be the same
    // vector that is passed to findRunWindow.
    findRunWindow(row, row->getNextSet(0), false, counters, [&](int patternStart, int end) {
        // A fifth of the asterisk's width of white before it, or what the
        // row has up to its start.
        if (toNarrowWidePattern(counters) != ASTERISK_ENCODING ||
            !row->isRange(std::max(0, patternStart - (end - patternStart) / 5), patternStart, false, true)) {
            return false;
        }
        found = {patternStart, end};
        return true;
    });
    return found;
}

int Code39Reader::toNarrowWidePattern(const std::vector<int>& counters) {
    const int numCounters = static_cast<int>(counters.size());
    if (numCounters == 0) return -1;
    const int maxCounter = *std::max_element(counters.begin(), counters.end());
    const int minCounter0 = *std::min_element(counters.begin(), counters.end());
    // The zero test must come first, as it guards the division. The division drops the remainder:
    // widths 13 and 2 give 6 and pass, 14 and 2 give 7 and fail.
    if (minCounter0 <= 0 || maxCounter / minCounter0 > 6) return -1;

    int maxNarrowCounter = 0;
    int wideCounters;
    // Raises the narrow limit to the next larger width until at most three runs exceed it. Widths
    // 2 5 3 2 5 2 5 2 2 leave four wide runs at limit 2 and three at limit 3, giving bits 7, 4 and
    // 2, which is 0x094, the asterisk. A further pass starts only with more than three runs above
    // the limit, so a larger width always exists. Four equally wide runs drop from four to none
    // and end in -1.
    do {
        int minCounter = INT_MAX;
        for (int counter : counters) {
            if (counter < minCounter && counter > maxNarrowCounter) minCounter = counter;
        }
        maxNarrowCounter = minCounter;
        wideCounters = 0;
        int totalWideCountersWidth = 0;
        int pattern = 0;
        for (int i = 0; i < numCounters; ++i) {
            const int counter = counters[static_cast<std::size_t>(i)];
            if (counter > maxNarrowCounter) {
                pattern |= 1 << (numCounters - 1 - i);
                ++wideCounters;
                totalWideCountersWidth += counter;
            }
        }
        if (wideCounters == 3) {
            // No wide element may be as wide as the other two together.
            for (int i = 0; i < numCounters && wideCounters > 0; ++i) {
                // wideCounters now counts down the wide runs still to be tested; the pattern is
                // already complete. Wide runs of 5, 5 and 10 total 20, and 10 * 2 reaches that, so
                // they are refused.
                const int counter = counters[static_cast<std::size_t>(i)];
                if (counter > maxNarrowCounter) {
                    --wideCounters;
                    if (counter * 2 >= totalWideCountersWidth) return -1;
                }
            }
            return pattern;
        }
    } while (wideCounters > 3);
    return -1;
}

// Three wide runs out of nine allow 84 patterns and the table has 44, so a pattern accepted by
// toNarrowWidePattern can still throw here.
char Code39Reader::patternToChar(int pattern) {
    for (int i = 0; i < 44; ++i) {
        if (CHARACTER_ENCODINGS[i] == pattern) return ALPHABET_STRING[i];
    }
    throw ReaderException();
}

Ref<String> Code39Reader::decodeExtended(const std::string& encoded) {
    // The four shift characters are also ordinary Code 39 characters, which is why this runs only
    // in extended mode; otherwise "+A" stays two characters.
    return decodeFullAscii(encoded, [](char c) {
        switch (c) {
            case '+': return FullAsciiShift::Lowercase;
            case '$': return FullAsciiShift::Control;
            case '%': return FullAsciiShift::Punctuation;
            case '/': return FullAsciiShift::Symbol;
            default: return FullAsciiShift::None;
        }
    });
}

}  // namespace zxing::oned
