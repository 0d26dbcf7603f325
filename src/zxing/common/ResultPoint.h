#pragma once
// A point in image coordinates, as found by a detector.

#include <vector>

#include "zxing/common/Counted.h"

namespace zxing {

class ResultPoint : public Counted {
public:
    ResultPoint() = default;
    ResultPoint(float x, float y) : x(x), y(y) {}
    ResultPoint(float x, float y, int count) : x(x), y(y), count(count) {}
    ResultPoint(float x, float y, bool possible) : x(x), y(y), possible(possible) {}
    ResultPoint(int x, int y) : x(static_cast<float>(x)), y(static_cast<float>(y)) {}

    virtual float getX() const { return x; }
    virtual float getY() const { return y; }
    int getCount() const { return count; }
    bool getisPossible() const { return possible; }

    bool equals(const Ref<ResultPoint>& other) const;

    static float distance(const Ref<ResultPoint>& a, const Ref<ResultPoint>& b);
    static float distance(float x1, float x2, float y1, float y2);
    static float crossProductZ(const Ref<ResultPoint>& a, const Ref<ResultPoint>& b, const Ref<ResultPoint>& c);
    // Puts the point opposite the longest side in the middle and orders the
    // other two by orientation.
    static void orderBestPatterns(std::vector<Ref<ResultPoint>>& patterns);

protected:
    float x = 0.0f;
    float y = 0.0f;
    int count = 0;
    bool possible = false;
};

}  // namespace zxing
