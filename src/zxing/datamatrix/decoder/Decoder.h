#pragma once
// Decodes a sampled Data Matrix grid: reads the codewords, corrects every
// Reed-Solomon block over GF(256) and decodes the data codewords to text.

#include "zxing/common/Array.h"
#include "zxing/common/BitMatrix.h"
#include "zxing/common/Counted.h"
#include "zxing/common/DecoderResult.h"
#include "zxing/common/ReedSolomonDecoder.h"
#include "zxing/datamatrix/Version.h"

namespace zxing::datamatrix {

class Decoder {
public:
    Decoder();

    // Raw bytes of the result are the data codewords in message order.
    // Throws a decode-core exception on any failure (ChecksumException for a
    // block that cannot be corrected).
    Ref<DecoderResult> decode(Ref<BitMatrix> bits);

    // Corrects one block in place; only its data codewords are written back.
    void correctErrors(ArrayRef<char> codewordBytes, int numDataCodewords);

    // The size of the last grid this decoder got as far as recognising, or
    // an empty handle; kept across failed decodes.
    Ref<Version> getDecodeVersion() const { return version; }

private:
    ReedSolomonDecoder rsDecoder;
    Ref<Version> version;
};

}  // namespace zxing::datamatrix
