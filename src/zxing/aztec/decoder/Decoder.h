#pragma once
// Turns a sampled Aztec symbol into text: reads the data layers from the
// outside in, corrects the codewords over the field the layer count selects,
// removes the stuffed bits and decodes the character tables (upper, lower,
// mixed, punctuation, digit) with their latches, shifts and binary shift.
// Text comes out as bytes, without character-set conversion.

#include <string>
#include <vector>

#include "zxing/aztec/AztecDetectorResult.h"
#include "zxing/common/BitMatrix.h"
#include "zxing/common/Counted.h"
#include "zxing/common/DecoderResult.h"
#include "zxing/common/String.h"

namespace zxing::aztec {

class Decoder : public Counted {
public:
    enum Table { UPPER = 0, LOWER, MIXED, DIGIT, PUNCT, BINARY };

    Decoder() = default;

    // Throws members of the zxing exception family when the symbol cannot be
    // read. The raw bytes hold one 0 or 1 per corrected data bit.
    Ref<DecoderResult> decode(Ref<AztecDetectorResult> detectorResult);

    // The raw bit sequence of the data layers, outermost layer first.
    std::vector<bool> extractBits(Ref<BitMatrix> matrix);
    // Corrected data bits with the stuffing removed.
    std::vector<bool> correctBits(const std::vector<bool>& rawbits);
    // Decodes the character stream; stops quietly where the bits run out.
    static Ref<String> getEncodedData(const std::vector<bool>& correctedBits);

    static int readCode(const std::vector<bool>& rawbits, int startIndex, int length);
    static Table getTable(char t);
    static const char* getCharacter(Table table, int code);
    // The matrix without its reference-grid lines.
    static Ref<BitMatrix> removeDashedLines(Ref<BitMatrix> matrix);

    int getCodewordSize() const { return codewordSize; }

private:
    int codewordSize = 0;
    Ref<AztecDetectorResult> detectorResult;
};

}  // namespace zxing::aztec
