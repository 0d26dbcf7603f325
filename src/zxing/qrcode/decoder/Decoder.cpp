/*
 * Drives the decoding of a module matrix from format and version to text. One pass reads the
 * codewords through the parser, splits them into blocks, corrects each block and passes the joined
 * data codewords to DecodedBitStreamParser. If a pass throws at any of these stages, the parser is
 * switched to mirrored reading and the pass runs once more on the same matrix.
 */
#include "zxing/qrcode/decoder/Decoder.h"

#include <exception>
#include <vector>

#include "zxing/common/Exception.h"
#include "zxing/common/GenericGF.h"
#include "zxing/qrcode/decoder/DataBlock.h"
#include "zxing/qrcode/decoder/DecodedBitStreamParser.h"

namespace zxing::qrcode {

Decoder::Decoder() : reedSolomonDecoder(GenericGF::QR_CODE_FIELD_256) {}

void Decoder::correctErrors(ArrayRef<char>& codewordBytes, int numDataCodewords) {
    int numCodewords = codewordBytes.size();
    ArrayRef<int> codewordInts(numCodewords);
    // Where char is signed, a codeword such as 0xE9 would be negative; the mask turns it into 233,
    // a valid field element.
    for (int i = 0; i < numCodewords; i++) codewordInts[i] = codewordBytes[i] & 0xff;
    int numECCodewords = numCodewords - numDataCodewords;

    try {
        reedSolomonDecoder.decode(codewordInts, numECCodewords);
    } catch (const ReedSolomonException&) {
        throw ChecksumException();
    }

    // Copies back the data codewords only, as the error-correction ones are not needed after this.
    for (int i = 0; i < numDataCodewords && i < numCodewords; i++) codewordBytes[i] = static_cast<char>(codewordInts[i]);
}

Ref<DecoderResult> Decoder::decode(Ref<BitMatrix> const& bits) { return decode(bits, DecodeHints(0)); }

Ref<DecoderResult> Decoder::decode(Ref<BitMatrix> const& bits, DecodeHints const& hints) {
    // A matrix of no QR Code size fails here, without a retry.
    Ref<BitMatrixParser> parser(new BitMatrixParser(bits));
    try {
        return decode(parser, hints);
    } catch (const std::exception&) {
        try {
            // The symbol may have been read mirrored: restore the matrix,
            // read version and format from transposed positions, then
            // transpose the matrix itself and decode once more.
            parser->remask();
            // remask() has to come before this call, since setMirror forgets the format
            // information that names the mask. Version and format are read again before mirror(),
            // while the matrix still has the layout that the swapped coordinates expect.
            parser->setMirror(true);
            parser->readVersion();
            parser->readFormatInformation();
            parser->mirror();
            return decode(parser, hints);
        } catch (const std::exception&) {
            // Whatever stopped the second pass, the caller receives a plain std::exception.
            throw std::exception();
        }
    }
}

Ref<DecoderResult> Decoder::decode(Ref<BitMatrixParser> const& parser, DecodeHints const& /*hints*/) {
    Version* version = parser->readVersion();
    ErrorCorrectionLevel& ecLevel = parser->readFormatInformation()->getErrorCorrectionLevel();

    ArrayRef<char> codewords(parser->readCodewords());
    std::vector<Ref<DataBlock>> dataBlocks(DataBlock::getDataBlocks(codewords, version, ecLevel));

    // The result is sized from the data codewords alone, and the blocks are joined in table order,
    // which restores the original data sequence.
    int totalBytes = 0;
    for (const Ref<DataBlock>& block : dataBlocks) totalBytes += block->getNumDataCodewords();
    ArrayRef<char> resultBytes(totalBytes);
    int resultOffset = 0;

    for (const Ref<DataBlock>& dataBlock : dataBlocks) {
        ArrayRef<char> codewordBytes = dataBlock->getCodewords();
        int numDataCodewords = dataBlock->getNumDataCodewords();
        correctErrors(codewordBytes, numDataCodewords);
        for (int i = 0; i < numDataCodewords; i++) resultBytes[resultOffset++] = codewordBytes[i];
    }

    return DecodedBitStreamParser::decode(resultBytes, version, ecLevel, DecodedBitStreamParser::Hashtable());
}

}  // namespace zxing::qrcode
