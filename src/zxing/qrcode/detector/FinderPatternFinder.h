#pragma once
// Finds the three finder patterns of a QR Code in a binarised image: a row
// scan proposes candidates (1:1:3:1:1 rows, 1:5:1 rows through the light
// ring, and looser rows for regions handed over by the region detector),
// cross-checks confirm them, and a selection ladder chooses and orders three.

#include <vector>

#include "zxing/common/BitMatrix.h"
#include "zxing/common/Counted.h"
#include "zxing/common/DecodeHints.h"
#include "zxing/common/ResultPoint.h"
#include "zxing/common/ResultPointCallback.h"
#include "zxing/qrcode/detector/FinderPattern.h"
#include "zxing/qrcode/detector/FinderPatternInfo.h"

namespace zxing::qrcode {

class FinderPatternFinder {
public:
    static constexpr int CENTER_QUORUM = 2;
    static constexpr int MIN_SKIP = 3;
    static constexpr int MAX_MODULES = 97;

    FinderPatternFinder(Ref<BitMatrix>& image, Ref<ResultPointCallback> callback);
    virtual ~FinderPatternFinder();

    // Scans the image and selects three patterns. The hints are not consulted.
    Ref<FinderPatternInfo> find(const DecodeHints& hints);

    Ref<BitMatrix>& getImage() { return image; }
    std::vector<Ref<FinderPattern>>& getPossibleCenters() { return possibleCenters; }
    std::vector<Ref<FinderPattern>>& getSecondaryCenters() { return secondaryCenters; }

    // --- Ratio tests on five run counts (dark, light, dark core, light, dark).
    static bool foundPatternCross(int* runCounts);
    static bool foundPatternCross(int* runCounts, bool loose);
    static bool foundPatternDiagonal(int* runCounts);
    // 1:5:1 test on the first three counts (dark, light, dark).
    static bool foundPatternCrossOne(int* runCounts);
    static float centerFromEnd(int* runCounts, int end);

    // --- Cross-checks. Each returns the refined centre coordinate, or a
    // quiet NaN when the runs there do not have finder proportions.
    float crossCheckVertical(unsigned long startRow, unsigned long centerCol, int maxRun, int rowTotal, bool loose);
    float crossCheckHorizontal(unsigned long startCol, unsigned long centerRow, int maxRun, int rowTotal, bool loose);
    bool crossCheckDiagonal(int centerRow, int centerCol);
    // Start pixel in the upper side of the light ring.
    float crossCheckVerticalOne(unsigned long startRow, unsigned long centerCol, int maxRun, int rowTotal);
    // Start pixel in the lower side of the light ring.
    float crossCheckVerticalOneReverse(int startRow, int centerCol, int maxRun, int rowTotal);
    // A vertical 1:5:1 run through startRow in leftCol or else rightCol.
    float crossfindVerticalOne(int startRow, int leftCol, int rightCol, int maxRun, int rowTotal);

    // --- Candidate handlers of the row scan. i is the row, j the column
    // just past the runs.
    bool handlePossibleCenter(int* runCounts, unsigned long i, unsigned long j, bool loose);
    bool handlePossibleCenterFive(int* runCounts, unsigned long i, unsigned long j);
    bool handlePossibleCenterThree(int* runCounts, int i, int j);
    bool searchSameCenterModuleSize(bool found, float i, float j, float moduleSize);
    void shiftCounts2(int* runCounts);

    int findRowSkip();
    bool haveMultiplyConfirmedCenters();

    // --- Selection and ordering.
    std::vector<Ref<FinderPattern>> selectBestPossibleCenters(bool lenient);
    // When no triple passes selectBestPossibleCenters(true): the triple of a
    // symbol seen in strong perspective, with looser size and angle limits.
    std::vector<Ref<FinderPattern>> selectSkewedCenters();
    // The primary triple closest to an isosceles right triangle whose
    // corner angle has a cosine under cosineLimit and whose largest module
    // size is at most sizeRatio times its smallest.
    std::vector<Ref<FinderPattern>> selectTriangle(double cosineLimit, float sizeRatio);
    std::vector<Ref<FinderPattern>> selectBestPatternsRigid();
    std::vector<Ref<FinderPattern>> selectMatchCenters();
    std::vector<Ref<FinderPattern>> estimateOtherPattern();
    std::vector<Ref<FinderPattern>> selectBestPatterns();
    // (bottom-left, top-left, top-right).
    static std::vector<Ref<FinderPattern>> orderBestPatterns(std::vector<Ref<FinderPattern>> patterns);
    static float distance(const Ref<ResultPoint>& p1, const Ref<ResultPoint>& p2);
    static double squaredDistance(Ref<FinderPattern>& a, Ref<FinderPattern>& b);
    static bool compareEstimatedModule(Ref<FinderPattern>& a, Ref<FinderPattern>& b);

protected:
    // First phase of find: the row scan that fills both candidate lists.
    void scanRows();
    // Second phase: choose, order and check three candidates.
    Ref<FinderPatternInfo> selectAndOrder();

    Ref<BitMatrix> image;
    std::vector<Ref<FinderPattern>> possibleCenters;
    std::vector<Ref<FinderPattern>> secondaryCenters;
    bool rowSkipped = false;
    Ref<ResultPointCallback> resultPointCallback;

private:
    void notifyFound(const Ref<FinderPattern>& pattern);
};

}  // namespace zxing::qrcode
