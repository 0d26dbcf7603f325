#pragma once
// Gradient-histogram code-region detection without a model: the grey image is
// cut into square blocks, each block gets an orientation histogram of its
// strong gradients, blocks whose histogram looks like a code are marked,
// marked neighbours are grouped into components and the components become
// rectangles. OneDimCodeDetect looks for one dominant edge direction (bars),
// TwoDimCodeDetect for two roughly perpendicular ones (matrix codes). Their
// driver is zxing::ImageProcess::multiBarcodeDetect.
//
// Calling order: ComputeGradient once (its images serve every detector), then
// per detector SetWindowPara, CalGradientHist, GradientAnalysis,
// ComputeConnectedComponent, ComputeROI and OutputResult. A detector object
// serves one image.
//
// Records are ten floats: left x, top y, width, height of the axis rectangle
// (image pixels), centre x, centre y, width, height and angle (degrees) of the
// rotated rectangle, and the kind (1 one-dimensional, 2 two-dimensional, -2
// the central morphology search).

#include <vector>

#include "zxing/imageoperation/customcv/include/morph.h"
#include "zxing/imageoperation/customcv/include/resize.h"

// Statistics of one block.
struct BlockInfo {
    BlockInfo();
    BlockInfo(const BlockInfo&) = default;
    BlockInfo& operator=(const BlockInfo&) = default;

    std::vector<int> binCounts;     // strong pixels per orientation bin
    std::vector<float> binWeights;  // summed magnitudes per bin
    std::vector<int> binOrder;      // bins by descending weight
    int strongCount;
    float strongSum;
    int dominantBin;    // -2: not set
    int secondBin;      // one-dimensional test
    int strongBins[4];  // second to fifth strongest bins, two-dimensional test
    bool candidate;
    float entropy;
    float orthogonality;
    int verticalBinDistance;
    float greyMean;
    float greyStdDev;
};

class MultipleCodeDetect {
public:
    MultipleCodeDetect(int imageRows, int imageCols, int scaledRows, int scaledCols, float scaleFactor,
                       int orientationBins);
    virtual ~MultipleCodeDetect();

    // Marks candidate blocks.
    virtual void GradientAnalysis() = 0;
    // Whether two blocks have compatible orientation (for the labelling).
    virtual bool IsSameOri(int row, int col, int row2, int col2) = 0;
    // Turns the components into rectangles.
    virtual void ComputeROI(vyn::Mat_<float, 1>& magnitude) = 0;
    // Appends records at out[count] and advances count by 10 per record.
    virtual void OutputResult(vyn::Mat_<float, 1>& magnitude, float* out, int& count) = 0;

    // Sobel gradients of grey: magnitude normalised to [0, 1] with values not
    // above 0.1 cleared, and the direction in radians.
    bool ComputeGradient(vyn::Mat_<unsigned char, 1>& grey, vyn::Mat_<float, 1>& magnitude,
                         vyn::Mat_<float, 1>& phase);
    // Block side = short working side / divisor; a divisor or side of 0 gives
    // an empty grid.
    void SetWindowPara(int divisor);
    bool CalGradientHist(vyn::Mat_<unsigned char, 1>& grey, vyn::Mat_<float, 1>& magnitude,
                         vyn::Mat_<float, 1>& phase);
    // Two-pass labelling of the marked blocks; connectivity 1 also joins a
    // block to its up-left neighbour.
    void ComputeConnectedComponent(int connectivity);

    int imageRows, imageCols;
    int scaledRows, scaledCols;
    float scaleFactor;
    int orientationBins;
    int blockSize = 0;
    int gridRows = 0, gridCols = 0;
    int componentCount = 0;
    int roiCount = 0;
    std::vector<std::vector<BlockInfo>> blocks;
    std::vector<std::vector<bool>> candidateMask;
    std::vector<std::vector<int>> componentLabels;
    std::vector<int> roiLeft, roiRight, roiTop, roiBottom;
    std::vector<float> roiEntropy;
    std::vector<int> roiBin;

    // The first and last point of every row of a component's point list (in
    // row order, as the labelling gives it): the points between them lie on
    // that row's segment, inside the hull, so the minimum-area rectangle of
    // the reduced list is the same and far cheaper.
    static std::vector<vyn::Point2f> rowEnds(const std::vector<vyn::Point2f>& points);

protected:
    // Whether bins a and b are neighbours on the circle of orientationBins.
    bool neighbourBins(int a, int b) const;
    // Copies rect of magnitude, normalises it to [0, 255], thresholds it
    // (type 0 or 3) and closes it with a dilation then an erosion by
    // rectangles of the given sizes.
    static vyn::Mat_<unsigned char, 1> closedMask(vyn::Mat_<float, 1>& magnitude, const vyn::Rect& rect,
                                                  double thresh, int type, vyn::Size dilateSize,
                                                  vyn::Size erodeSize);
};
