#pragma once
// Decodes a sampled QR Code module matrix: reads and corrects the codewords
// and decodes the bit stream, retrying once on the mirror image.

#include "zxing/common/Array.h"
#include "zxing/common/BitMatrix.h"
#include "zxing/common/DecodeHints.h"
#include "zxing/common/DecoderResult.h"
#include "zxing/common/ReedSolomonDecoder.h"
#include "zxing/qrcode/decoder/BitMatrixParser.h"

namespace zxing::qrcode {

class Decoder {
public:
    Decoder();

    // bits: the square module matrix, set for dark. The matrix is changed in
    // place (unmasked, and transposed after a failed first pass).
    Ref<DecoderResult> decode(Ref<BitMatrix> const& bits, DecodeHints const& hints);
    Ref<DecoderResult> decode(Ref<BitMatrix> const& bits);
    // One pass over a parser.
    Ref<DecoderResult> decode(Ref<BitMatrixParser> const& parser, DecodeHints const& hints);

    // Corrects one block in place; throws zxing::ChecksumException when it
    // cannot be corrected.
    void correctErrors(ArrayRef<char>& codewordBytes, int numDataCodewords);

private:
    ReedSolomonDecoder reedSolomonDecoder;
};

}  // namespace zxing::qrcode
