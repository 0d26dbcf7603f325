/*
 * Runs the decoding chain for one grid: codewords are read from the matrix, split into blocks,
 * corrected block by block, put back in message order and handed to the text decoder. Correction
 * must come before reassembly, since the error-correction codewords are protected per block and
 * are dropped once the data is copied out.
 */
#include "zxing/datamatrix/decoder/Decoder.h"

#include <vector>

#include "zxing/common/Exception.h"
#include "zxing/common/GenericGF.h"
#include "zxing/datamatrix/decoder/BitMatrixParser.h"
#include "zxing/datamatrix/decoder/DataBlock.h"
#include "zxing/datamatrix/decoder/DecodedBitStreamParser.h"

namespace zxing::datamatrix {

Decoder::Decoder() : rsDecoder(GenericGF::DATA_MATRIX_FIELD_256) {}

void Decoder::correctErrors(ArrayRef<char> codewordBytes, int numDataCodewords) {
    const int numCodewords = codewordBytes.size();
    ArrayRef<int> codewordInts(numCodewords);
    // char may be signed; without the mask, codewords from 128 up would become negative and fall
    // outside the field.
    for (int i = 0; i < numCodewords; ++i) codewordInts[i] = codewordBytes[i] & 0xff;
    try {
        rsDecoder.decode(codewordInts, numCodewords - numDataCodewords);
    } catch (const ReedSolomonException&) {
        throw ChecksumException();
    }
    for (int i = 0; i < numDataCodewords; ++i) codewordBytes[i] = static_cast<char>(codewordInts[i]);
}

Ref<DecoderResult> Decoder::decode(Ref<BitMatrix> bits) {
    BitMatrixParser parser(bits);
    Ref<Version> parsed = parser.readVersion(bits);
    // Stored before the codewords are read, so the size stays available when a later step throws.
    version = parsed;

    ArrayRef<char> codewords = parser.readCodewords();
    std::vector<Ref<DataBlock>> dataBlocks = DataBlock::getDataBlocks(codewords, parsed);

    const int numBlocks = static_cast<int>(dataBlocks.size());
    int totalBytes = 0;
    for (const Ref<DataBlock>& block : dataBlocks) totalBytes += block->getNumDataCodewords();
    ArrayRef<char> resultBytes(totalBytes);

    // Blocks are interleaved codeword by codeword; put the data back in
    // message order.
    for (int j = 0; j < numBlocks; ++j) {
        Ref<DataBlock> block = dataBlocks[static_cast<std::size_t>(j)];
        ArrayRef<char> codewordBytes = block->getCodewords();
        const int numDataCodewords = block->getNumDataCodewords();
        correctErrors(codewordBytes, numDataCodewords);
        for (int i = 0; i < numDataCodewords; ++i) {
            // Mirrors the interleaving: with ten blocks, codeword 2 of block 3 goes to 23. Shorter
            // blocks leave no gap because they come last.
            const int index = i * numBlocks + j;
            if (index < totalBytes) resultBytes[index] = codewordBytes[i];
        }
    }

    DecodedBitStreamParser bitStreamParser;
    return bitStreamParser.decode(resultBytes);
}

}  // namespace zxing::datamatrix
