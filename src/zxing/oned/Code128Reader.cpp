/*
 * Reads a row symbol by symbol: findStartPattern locates the start and its code set, then
 * decodeRow calls decodeCode at the end of the previous symbol until the stop appears. A small
 * state machine turns codes into Latin-1 characters, following set switches, one-symbol shifts and
 * FNC4. The check symbol can only be recognised once the stop follows it, so it is first treated
 * as data and afterwards taken out of both the checksum and the text.
 */
#include "zxing/oned/Code128Reader.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string>

#include "zxing/common/Exception.h"
#include "zxing/oned/OneDResultPoint.h"

namespace zxing::oned {

// Also the starting best value of both searches, so a pattern at or above it is not a match.
const float Code128Reader::MAX_AVG_VARIANCE = 0.25f;
const float Code128Reader::MAX_INDIVIDUAL_VARIANCE = 0.7f;

namespace {
// How much better than the runner-up a character's best pattern must fit.
constexpr float kMinMargin = 0.02f;
}  // namespace

// The row index is the code value and the entries are bar and space widths in modules, bar first.
// Six widths add up to 11 modules, and their seventh entry is a filler. Only the last row, the
// stop, uses it, for 13 modules.
const int Code128Reader::CODE_PATTERNS[107][7] = {
    {2, 1, 2, 2, 2, 2, 0}, {2, 2, 2, 1, 2, 2, 0}, {2, 2, 2, 2, 2, 1, 0}, {1, 2, 1, 2, 2, 3, 0},  // 0
    {1, 2, 1, 3, 2, 2, 0}, {1, 3, 1, 2, 2, 2, 0}, {1, 2, 2, 2, 1, 3, 0}, {1, 2, 2, 3, 1, 2, 0},  // 4
    {1, 3, 2, 2, 1, 2, 0}, {2, 2, 1, 2, 1, 3, 0}, {2, 2, 1, 3, 1, 2, 0}, {2, 3, 1, 2, 1, 2, 0},  // 8
    {1, 1, 2, 2, 3, 2, 0}, {1, 2, 2, 1, 3, 2, 0}, {1, 2, 2, 2, 3, 1, 0}, {1, 1, 3, 2, 2, 2, 0},  // 12
    {1, 2, 3, 1, 2, 2, 0}, {1, 2, 3, 2, 2, 1, 0}, {2, 2, 3, 2, 1, 1, 0}, {2, 2, 1, 1, 3, 2, 0},  // 16
    {2, 2, 1, 2, 3, 1, 0}, {2, 1, 3, 2, 1, 2, 0}, {2, 2, 3, 1, 1, 2, 0}, {3, 1, 2, 1, 3, 1, 0},  // 20
    {3, 1, 1, 2, 2, 2, 0}, {3, 2, 1, 1, 2, 2, 0}, {3, 2, 1, 2, 2, 1, 0}, {3, 1, 2, 2, 1, 2, 0},  // 24
    {3, 2, 2, 1, 1, 2, 0}, {3, 2, 2, 2, 1, 1, 0}, {2, 1, 2, 1, 2, 3, 0}, {2, 1, 2, 3, 2, 1, 0},  // 28
    {2, 3, 2, 1, 2, 1, 0}, {1, 1, 1, 3, 2, 3, 0}, {1, 3, 1, 1, 2, 3, 0}, {1, 3, 1, 3, 2, 1, 0},  // 32
    {1, 1, 2, 3, 1, 3, 0}, {1, 3, 2, 1, 1, 3, 0}, {1, 3, 2, 3, 1, 1, 0}, {2, 1, 1, 3, 1, 3, 0},  // 36
    {2, 3, 1, 1, 1, 3, 0}, {2, 3, 1, 3, 1, 1, 0}, {1, 1, 2, 1, 3, 3, 0}, {1, 1, 2, 3, 3, 1, 0},  // 40
    {1, 3, 2, 1, 3, 1, 0}, {1, 1, 3, 1, 2, 3, 0}, {1, 1, 3, 3, 2, 1, 0}, {1, 3, 3, 1, 2, 1, 0},  // 44
    {3, 1, 3, 1, 2, 1, 0}, {2, 1, 1, 3, 3, 1, 0}, {2, 3, 1, 1, 3, 1, 0}, {2, 1, 3, 1, 1, 3, 0},  // 48
    {2, 1, 3, 3, 1, 1, 0}, {2, 1, 3, 1, 3, 1, 0}, {3, 1, 1, 1, 2, 3, 0}, {3, 1, 1, 3, 2, 1, 0},  // 52
    {3, 3, 1, 1, 2, 1, 0}, {3, 1, 2, 1, 1, 3, 0}, {3, 1, 2, 3, 1, 1, 0}, {3, 3, 2, 1, 1, 1, 0},  // 56
    {3, 1, 4, 1, 1, 1, 0}, {2, 2, 1, 4, 1, 1, 0}, {4, 3, 1, 1, 1, 1, 0}, {1, 1, 1, 2, 2, 4, 0},  // 60
    {1, 1, 1, 4, 2, 2, 0}, {1, 2, 1, 1, 2, 4, 0}, {1, 2, 1, 4, 2, 1, 0}, {1, 4, 1, 1, 2, 2, 0},  // 64
    {1, 4, 1, 2, 2, 1, 0}, {1, 1, 2, 2, 1, 4, 0}, {1, 1, 2, 4, 1, 2, 0}, {1, 2, 2, 1, 1, 4, 0},  // 68
    {1, 2, 2, 4, 1, 1, 0}, {1, 4, 2, 1, 1, 2, 0}, {1, 4, 2, 2, 1, 1, 0}, {2, 4, 1, 2, 1, 1, 0},  // 72
    {2, 2, 1, 1, 1, 4, 0}, {4, 1, 3, 1, 1, 1, 0}, {2, 4, 1, 1, 1, 2, 0}, {1, 3, 4, 1, 1, 1, 0},  // 76
    {1, 1, 1, 2, 4, 2, 0}, {1, 2, 1, 1, 4, 2, 0}, {1, 2, 1, 2, 4, 1, 0}, {1, 1, 4, 2, 1, 2, 0},  // 80
    {1, 2, 4, 1, 1, 2, 0}, {1, 2, 4, 2, 1, 1, 0}, {4, 1, 1, 2, 1, 2, 0}, {4, 2, 1, 1, 1, 2, 0},  // 84
    {4, 2, 1, 2, 1, 1, 0}, {2, 1, 2, 1, 4, 1, 0}, {2, 1, 4, 1, 2, 1, 0}, {4, 1, 2, 1, 2, 1, 0},  // 88
    {1, 1, 1, 1, 4, 3, 0}, {1, 1, 1, 3, 4, 1, 0}, {1, 3, 1, 1, 4, 1, 0}, {1, 1, 4, 1, 1, 3, 0},  // 92
    {1, 1, 4, 3, 1, 1, 0}, {4, 1, 1, 1, 1, 3, 0}, {4, 1, 1, 3, 1, 1, 0}, {1, 1, 3, 1, 4, 1, 0},  // 96
    {1, 1, 4, 1, 3, 1, 0}, {3, 1, 1, 1, 4, 1, 0}, {4, 1, 1, 1, 3, 1, 0}, {2, 1, 1, 4, 1, 2, 0},  // 100
    {2, 1, 1, 2, 1, 4, 0}, {2, 1, 1, 2, 3, 2, 0}, {2, 3, 3, 1, 1, 1, 2},                         // 104
};

namespace {

constexpr int kStopPattern[7] = {2, 3, 3, 1, 1, 1, 2};

// Appends a Latin-1 character as UTF-8.
void appendLatin1(std::string& out, int c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else {
        // Two bytes are enough because the values stay below 256: 0xE9 becomes 0xC3 0xA9.
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

// Returns three numbers: the start pixel, the end pixel and the start code that fits best. The
// callback judges the six widths in counters and returns true to accept the window.
std::vector<int> Code128Reader::findStartPattern(Ref<BitArray>& row) {
    std::vector<int> counters(6, 0);
    std::vector<int> found;
    findRunWindow(row, row->getNextSet(0), false, counters, [&](int patternStart, int end) {
        float bestVariance = MAX_AVG_VARIANCE;
        int bestMatch = -1;
        for (int startCode = CODE_START_A; startCode <= CODE_START_C; ++startCode) {
            const float variance = patternMatchVariance(counters, CODE_PATTERNS[startCode], MAX_INDIVIDUAL_VARIANCE);
            if (variance < bestVariance) {
                bestVariance = variance;
                bestMatch = startCode;
            }
        }
        if (bestMatch < 0) return false;
        found = {patternStart, end, bestMatch};
        return true;
    });
    return found;
}

// Reuses the six widths already measured and adds the seventh bar, which decodeCode does not
// record. Fewer than six widths are filled up with zeros.
float Code128Reader::matchStop(Ref<BitArray>& row, const std::vector<int>& counters, int rowOffset) {
    std::vector<int> widths(7, 0);
    const std::size_t n = counters.size() < 6 ? counters.size() : 6;
    std::copy(counters.begin(), counters.begin() + static_cast<std::ptrdiff_t>(n), widths.begin());
    const int size = row->getSize();
    // The first pixel behind the sixth run, where the closing bar of a stop would begin.
    const int pos = rowOffset + std::accumulate(widths.begin(), widths.begin() + 6, 0);
    int bar = 0;
    if (pos >= 0 && pos < size) {
        const int runEnd = row->getNextUnset(pos);
        // A bar cut by the row's end does not count.
        bar = runEnd >= size ? 0 : runEnd - pos;
    }
    widths[6] = bar;
    return patternMatchVariance(widths, kStopPattern, MAX_INDIVIDUAL_VARIANCE);
}

// Leaves the six measured widths in counters; decodeRow adds them to find the next symbol.
int Code128Reader::decodeCode(Ref<BitArray>& row, std::vector<int>& counters, int rowOffset) {
    counters.assign(6, 0);
    recordPattern(row, rowOffset, counters);
    float bestVariance = MAX_AVG_VARIANCE;
    float secondVariance = std::numeric_limits<float>::max();
    int bestMatch = -1;
    for (int d = 0; d < CODE_STOP; ++d) {
        const float variance = patternMatchVariance(counters, CODE_PATTERNS[d], MAX_INDIVIDUAL_VARIANCE);
        if (variance < bestVariance) {
            // The first match moves MAX_AVG_VARIANCE into secondVariance, so even a lone match is
            // held to the margin against that limit: at 0.24 the gap is 0.01 and the symbol is
            // refused.
            secondVariance = bestVariance;
            bestVariance = variance;
            bestMatch = d;
        } else if (variance < secondVariance) {
            secondVariance = variance;
        }
    }
    // The stop is tested with all seven elements and must beat the best data pattern, or
    // MAX_AVG_VARIANCE when none matched. It returns ahead of the margin test, which applies to
    // data codes only.
    if (matchStop(row, counters, rowOffset) < bestVariance) return CODE_STOP;
    // A character that fits two patterns almost equally is refused: the
    // check character (modulo 103) alone lets a row of several such guesses
    // through now and then, at a pixel or so per module.
    if (bestMatch >= 0 && secondVariance - bestVariance < kMinMargin) throw ReaderException();
    if (bestMatch >= 0) return bestMatch;
    throw ReaderException();
}

bool Code128Reader::checkQuiet(Ref<BitArray>& row, int start, int end) {
    // Reversed ranges and ranges leaving the row are answered here, before isRange is asked.
    if (start < 0 || end < start || end > row->getSize()) return false;
    return row->isRange(start, end, false, false);
}

Ref<Result> Code128Reader::decodeRow(int rowNumber, Ref<BitArray>& row, const DecodeHints&) {
    const std::vector<int> startPatternInfo = findStartPattern(row);
    const int start = startPatternInfo[0];
    const int end = startPatternInfo[1];
    const int startCode = startPatternInfo[2];

    // Ten modules of the start symbol before it, unless the symbol is that
    // close to the row's start.
    const int left = start - ((end - start) / 11) * 10;
    if (left >= 1 && left < start && !row->isRange(left, start, false, false)) {
        throw Exception("decodeRow exception");
    }

    if (startCode < CODE_START_A || startCode > CODE_START_C) throw ReaderException();
    // Maps a start code to the code that selects the same set: 103 to 101 for A, 104 to 100 for B,
    // 105 to 99 for C.
    int codeSet = 204 - startCode;

    // Latin-1 characters; converted to UTF-8 at the end.
    std::vector<int> characters;
    characters.reserve(20);
    std::vector<char> rawCodes(20, 0);
    int lastStart = start;
    int nextStart = end;
    // The start code enters the sum with weight 1, as does the first symbol after it; later
    // weights rise by one.
    int64_t checksumTotal = startCode;
    int64_t multiplier = 0;
    int code = 0;
    int lastCode = 0;
    bool isNextShifted = false;
    bool lastCharacterWasPrintable = true;
    bool upperMode = false;
    bool shiftUpperMode = false;
    bool done = false;
    std::vector<int> counters(6, 0);

    // One FNC4 raises only the next character by 128, and a second one before any character makes
    // that lasting. While it lasts, one FNC4 exempts the next character and two end it. The two
    // flags therefore count as raised when they differ.
    auto fnc4 = [&]() {
        if (!upperMode && shiftUpperMode) {
            upperMode = true;
            shiftUpperMode = false;
        } else if (upperMode && shiftUpperMode) {
            upperMode = false;
            shiftUpperMode = false;
        } else {
            shiftUpperMode = true;
        }
    };

    // A control code (96 and up) in code set A or B: fnc4Code is the set's
    // own FNC4, otherSet the set its shift and its switch lead to. FNC1 to
    // FNC3 are read and dropped.
    auto controlAB = [&](int fnc4Code, int otherSet) {
        // The stop leaves the flag alone, so after the loop it still describes the check symbol.
        if (code != CODE_STOP) lastCharacterWasPrintable = false;
        if (code == fnc4Code) {
            fnc4();
        } else if (code == CODE_SHIFT) {
            isNextShifted = true;
            codeSet = otherSet;
        } else if (code == otherSet || code == CODE_CODE_C) {
            codeSet = code;
        } else if (code == CODE_STOP) {
            done = true;
        }
    };

    while (!done) {
        // Remembers that the previous code was a shift, so the set is restored after this one
        // code.
        const bool unshift = isNextShifted;
        isNextShifted = false;
        lastCode = code;

        code = decodeCode(row, counters, nextStart);
        rawCodes.push_back(static_cast<char>(code));
        // The stop takes no part in the checksum and does not raise the weight.
        if (code != CODE_STOP) {
            lastCharacterWasPrintable = true;
            ++multiplier;
            checksumTotal += multiplier * code;
        }
        // After the loop this is the first pixel of the stop symbol.
        lastStart = nextStart;
        for (int c : counters) nextStart += c;

        // A start code is valid only at the beginning, so one found later ends the attempt.
        if (code >= CODE_START_A && code <= CODE_START_C) throw ReaderException();

        switch (codeSet) {
            case CODE_CODE_A:
                if (code < 64) {
                    // Code 33 gives 65, 'A', or 193 when raised.
                    characters.push_back(upperMode != shiftUpperMode ? 160 + code : 32 + code);
                    shiftUpperMode = false;
                } else if (code < 96) {
                    // Codes 64 to 95 are the control characters 0 to 31 in this set: 73 gives 9, a
                    // tab.
                    characters.push_back(upperMode != shiftUpperMode ? code + 64 : code - 64);
                    shiftUpperMode = false;
                } else {
                    controlAB(CODE_FNC_4_A, CODE_CODE_B);
                }
                break;
            case CODE_CODE_B:
                if (code < 96) {
                    // Set B runs on through the lower case: code 65 gives 97, 'a'.
                    characters.push_back(upperMode != shiftUpperMode ? 160 + code : 32 + code);
                    shiftUpperMode = false;
                } else {
                    controlAB(CODE_FNC_4_B, CODE_CODE_A);
                }
                break;
            case CODE_CODE_C:
                if (code < 100) {
                    // One code holds two digits, with the leading zero kept: 7 gives "07".
                    characters.push_back('0' + code / 10);
                    characters.push_back('0' + code % 10);
                } else {
                    if (code != CODE_STOP) lastCharacterWasPrintable = false;
                    switch (code) {
                        case CODE_FNC_1:
                            break;
                        case CODE_CODE_A:
                            codeSet = CODE_CODE_A;
                            break;
                        case CODE_CODE_B:
                            codeSet = CODE_CODE_B;
                            break;
                        case CODE_STOP:
                            done = true;
                            break;
                        default:
                            break;
                    }
                }
                break;
            default:
                break;
        }

        // A shift leads from A to B or from B to A, so switching to the opposite set undoes it.
        if (unshift) codeSet = codeSet == CODE_CODE_A ? CODE_CODE_B : CODE_CODE_A;
    }

    // The check symbol is the weighted sum of the values before it.
    checksumTotal -= multiplier * lastCode;
    if (checksumTotal % 103 != lastCode) throw ReaderException();

    // Start A followed directly by the stop passes the checksum, as 103 % 103 equals the initial
    // lastCode of 0, and is refused here.
    if (characters.empty()) throw ReaderException();
    // The check symbol was read as data: drop its characters.
    if (lastCharacterWasPrintable) {
        // In set C the check symbol added two digits, otherwise one character. A check value that
        // was read as a control code added nothing, which is why the flag is tested.
        const std::size_t drop = codeSet == CODE_CODE_C ? 2 : 1;
        characters.resize(characters.size() > drop ? characters.size() - drop : 0);
    }

    std::string text;
    text.reserve(characters.size());
    // Encoding waits until now because the check symbol is dropped by counting characters, and one
    // character may take two bytes in UTF-8.
    for (int c : characters) appendLatin1(text, c);

    const float leftX = static_cast<float>(start);
    // The six measured runs of the stop cover 11 of its 13 modules, so the width is scaled up: 22
    // pixels become 26.
    const float rightX = static_cast<float>(lastStart + ((nextStart - lastStart) * 13) / 11);
    ResultPoints points(2);
    points[0] = Ref<ResultPoint>(new OneDResultPoint(leftX, static_cast<float>(rowNumber)));
    points[1] = Ref<ResultPoint>(new OneDResultPoint(rightX, static_cast<float>(rowNumber)));
    ArrayRef<char> rawBytes(rawCodes.data(), static_cast<int>(rawCodes.size()));
    return Ref<Result>(new Result(Ref<String>(new String(text)), rawBytes, points, CODE_128));
}

}  // namespace zxing::oned
