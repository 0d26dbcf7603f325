#pragma once
// Small helpers shared by the decode pipeline's roads: what a result holds,
// point scaling, the binarised bitmaps and the transform record.

#include <algorithm>
#include <cmath>

#include "zxing/common/Array.h"
#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/GlobalHistogramBinarizer.h"
#include "zxing/common/HybridBinarizer.h"
#include "zxing/common/LuminanceSource.h"
#include "zxing/common/Result.h"
#include "zxing/common/ResultPoint.h"

namespace zxing::detail {

// Whether the result was read (not only located).
inline bool hasText(const Ref<Result>& r) { return !r.empty() && !r->getText().empty(); }

inline int pointCount(const Ref<Result>& r) {
    if (r.empty() || r->getResultPoints().empty()) return 0;
    return r->getResultPoints().size();
}

// The bounds of a result's points, leaving out missing and non-finite ones;
// false when none is left.
inline bool pointBounds(const Ref<Result>& r, float& left, float& top, float& right, float& bottom) {
    if (pointCount(r) == 0) return false;
    const ResultPoints& points = r->getResultPoints();
    bool any = false;
    for (int i = 0; i < points.size(); ++i) {
        if (points[i].empty()) continue;
        const float x = points[i]->getX(), y = points[i]->getY();
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        if (!any) {
            left = right = x;
            top = bottom = y;
            any = true;
        }
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    return any;
}

// Replaces every point by (x * f + dx, y * f + dy), keeping its "possible"
// mark.
inline void movePoints(ResultPoints& points, float f, float dx, float dy) {
    if (points.empty()) return;
    for (int i = 0; i < points.size(); ++i) {
        Ref<ResultPoint> p = points[i];
        if (p.empty()) continue;
        points[i] = Ref<ResultPoint>(new ResultPoint(p->getX() * f + dx, p->getY() * f + dy, p->getisPossible()));
    }
}

// Replaces every point by (x * f, y * f), keeping its "possible" mark.
inline void scalePoints(ResultPoints& points, float f) { movePoints(points, f, 0.0f, 0.0f); }

// Moves every point into the picture of width x height, keeping its
// "possible" mark: the bar area of a one-dimensional code ends at the
// picture's edge at the latest, and bars that run off the picture or the
// whole pixels of a mapping back would put a corner a pixel or two outside.
inline void clampPointsToPicture(ResultPoints& points, int width, int height) {
    if (points.empty() || width < 1 || height < 1) return;
    const float maxX = static_cast<float>(width - 1), maxY = static_cast<float>(height - 1);
    for (int i = 0; i < points.size(); ++i) {
        Ref<ResultPoint> p = points[i];
        if (p.empty()) continue;
        const float x = p->getX(), y = p->getY();
        const float cx = x < 0.0f ? 0.0f : (x > maxX ? maxX : x);
        const float cy = y < 0.0f ? 0.0f : (y > maxY ? maxY : y);
        if (cx != x || cy != y) points[i] = Ref<ResultPoint>(new ResultPoint(cx, cy, p->getisPossible()));
    }
}

inline Ref<BinaryBitmap> globalBitmap(const Ref<LuminanceSource>& src) {
    return Ref<BinaryBitmap>(new BinaryBitmap(Ref<Binarizer>(new GlobalHistogramBinarizer(src))));
}

inline Ref<BinaryBitmap> hybridBitmapOf(const Ref<LuminanceSource>& src) {
    return Ref<BinaryBitmap>(new BinaryBitmap(Ref<Binarizer>(new HybridBinarizer(src))));
}

// A fresh record for the re-sampling transform: five zeros, then 1.
inline ArrayRef<double> newTransformRecord() {
    ArrayRef<double> record(6);
    record[5] = 1.0;
    return record;
}

}  // namespace zxing::detail
