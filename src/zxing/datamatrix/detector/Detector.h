#pragma once
// Finds one Data Matrix symbol in a binarised image and samples its module
// grid. Starts from the white-rectangle search, tells the two solid finder
// edges from the two timing edges by counting colour transitions along the
// sides, estimates the open corner from the timing pattern, moves the corners
// onto module centres and samples through a perspective transform. Counted
// sizes and the open corner are checked against the finder and timing
// border the grid must show; when that border samples wrong, the table's
// sizes and small moves of the open corner are tried and the cleanest wins.

#include <array>
#include <vector>

#include "zxing/common/Array.h"
#include "zxing/common/BitMatrix.h"
#include "zxing/common/Counted.h"
#include "zxing/common/DetectorResult.h"
#include "zxing/common/PerspectiveTransform.h"
#include "zxing/common/ResultPoint.h"

namespace zxing::datamatrix {

// The end points of a line and the colour changes counted along it.
class ResultPointsAndTransitions : public Counted {
public:
    ResultPointsAndTransitions();
    ResultPointsAndTransitions(Ref<ResultPoint> from, Ref<ResultPoint> to, int transitions);
    Ref<ResultPoint> getFrom() const { return from; }
    Ref<ResultPoint> getTo() const { return to; }
    int getTransitions() const { return transitions; }

private:
    Ref<ResultPoint> to;
    Ref<ResultPoint> from;
    int transitions;
};

class Detector : public Counted {
public:
    explicit Detector(Ref<BitMatrix> image);

    // The sampled grid and the corners top-left, bottom-left, bottom-right,
    // top-right. Throws NotFoundException when no symbol is found.
    Ref<DetectorResult> detect();

    // Orders the four corners of the white-rectangle search so that the side
    // with the fewest transitions lies between the second and third point.
    std::vector<Ref<ResultPoint>> detectSolid1(std::vector<Ref<ResultPoint>>& cornerPoints);
    // Reorders in place so that both solid edges meet at the second point.
    std::vector<Ref<ResultPoint>>& detectSolid2(std::vector<Ref<ResultPoint>>& points);
    // The open (top-right) corner estimated from the timing edges, or an
    // empty handle when no candidate lies inside the image.
    Ref<ResultPoint> correctTopRight(std::vector<Ref<ResultPoint>>& points);
    // Both corner candidates, the one the transition sums favour first;
    // only those inside the image.
    std::vector<Ref<ResultPoint>> topRightCandidates(std::vector<Ref<ResultPoint>>& points);
    // Samples the grid for the corners A, B, C, D (top-left, bottom-left,
    // bottom-right, top-right) as they come from the corner estimate;
    // errors receives the share of border checks that came out wrong.
    // Throws NotFoundException when the size stays beyond the table's.
    Ref<DetectorResult> sampleFrom(std::vector<Ref<ResultPoint>>& points, double& errors);

    // Corners (top-left, top-right, bottom-left, bottom-right) and size of a
    // grid, with the share of its border checks that fail. The corners are
    // the centres of the corner modules, or with outerEdges the outer
    // corners of the symbol.
    struct GridFit {
        std::array<Ref<ResultPoint>, 4> corners;
        int dimensionX = 0;
        int dimensionY = 0;
        bool outerEdges = false;
        double errors = 1.0;
    };
    Ref<PerspectiveTransform> fitTransform(const GridFit& fit, const Ref<ResultPoint>& topRight, int dimensionX,
                                           int dimensionY);
    // Tries the table's sizes and moves of the open corner while they make
    // the border cleaner.
    void improve(GridFit& fit);
    // Share (0..1) of the outer finder and timing checks that fail for a
    // grid of dimensionX x dimensionY modules mapped by the transform; 1
    // as soon as the share is sure to exceed limit.
    double borderErrors(const Ref<PerspectiveTransform>& transform, int dimensionX, int dimensionY, double limit);
    // The four corners moved onto the centres of the corner modules.
    ArrayRef<Ref<ResultPoint>> shiftToModuleCenter(std::vector<Ref<ResultPoint>>& points);

    // Colour changes along the line from `from` to `to` (end pixel not read);
    // a change that ends a run shorter than two thirds of the mean run so far
    // is ignored as noise. Pixels outside the image read white.
    Ref<ResultPointsAndTransitions> transitionsBetween(Ref<ResultPoint> from, Ref<ResultPoint> to);

    virtual Ref<PerspectiveTransform> createTransform(Ref<ResultPoint> topLeft, Ref<ResultPoint> topRight,
                                                      Ref<ResultPoint> bottomLeft, Ref<ResultPoint> bottomRight,
                                                      int dimensionX, int dimensionY);

    Ref<BitMatrix> sampleGrid(Ref<BitMatrix> image, int dimensionX, int dimensionY,
                              Ref<PerspectiveTransform> transform);

    Ref<BitMatrix> getImage() const { return image; }

private:
    // Pixel (x, y) of the image; anything outside it is white.
    bool isDark(int x, int y) const;
    // Inside test for corner candidates: x >= 0, y > 0, below width and height.
    bool isValid(const Ref<ResultPoint>& p) const;
    int transitions(const Ref<ResultPoint>& from, const Ref<ResultPoint>& to) {
        return transitionsBetween(from, to)->getTransitions();
    }

    Ref<BitMatrix> image;
};

}  // namespace zxing::datamatrix
