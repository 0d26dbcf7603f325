#pragma once
// Looks for one alignment pattern (dark centre module, light ring, dark
// ring) inside a window of the binarised image placed around an estimated
// centre.

#include <vector>

#include "zxing/common/BitMatrix.h"
#include "zxing/common/Counted.h"
#include "zxing/common/ResultPointCallback.h"
#include "zxing/qrcode/detector/AlignmentPattern.h"

namespace zxing::qrcode {

class AlignmentPatternFinder : public Counted {
public:
    AlignmentPatternFinder(Ref<BitMatrix> image, int left, int top, int width, int height, float moduleSize,
                           Ref<ResultPointCallback> callback);
    ~AlignmentPatternFinder() override;

    // Throws ReaderException "Could not find alignment pattern" when the
    // window holds no candidate at all.
    Ref<AlignmentPattern> find();

    // Run counts: [0] light before the centre, [1] dark centre, [2] light after.
    bool foundPatternCross(int* stateCount) const;
    static float centerFromEnd(int* stateCount, int end);
    float crossCheckVertical(int startRow, int centerCol, int maxRun, int horizontalTotal) const;
    Ref<AlignmentPattern> handlePossibleCenter(int* stateCount, int i, int j);

private:
    Ref<BitMatrix> image;
    std::vector<Ref<AlignmentPattern>> candidates;
    int left;
    int top;
    int width;
    int height;
    float moduleSize;
    Ref<ResultPointCallback> callback;
};

}  // namespace zxing::qrcode
