#pragma once
// Turns the corrected data codewords of a Data Matrix symbol into its text:
// ASCII (with digit pairs and upper shift), C40, Text, ANSI X12, EDIFACT and
// Base 256. Characters come out as single bytes, without character-set
// conversion.

#include <string>

#include "zxing/common/Array.h"
#include "zxing/common/BitSource.h"
#include "zxing/common/Counted.h"
#include "zxing/common/DecoderResult.h"

namespace zxing::datamatrix {

enum EncodationMode {
    PAD_MODE = 0,  // end of data
    ASCII_MODE,
    C40_MODE,
    TEXT_MODE,
    ANSIX12_MODE,
    EDIFACT_MODE,
    BASE256_MODE,
};

class DecodedBitStreamParser {
public:
    static const char C40_BASIC_SET_CHARS[40];
    static const char C40_SHIFT2_SET_CHARS[27];
    static const char TEXT_BASIC_SET_CHARS[40];
    static const char TEXT_SHIFT3_SET_CHARS[32];

    // Raw bytes of the result are `bytes` itself. Throws FormatException for
    // codewords the encodation does not allow.
    Ref<DecoderResult> decode(ArrayRef<char> bytes);

    // Returns the next mode.
    int decodeAsciiSegment(Ref<BitSource> bits, std::string& result, std::string& resultTrailer);
    void decodeC40Segment(Ref<BitSource> bits, std::string& result);
    void decodeTextSegment(Ref<BitSource> bits, std::string& result);
    void decodeAnsiX12Segment(Ref<BitSource> bits, std::string& result);
    void decodeEdifactSegment(Ref<BitSource> bits, std::string& result);
    // The length is one codeword for 0 (rest of the symbol) and 1..249
    // bytes, two codewords from 250 bytes on. A length past the data throws
    // FormatException.
    void decodeBase256Segment(Ref<BitSource> bits, std::string& result);

    // The three values of a C40, Text or ANSI X12 codeword pair.
    static void parseTwoBytes(int firstByte, int secondByte, int* result);

private:
    // The 255-state unrandomising of Base 256 codewords; position is the
    // 1-based position of the codeword in the symbol.
    static int unrandomize255State(int randomizedBase256Codeword, int base256CodewordPosition);
};

}  // namespace zxing::datamatrix
