// One-dimensional region detector.

#include "detect/classic/OneDimCodeDetect.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace {
// Keeps the logarithm away from zero for an empty bin, whose share of the entropy stays
// negligible, and also serves as the limit below which a gradient sum counts as none.
constexpr float kTinyProbability = 1.1920928955078125e-07f;  // 2^-23
}

// Works in three passes: each block is judged by its own histogram while the image maxima are
// gathered, then measured against those maxima, then gaps between marked blocks are closed. The
// second pass cannot be merged into the first because the maxima are known only after the last
// block.
void OneDimCodeDetect::GradientAnalysis() {
    float maxSum = 0, maxStd = 0;
    for (auto& row : blocks)
        for (BlockInfo& b : row) {
            if (b.strongCount <= 0) continue;
            const float S = b.strongSum;
            const std::vector<float>& w = b.binWeights;
            float entropy = 0;
            for (int k = 0; k < orientationBins; ++k) {
                const float p = std::max(w[static_cast<size_t>(k)] / S, kTinyProbability);
                // Natural-log entropy measures how widely the directions spread: near 0 for a
                // single bin, 0.69 for two equal bins and 2.48 for twelve.
                entropy -= p * std::log(p);
            }
            b.entropy = entropy;
            // Only blocks with few directions set the maxima, so a strongly textured area does not
            // raise the limits and hide a fainter barcode.
            if (entropy < 1.5f || orientationBins <= 0) {
                maxSum = std::max(maxSum, S);
                maxStd = std::max(maxStd, b.greyStdDev);
            }
            const float top = w[static_cast<size_t>(b.binOrder[0])];
            if (top >= 0.25f * S) {
                b.dominantBin = b.binOrder[0];
                if (w[static_cast<size_t>(b.binOrder[1])] > 0.2f * top) b.secondBin = b.binOrder[1];
                const double half = 0.5 * static_cast<double>(S);
                // One bin must hold over half of the weight, or two adjacent bins together, since
                // bars near a bin border split their weight. With S = 100, a top of 55 passes
                // alone; 40 passes with 15 in the next bin, but not with 15 three bins away.
                if (half < top) {
                    b.candidate = true;
                } else if (b.secondBin >= 0 && neighbourBins(b.dominantBin, b.secondBin) &&
                           half < static_cast<double>(top + w[static_cast<size_t>(b.secondBin)])) {
                    b.candidate = true;
                }
            }
        }
    if (maxSum < kTinyProbability) return;

    for (int r = 0; r < gridRows; ++r)
        for (int c = 0; c < gridCols; ++c) {
            const BlockInfo& b = blocks[static_cast<size_t>(r)][static_cast<size_t>(c)];
            // A block must also stand out in the image. With a side of 54 it needs more than 270
            // strong pixels, besides over 0.3 of the greatest gradient sum and over 0.2 of the
            // greatest grey deviation.
            if (b.candidate && b.strongCount > 5 * blockSize && b.strongSum > 0.3 * maxSum && b.entropy < 1.9f &&
                b.greyStdDev > 0.2 * maxStd)
                candidateMask[static_cast<size_t>(r)][static_cast<size_t>(c)] = true;
        }

    // Gap filling looks at both sides of a block, so a grid without inner blocks is finished here.
    if (gridRows < 3 || gridCols < 3) return;
    auto matches = [this](int r, int c, int bin) {
        if (!candidateMask[static_cast<size_t>(r)][static_cast<size_t>(c)]) return false;
        const BlockInfo& n = blocks[static_cast<size_t>(r)][static_cast<size_t>(c)];
        return n.dominantBin == bin || n.secondBin == bin;
    };
    for (int r = 1; r < gridRows - 1; ++r)
        for (int c = 1; c < gridCols - 1; ++c) {
            if (candidateMask[static_cast<size_t>(r)][static_cast<size_t>(c)]) continue;
            const BlockInfo& b = blocks[static_cast<size_t>(r)][static_cast<size_t>(c)];
            // The limits are looser than above (entropy 2.0 for 1.9, gradient sum 0.1 for 0.3)
            // because marked neighbours on two opposite sides must confirm the direction. Marks
            // are set in place, so a block filled here can support the next one.
            if (!b.candidate || !(b.entropy < 2.f) || !(b.strongSum > 0.1 * maxSum)) continue;
            const int bin = b.dominantBin;
            if ((matches(r - 1, c, bin) && matches(r + 1, c, bin)) || (matches(r, c - 1, bin) && matches(r, c + 1, bin)))
                candidateMask[static_cast<size_t>(r)][static_cast<size_t>(c)] = true;
        }
}

// One bin of tolerance per step lets the direction drift along a chain, for example 3, 4, 5;
// ComputeROI limits this by the number of distinct bins. Only marked blocks get here, and those
// have a dominant bin.
bool OneDimCodeDetect::IsSameOri(int row, int col, int row2, int col2) {
    const int a = blocks[static_cast<size_t>(row)][static_cast<size_t>(col)].dominantBin;
    const int b = blocks[static_cast<size_t>(row2)][static_cast<size_t>(col2)].dominantBin;
    return a == b || neighbourBins(a, b);
}

void OneDimCodeDetect::ComputeROI(vyn::Mat_<float, 1>&) {
    struct Component {
        int blocks = 0;
        std::vector<int> binHist;
        int minRow = 1 << 30, maxRow = -1, minCol = 1 << 30, maxCol = -1;
        double entropySum = 0;
        float meanEntropy = 0;
        int bin = 0;
        bool accepted = false;
    };
    // The extra entry lets labels, which start at 1, be used directly as indices.
    std::vector<Component> comps(static_cast<size_t>(componentCount) + 1);
    for (auto& c : comps) c.binHist.assign(static_cast<size_t>(std::max(orientationBins, 1)), 0);
    for (int r = 0; r < gridRows; ++r)
        for (int c = 0; c < gridCols; ++c) {
            const int l = componentLabels[static_cast<size_t>(r)][static_cast<size_t>(c)];
            if (l <= 0 || l > componentCount) continue;
            Component& k = comps[static_cast<size_t>(l)];
            const BlockInfo& b = blocks[static_cast<size_t>(r)][static_cast<size_t>(c)];
            ++k.blocks;
            if (b.dominantBin >= 0 && b.dominantBin < orientationBins) ++k.binHist[static_cast<size_t>(b.dominantBin)];
            k.minRow = std::min(k.minRow, r);
            k.maxRow = std::max(k.maxRow, r);
            k.minCol = std::min(k.minCol, c);
            k.maxCol = std::max(k.maxCol, c);
            k.entropySum += b.entropy;
        }
    std::vector<int> order;
    for (int l = 1; l <= componentCount; ++l) {
        Component& k = comps[static_cast<size_t>(l)];
        if (k.blocks == 0) continue;
        k.meanEntropy = static_cast<float>(k.entropySum / k.blocks);
        // On a tie the lowest bin wins, as max_element returns the first maximum.
        k.bin = static_cast<int>(std::max_element(k.binHist.begin(), k.binHist.end()) - k.binHist.begin());
        const int distinct = static_cast<int>(std::count_if(k.binHist.begin(), k.binHist.end(), [](int n) { return n > 0; }));
        k.accepted = distinct <= 4 && k.blocks >= 4;
        // Counts exactly the regions stored below. The driver sizes the output buffer from it, so
        // the two must stay equal.
        if (k.accepted) ++roiCount;
        order.push_back(l);
    }
    // Regions with the purest direction come first, and this order carries over to the output
    // records; equal entropies keep their label order.
    std::stable_sort(order.begin(), order.end(), [&comps](int a, int b) {
        return comps[static_cast<size_t>(a)].meanEntropy < comps[static_cast<size_t>(b)].meanEntropy;
    });
    for (int l : order) {
        const Component& k = comps[static_cast<size_t>(l)];
        if (!k.accepted) continue;
        roiLeft.push_back(k.minCol * blockSize);
        // Right and bottom are exclusive edges: columns 2 to 4 with a block side of 54 give 108 to
        // 270.
        roiRight.push_back((k.maxCol + 1) * blockSize);
        roiTop.push_back(k.minRow * blockSize);
        roiBottom.push_back((k.maxRow + 1) * blockSize);
        roiEntropy.push_back(k.meanEntropy);
        roiBin.push_back(k.bin);
    }
}

// Confirms each region by counting edges along its middle line, estimates its angle and writes at
// most one record. The stored rectangles are replaced by enlarged ones, so a second call would
// enlarge them again.
void OneDimCodeDetect::OutputResult(vyn::Mat_<float, 1>& magnitude, float* out, int& count) {
    for (size_t i = 0; i < roiLeft.size(); ++i) {
        int L = roiLeft[i], R = roiRight[i], T = roiTop[i], B = roiBottom[i];
        const int bin = roiBin[i];
        const int x = std::max(L, 0), y = std::max(T, 0);
        const int width = std::min(R + 1, scaledCols) - x;
        const int height = std::min(B + 1, scaledRows) - y;
        VYN_ASSERT(width >= 1 && height >= 1);

        // Threshold the magnitude (type 3 keeps the values above 128).
        vyn::Mat_<float, 1> part;
        magnitude.copyTo(part, vyn::Rect(x, y, width, height));
        vyn::Mat_<unsigned char, 1> grey(part.rows, part.cols);
        vyn::normalize(part, grey, 0, 255, vyn::NORM_MINMAX);
        vyn::threshold(grey, grey, 128, 255, vyn::THRESH_TOZERO);

        // Bar edges across the middle line.
        int changes = 0;
        int lineLength;
        // Bins 0 to 2 and 9 to 11 are gradients within 45 degrees of horizontal, meaning upright
        // bars, which the middle row crosses; for the other bins the middle column does.
        if (bin < orientationBins / 4 || bin >= 3 * orientationBins / 4) {
            const unsigned char* row = grey.ptr(grey.rows / 2);
            lineLength = grey.cols;
            // Values above the threshold keep their grey level, so each step between differing
            // pixels counts, not only those to or from zero.
            for (int k = 1; k < grey.cols; ++k) changes += row[k] != row[k - 1];
        } else {
            const int col = grey.cols / 2;
            lineLength = grey.rows;
            for (int k = 1; k < grey.rows; ++k) changes += grey.at(k, col) != grey.at(k - 1, col);
        }
        if (lineLength < 2 || changes < 20) continue;

        // The dilation bridges the gaps between bars. From larger sizes on, the erosion is the
        // stronger of the two (a width of 480 gives 20 and then 24), so the fused area ends
        // slightly smaller; 3 is the least for small regions.
        const vyn::Size dsz(std::max(width / 24, 3), std::max(height / 24, 3));
        const vyn::Size esz(std::max(width / 20, 3), std::max(height / 20, 3));
        vyn::Mat_<unsigned char, 1> kd(dsz.height, dsz.width), ke(esz.height, esz.width);
        vyn::getStructuringElement(kd, vyn::MORPH_RECT, dsz);
        vyn::getStructuringElement(ke, vyn::MORPH_RECT, esz);
        vyn::Mat_<unsigned char, 1> dilated, eroded;
        vyn::dilate(grey, dilated, kd);
        vyn::erode(dilated, eroded, ke);

        vyn::Mat_<int, 1> labels(eroded.rows, eroded.cols, 0);
        std::map<int, std::vector<vyn::Point2f>> parts;
        zovcv::getConnectedDomainPoint(eroded, labels, parts);
        std::vector<vyn::Point2f>* best = nullptr;
        for (auto& [label, pts] : parts)
            if (pts.size() > 3 && (best == nullptr || pts.size() > best->size())) best = &pts;
        if (best == nullptr) continue;
        std::vector<vyn::Point2f> ends = rowEnds(*best);
        // Only the angle of this rectangle is used; the position and size in the record come from
        // the block rectangle below.
        const vyn::RotatedRect r = zovcv::minAreaRect(ends);

        // The region grows by a fifth of its size on each side to take in code parts beyond the
        // marked blocks: 108 to 270 has dx = 32 and becomes 76 to 302, cut at the image border.
        const int dx = (R - L) / 5, dy = (B - T) / 5;
        L = std::max(L - dx, 0);
        T = std::max(T - dy, 0);
        R = std::min(R + dx, scaledCols);
        B = std::min(B + dy, scaledRows);
        roiLeft[i] = L;
        roiRight[i] = R;
        roiTop[i] = T;
        roiBottom[i] = B;

        const float f = scaleFactor;
        const float x0 = f * L, x1 = f * R, y0 = f * T, y1 = f * B;
        const float a = bin * 15 + 7.5f;
        // The rectangle's angle may belong to either of its sides, so the bin centre decides. Bin
        // 6 has centre 97.5: an angle of 5 is over 40 away, also after adding 180, and becomes 95.
        // For bin 11, centre 172.5, an angle of 0 stays, since 180 is only 7.5 away.
        const float angle = (std::fabs(r.angle + 180 - a) > 40 && a - r.angle > 40) ? r.angle + 90 : r.angle;
        float* rec = out + count;
        rec[0] = x0;
        rec[1] = y0;
        rec[2] = x1 - x0;
        rec[3] = y1 - y0;
        rec[4] = (x0 + x1) / 2;
        rec[5] = (y0 + y1) / 2;
        rec[6] = x1 - x0;
        rec[7] = y1 - y0;
        rec[8] = angle;
        rec[9] = 1.0f;
        count += 10;
    }
}
