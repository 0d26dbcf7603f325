// Two-dimensional region detector and the central morphology search.

#include "detect/classic/TwoDimCodeDetect.h"

#include <algorithm>
#include <cmath>
#include <map>

// Finds blocks whose strong edges run in two nearly perpendicular directions and turns groups of
// them into ten-float records. GradientAnalysis reads each block's bin weights and writes its
// orthogonality, verticalBinDistance and candidateMask entry. ComputeROI needs componentLabels and
// componentCount set by then, and fills the roi lists that OutputResult walks in the same order.
// MorphologyROI uses neither blocks nor roi lists, just the magnitude image and the scaled sizes.
// Both output methods map their rectangles to image coordinates through appendRecord.
float TwoDimCodeDetect::ortho(int a, int b) {
    // A bin spans 15 degrees. Bins 6 apart give 1, bins 3 apart give 1 - |45 - 90| / 90 = 0.5, and
    // bins 0 or 12 apart give 0.
    return 1.f - std::fabs(15.f * std::abs(a - b) - 90.f) / 90.f;
}

namespace {
// Distance from bin 6: bins 5 and 7 both give 1, bin 0 gives 6.
inline int d6(int a) { return std::abs(a - 6); }
}  // namespace

// Two passes are needed because the thresholds of the second are fractions of maxima known only
// once the first has seen the whole grid.
void TwoDimCodeDetect::GradientAnalysis() {
    float maxSum = 0, maxStd = 0;
    auto takePart = [&](const BlockInfo& b) {
        maxSum = std::max(maxSum, b.strongSum);
        maxStd = std::max(maxStd, b.greyStdDev);
    };
    const int last = orientationBins - 1;
    for (auto& row : blocks)
        for (BlockInfo& b : row) {
            const float S = b.strongSum;
            const std::vector<float>& w = b.binWeights;
            const std::vector<int>& o = b.binOrder;
            auto W = [&w](int bin) { return w[static_cast<size_t>(bin)]; };
            // The loop below reads binOrder up to index 4, hence the minimum of five bins.
            if (b.strongCount > 0 && orientationBins >= 5) {
                const float top = W(o[0]);
                const double top4 = static_cast<double>(top) + W(o[1]) + W(o[2]) + W(o[3]);
                // Rejects flat histograms: the top bin must reach 90 and three times the last bin
                // in the order, and the first four must hold 40% of strongSum. With S = 1000 they
                // need at least 400.
                if (top < 90 || 0.4 * static_cast<double>(S) > top4 || top < 3 * W(o[static_cast<size_t>(last)]))
                    continue;
                b.dominantBin = o[0];
                for (int k = 1; k <= 4; ++k)
                    if (W(o[static_cast<size_t>(k)]) > 0.25f * top) b.strongBins[k - 1] = o[static_cast<size_t>(k)];
            }
            const int dom = b.dominantBin;
            const int s2 = b.strongBins[0], s3 = b.strongBins[1], s4 = b.strongBins[2], s5 = b.strongBins[3];
            if (dom < 0 || s2 < 0) continue;
            // When the two strongest bins are neighbours they count as one edge direction spread
            // over both, so the perpendicular one is sought among the third to fifth bins.
            if (neighbourBins(dom, s2)) {
                if (s3 < 0) continue;
                const float g = ortho(dom, s3);
                if (s4 < 0) {
                    b.orthogonality = g;
                    // The smaller distance of the pair does not depend on which direction is
                    // stronger: bins 1 and 7 give min(5, 1) = 1 either way round.
                    b.verticalBinDistance = std::min(d6(dom), d6(s3));
                    continue;
                }
                const float h = ortho(dom, s4);
                if (g > h) {
                    b.orthogonality = g;
                    b.verticalBinDistance = std::min(d6(dom), d6(s3));
                } else {
                    b.orthogonality = h;
                    b.verticalBinDistance = std::min(d6(dom), d6(s4));
                }
                float m = std::max(g, h);
                // Blocks leaving here keep the score just stored but do not raise maxSum or
                // maxStd.
                if (s5 < 0) continue;
                const double w5 = 1.15 * static_cast<double>(W(s5));
                const float u = ortho(dom, s5);
                // The fifth bin wins only if it is nearly as heavy as the third and fourth and
                // more perpendicular than both. Against a weight of 100, 90 passes (103.5) and 86
                // fails (98.9).
                if (w5 > W(s3) && w5 > W(s4) && u > m) {
                    b.orthogonality = u;
                    b.verticalBinDistance = std::min(d6(dom), d6(s5));
                    m = u;
                }
                if (m > 0.4f) takePart(b);
            } else {
                b.orthogonality = ortho(dom, s2);
                b.verticalBinDistance = std::min(d6(dom), d6(s2));
                if (b.orthogonality > 0.4f) takePart(b);
            }
        }
    // The fixed floor of 6 still applies when no block took part and maxStd stayed 0.
    const double stdFloor = std::max(0.2 * static_cast<double>(maxStd), 6.0);
    for (int r = 0; r < gridRows; ++r)
        for (int c = 0; c < gridCols; ++c) {
            const BlockInfo& b = blocks[static_cast<size_t>(r)][static_cast<size_t>(c)];
            // An orthogonality above 0.6 means bins 4 to 8 apart: 4 apart gives 0.67, 3 apart only
            // 0.5.
            if (b.strongCount > 5 * blockSize && b.strongSum > 0.2 * maxSum && b.greyStdDev > stdFloor &&
                b.orthogonality > 0.6f)
                candidateMask[static_cast<size_t>(r)][static_cast<size_t>(c)] = true;
        }
}

// Compares the distances stored by GradientAnalysis, not the dominant bins, so adjoining blocks of
// one code still match when a different one of its two directions is stronger in each.
bool TwoDimCodeDetect::IsSameOri(int row, int col, int row2, int col2) {
    const int a = blocks[static_cast<size_t>(row)][static_cast<size_t>(col)].verticalBinDistance;
    const int b = blocks[static_cast<size_t>(row2)][static_cast<size_t>(col2)].verticalBinDistance;
    return a == b || neighbourBins(a, b);
}

void TwoDimCodeDetect::ComputeROI(vyn::Mat_<float, 1>&) {
    struct Component {
        int blocks = 0;
        int minRow = 1 << 30, maxRow = -1, minCol = 1 << 30, maxCol = -1;
        double orthoSum = 0;
        float meanOrtho = 0;
    };
    // One extra slot lets labels, which start at 1, index directly; slot 0 stays unused.
    std::vector<Component> comps(static_cast<size_t>(componentCount) + 1);
    for (int r = 0; r < gridRows; ++r)
        for (int c = 0; c < gridCols; ++c) {
            const int l = componentLabels[static_cast<size_t>(r)][static_cast<size_t>(c)];
            if (l <= 0 || l > componentCount) continue;
            Component& k = comps[static_cast<size_t>(l)];
            ++k.blocks;
            k.minRow = std::min(k.minRow, r);
            k.maxRow = std::max(k.maxRow, r);
            k.minCol = std::min(k.minCol, c);
            k.maxCol = std::max(k.maxCol, c);
            k.orthoSum += blocks[static_cast<size_t>(r)][static_cast<size_t>(c)].orthogonality;
        }
    std::vector<int> accepted;
    for (int l = 1; l <= componentCount; ++l) {
        Component& k = comps[static_cast<size_t>(l)];
        // Groups under four blocks are dropped before roiCount grows, so the count matches the
        // rectangles added below.
        if (k.blocks < 4) continue;
        k.meanOrtho = static_cast<float>(k.orthoSum / k.blocks);
        ++roiCount;
        accepted.push_back(l);
    }
    // Most perpendicular groups come first, which also sets the record order; the stable sort
    // leaves ties in label order.
    std::stable_sort(accepted.begin(), accepted.end(), [&comps](int a, int b) {
        return comps[static_cast<size_t>(a)].meanOrtho > comps[static_cast<size_t>(b)].meanOrtho;
    });
    for (int l : accepted) {
        const Component& k = comps[static_cast<size_t>(l)];
        roiLeft.push_back(k.minCol * blockSize);
        // Right and bottom edges are exclusive: columns 2 to 4 with a blockSize of 20 span 40 to
        // 100.
        roiRight.push_back((k.maxCol + 1) * blockSize);
        roiTop.push_back(k.minRow * blockSize);
        roiBottom.push_back((k.maxRow + 1) * blockSize);
    }
}

// Adds the crop offset before scaling, since x and y are in scaled-image pixels. The angle is kept
// because both axes scale alike. The caller must leave room for ten more floats, as count advances
// by floats, not records.
void TwoDimCodeDetect::appendRecord(const vyn::RotatedRect& r0, int x, int y, float kind, float* out,
                                    int& count) const {
    vyn::RotatedRect r = r0;
    r.center.x = (r.center.x + x) * scaleFactor;
    r.center.y = (r.center.y + y) * scaleFactor;
    r.size.width *= scaleFactor;
    r.size.height *= scaleFactor;
    const vyn::Rect box = r.boundingRect();
    const int dx = box.width / 5, dy = box.height / 5;
    const int bx = std::max(box.x - dx, 0);
    const int by = std::max(box.y - dy, 0);
    // The size is limited after the origin is clamped, so the box ends no later than the last
    // column and row.
    const int bw = std::min(box.width + 2 * dx, imageCols - 1 - bx);
    const int bh = std::min(box.height + 2 * dy, imageRows - 1 - by);
    float* rec = out + count;
    rec[0] = static_cast<float>(bx);
    rec[1] = static_cast<float>(by);
    rec[2] = static_cast<float>(bw);
    rec[3] = static_cast<float>(bh);
    rec[4] = r.center.x;
    rec[5] = r.center.y;
    rec[6] = r.size.width;
    rec[7] = r.size.height;
    rec[8] = r.angle;
    rec[9] = kind;
    count += 10;
}

void TwoDimCodeDetect::OutputResult(vyn::Mat_<float, 1>& magnitude, float* out, int& count) {
    for (size_t i = 0; i < roiLeft.size(); ++i) {
        const int L = roiLeft[i], R = roiRight[i], T = roiTop[i], B = roiBottom[i];
        const int pad = blockSize / 4;
        const int x = std::max(L - pad, 0), y = std::max(T - pad, 0);
        const int width = std::min(R + pad + 1, scaledCols) - x;
        const int height = std::min(B + pad + 1, scaledRows) - y;
        VYN_ASSERT(width >= 1 && height >= 1);
        // Kernel sizes follow the crop but never drop below 3: a width of 240 gives 10 and 15.
        vyn::Mat_<unsigned char, 1> mask = closedMask(
            magnitude, vyn::Rect(x, y, width, height), 36, vyn::THRESH_BINARY,
            vyn::Size(std::max(width / 24, 3), std::max(height / 24, 3)),
            vyn::Size(std::max(width / 16, 3), std::max(height / 16, 3)));
        vyn::Mat_<int, 1> labels(mask.rows, mask.cols, 0);
        std::map<int, std::vector<vyn::Point2f>> parts;
        zovcv::getConnectedDomainPoint(mask, labels, parts);
        bool chosen = false;
        float bestScore = 0;
        vyn::RotatedRect best;
        for (auto& [label, pts] : parts) {
            if (pts.size() <= 3) continue;
            std::vector<vyn::Point2f> ends = rowEnds(pts);
            const vyn::RotatedRect r = zovcv::minAreaRect(ends);
            float score = static_cast<float>(pts.size());
            // Halving makes elongated parts fill 40% of their rectangle instead of 20% to pass the
            // next test: 900 points in 30 x 100 score 450, below the 600 needed.
            if (r.size.width > 2 * r.size.height || r.size.height > 2 * r.size.width) score /= 2;
            if (!(score >= 0.2f * r.size.width * r.size.height)) continue;
            const double minSide = 1.5 * blockSize;
            // A strict comparison keeps the lower label on a tie, as the map runs in label order.
            // At most one rectangle per region is written.
            if ((!chosen || score > bestScore) && r.size.height >= minSide && r.size.width >= minSide) {
                chosen = true;
                bestScore = score;
                best = r;
            }
        }
        if (chosen) appendRecord(best, x, y, 2.0f, out, count);
    }
}

void TwoDimCodeDetect::MorphologyROI(vyn::Mat_<float, 1>& magnitude, float* out, int& count) {
    const int m = std::min(scaledRows, scaledCols);
    // Below this, side would round down to 0 and the crop would be empty.
    if (3 * m < 5) return;
    const int side = 3 * m / 5;
    // Centres the square: a 320 x 240 scaled image gives side 144 at x = 88, y = 48.
    const int x = scaledCols / 2 - 3 * m / 10;
    const int y = scaledRows / 2 - 3 * m / 10;
    const int dk = std::max(3 * m / 320, 3), ek = std::max(side / 40, 3);
    vyn::Mat_<unsigned char, 1> mask = closedMask(magnitude, vyn::Rect(x, y, side, side), 36, vyn::THRESH_BINARY,
                                                  vyn::Size(dk, dk), vyn::Size(ek, ek));
    vyn::Mat_<int, 1> labels(mask.rows, mask.cols, 0);
    std::map<int, std::vector<vyn::Point2f>> parts;
    zovcv::getConnectedDomainPoint(mask, labels, parts);
    bool chosen = false;
    size_t bestCount = 0;
    vyn::RotatedRect best;
    for (auto& [label, pts] : parts) {
        if (pts.size() <= 3) continue;
        std::vector<vyn::Point2f> ends = rowEnds(pts);
            const vyn::RotatedRect r = zovcv::minAreaRect(ends);
        // Stricter than OutputResult: elongated parts are dropped outright and the rest must fill
        // half their rectangle.
        if (r.size.width > 2 * r.size.height || r.size.height > 2 * r.size.width) continue;
        if (!(static_cast<float>(pts.size()) >= 0.5f * r.size.width * r.size.height)) continue;
        // The 80-pixel minimum is measured at image scale, so with a scaleFactor of 2 a side of 40
        // here is enough.
        if ((!chosen || pts.size() > bestCount) && r.size.height * scaleFactor >= 80 &&
            r.size.width * scaleFactor >= 80) {
            chosen = true;
            bestCount = pts.size();
            best = r;
        }
    }
    // The negative kind tells this record from those of OutputResult, which carry 2.
    if (chosen) appendRecord(best, x, y, -2.0f, out, count);
}
