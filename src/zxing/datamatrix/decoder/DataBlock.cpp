/*
 * Splits a symbol's interleaved codeword stream back into its Reed-Solomon blocks. The size's
 * block table fixes how many blocks there are and how long each is, and they are allocated empty
 * before anything is read. One forward-moving cursor then fills them in three passes: the data
 * positions every block has, the last data position, and the error-correction codewords. The
 * passes must stay in this order, because the cursor never goes back.
 */
#include "zxing/datamatrix/decoder/DataBlock.h"

#include "zxing/common/Exception.h"

namespace zxing::datamatrix {

DataBlock::DataBlock(int numDataCodewords, ArrayRef<char> codewords)
    : numDataCodewords(numDataCodewords), codewords(codewords) {}

std::vector<Ref<DataBlock>> DataBlock::getDataBlocks(ArrayRef<char> rawCodewords, Version* version) {
    ECBlocks* ecBlocks = version->getECBlocks();
    const int ecCodewords = ecBlocks->getECCodewords();
    std::vector<ECB*>& groups = ecBlocks->getECBlocks();

    std::vector<Ref<DataBlock>> result;
    for (ECB* group : groups) {
        for (int i = 0; i < group->getCount(); ++i) {
            const int dataCodewords = group->getDataCodewords();
            result.push_back(Ref<DataBlock>(new DataBlock(dataCodewords, ArrayRef<char>(ecCodewords + dataCodewords))));
        }
    }
    const int numBlocks = static_cast<int>(result.size());
    const int rawLength = rawCodewords.size();
    const int longestBlock = result[0]->codewords.size();
    const int longestData = longestBlock - ecCodewords;
    // 144 x 144 is the one size whose last two blocks hold a data codeword
    // less; they are skipped in the last data step and take their
    // error-correction codewords first in every interleave step.
    const bool lastTwoShort = version->getVersionNumber() == 24;

    int offset = 0;
    // Running out here and having codewords left over at the end raise the same exception, so a
    // stream of the wrong length never yields blocks.
    auto next = [&]() -> char {
        if (offset >= rawLength) throw IllegalArgumentException("rawCodewordsOffset != rawCodewords.length");
        return rawCodewords[offset++];
    };
    for (int i = 0; i < longestData - 1; ++i)
        for (int j = 0; j < numBlocks; ++j) result[static_cast<std::size_t>(j)]->codewords[i] = next();

    const int fullBlocks = lastTwoShort ? 8 : numBlocks;
    for (int j = 0; j < fullBlocks; ++j) result[static_cast<std::size_t>(j)]->codewords[longestData - 1] = next();

    for (int i = longestData; i < longestBlock; ++i) {
        for (int k = 0; k < numBlocks; ++k) {
            if (lastTwoShort) {
                const int target = (k + 8) % numBlocks;
                // With 8 + 2 blocks, k = 0 and 1 fill blocks 8 and 9, and k = 2 wraps to block 0.
                // The short blocks' error correction starts one place earlier, hence i - 1.
                const int position = target > 7 ? i - 1 : i;
                result[static_cast<std::size_t>(target)]->codewords[position] = next();
            } else {
                result[static_cast<std::size_t>(k)]->codewords[i] = next();
            }
        }
    }

    if (offset != rawLength) throw IllegalArgumentException("rawCodewordsOffset != rawCodewords.length");
    return result;
}

}  // namespace zxing::datamatrix
