/*
 * Builds the global and hybrid bitmaps from one source, which the decoding methods then share as
 * members, and supplies static helpers that touch no member. The threshold helper packs its output
 * into a bit matrix that decodeQRMulti installs in a bitmap before reading it. The point mapper
 * rewrites the result passed in, while the zoom calculation just reads its points and compares
 * their bounding box with a centred square.
 */
#include "zxing/DecodeProcessor.h"

#include <algorithm>
#include <cmath>

#include "zxing/DecodeHelpers.h"
#include "zxing/common/Exception.h"
#include "zxing/common/FloatToInt.h"
#include "zxing/imageoperation/ImageProcess.h"

namespace zxing {

using common::truncateToInt;

// detectBitmap starts empty and is filled by cropAndRotate, so region decoders test it before use.
DecodeProcessor::DecodeProcessor(const Ref<LuminanceSource>& src)
    : source(src),
      bitmap(detail::globalBitmap(src)),
      hybridBitmap(detail::hybridBitmapOf(src)),
      reuse(new ImageReuse()) {}

DecodeProcessor::~DecodeProcessor() {
    reuse.reset(nullptr);
    detectBitmap.reset(nullptr);
    hybridBitmap.reset(nullptr);
    bitmap.reset(nullptr);
    source.reset(nullptr);
}

Ref<BitMatrix> DecodeProcessor::adaptivebinary(const SharedArray<char>& grey, int width, int height) {
    // The largest odd block not above 45 that fits both sides.
    int block = 47;
    // The first pass tries 45; a shorter side of 20 ends at 19. The bound block > 1 stops the loop
    // for zero or negative sizes, which the next check rejects.
    do {
        block -= 2;
    } while ((width < block || height < block) && block > 1);
    // The product is taken in 64 bits so that large dimensions cannot overflow int and pass the
    // size test.
    if (!grey || width < 1 || height < 1 || static_cast<int64_t>(grey->size()) < static_cast<int64_t>(width) * height)
        throw IllegalArgumentException("Adaptive threshold needs a grey image.");
    // Height goes before width here, the reverse of this method's own order.
    SharedArray<char> thresholded = ImageProcess::adaptivebinary(grey, height, width, block);
    if (!thresholded) throw IllegalArgumentException("Adaptive threshold failed.");

    Ref<BitMatrix> matrix(new BitMatrix(width, height));
    const unsigned char* in = reinterpret_cast<const unsigned char*>(thresholded->data());
    int32_t* words = matrix->getBits()->data();
    const int rowSize = matrix->getRowSize();
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = in + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        // The input advances by bytes per row, the output by rowSize 32-bit words.
        int32_t* out = words + static_cast<std::size_t>(y) * static_cast<std::size_t>(rowSize);
        for (int x0 = 0; x0 < width; x0 += 32) {
            // The last word of a row may be partial: at width 70, x0 = 64 leaves n = 6, filling
            // bits 0 to 5 of word 2. The leftmost pixel takes the lowest bit.
            const int n = std::min(32, width - x0);
            uint32_t word = 0;
            for (int i = 0; i < n; ++i)
                if (row[x0 + i] == 0) word |= 1u << i;
            out[x0 >> 5] = static_cast<int32_t>(word);
        }
    }
    return matrix;
}

// Changes the result in place and returns the same reference. Scaling precedes the shift, so dx
// and dy are in full-image pixels: factor 2 with shift (10, 5) takes (30, 40) to (70, 85).
Ref<Result>& DecodeProcessor::correctResizeCropCornerPoints(Ref<Result>& result, float factor, int dx, int dy) {
    if (result.empty()) return result;
    ResultPoints& points = result->getResultPoints();
    if (points.empty() || points.size() != 4) return result;
    if (factor == 1.0f && dx == 0 && dy == 0) return result;
    ResultPoints mapped(4);
    for (int i = 0; i < 4; ++i) {
        const Ref<ResultPoint>& p = points[i];
        if (p.empty()) {
            // A missing point becomes the variant's origin, mapped, which keeps four entries in
            // order.
            mapped[i] = Ref<ResultPoint>(new ResultPoint(static_cast<float>(dx), static_cast<float>(dy)));
            continue;
        }
        mapped[i] = Ref<ResultPoint>(new ResultPoint(p->getX() * factor + static_cast<float>(dx),
                                                     p->getY() * factor + static_cast<float>(dy), p->getisPossible()));
    }
    result->clearPoints();
    result->addResultPoints(mapped);
    return result;
}

float DecodeProcessor::resultToZoom(int width, int height, ResultPoints& points) {
    if (points.empty() || points.size() < 3) return 1.0f;
    int possible = 0;
    for (int i = 0; i < points.size(); ++i)
        if (!points[i].empty() && points[i]->getisPossible()) ++possible;
    // The first three points must exist because the fourth corner is computed from them as a
    // parallelogram.
    if (possible < 2 || points[0].empty() || points[1].empty() || points[2].empty()) return 1.0f;

    const float x[4] = {points[0]->getX(), points[1]->getX(), points[2]->getX(),
                        points[0]->getX() + points[2]->getX() - points[1]->getX()};
    const float y[4] = {points[0]->getY(), points[1]->getY(), points[2]->getY(),
                        points[0]->getY() + points[2]->getY() - points[1]->getY()};
    const float minX = *std::min_element(x, x + 4);
    const float maxX = *std::max_element(x, x + 4);
    const float minY = *std::min_element(y, y + 4);
    const float maxY = *std::max_element(y, y + 4);

    // For 1000 x 800 the side is 560, giving left 220, top 120, right 780 and bottom 680.
    const int o = truncateToInt(static_cast<float>(std::min(width, height)) * 0.7f);
    const int left = (width - o) / 2;
    const int top = (height - o) / 2;
    const int right = left + o;
    const int bottom = top + o;
    const float l = static_cast<float>(left);
    const float t = static_cast<float>(top);
    const float r = static_cast<float>(right);
    const float b = static_cast<float>(bottom);

    // A code already reaching past the square on all four sides needs no zoom.
    if (minX < l && minY < t && maxX > r && maxY > b) return 1.0f;

    const float gaps[4] = {std::fabs(minX - l), std::fabs(maxX - r), std::fabs(minY - t), std::fabs(maxY - b)};
    // The side nearest its square edge sets the zoom, ties going left, right, top, bottom. In the
    // 1000 x 800 case, a box from (360, 220) to (620, 540) has its smallest gap, 100, at the top:
    // 280 / 180 = 1.56, times 0.9 gives 1.4.
    const float u = *std::min_element(gaps, gaps + 4);
    const float cx = (l + r) * 0.5f;
    const float cy = (t + b) * 0.5f;
    float w = 1.0f;
    if (std::fabs(gaps[0] - u) < 0.01)
        w = std::fabs(cx - l) / std::fabs(cx - minX);
    else if (std::fabs(gaps[1] - u) < 0.01)
        w = std::fabs(cx - r) / std::fabs(cx - maxX);
    else if (std::fabs(gaps[2] - u) < 0.01)
        w = std::fabs(cy - t) / std::fabs(cy - minY);
    else if (std::fabs(gaps[3] - u) < 0.01)
        w = std::fabs(cy - b) / std::fabs(cy - maxY);
    // The cap applies before the margin, so the result never exceeds 1.8.
    return std::min(w, 2.0f) * 0.9f;
}

// Completes a parallelogram; the second point is the corner opposite the new one. (10, 10), (10,
// 50), (60, 50) give (60, 10).
Ref<ResultPoint> DecodeProcessor::fourPoint(float x1, float y1, float x2, float y2, float x3, float y3) {
    return Ref<ResultPoint>(new ResultPoint(x1 + x3 - x2, y1 + y3 - y2));
}

}  // namespace zxing
