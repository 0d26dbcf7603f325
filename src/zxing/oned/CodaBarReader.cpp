/*
 * Turns a row into run widths and reads characters from them by run index. decodeRow calls
 * setCounters first, then findStartPattern, then toNarrowWidePattern for each group of eight runs,
 * and validatePattern once the stop character is known. The widths, their count, firstWhite and
 * decodeRowResult are members overwritten for each row, so one object must not decode two rows at
 * the same time. The runs begin with white, which puts the bars at odd indices.
 */
#include "zxing/oned/CodaBarReader.h"

#include <algorithm>
#include <cstring>

#include "zxing/common/Exception.h"
#include "zxing/oned/OneDResultPoint.h"

namespace zxing::oned {

const char* const CodaBarReader::ALPHABET_STRING = "0123456789-$:/.+ABCD";
const int CodaBarReader::CHARACTER_ENCODINGS[20] = {
    0x003, 0x006, 0x009, 0x060, 0x012, 0x042, 0x021, 0x024, 0x030, 0x048,
    0x00C, 0x018, 0x045, 0x051, 0x054, 0x015, 0x01A, 0x029, 0x00B, 0x00E,
};
const char* const CodaBarReader::STARTEND_ENCODING = "ABCD";
const float CodaBarReader::MAX_ACCEPTABLE = 2.0f;
const float CodaBarReader::PADDING = 1.5f;

namespace {

bool isStartEnd(char c) { return c == 'A' || c == 'B' || c == 'C' || c == 'D'; }

}  // namespace

CodaBarReader::CodaBarReader() : counters(80, 0) { decodeRowResult.reserve(20); }

Ref<Result> CodaBarReader::decodeRow(int rowNumber, Ref<BitArray>& row, const DecodeHints&) {
    std::fill(counters.begin(), counters.end(), 0);
    setCounters(row);
    const int startOffset = findStartPattern();
    std::string& result = decodeRowResult;
    result.clear();

    int nextStart = startOffset;
    do {
        const int charOffset = toNarrowWidePattern(nextStart);
        if (charOffset == -1) throw ReaderException();
        // Alphabet indices for now; the characters replace them below.
        result.push_back(static_cast<char>(charOffset));
        // Seven elements plus the white gap behind them.
        nextStart += 8;
        // The size test keeps the start character from being taken for the stop.
        if (result.size() > 1 && isStartEnd(ALPHABET_STRING[charOffset])) break;
    } while (nextStart < counterLength);

    // White after the stop character: half its width, unless it is the
    // row's last run.
    if (nextStart < counterLength) {
        // nextStart - 1 is the white run behind the stop character, and the sum covers its seven
        // elements. A stop character 20 pixels wide needs at least 10 pixels of white.
        const int trailingWhitespace = counters[static_cast<std::size_t>(nextStart - 1)];
        int lastPatternSize = 0;
        for (int i = -8; i < -1; ++i) lastPatternSize += counters[static_cast<std::size_t>(nextStart + i)];
        if (trailingWhitespace < lastPatternSize / 2) throw ReaderException();
    }

    // Has to come before the indices are replaced by characters, since it uses them to look up the
    // encodings.
    validatePattern(startOffset);

    for (char& c : result) c = ALPHABET_STRING[static_cast<int>(c)];

    // Start and stop alone, or with a single character between them, are refused. The last test
    // catches a row whose runs ended without a stop character.
    if (result.size() <= 3 || !isStartEnd(result.front()) || !isStartEnd(result.back())) throw ReaderException();

    int runningCount = 0;
    // firstWhite plus the runs before the start character is the x of its first bar. The second
    // sum leaves out the run at nextStart - 1, so right lies just behind the last bar.
    for (int i = 0; i < startOffset; ++i) runningCount += counters[static_cast<std::size_t>(i)];
    const float left = static_cast<float>(firstWhite + runningCount);
    for (int i = startOffset; i < nextStart - 1; ++i) runningCount += counters[static_cast<std::size_t>(i)];
    const float right = static_cast<float>(firstWhite + runningCount);

    ResultPoints points(2);
    points[0] = Ref<ResultPoint>(new OneDResultPoint(left, static_cast<float>(rowNumber)));
    points[1] = Ref<ResultPoint>(new OneDResultPoint(right, static_cast<float>(rowNumber)));
    return Ref<Result>(new Result(Ref<String>(new String(result)), ArrayRef<char>(), points, CODABAR));
}

// Makes two passes over the same characters: the first gathers totals per category, the second
// holds each element to limits derived from them. The gaps between characters are not measured.
// decodeRowResult must hold at least one alphabet index.
void CodaBarReader::validatePattern(int start) {
    int sizes[4] = {0, 0, 0, 0};
    int counts[4] = {0, 0, 0, 0};
    const int end = static_cast<int>(decodeRowResult.size()) - 1;

    // Sizes and counts of narrow bars, narrow spaces, wide bars, wide spaces.
    int pos = start;
    for (int i = 0; true; ++i) {
        int pattern = CHARACTER_ENCODINGS[static_cast<int>(decodeRowResult[static_cast<std::size_t>(i)])];
        for (int j = 6; j >= 0; --j) {
            // Bit 0 belongs to the last element, so j runs downwards while the pattern is shifted
            // right. Even j is a bar, odd j a space, and a set bit adds 2 for wide.
            const int category = (j & 1) + (pattern & 1) * 2;
            sizes[category] += counters[static_cast<std::size_t>(pos + j)];
            ++counts[category];
            pattern >>= 1;
        }
        if (i >= end) break;
        pos += 8;
    }

    float maxes[4];
    float mins[4];
    for (int i = 0; i < 2; ++i) {
        // Each of the four averages needs at least one element, otherwise the divisions below
        // would be by zero.
        if (counts[i] == 0 || counts[i + 2] == 0) throw ReaderException();
        mins[i] = 0.0f;
        // The border lies midway between the averages. Four wide bars totalling 20 pixels and a
        // narrow average of 2 put it at 3.5, and the wide limit becomes (20 * 2 + 1.5) / 4 =
        // 10.375.
        mins[i + 2] = (static_cast<float>(sizes[i]) / static_cast<float>(counts[i]) +
                       static_cast<float>(sizes[i + 2]) / static_cast<float>(counts[i + 2])) /
                      2.0f;
        maxes[i] = mins[i + 2];
        maxes[i + 2] = (static_cast<float>(sizes[i + 2]) * MAX_ACCEPTABLE + PADDING) / static_cast<float>(counts[i + 2]);
    }

    pos = start;
    for (int i = 0; true; ++i) {
        int pattern = CHARACTER_ENCODINGS[static_cast<int>(decodeRowResult[static_cast<std::size_t>(i)])];
        for (int j = 6; j >= 0; --j) {
            const int category = (j & 1) + (pattern & 1) * 2;
            const float size = static_cast<float>(counters[static_cast<std::size_t>(pos + j)]);
            if (size < mins[category] || size > maxes[category]) throw ReaderException();
            pattern >>= 1;
        }
        if (i >= end) break;
        pos += 8;
    }
}

void CodaBarReader::counterAppend(int e) {
    // Grows 80 entries to 161 when a row has more runs.
    if (counterLength >= static_cast<int>(counters.size())) counters.resize(counters.size() * 2 + 1, 0);
    counters[static_cast<std::size_t>(counterLength)] = e;
    ++counterLength;
}

void CodaBarReader::setCounters(Ref<BitArray>& row) {
    counterLength = 0;
    int i = row->getNextUnset(0);
    firstWhite = i;
    const int end = row->getSize();
    // A row without a white pixel has no runs to record.
    if (i >= end) throw NotFoundException();
    bool isWhite = true;
    int count = 0;
    for (; i < end; ++i) {
        // A set pixel is black, so a value that differs from isWhite continues the current run.
        if (row->get(i) != isWhite) {
            ++count;
        } else {
            counterAppend(count);
            count = 1;
            isWhite = !isWhite;
        }
    }
    // The last run ends with the row, not with a change of colour.
    counterAppend(count);
}

int CodaBarReader::findStartPattern() {
    // Steps by two to try bars only.
    for (int i = 1; i < counterLength; i += 2) {
        const int charOffset = toNarrowWidePattern(i);
        if (charOffset != -1 && isStartEnd(ALPHABET_STRING[charOffset])) {
            // Half the start character's width of white before it, unless it
            // is the row's first bar.
            int patternSize = 0;
            for (int j = i; j < i + 7; ++j) patternSize += counters[static_cast<std::size_t>(j)];
            if (i == 1 || counters[static_cast<std::size_t>(i - 1)] >= patternSize / 2) return i;
        }
    }
    throw ReaderException();
}

int CodaBarReader::toNarrowWidePattern(int position) {
    const int end = position + 7;
    // Asks for one more run behind the seven elements, so the last bar is not cut by the row's end
    // and decodeRow can read the run at nextStart - 1.
    if (position < 0 || end >= counterLength) return -1;

    // Threshold: the mean of the distinct widths of the seven elements.
    int distinct[7];
    int numDistinct = 0;
    int sum = 0;
    for (int j = position; j < end; ++j) {
        const int w = counters[static_cast<std::size_t>(j)];
        bool seen = false;
        for (int k = 0; k < numDistinct; ++k) {
            if (distinct[k] == w) {
                seen = true;
                break;
            }
        }
        if (!seen) {
            distinct[numDistinct++] = w;
            sum += w;
        }
    }
    // Counting each width once keeps the many narrow elements from pulling the threshold down.
    // Widths 2, 3, 2, 2, 2, 6, 6 give 11 / 3 = 3, so only the sixes are wide and the pattern is
    // 0x003, index 0. Equal widths give pattern 0, which is not in the table.
    const int threshold = sum / numDistinct;

    int pattern = 0;
    for (int j = 0; j < 7; ++j) {
        pattern <<= 1;
        if (counters[static_cast<std::size_t>(position + j)] > threshold) pattern |= 1;
    }
    for (int i = 0; i < 20; ++i) {
        if (CHARACTER_ENCODINGS[i] == pattern) return i;
    }
    return -1;
}

bool CodaBarReader::arrayContains(const char* array, char key) {
    if (array == nullptr) return false;
    // strchr would find the terminator for a zero key, so that key is excluded first.
    return key != '\0' && std::strchr(array, key) != nullptr;
}

}  // namespace zxing::oned
