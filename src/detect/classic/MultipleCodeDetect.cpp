// Shared machinery of the gradient-histogram detectors: gradients, block
// grid, per-block histograms and the labelling of marked blocks.

#include "detect/classic/MultipleCodeDetect.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numeric>

namespace {
constexpr double kPi = 3.141592653589793;
}

// The starting values mean "not measured": -2 is no valid bin, and an entropy of FLT_MAX fails
// every "less than" test, so a block without strong gradients cannot pass as a code.
BlockInfo::BlockInfo()
    : binCounts(12, 0),
      binWeights(12, 0.f),
      binOrder(12),
      strongCount(0),
      strongSum(0.f),
      dominantBin(-2),
      secondBin(-2),
      strongBins{-2, -2, -2, -2},
      candidate(false),
      entropy(FLT_MAX),
      orthogonality(0.f),
      verticalBinDistance(-2),
      greyMean(0.f),
      greyStdDev(0.f) {
    // Sorting only permutes this list, so it must start with each bin number once.
    std::iota(binOrder.begin(), binOrder.end(), 0);
}

MultipleCodeDetect::MultipleCodeDetect(int imageRows_, int imageCols_, int scaledRows_, int scaledCols_,
                                       float scaleFactor_, int orientationBins_)
    : imageRows(imageRows_),
      imageCols(imageCols_),
      scaledRows(scaledRows_),
      scaledCols(scaledCols_),
      scaleFactor(scaleFactor_),
      orientationBins(orientationBins_) {}

MultipleCodeDetect::~MultipleCodeDetect() = default;

bool MultipleCodeDetect::ComputeGradient(vyn::Mat_<unsigned char, 1>& grey, vyn::Mat_<float, 1>& magnitude,
                                         vyn::Mat_<float, 1>& phase) {
    VYN_ASSERT(grey.data != nullptr && grey.rows >= 1 && grey.cols >= 1);
    vyn::Mat_<float, 1> gx(grey.rows, grey.cols), gy(grey.rows, grey.cols);
    vyn::Sobel(grey, gx, 1, 0, 0, vyn::BORDER_REFLECT_101);
    vyn::Sobel(grey, gy, 0, 1, 0, vyn::BORDER_REFLECT_101);
    vyn::magnitude(gx, gy, magnitude);
    // The last argument keeps the angles in radians, which CalGradientHist needs because it
    // compares them with pi.
    vyn::phase(gx, gy, phase, false);
    // Normalising before the threshold makes 0.1 a share of the strongest edge in the picture, so
    // a low-contrast image is not emptied by a fixed limit.
    vyn::normalize(magnitude, magnitude, 0, 1, vyn::NORM_MINMAX);
    vyn::threshold(magnitude, magnitude, 0.1, 1, vyn::THRESH_TOZERO);
    return true;
}

void MultipleCodeDetect::SetWindowPara(int divisor) {
    // The orientation is read from the original image but the length from the working one. With
    // 1080 x 1920 and divisor 20 the block side is 54 and the grid 20 x 35; the last 1920 - 35 *
    // 54 = 30 columns belong to no block.
    const int shortSide = imageRows < imageCols ? scaledRows : scaledCols;
    blockSize = divisor > 0 ? shortSide / divisor : 0;
    gridRows = blockSize > 0 ? scaledRows / blockSize : 0;
    gridCols = blockSize > 0 ? scaledCols / blockSize : 0;
    if (gridRows <= 0 || gridCols <= 0) gridRows = gridCols = 0;
    blocks.assign(static_cast<size_t>(gridRows), std::vector<BlockInfo>(static_cast<size_t>(gridCols)));
    candidateMask.assign(static_cast<size_t>(gridRows), std::vector<bool>(static_cast<size_t>(gridCols), false));
    // Label 0 stands for "no component". The labelling writes only to marked blocks, so the others
    // depend on this reset.
    componentLabels.assign(static_cast<size_t>(gridRows), std::vector<int>(static_cast<size_t>(gridCols), 0));
}

bool MultipleCodeDetect::CalGradientHist(vyn::Mat_<unsigned char, 1>& grey, vyn::Mat_<float, 1>& magnitude,
                                         vyn::Mat_<float, 1>& phase) {
    VYN_ASSERT(blockSize > 0);
    // The upper limit is the fixed length of the histogram vectors in BlockInfo.
    VYN_ASSERT(orientationBins >= 1 && orientationBins <= 12);
    const int bs = blockSize;
    // Every block row must lie inside all three images.
    VYN_ASSERT(static_cast<int64_t>(gridRows) * bs <= std::min({grey.rows, magnitude.rows, phase.rows}));
    VYN_ASSERT(static_cast<int64_t>(gridCols) * bs <= std::min({grey.cols, magnitude.cols, phase.cols}));
    const float binWidth = static_cast<float>(kPi / orientationBins);
    for (int r = 0; r < gridRows; ++r)
        for (int c = 0; c < gridCols; ++c) {
            BlockInfo& b = blocks[static_cast<size_t>(r)][static_cast<size_t>(c)];
            double sum = 0, sumSq = 0;
            for (int y = r * bs; y < (r + 1) * bs; ++y) {
                const float* m = magnitude.ptr(y);
                const float* p = phase.ptr(y);
                const unsigned char* g = grey.ptr(y);
                for (int x = c * bs; x < (c + 1) * bs; ++x) {
                    sum += g[x];
                    sumSq += static_cast<double>(g[x]) * g[x];
                    const float mag = m[x];
                    // The negated test also skips a NaN magnitude, which "mag <= 0.1f" would let
                    // through into the sums.
                    if (!(mag > 0.1f)) continue;
                    float a = p[x];
                    // Opposite directions are folded together, since the two edges of one bar
                    // point opposite ways: 200 degrees becomes 20 and falls in bin 1 (15 to 30).
                    if (a > static_cast<float>(kPi)) a -= static_cast<float>(kPi);
                    int bin = static_cast<int>(a / binWidth);
                    // A direction of exactly pi goes to the last bin, not to bin 0. Vertical bars
                    // can therefore fill both bins 0 and 11, which neighbourBins counts as
                    // adjacent.
                    if (bin == orientationBins) bin = orientationBins - 1;
                    // A direction a hair outside [0, pi] still lands in a bin.
                    bin = std::clamp(bin, 0, orientationBins - 1);
                    b.binCounts[static_cast<size_t>(bin)] += 1;
                    b.binWeights[static_cast<size_t>(bin)] += mag;
                    b.strongCount += 1;
                    b.strongSum += mag;
                }
            }
            std::sort(b.binOrder.begin(), b.binOrder.end(), [&b](int i, int j) {
                return b.binWeights[static_cast<size_t>(i)] > b.binWeights[static_cast<size_t>(j)];
            });
            const double n = static_cast<double>(bs) * bs;
            const double mean = sum / n;
            // The variance is the mean of the squares minus the square of the mean: half 0 and
            // half 200 gives 20000 - 10000, a deviation of 100. Rounding on a flat block can bring
            // it just below zero, and the floor keeps the square root from returning NaN.
            const double var = std::max(sumSq / n - mean * mean, 0.0);
            b.greyMean = static_cast<float>(mean);
            b.greyStdDev = static_cast<float>(std::sqrt(var));
        }
    return true;
}

// The first pass gives each marked block a provisional label from its upper and left neighbours
// and notes in T which labels belong together; the second renumbers them from 1 to componentCount
// without gaps. It needs the marks and dominant bins set by GradientAnalysis, and ComputeROI
// indexes its table by the final labels.
void MultipleCodeDetect::ComputeConnectedComponent(int connectivity) {
    componentCount = 0;
    if (gridRows <= 0 || gridCols <= 0) return;
    // Entry 0 maps to itself, so unmarked blocks keep label 0 in the final renumbering.
    std::vector<int> T(1, 0);
    auto newLabel = [&T]() {
        const int l = static_cast<int>(T.size());
        T.push_back(l);
        return l;
    };
    auto marked = [this](int r, int c) {
        return static_cast<bool>(candidateMask[static_cast<size_t>(r)][static_cast<size_t>(c)]);
    };
    auto label = [this](int r, int c) -> int& {
        return componentLabels[static_cast<size_t>(r)][static_cast<size_t>(c)];
    };
    // Touching is not enough: a marked neighbour with an incompatible direction stays in another
    // component, which separates codes lying side by side at different angles.
    auto joins = [&](int r, int c, int r2, int c2) { return marked(r2, c2) && IsSameOri(r, c, r2, c2); };
    auto t = [&T](int l) -> int& { return T[static_cast<size_t>(l)]; };

    // The first row and column are labelled on their own so that the main loop can read the blocks
    // above, to the left and diagonally without bounds checks.
    if (marked(0, 0)) label(0, 0) = newLabel();
    for (int k = 1; k < gridCols; ++k) {
        if (!marked(0, k)) continue;
        label(0, k) = joins(0, k, 0, k - 1) ? label(0, k - 1) : newLabel();
    }
    for (int j = 1; j < gridRows; ++j) {
        if (!marked(j, 0)) continue;
        label(j, 0) = joins(j, 0, j - 1, 0) ? label(j - 1, 0) : newLabel();
    }
    for (int j = 1; j < gridRows; ++j)
        for (int k = 1; k < gridCols; ++k) {
            if (!marked(j, k)) continue;
            const bool U = joins(j, k, j - 1, k);
            const bool L = joins(j, k, j, k - 1);
            // These labels may be 0 or belong to an incompatible block; they are used only where
            // the matching join test is true.
            const int lu = label(j - 1, k), ll = label(j, k - 1);
            if (connectivity != 1) {
                if (U && L) {
                    const int m = std::min(t(lu), t(ll));
                    label(j, k) = m;
                    t(std::max(lu, ll)) = m;
                } else if (U) {
                    label(j, k) = lu;
                } else if (L) {
                    label(j, k) = ll;
                } else {
                    label(j, k) = newLabel();
                }
                continue;
            }
            const bool D = joins(j, k, j - 1, k - 1);
            const int ld = label(j - 1, k - 1);
            // The entry of the larger representative is redirected, not that of the label itself.
            // With T[2] = 2 and T[3] = 1, joining labels 2 and 3 gives the block 1 and sets T[2]
            // to 1.
            auto mergePair = [&](int a, int b) {
                const int m = std::min(t(a), t(b));
                label(j, k) = m;
                t(std::max(t(a), t(b))) = m;
            };
            if (U && L && D) {
                const int m = std::min({t(ld), t(lu), t(ll)});
                const int big = std::max({t(ld), t(lu), t(ll)});
                label(j, k) = m;
                t(big) = m;
            } else if (U && L) {
                mergePair(lu, ll);
            } else if (U && D) {
                mergePair(lu, ld);
            } else if (L && D) {
                mergePair(ll, ld);
            } else if (U) {
                label(j, k) = lu;
            } else if (L) {
                label(j, k) = ll;
            } else if (D) {
                label(j, k) = ld;
            } else {
                label(j, k) = newLabel();
            }
        }
    // Rising order matters: an entry never points above its own index, so the one it refers to
    // already holds its final number. T = {0, 1, 1, 3} becomes {0, 1, 1, 2}, with two components.
    for (size_t i = 1; i < T.size(); ++i) {
        if (T[i] == static_cast<int>(i)) {
            ++componentCount;
            T[i] = componentCount;
        } else {
            T[i] = T[static_cast<size_t>(T[i])];
        }
    }
    for (auto& row : componentLabels)
        for (int& l : row) l = T[static_cast<size_t>(l)];
}

std::vector<vyn::Point2f> MultipleCodeDetect::rowEnds(const std::vector<vyn::Point2f>& points) {
    std::vector<vyn::Point2f> out;
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        // Points of one row must stand next to each other. A row with x = 2, 3, 4, 5 keeps 2 and
        // 5; a row of one point is both first and last and is added once.
        const bool first = i == 0 || points[i - 1].y != points[i].y;
        const bool last = i + 1 == n || points[i + 1].y != points[i].y;
        if (first || last) out.push_back(points[i]);
    }
    // A single row keeps all its points: the hull needs three of them.
    return out.size() >= 3 ? out : points;
}

bool MultipleCodeDetect::neighbourBins(int a, int b) const {
    // With 12 bins, 11 and 0 differ by 11 and count as neighbours. Equal bins do not, so callers
    // test equality themselves. Both bins must be set: the marker -2 would appear adjacent to bin
    // 9.
    const int d = std::abs(a - b);
    return d == 1 || d == orientationBins - 1;
}

vyn::Mat_<unsigned char, 1> MultipleCodeDetect::closedMask(vyn::Mat_<float, 1>& magnitude, const vyn::Rect& rect,
                                                           double thresh, int type, vyn::Size dilateSize,
                                                           vyn::Size erodeSize) {
    VYN_ASSERT(rect.width >= 1 && rect.height >= 1);
    vyn::Mat_<float, 1> part;
    magnitude.copyTo(part, rect);
    vyn::Mat_<unsigned char, 1> grey(part.rows, part.cols);
    // The stretch uses only the values inside the rectangle, so thresh is relative to the
    // strongest edge there and not in the whole image.
    vyn::normalize(part, grey, 0, 255, vyn::NORM_MINMAX);
    vyn::threshold(grey, grey, thresh, 255, type);
    vyn::Mat_<unsigned char, 1> kd(dilateSize.height, dilateSize.width), ke(erodeSize.height, erodeSize.width);
    vyn::getStructuringElement(kd, vyn::MORPH_RECT, dilateSize);
    vyn::getStructuringElement(ke, vyn::MORPH_RECT, erodeSize);
    vyn::Mat_<unsigned char, 1> dilated, eroded;
    // Dilating first fuses nearby edges into one solid area, and the erosion then takes back the
    // growth at its outline. In the other order thin edges would vanish before they could join.
    // Positions in the result count from the corner of rect.
    vyn::dilate(grey, dilated, kd, vyn::Point(-1, -1), 1, vyn::BORDER_CONSTANT, vyn::morphologyDefaultBorderValue());
    vyn::erode(dilated, eroded, ke, vyn::Point(-1, -1), 1, vyn::BORDER_CONSTANT, vyn::morphologyDefaultBorderValue());
    return eroded;
}
