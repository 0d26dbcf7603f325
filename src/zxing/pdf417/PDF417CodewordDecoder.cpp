/*
 * Turns eight measured run lengths into a 17-bit symbol pattern in two stages. The runs are first
 * resampled to whole modules and packed into bits, and the result is accepted if the codeword
 * lookup knows it. Otherwise the original runs, not the resampled ones, are compared as ratios
 * with the table patterns and the nearest one is returned. The one piece of shared state is the
 * ratio table, which later calls only read.
 */
#include "zxing/pdf417/PDF417CodewordDecoder.h"

#include <limits>

#include "zxing/pdf417/PDF417Common.h"

namespace zxing {

namespace {

ArrayRef<ArrayRef<float>> buildRatiosTable() {
    ArrayRef<ArrayRef<float>> table(PDF417Common::SYMBOL_TABLE_LENGTH);
    for (int i = 0; i < PDF417Common::SYMBOL_TABLE_LENGTH; ++i) {
        ArrayRef<float> row(PDF417Common::BARS_IN_MODULE);
        int currentSymbol = PDF417Common::SYMBOL_TABLE[i];
        int currentBit = currentSymbol & 0x1;
        for (int j = 0; j < PDF417Common::BARS_IN_MODULE; ++j) {
            float size = 0.0f;
            // Runs are peeled off from the low bit, so the last run comes out first and is stored
            // from the back of the row. The leading bar still ends the loop, because the shift
            // brings in zeros above it.
            while ((currentSymbol & 0x1) == currentBit) {
                size += 1.0f;
                currentSymbol >>= 1;
            }
            currentBit = currentSymbol & 0x1;
            row[PDF417Common::BARS_IN_MODULE - j - 1] = size / PDF417Common::MODULES_IN_CODEWORD;
        }
        table[i] = row;
    }
    return table;
}

}  // namespace

const ArrayRef<ArrayRef<float>>& PDF417CodewordDecoder::ratiosTable() {
    static const ArrayRef<ArrayRef<float>> table = buildRatiosTable();
    return table;
}

int PDF417CodewordDecoder::getDecodedValue(ArrayRef<int> moduleBitCount) {
    const int decodedValue = getDecodedCodewordValue(sampleBitCounts(moduleBitCount));
    if (decodedValue != -1) return decodedValue;
    return getClosestDecodedValue(moduleBitCount);
}

ArrayRef<int> PDF417CodewordDecoder::sampleBitCounts(ArrayRef<int> moduleBitCount) {
    const float bitCountSum = static_cast<float>(PDF417Common::getBitCountSum(moduleBitCount));
    ArrayRef<int> result(PDF417Common::BARS_IN_MODULE);
    int bitCountIndex = 0;
    int sumPreviousBits = 0;
    for (int i = 0; i < PDF417Common::MODULES_IN_CODEWORD; ++i) {
        // The middle of module i in pixels: for a sum of 34 the samples fall at 1, 3, 5 up to 33,
        // so a first run of 16 pixels collects eight of them.
        const float sampleIndex = bitCountSum / (2 * PDF417Common::MODULES_IN_CODEWORD) +
                                  (i * bitCountSum) / PDF417Common::MODULES_IN_CODEWORD;
        // Moves on by at most one run per sample and stays on the last run, so the index keeps
        // within bounds and the counts add up to 17.
        if (bitCountIndex < PDF417Common::BARS_IN_MODULE - 1 &&
            sumPreviousBits + moduleBitCount[bitCountIndex] <= sampleIndex) {
            sumPreviousBits += moduleBitCount[bitCountIndex];
            ++bitCountIndex;
        }
        result[bitCountIndex]++;
    }
    return result;
}

int PDF417CodewordDecoder::getDecodedCodewordValue(ArrayRef<int> moduleBitCount) {
    const int decodedValue = getBitValue(moduleBitCount);
    // The codeword lookup only validates here; callers get the pattern itself.
    return PDF417Common::getCodeword(decodedValue) == -1 ? -1 : decodedValue;
}

int PDF417CodewordDecoder::getBitValue(ArrayRef<int> moduleBitCount) {
    int64_t result = 0;
    // Even runs are bars and give ones: 8,1,1,1,1,1,1,3 becomes 11111111010101000.
    for (int i = 0; i < moduleBitCount.size(); ++i)
        for (int bit = 0; bit < moduleBitCount[i]; ++bit) result = (result << 1) | (i % 2 == 0 ? 1 : 0);
    return static_cast<int>(result);
}

int PDF417CodewordDecoder::getClosestDecodedValue(ArrayRef<int> moduleBitCount) {
    const int bitCountSum = PDF417Common::getBitCountSum(moduleBitCount);
    float bitCountRatios[PDF417Common::BARS_IN_MODULE] = {};
    // With a sum of 0 or 1 the ratios stay zero, which avoids dividing by zero.
    if (bitCountSum > 1) {
        for (int i = 0; i < PDF417Common::BARS_IN_MODULE; ++i)
            bitCountRatios[i] = static_cast<float>(moduleBitCount[i]) / static_cast<float>(bitCountSum);
    }
    float bestMatchError = std::numeric_limits<float>::max();
    int bestMatch = -1;
    const ArrayRef<ArrayRef<float>>& ratios = ratiosTable();
    for (int j = 0; j < ratios.size(); ++j) {
        float error = 0.0f;
        const ArrayRef<float>& ratioTableRow = ratios[j];
        for (int k = 0; k < PDF417Common::BARS_IN_MODULE; ++k) {
            const float diff = ratioTableRow[k] - bitCountRatios[k];
            error += diff * diff;
            // The error can only grow, so a row that has reached the best one is dropped; on a tie
            // the earlier pattern stays.
            if (error >= bestMatchError) break;
        }
        if (error < bestMatchError) {
            bestMatchError = error;
            bestMatch = PDF417Common::SYMBOL_TABLE[j];
        }
    }
    return bestMatch;
}

}  // namespace zxing
