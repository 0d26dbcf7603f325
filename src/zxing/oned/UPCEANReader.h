#pragma once
// Common base of the EAN-13, EAN-8, UPC-A and UPC-E readers: the start
// guard with its white zone, the digits between the guards (subclass), the
// end guard, then the tests that decide whether the row holds a symbol
// (end guard right after the digits, width in modules, white zone after the
// end guard, length, check digit).

#include <string>
#include <vector>

#include "zxing/common/String.h"
#include "zxing/oned/OneDReader.h"

namespace zxing::oned {

class UPCEANReader : public OneDReader {
public:
    static const float MAX_AVG_VARIANCE;
    static const float MAX_INDIVIDUAL_VARIANCE;

    // Module widths of the guards and of the digits (number set A in
    // L_PATTERNS; set A then set B in L_AND_G_PATTERNS).
    static const std::vector<int> START_END_PATTERN;
    static const std::vector<int> MIDDLE_PATTERN;
    static const std::vector<int> END_PATTERN;
    static const std::vector<std::vector<int>> L_PATTERNS;
    static const std::vector<std::vector<int>> L_AND_G_PATTERNS;

    UPCEANReader();
    ~UPCEANReader() override;

    Ref<Result> decodeRow(int rowNumber, Ref<BitArray>& row, const DecodeHints& hints) override;
    virtual Range decodeEnd(Ref<BitArray>& row, int endStart);
    // Appends the digits to result and returns the pixel after the last one.
    virtual int decodeMiddle(Ref<BitArray>& row, Range startRange, std::string& result) = 0;
    virtual Ref<Result> decodeRow(int rowNumber, Ref<BitArray>& row, Range startRange, const DecodeHints& hints);
    // White zone after the end guard.
    virtual bool checkQuietZoom(int start, int end, Ref<BitArray>& row) = 0;
    // Symbol width in modules.
    virtual bool checkModelNum(Range startRange, Range endRange) = 0;
    virtual bool checkChecksum(Ref<String>& text);
    virtual BarcodeFormat getBarcodeFormat() = 0;
    // Modules of white the row must show before the start guard, unless the
    // white runs to the row's start.
    virtual int startQuietModules() const { return 0; }

    static Range findStartGuardPattern(Ref<BitArray>& row);
    static Range findStartGuardPattern(Ref<BitArray>& row, int rowOffset);
    static Range findGuardPattern(Ref<BitArray>& row, int rowOffset, bool whiteFirst,
                                  const std::vector<int>& pattern);
    static Range findGuardPattern(Ref<BitArray>& row, int rowOffset, bool whiteFirst,
                                  const std::vector<int>& pattern, std::vector<int>& counters);
    // Index of the best-matching pattern row for the four runs at rowOffset.
    static int decodeDigit(Ref<BitArray>& row, std::vector<int>& counters, int rowOffset,
                           const std::vector<std::vector<int>>& patterns);
    // The same with the given variance limits (a pattern matches below
    // maxAvgVariance), and a best match that must beat every other one, and
    // the limit, by minMargin. margin, when given, receives by how much it
    // beats the runner-up, and runnerUp that pattern row (-1 when no other
    // pattern matched).
    static int decodeDigit(Ref<BitArray>& row, std::vector<int>& counters, int rowOffset,
                           const std::vector<std::vector<int>>& patterns, float maxAvgVariance,
                           float maxIndividualVariance, float minMargin = 0.0f, float* margin = nullptr,
                           int* runnerUp = nullptr);

    // Whether the four runs of a digit, measured from each edge to the next
    // edge of the same kind, give the module sums of pattern.
    static bool edgesAgree(const std::vector<int>& counters, const std::vector<int>& pattern);

    static bool checkStandardUPCEANChecksum(Ref<String>& text);
    // The check digit of digits, or -1 when a character is not a digit.
    static int getStandardUPCEANChecksum(const std::string& digits);

    // Symbol width in modules: total / ((sW + eW) / guardModules), rounded
    // half away from zero.
    static double modulesOf(Range startRange, Range endRange, int guardModules);

    // Whether neighbouring digits (seven modules each) have about the same
    // width in pixels.
    static bool evenDigitWidths(const std::vector<int>& widths);

    // Whether both guards show about the module width of the digit next to
    // them: of the same width when seen square on, and of gradually
    // changing widths when seen in perspective. The end guard is
    // endGuardModules wide.
    bool guardsFitDigits(Range startRange, Range endRange, int endGuardModules) const;

    // Whether the white before the start guard is at least modules wide, in
    // the module width of the digits read, or reaches the row's start.
    bool quietBeforeStart(Ref<BitArray>& row, Range startRange, int modules) const;

protected:
    std::string decodeRowStringBuffer;
    // Pixel width of each digit decodeMiddle read, in row order.
    std::vector<int> digitWidths;
};

}  // namespace zxing::oned
