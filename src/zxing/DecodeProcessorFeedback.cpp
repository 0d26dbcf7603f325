// Camera feedback of the decode processor: zoom factors from located codes
// and detected regions, and an exposure step from the brightness of the
// region crop.

#include <algorithm>
#include <cmath>

#include "zxing/DecodeProcessor.h"
#include "zxing/common/FloatToInt.h"

namespace zxing {

using common::truncateToInt;

namespace {

// A detection counts as confident above this score. Compared in single
// precision, so a score of exactly 0.4 does not count.
constexpr float kConfidentScore = 0.4f;

}  // namespace

float DecodeProcessor::resultToZoom2D(int width, int height, const ResultPoints& points) {
    if (points.empty() || points.size() < 3) return 1.0f;
    for (int i = 0; i < 3; ++i)
        if (points[i].empty()) return 1.0f;
    float minX = points[0]->getX();
    float maxX = minX;
    float minY = points[0]->getY();
    float maxY = minY;
    for (int i = 1; i < 3; ++i) {
        minX = std::min(minX, points[i]->getX());
        maxX = std::max(maxX, points[i]->getX());
        minY = std::min(minY, points[i]->getY());
        maxY = std::max(maxY, points[i]->getY());
    }

    const int side = truncateToInt(static_cast<float>(std::min(width, height)) * 0.7f);
    const int left = (width - side) / 2;
    const int top = (height - side) / 2;
    const float l = static_cast<float>(left);
    const float t = static_cast<float>(top);
    const float r = static_cast<float>(left + side);
    const float b = static_cast<float>(top + side);

    // Only a code lying wholly inside the centred square asks for zoom.
    if (!(minX >= l && minY >= t && maxX <= r && maxY <= b)) return 1.0f;

    const float mL = std::fabs(minX - l);
    const float mR = std::fabs(maxX - r);
    const float mT = std::fabs(minY - t);
    const float mB = std::fabs(maxY - b);
    const float q = std::min(std::min(mL, mR), std::min(mT, mB));
    const float cx = (l + r) * 0.5f;
    const float cy = (t + b) * 0.5f;
    float z = 1.0f;
    // q is the smallest of the four gaps, so one branch is taken; on a tie the order left, right,
    // top, bottom decides. The 1.2 scales that side of the box to 1.2 times the half-side of the
    // square.
    if (std::fabs(static_cast<double>(mL) - q) < 0.01)
        z = std::fabs(cx - l) * 1.2f / std::fabs(cx - minX);
    else if (std::fabs(static_cast<double>(mR) - q) < 0.01)
        z = std::fabs(cx - r) * 1.2f / std::fabs(cx - maxX);
    else if (std::fabs(static_cast<double>(mT) - q) < 0.01)
        z = std::fabs(cy - t) * 1.2f / std::fabs(cy - minY);
    else if (std::fabs(static_cast<double>(mB) - q) < 0.01)
        z = std::fabs(cy - b) * 1.2f / std::fabs(cy - maxY);
    // The cap comes before the 0.9, so the result never exceeds 1.8. It also absorbs the infinite
    // quotient of a box shrunk to the centre point.
    return std::min(z, 2.0f) * 0.9f;
}

// Only raises isNeedzoom and never lowers it, so a request made earlier is returned even when no
// region here qualifies. With several qualifying regions the last one sets zoomValueDL.
bool DecodeProcessor::detectZoom(RegionList& regions) {
    if (regions.empty()) return isNeedzoom;
    const int W = source->getWidth();
    const int H = source->getHeight();
    for (int i = 0; i < regions.size(); ++i) {
        const Ref<MultiDetectorResult>& region = regions[i];
        if (region.empty()) continue;
        const int label = truncateToInt(region->getReferenceBin());
        if (!(label == 1 || label == 2 || label == 3)) continue;
        if (!(region->getReferenceBinScore() > kConfidentScore)) continue;
        const float x = region->getRectLeftTopX();
        const float y = region->getRectLeftTopY();
        // Three corners are enough, as they give the same minima and maxima as all four.
        ResultPoints corners(3);
        corners[0] = Ref<ResultPoint>(new ResultPoint(x, y));
        corners[1] = Ref<ResultPoint>(new ResultPoint(x + region->getRectWidth(), y));
        corners[2] = Ref<ResultPoint>(new ResultPoint(x, y + region->getRectHeight()));
        const float z = resultToZoom2D(W, H, corners);
        if (z > 1.001f) {
            zoomValueDL = z;
            isNeedzoom = true;
        }
    }
    return isNeedzoom;
}

// Reports the first confident region centred in the middle of the picture, whatever its label, and
// an empty result if there is none. The result carries a brightness and an area, with format NONE.
Ref<Result> DecodeProcessor::adjustmentExposure(RegionList& regions, Ref<DecodeProcessor>& processor) {
    if (regions.empty() || processor.empty()) return Ref<Result>();
    const int W = processor->source->getWidth();
    const int H = processor->source->getHeight();
    for (int i = 0; i < regions.size(); ++i) {
        Ref<MultiDetectorResult> region = regions[i];
        if (region.empty()) continue;
        if (!(region->getReferenceBinScore() > kConfidentScore)) continue;
        const int cx = truncateToInt(region->getRotateRectCenterX());
        const int cy = truncateToInt(region->getRotateRectCenterY());
        // Both bounds are exclusive integer thirds: for W = 1000, cx must lie in 334 to 665.
        if (!(W / 3 < cx && cx < (2 * W) / 3 && H / 3 < cy && cy < (2 * H) / 3)) continue;
        const float luminance = getLuminance(processor->detectBitmap);
        Ref<Result> result(new Result(1.0f, NONE));
        result->setExposureAdjustmentValue(luminance);
        result->setDetectAreas(region);
        return result;
    }
    return Ref<Result>();
}

float DecodeProcessor::getLuminance(const Ref<BinaryBitmap>& image) {
    if (image.empty() || image->getBinarizer().empty()) return 1.0f;
    Ref<LuminanceSource> src = image->getLuminanceSource();
    if (src.empty()) return 1.0f;
    SharedArray<char> grey = src->getMatrix();
    const int w = image->getWidth();
    const int h = image->getHeight();
    // Widened before multiplying, so large dimensions cannot overflow int.
    const int64_t n = static_cast<int64_t>(w) * h;
    if (!grey || w < 1 || h < 1 || static_cast<int64_t>(grey->size()) < n) return 1.0f;
    // Read as unsigned, or bytes above 127 could count as negative.
    const unsigned char* px = reinterpret_cast<const unsigned char*>(grey->data());
    uint64_t sum = 0;
    for (int y = h / 4; y < (3 * h) / 4; ++y) {
        const unsigned char* row = px + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        for (int x = w / 4; x < (3 * w) / 4; ++x) sum += row[x];
    }
    // The loops cover about a quarter of the pixels but n counts them all, hence the factor 4. The
    // integer division comes first, so results move in steps of 4: 100 x 100 pixels of grey 130
    // sum to 325000, giving 32 and then 128.
    return 4.0f * static_cast<float>(sum / static_cast<uint64_t>(n));
}

}  // namespace zxing
