/*
 * Undoes the interleaving of a QR Code's codewords so that each error-correction block can be
 * corrected by itself. The block table of the version and level fixes how many blocks there are
 * and how long each is; the blocks are created first and then filled in turn from the raw
 * sequence. Data codewords come first, then the extra one of each longer block, then the
 * error-correction codewords, so the fill loops must run in this order over one shared offset.
 */
#include "zxing/qrcode/decoder/DataBlock.h"

#include "zxing/common/Exception.h"

namespace zxing::qrcode {

DataBlock::DataBlock(int numDataCodewords, ArrayRef<char> codewords)
    : numDataCodewords(numDataCodewords), codewords(codewords) {}

bool DataBlock::isIdxValid(ArrayRef<char> array, int index) {
    return index >= 0 && index < array.size();
}

std::vector<Ref<DataBlock>> DataBlock::getDataBlocks(ArrayRef<char> rawCodewords, Version* version,
                                                     ErrorCorrectionLevel& ecLevel) {
    ECBlocks& ecBlocks = version->getECBlocksForLevel(ecLevel);
    int ecCodewords = ecBlocks.getECCodewords();
    std::vector<ECB*>& ecBlockArray = ecBlocks.getECBlocks();

    int totalBlocks = 0;
    for (ECB* ecBlock : ecBlockArray) totalBlocks += ecBlock->getCount();

    std::vector<Ref<DataBlock>> result(static_cast<std::size_t>(totalBlocks));
    int numResultBlocks = 0;
    for (ECB* ecBlock : ecBlockArray) {
        for (int i = 0; i < ecBlock->getCount(); i++) {
            int numDataCodewords = ecBlock->getDataCodewords();
            int numBlockCodewords = ecCodewords + numDataCodewords;
            ArrayRef<char> buffer(numBlockCodewords);
            result[static_cast<std::size_t>(numResultBlocks++)] = Ref<DataBlock>(new DataBlock(numDataCodewords, buffer));
        }
    }

    // Blocks are either shorterTotal or shorterTotal + 1 codewords long; the
    // longer ones come last.
    int shorterBlocksTotalCodewords = result[0]->codewords.size();
    // Scans back from the last block for the start of the longer ones. With totals 33, 33, 34, 34
    // it stops at index 1 and the increment gives 2; with equal totals it ends at the block count,
    // so no block is treated as longer.
    int longerBlocksStartAt = totalBlocks - 1;
    while (longerBlocksStartAt >= 0) {
        int numCodewords = result[static_cast<std::size_t>(longerBlocksStartAt)]->codewords.size();
        if (numCodewords == shorterBlocksTotalCodewords) break;
        if (numCodewords != shorterBlocksTotalCodewords + 1)
            throw IllegalArgumentException("Data block sizes differ by more than 1");
        longerBlocksStartAt--;
    }
    longerBlocksStartAt++;

    int shorterBlocksNumDataCodewords = shorterBlocksTotalCodewords - ecCodewords;
    int rawCodewordsOffset = 0;
    // The raw sequence must hold every data codeword; anything shorter is
    // refused rather than read past its end.
    auto next = [&]() -> char {
        if (!isIdxValid(rawCodewords, rawCodewordsOffset))
            throw IllegalArgumentException("Not enough codewords for the data blocks");
        return rawCodewords[rawCodewordsOffset++];
    };
    for (int i = 0; i < shorterBlocksNumDataCodewords; i++) {
        for (int j = 0; j < numResultBlocks; j++) result[static_cast<std::size_t>(j)]->codewords[i] = next();
    }
    for (int j = longerBlocksStartAt; j < numResultBlocks; j++)
        result[static_cast<std::size_t>(j)]->codewords[shorterBlocksNumDataCodewords] = next();

    int max = result[0]->codewords.size();
    // Longer blocks hold one more data codeword, so their error-correction part starts one place
    // later: with 15 and 16 data codewords, i = 15 writes to index 15 or 16. Unlike the data
    // loops, this one skips the copy when the raw sequence runs out and does not throw.
    for (int i = shorterBlocksNumDataCodewords; i < max; i++) {
        for (int j = 0; j < numResultBlocks; j++) {
            int iOffset = j < longerBlocksStartAt ? i : i + 1;
            if (j < totalBlocks && isIdxValid(result[static_cast<std::size_t>(j)]->codewords, iOffset) &&
                isIdxValid(rawCodewords, rawCodewordsOffset)) {
                result[static_cast<std::size_t>(j)]->codewords[iOffset] = rawCodewords[rawCodewordsOffset++];
            }
        }
    }
    return result;
}

}  // namespace zxing::qrcode
