#include "zxing/oned/Code39Reader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <numeric>

#include "zxing/common/Exception.h"
#include "zxing/oned/OneDResultPoint.h"

namespace zxing::oned {

const char* const Code39Reader::ALPHABET_STRING = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. *$/+%";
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
    const int whiteSpaceAfterEnd = nextStart - lastStart - lastPatternSize;
    if (nextStart != end && whiteSpaceAfterEnd * 5 < lastPatternSize) throw ReaderException();

    if (usingCheckDigit) {
        const int max = static_cast<int>(result.size()) - 1;
        if (max < 0) throw ReaderException();
        int total = 0;
        for (int i = 0; i < max; ++i) {
            const char* p = std::strchr(CHECK_DIGIT_STRING, result[static_cast<std::size_t>(i)]);
            if (p == nullptr || *p == '\0') throw ReaderException();
            total += static_cast<int>(p - CHECK_DIGIT_STRING);
        }
        if (result[static_cast<std::size_t>(max)] != CHECK_DIGIT_STRING[total % 43]) throw ReaderException();
        result.pop_back();
    }

    if (result.empty()) throw ReaderException();

    Ref<String> resultString = extendedMode ? decodeExtended(result) : Ref<String>(new String(result));

    const float left = static_cast<float>(start[0]);
    const float right = static_cast<float>(lastStart + lastPatternSize);
    ResultPoints points(2);
    points[0] = Ref<ResultPoint>(new OneDResultPoint(left, static_cast<float>(rowNumber)));
    points[1] = Ref<ResultPoint>(new OneDResultPoint(right, static_cast<float>(rowNumber)));
    return Ref<Result>(new Result(resultString, ArrayRef<char>(), points, CODE_39));
}

std::vector<int> Code39Reader::findAsteriskPattern(Ref<BitArray>& row, std::vector<int>& counters) {
    const int width = row->getSize();
    const int rowOffset = row->getNextSet(0);
    counters.assign(9, 0);
    const int patternLength = 9;
    int counterPosition = 0;
    int patternStart = rowOffset;
    bool isWhite = false;

    for (int i = rowOffset; i < width; ++i) {
        if (row->get(i) != isWhite) {
            ++counters[static_cast<std::size_t>(counterPosition)];
            continue;
        }
        if (counterPosition == patternLength - 1) {
            // A fifth of the asterisk's width of white before it, or what
            // the row has up to its start.
            if (toNarrowWidePattern(counters) == ASTERISK_ENCODING &&
                row->isRange(std::max(0, patternStart - (i - patternStart) / 5), patternStart, false, true)) {
                return {patternStart, i};
            }
            patternStart += counters[0] + counters[1];
            for (int y = 2; y < patternLength; ++y) counters[static_cast<std::size_t>(y - 2)] = counters[static_cast<std::size_t>(y)];
            counters[patternLength - 2] = 0;
            counters[patternLength - 1] = 0;
            --counterPosition;
        } else {
            ++counterPosition;
        }
        counters[static_cast<std::size_t>(counterPosition)] = 1;
        isWhite = !isWhite;
    }
    throw ReaderException();
}

int Code39Reader::toNarrowWidePattern(const std::vector<int>& counters) {
    const int numCounters = static_cast<int>(counters.size());
    if (numCounters == 0) return -1;
    const int maxCounter = *std::max_element(counters.begin(), counters.end());
    const int minCounter0 = *std::min_element(counters.begin(), counters.end());
    if (minCounter0 <= 0 || maxCounter / minCounter0 > 6) return -1;

    int maxNarrowCounter = 0;
    int wideCounters;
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

char Code39Reader::patternToChar(int pattern) {
    for (int i = 0; i < 44; ++i) {
        if (CHARACTER_ENCODINGS[i] == pattern) return ALPHABET_STRING[i];
    }
    throw ReaderException();
}

Ref<String> Code39Reader::decodeExtended(const std::string& encoded) {
    const std::size_t length = encoded.size();
    std::string decoded;
    decoded.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const char c = encoded[i];
        if (c != '+' && c != '$' && c != '%' && c != '/') {
            decoded.push_back(c);
            continue;
        }
        if (i + 1 >= length) throw ReaderException();
        const char next = encoded[++i];
        int decodedChar = -1;
        switch (c) {
            case '+':
                if (next >= 'A' && next <= 'Z') decodedChar = next + 32;
                break;
            case '$':
                if (next >= 'A' && next <= 'Z') decodedChar = next - 64;
                break;
            case '%':
                if (next >= 'A' && next <= 'E') {
                    decodedChar = next - 38;
                } else if (next >= 'F' && next <= 'J') {
                    decodedChar = next - 11;
                } else if (next >= 'K' && next <= 'O') {
                    decodedChar = next + 16;
                } else if (next >= 'P' && next <= 'T') {
                    decodedChar = next + 43;
                } else if (next == 'U') {
                    decodedChar = 0;
                } else if (next == 'V') {
                    decodedChar = '@';
                } else if (next == 'W') {
                    decodedChar = '`';
                } else if (next >= 'X' && next <= 'Z') {
                    decodedChar = 127;
                }
                break;
            case '/':
                if (next >= 'A' && next <= 'O') {
                    decodedChar = next - 32;
                } else if (next == 'Z') {
                    decodedChar = ':';
                }
                break;
            default:
                break;
        }
        if (decodedChar < 0) throw ReaderException();
        // A zero byte is an ordinary character of the text.
        decoded.push_back(static_cast<char>(decodedChar));
    }
    return Ref<String>(new String(decoded));
}

}  // namespace zxing::oned
