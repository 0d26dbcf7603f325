/*
 * Measures distances between points and the turn of three points, and uses both to put three
 * patterns into a fixed order: the longest side picks the middle point, then the sign of the cross
 * product settles which end comes first.
 */
#include "zxing/common/ResultPoint.h"

#include <cmath>

namespace zxing {

bool ResultPoint::equals(const Ref<ResultPoint>& other) const { return x == other->getX() && y == other->getY(); }

float ResultPoint::distance(const Ref<ResultPoint>& a, const Ref<ResultPoint>& b) {
    float dx = a->x - b->x;
    float dy = a->y - b->y;
    return std::sqrt(dx * dx + dy * dy);
}

float ResultPoint::distance(float x1, float x2, float y1, float y2) {
    float dx = x1 - x2;
    float dy = y1 - y2;
    return std::sqrt(dx * dx + dy * dy);
}

float ResultPoint::crossProductZ(const Ref<ResultPoint>& a, const Ref<ResultPoint>& b, const Ref<ResultPoint>& c) {
    float bX = b->getX();
    float bY = b->getY();
    return ((c->getX() - bX) * (a->getY() - bY)) - ((c->getY() - bY) * (a->getX() - bX));
}

// Needs at least three patterns, since 0, 1 and 2 are indexed without a test.
void ResultPoint::orderBestPatterns(std::vector<Ref<ResultPoint>>& patterns) {
    auto dist = [](const Ref<ResultPoint>& p, const Ref<ResultPoint>& q) {
        return distance(p->getX(), q->getX(), p->getY(), q->getY());
    };
    float d01 = dist(patterns[0], patterns[1]);
    float d12 = dist(patterns[1], patterns[2]);
    float d02 = dist(patterns[0], patterns[2]);

    Ref<ResultPoint> a, b, c;
    if (d12 >= d01 && d12 >= d02) {
        b = patterns[0];
        a = patterns[1];
        c = patterns[2];
    } else if (d02 >= d12 && d02 >= d01) {
        b = patterns[1];
        a = patterns[0];
        c = patterns[2];
    } else {
        b = patterns[2];
        a = patterns[0];
        c = patterns[1];
    }
    // With b at (0,0), a at (0,1) and c at (1,0) the product is 1 and the order stays; with a and
    // c exchanged it is -1 and they are swapped. Collinear points give 0 and stay.
    if (crossProductZ(a, b, c) < 0.0f) std::swap(a, c);
    patterns[0] = a;
    patterns[1] = b;
    patterns[2] = c;
}

}  // namespace zxing
