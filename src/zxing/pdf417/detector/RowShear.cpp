#include "zxing/pdf417/detector/RowShear.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "zxing/pdf417/detector/GuardEdge.h"

namespace zxing {
namespace pdf417 {
namespace detector {

float RowShear::edgeSlope(const PDF417Vertices& v) {
    // Outer and inner edge of the start pattern, inner and outer edge of the
    // stop pattern: each a top and a bottom point.
    static constexpr int kEdges[4][2] = {{0, 1}, {4, 5}, {6, 7}, {2, 3}};
    float sum = 0;
    float weight = 0;
    for (const auto& e : kEdges) {
        if (e[1] >= v.size() || v[e[0]].empty() || v[e[1]].empty()) continue;
        const float dy = v[e[1]]->getY() - v[e[0]]->getY();
        if (dy < GuardEdge::kMinHeight) continue;
        sum += v[e[1]]->getX() - v[e[0]]->getX();
        weight += dy;
    }
    return weight > 0 ? sum / weight : 0.0f;
}

float RowShear::edgeSlope(const BitMatrix& matrix, const PDF417Vertices& v) {
    // The left edges of the start pattern's wide bar and of the stop
    // pattern's wide bar: white to black, nothing alike within reach.
    float weight = 0;
    float sum = 0;
    for (const auto& e : {std::pair<int, int>{0, 1}, std::pair<int, int>{6, 7}}) {
        if (e.second >= v.size() || v[e.first].empty() || v[e.second].empty()) continue;
        const GuardEdge one = GuardEdge::trace(matrix, v[e.first], v[e.second], 0);
        if (!one.fitted()) continue;
        sum += static_cast<float>(one.slope() * one.n);
        weight += static_cast<float>(one.n);
    }
    return weight > 0 ? sum / weight : edgeSlope(v);
}

RowShear::RowShear(Ref<BitMatrix> source, const PDF417Vertices& v, float edgeSlope) : slope(edgeSlope) {
    const int width = source->getWidth();
    const int height = source->getHeight();
    // A side without its guard pattern reaches to the image border, as in
    // the decoder's bounding box.
    const bool haveStart = v.size() >= 8 && !v[0].empty() && !v[1].empty();
    const bool haveStop = v.size() >= 8 && !v[2].empty() && !v[3].empty();
    const float minX = haveStart ? std::min(v[0]->getX(), v[1]->getX()) : 0.0f;
    const float maxX = haveStop ? std::max(v[2]->getX(), v[3]->getX()) : static_cast<float>(width - 1);
    centreX = (minX + maxX) / 2;
    // Vertical extent in the copy's rows, where the rows run level.
    float minY = static_cast<float>(height);
    float maxY = 0;
    for (int i = 0; i < v.size(); ++i) {
        if (v[i].empty()) continue;
        const float y = v[i]->getY() + slope * (v[i]->getX() - centreX);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    if (minY > maxY) minY = maxY = 0;
    // Room for the rows above and below the guard patterns the detector
    // did not follow, and for the quiet zone.
    const float padX = 16.0f + (maxX - minX) / 16;
    const float padY = 16.0f + (maxY - minY) / 2;
    left = std::max(0, static_cast<int>(std::floor(minX - padX)));
    const int right = std::min(width - 1, static_cast<int>(std::ceil(maxX + padX)));
    top = std::max(0, static_cast<int>(std::floor(minY - padY)));
    const int bottom = std::min(height - 1, static_cast<int>(std::ceil(maxY + padY)));
    const int outWidth = std::max(1, right - left + 1);
    const int outHeight = std::max(1, bottom - top + 1);
    // After the columns' shift the guard pattern edges still slant, by
    // slope / (1 + slope^2); each row's shift takes that out as well.
    columnSlope = slope / (1 + slope * slope);
    centreY = static_cast<float>(outHeight - 1) / 2;

    // Row offset of each source column.
    std::vector<int> rowOffset(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        rowOffset[static_cast<std::size_t>(x)] =
            top - static_cast<int>(std::lround(slope * (static_cast<float>(x) - centreX)));
    sheared = new BitMatrix(outWidth, outHeight);
    const BitMatrix& in = *source;
    BitMatrix& out = *sheared;
    for (int j = 0; j < outHeight; ++j) {
        const int shift = left + static_cast<int>(std::lround(columnSlope * (static_cast<float>(j) - centreY)));
        const int iBegin = std::max(0, -shift);
        const int iEnd = std::min(outWidth, width - shift);
        for (int i = iBegin; i < iEnd; ++i) {
            const int x = shift + i;
            const int y = rowOffset[static_cast<std::size_t>(x)] + j;
            if (y >= 0 && y < height && in.get(x, y)) out.set(i, j);
        }
    }
}

Ref<ResultPoint> RowShear::toSource(const Ref<ResultPoint>& p) const {
    if (p.empty()) return p;
    const float x = static_cast<float>(left) + p->getX() + columnSlope * (p->getY() - centreY);
    const float y = static_cast<float>(top) + p->getY() - slope * (x - centreX);
    return Ref<ResultPoint>(new ResultPoint(x, y));
}

}  // namespace detector
}  // namespace pdf417
}  // namespace zxing
