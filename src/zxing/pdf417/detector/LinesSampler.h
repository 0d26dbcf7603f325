#pragma once
// Turns a matrix of sampled scan lines (several per symbol row) into a
// matrix of codeword patterns: symbols read on every line, votes per
// codeword position, missing rows restored from the clusters and the row
// indicators. Part of the line-sampling path, which nothing calls.

#include <map>
#include <vector>

#include "zxing/common/BitMatrix.h"
#include "zxing/common/Counted.h"
#include "zxing/common/ResultPoint.h"
#include "zxing/pdf417/detector/Detector.h"

namespace zxing {
namespace pdf417 {
namespace detector {

class LinesSampler {
public:
    static constexpr int MODULES_IN_SYMBOL = 17;
    static constexpr int BARS_IN_SYMBOL = 8;
    static constexpr int BARCODE_START_OFFSET = 2;
    // 2787 rows of the eight element widths over 17.
    static std::vector<float> RATIOS_TABLE;

    LinesSampler(Ref<BitMatrix> linesMatrix, int dimension) : linesMatrix(linesMatrix), dimension(dimension) {}

    // Throws NotFoundException.
    Ref<BitMatrix> sample();

    static int init_ratios_table();
    static int calculateClusterNumber(int codeword);
    static Ref<ResultPoint> intersection(Line a, Line b) { return Detector::intersection(a, b); }
    static int round(float d) { return static_cast<int>(d + 0.5f); }

    using Votes = std::vector<std::vector<std::map<int, int>>>;

    std::vector<float> computeSymbolWidths(int symbolsPerLine) const;
    void linesMatrixToCodewords(std::vector<std::vector<int>>& clusterNumbers, int symbolsPerLine,
                                const std::vector<float>& symbolWidths, std::vector<std::vector<int>>& codewords) const;
    static Votes distributeVotes(int symbolsPerLine, const std::vector<std::vector<int>>& codewords,
                                 const std::vector<std::vector<int>>& clusterNumbers);
    static std::vector<int> findMissingLines(int symbolsPerLine, std::vector<std::vector<int>>& detectedCodeWords);
    static int decodeRowCount(int symbolsPerLine, std::vector<std::vector<int>>& detectedCodeWords,
                              std::vector<int>& insertLinesAt);
    Ref<BitMatrix> codewordsToBitMatrix(const std::vector<std::vector<int>>& codewords, int dimension, int yDimension) const;

private:
    Ref<BitMatrix> linesMatrix;
    int dimension;
};

}  // namespace detector
}  // namespace pdf417
}  // namespace zxing
