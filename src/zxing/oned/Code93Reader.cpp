/*
 * Reads one pixel row as Code 93 by scaling every six runs to nine modules and looking the
 * resulting bits up in a table. decodeRow finds the start asterisk, collects characters up to the
 * stop asterisk and requires a further bar after it. Both check characters are then tested and cut
 * off before the shift pairs are resolved. The search for the start and the reading loop share the
 * counters member, so a reader object works on one row at a time.
 */
#include "zxing/oned/Code93Reader.h"

#include <cmath>
#include <cstring>
#include <numeric>

#include "zxing/common/Exception.h"
#include "zxing/oned/FullAscii.h"
#include "zxing/oned/OneDResultPoint.h"

namespace zxing::oned {

// The index of a character is its check value. The asterisk stands last, at 47, so the sums modulo
// 47 can never ask for it.
const char* const Code93Reader::ALPHABET_STRING = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%abcd*";

const int Code93Reader::CHARACTER_ENCODINGS[48] = {
    0x114, 0x148, 0x144, 0x142, 0x128, 0x124, 0x122, 0x150, 0x112, 0x10A,  // 0-9
    0x1A8, 0x1A4, 0x1A2, 0x194, 0x192, 0x18A, 0x168, 0x164, 0x162, 0x134,  // A-J
    0x11A, 0x158, 0x14C, 0x146, 0x12C, 0x116, 0x1B4, 0x1B2, 0x1AC, 0x1A6,  // K-T
    0x196, 0x19A, 0x16C, 0x166, 0x136, 0x13A,                              // U-Z
    0x12E, 0x1D4, 0x1D2, 0x1CA, 0x16E, 0x176, 0x1AE,                       // '-', '.', ' ', '$', '/', '+', '%'
    0x126, 0x1DA, 0x1D6, 0x132, 0x15E,                                     // shifts a-d, '*'
};

const int Code93Reader::ASTERISK_ENCODING = 0x15E;

namespace {

int alphabetIndex(char c) {
    const char* p = std::strchr(Code93Reader::ALPHABET_STRING, c);
    // strchr also finds the terminating zero of the string, so a zero character has to be refused
    // separately.
    if (p == nullptr || c == '\0') throw ReaderException();
    return static_cast<int>(p - Code93Reader::ALPHABET_STRING);
}

}  // namespace

Code93Reader::Code93Reader() : counters(6, 0) { decodeRowResult.reserve(20); }

Ref<Result> Code93Reader::decodeRow(int rowNumber, Ref<BitArray>& row, const DecodeHints&) {
    const std::vector<int> start = findAsteriskPattern(row);
    int nextStart = row->getNextSet(start[1]);
    const int end = row->getSize();

    counters.assign(6, 0);
    std::string& result = decodeRowResult;
    result.clear();

    char decodedChar;
    int lastStart;
    do {
        recordPattern(row, nextStart, counters);
        const int pattern = toPattern(counters);
        if (pattern < 0) throw ReaderException();
        decodedChar = patternToChar(pattern);
        result.push_back(decodedChar);
        lastStart = nextStart;
        for (int c : counters) nextStart += c;
        nextStart = row->getNextSet(nextStart);
    } while (decodedChar != '*');
    result.pop_back();

    const int lastPatternSize = std::accumulate(counters.begin(), counters.end(), 0);
    // The termination bar follows the stop character.
    if (nextStart == end) throw ReaderException();
    // The two check characters must be there before checkChecksums and the resize below count back
    // from the end.
    if (result.size() < 2) throw ReaderException();

    checkChecksums(result);
    result.resize(result.size() - 2);

    Ref<String> resultString = decodeExtended(result);

    // The points lie at the centres of the start and stop asterisks: a start from 10 to 28 gives
    // 19. The termination bar is not included.
    const float left = static_cast<float>(start[1] + start[0]) * 0.5f;
    const float right = static_cast<float>(lastStart) + static_cast<float>(lastPatternSize) * 0.5f;
    ResultPoints points(2);
    points[0] = Ref<ResultPoint>(new OneDResultPoint(left, static_cast<float>(rowNumber)));
    points[1] = Ref<ResultPoint>(new OneDResultPoint(right, static_cast<float>(rowNumber)));
    return Ref<Result>(new Result(resultString, ArrayRef<char>(), points, CODE_93));
}

std::vector<int> Code93Reader::findAsteriskPattern(Ref<BitArray>& row) {
    counters.assign(6, 0);
    std::vector<int> found;
    findRunWindow(row, row->getNextSet(0), false, counters, [&](int patternStart, int end) {
        if (toPattern(counters) != ASTERISK_ENCODING) return false;
        found = {patternStart, end};
        return true;
    });
    return found;
}

// Each run is rounded to whole modules, then bars append ones and spaces append zeros. Widths 2 2
// 2 2 8 2 total 18 and scale to 1 1 1 1 4 1, giving 101011110, or 0x15E, the asterisk. The rounded
// modules need not add up to nine: six runs of 3 scale to 1.5 each, round to 2 and give twelve
// bits. Such a pattern matches no table entry, because the entries all have nine bits with the top
// one set.
int Code93Reader::toPattern(const std::vector<int>& counters) {
    const int max = static_cast<int>(counters.size());
    const int sum = std::accumulate(counters.begin(), counters.end(), 0);
    if (sum <= 0) return -1;
    int pattern = 0;
    for (int i = 0; i < max; ++i) {
        const float scaledFloat = static_cast<float>(counters[static_cast<std::size_t>(i)]) * 9.0f / static_cast<float>(sum);
        const int scaled = static_cast<int>(std::round(scaledFloat));
        if (scaled < 1 || scaled > 4) return -1;
        if ((i & 1) == 0) {
            for (int j = 0; j < scaled; ++j) pattern = (pattern << 1) | 1;
        } else {
            pattern <<= scaled;
        }
    }
    return pattern;
}

char Code93Reader::patternToChar(int pattern) {
    for (int i = 0; i < 48; ++i) {
        if (CHARACTER_ENCODINGS[i] == pattern) return ALPHABET_STRING[i];
    }
    throw ReaderException();
}

void Code93Reader::checkChecksums(const std::string& result) {
    const int length = static_cast<int>(result.size());
    // The first check covers the data alone, the second covers the data and the first check
    // character. For "A1" the sums are 1 + 2 * 10 = 21, 'L', and then 21 + 2 * 1 + 3 * 10 = 53,
    // which leaves 6, so the full text is "A1L6".
    checkOneChecksum(result, length - 2, 20);
    checkOneChecksum(result, length - 1, 15);
}

void Code93Reader::checkOneChecksum(const std::string& result, int checkPosition, int weightMax) {
    if (checkPosition < 0 || checkPosition >= static_cast<int>(result.size())) throw ReaderException();
    int weight = 1;
    int total = 0;
    // Weights grow from right to left, starting at 1 next to the check character, and return to 1
    // after weightMax.
    for (int i = checkPosition - 1; i >= 0; --i) {
        total += weight * alphabetIndex(result[static_cast<std::size_t>(i)]);
        if (++weight > weightMax) weight = 1;
    }
    if (result[static_cast<std::size_t>(checkPosition)] != ALPHABET_STRING[total % 47]) throw ReaderException();
}

Ref<String> Code93Reader::decodeExtended(const std::string& encoded) {
    // The shifts are the symbology's own characters, decoded as 'a' .. 'd'.
    return decodeFullAscii(encoded, [](char c) {
        // Unlike in Code 39, a printed '+', '$', '%' or '/' is no shift here and falls through to
        // None.
        switch (c) {
            case 'd': return FullAsciiShift::Lowercase;
            case 'a': return FullAsciiShift::Control;
            case 'b': return FullAsciiShift::Punctuation;
            case 'c': return FullAsciiShift::Symbol;
            default: return FullAsciiShift::None;
        }
    });
}

}  // namespace zxing::oned
