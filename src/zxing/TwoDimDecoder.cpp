/*
 * Prepares a located but unread code for a second reading and maps that reading's points back. The
 * enlargement is fixed first; centre, square and angle are then derived from the first three
 * located points and written into the transform record. The way back reads the same record, so it
 * has to be the one filled for that very image. With fewer than three points the image's own grey
 * bytes stand in, under their own size.
 */
#include "zxing/TwoDimDecoder.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "zxing/DecodeMultiCodes.h"
#include "zxing/common/Exception.h"
#include "zxing/common/FloatToInt.h"
#include "zxing/imageoperation/ImageProcess.h"

namespace zxing::common {

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

SharedArray<char> TwoDimDecoder::utilizePriorInformation(const Ref<BinaryBitmap>& image, DecodeHints hints,
                                                         const Ref<Result>& result, ArrayRef<int>& size,
                                                         ArrayRef<double>& transform) {
    if (image.empty()) return nullptr;
    const bool wanted = hints.containsFormat(QR_CODE) || hints.containsFormat(PDF_417);
    if (wanted && !result.empty() && result->getText().empty()) {
        // Enlarge so one module covers about three pixels, never shrink. The
        // module size is at least 1 for a located code; anything else (no
        // detection, or a value out of that range) stays within 1 .. 3.
        float factor = 3.0f / DecodeMultiCodes::modelSize;
        // Written as a negated test so that a NaN factor also becomes 1. A module size of 2 gives
        // 1.5, one of 4 gives 0.75 and so 1, and 0 gives infinity, which the next line cuts to 3.
        if (!(factor >= 1.0f)) factor = 1.0f;
        if (factor > 3.0f) factor = 3.0f;
        // Has to be set before getCodeROI runs, which sizes its output by this factor.
        transform[5] = static_cast<double>(factor);

        // getCodeROI takes the size as a shared array, so it is copied in and back out. If the
        // call throws, the caller's size keeps its old values.
        SharedArray<int> dims = makeSharedArray<int>(2);
        (*dims)[0] = size[0];
        (*dims)[1] = size[1];
        SharedArray<char> grey = getCodeROI(image, result->getResultPoints(), transform, dims);
        size[0] = (*dims)[0];
        size[1] = (*dims)[1];
        return grey;
    }
    // The transform stays untouched here, so with a fresh record getOriginalPoints merely rounds
    // the points to whole pixels.
    size[0] = image->getWidth();
    size[1] = image->getHeight();
    return image->getSource();
}

SharedArray<char> TwoDimDecoder::getCodeROI(const Ref<BinaryBitmap>& image, const ResultPoints& points,
                                            ArrayRef<double>& transform, const SharedArray<int>& dims) {
    const int W = image->getWidth();
    const int H = image->getHeight();
    auto whole = [&] {
        (*dims)[0] = W;
        (*dims)[1] = H;
        return image->getSource();
    };

    std::vector<Ref<ResultPoint>> present;
    if (!points.empty())
        for (int i = 0; i < points.size(); ++i)
            if (!points[i].empty()) present.push_back(points[i]);
    if (present.size() < 3) return whole();

    int minX = W;
    int minY = H;
    int maxX = 0;
    int maxY = 0;
    for (const auto& p : present) {
        const int x = truncateToInt(p->getX());
        const int y = truncateToInt(p->getY());
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }

    // The geometry below takes p0 and p2 as the ends of the code's diagonal and p1 as the corner
    // between them, so the order of the points matters. Further points can only widen the square.
    const Ref<ResultPoint>& p0 = present[0];
    const Ref<ResultPoint>& p1 = present[1];
    const Ref<ResultPoint>& p2 = present[2];
    for (const Ref<ResultPoint>* p : {&p0, &p1, &p2}) {
        const float x = (*p)->getX();
        const float y = (*p)->getY();
        if (x < 0 || y < 0 || x > static_cast<float>(W) || y > static_cast<float>(H)) {
            (*dims)[0] = W;
            (*dims)[1] = H;
        }
    }

    const int cx = truncateToInt(p0->getX() + p2->getX()) / 2;
    const int cy = truncateToInt(p0->getY() + p2->getY()) / 2;
    // The square's side is twice the larger extent, which leaves a margin around the points.
    // Points (100,300), (100,100) and (300,100) give the centre (200,200), half 200 and a square
    // from (0,0) with side 400.
    const float half = static_cast<float>(std::max(maxX - minX, maxY - minY));
    const int side = 2 * truncateToInt(half);

    const int roiLeft = std::max(truncateToInt(static_cast<float>(cx) - half), 0);
    const int roiTop = std::max(truncateToInt(static_cast<float>(cy) - half), 0);
    // The sum is made in 64 bits so that it cannot overflow. A square reaching past the right or
    // bottom edge is cut there, while one starting before 0 was shifted inwards with its side
    // unchanged.
    const int roiWidth = (static_cast<int64_t>(roiLeft) + side > W) ? W - roiLeft : side;
    const int roiHeight = (static_cast<int64_t>(roiTop) + side > H) ? H - roiTop : side;
    // Also reached when the points coincide, as the side is then 0.
    if (roiWidth < 1 || roiHeight < 1) throw IllegalArgumentException("Code square lies outside the image.");
    Ref<BinaryBitmap> roi = image->crop(roiLeft, roiTop, roiWidth, roiHeight);

    // An upright code has p1 straight above p0: the direction is -90 degrees, and adding 90 gives
    // a rotation of 0.
    const float angle = std::atan2(p1->getY() - p0->getY(), p1->getX() - p0->getX());
    transform[0] += static_cast<double>(angle) * 180.0 / kPi + 90.0;
    transform[1] = roiLeft;
    transform[2] = roiTop;
    transform[3] = roiWidth;
    transform[4] = roiHeight;

    // The output is the bounding box of the turned square, so no corner is lost. A 400 by 400
    // square with factor 1 needs 400 by 400 at 0 degrees but 565 by 565 at 45.
    const double theta = transform[0] * kPi / 180.0;
    const double s = std::sin(theta);
    const double c = std::cos(theta);
    (*dims)[0] = truncateToInt(transform[5] * (std::fabs(s) * roiHeight + std::fabs(c) * roiWidth));
    (*dims)[1] = truncateToInt(transform[5] * (std::fabs(s) * roiWidth + std::fabs(c) * roiHeight));

    SharedArray<char> rotated =
        ImageProcess::imageRotate(roi->getSource(), roiHeight, roiWidth, dims, transform[0], transform[5]);
    if (rotated) return rotated;
    return whole();
}

ResultPoints TwoDimDecoder::getOriginalPoints(const ResultPoints& points, int width, int height,
                                              const ArrayRef<double>& transform) {
    if (points.empty()) return ResultPoints();
    // A record without a square has width and height 0; the caller's size then takes their place.
    int w = truncateToInt(transform[3]);
    int h = truncateToInt(transform[4]);
    if (w == 0) w = width;
    if (h == 0) h = height;
    const double scale = transform[5];
    const double theta = transform[0] * kPi / 180.0;
    const double a = scale * std::cos(theta);
    const double b = scale * std::sin(theta);
    // Turning about the origin moves part of the square to negative coordinates; tx and ty are the
    // shifts that bring its smallest x and y back to 0.
    const double tx = ((std::fabs(b) - b) * h + (std::fabs(a) - a) * w) / 2.0;
    const double ty = ((std::fabs(a) - a) * h + (b + std::fabs(b)) * w) / 2.0;
    const double norm = a * a + b * b;
    const int offX = truncateToInt(transform[1]);
    const int offY = truncateToInt(transform[2]);

    ResultPoints out(points.size());
    for (int i = 0; i < points.size(); ++i) {
        const Ref<ResultPoint>& p = points[i];
        // A default point keeps the output's indices in step with the input. A norm of 0 means a
        // factor of 0, which cannot be inverted.
        if (p.empty() || norm == 0.0) {
            out[i] = Ref<ResultPoint>(new ResultPoint());
            continue;
        }
        const double dx = p->getX() - tx;
        const double dy = p->getY() - ty;
        // Inverse of the rotation and scaling of the prepared image.
        const double u = (a * dx - b * dy) / norm;
        // Without rotation b is 0 and cannot divide, so v comes from dy. With factor 2, angle 0
        // and a square at (50,20), the point (30,40) gives u = 15 and v = 20, hence (65,40).
        const double v = (b == 0.0) ? dy / a : (dx - a * u) / b;
        const float ru = std::round(static_cast<float>(u));
        const float rv = std::round(static_cast<float>(v));
        out[i] = Ref<ResultPoint>(new ResultPoint(ru + static_cast<float>(offX), rv + static_cast<float>(offY),
                                                  p->getisPossible()));
    }
    return out;
}

// As y grows downwards, a q straight below p gives plus pi / 2.
float TwoDimDecoder::getAngle(const Ref<ResultPoint>& p, const Ref<ResultPoint>& q) {
    return std::atan2(q->getY() - p->getY(), q->getX() - p->getX());
}

}  // namespace zxing::common
