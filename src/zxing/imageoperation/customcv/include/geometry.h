#pragma once
// Point-set geometry of the region detectors: convex hull, minimum-area
// rectangle, rotated rectangles and the 4-connected components of a mask.
//
//   vyn::Mat_<float, 2> hull = zovcv::convexHull(points, true, false);  // n x 1, (x, y) per row
//   vyn::RotatedRect r = zovcv::minAreaRect(points);                   // angle in degrees
//   vyn::Rect box = r.boundingRect();
//   std::map<int, std::vector<vyn::Point2f>> parts;
//   vyn::Mat_<int, 1> labels(mask.rows, mask.cols, 0);
//   zovcv::getConnectedDomainPoint(mask, labels, parts);
//
// Hull and rectangle work on the points truncated to integers. Fewer than 3
// points throw VYNAssertException.

#include <map>
#include <vector>

#include "zxing/imageoperation/customcv/include/core.h"

namespace vyn {

// Centre, size and angle (degrees); width runs along the angle's direction.
class RotatedRect {
public:
    RotatedRect() : center(0.f, 0.f), size(0.f, 0.f), angle(0.f) {}
    RotatedRect(const Point_<float>& c, const Size_<float>& s, float a) : center(c), size(s), angle(a) {}
    // The four corners, in the order bottom-left, top-left, top-right,
    // bottom-right of the unrotated rectangle (y down: p0 has the larger y).
    void points(Point_<float> pts[4]) const;
    // Smallest integer rectangle holding the corners.
    Rect_<int> boundingRect() const;

    Point_<float> center;
    Size_<float> size;
    float angle;
};

}  // namespace vyn

namespace zovcv {

// Orders point pointers by x, then y, then address (input position).
template <typename T>
struct CHullCmpPoints {
    bool operator()(const vyn::Point_<T>* p1, const vyn::Point_<T>* p2) const {
        if (p1->x != p2->x) return p1->x < p2->x;
        if (p1->y != p2->y) return p1->y < p2->y;
        return p1 < p2;
    }
};

// One monotone chain of the hull over sorted pointers array[start .. end];
// returns the number of stack entries of the chain.
template <typename T, typename DotT>
int Sklansky_(vyn::Point_<T>** array, int start, int end, int* stack, int nsign, int sign2);

// The hull of the points (at least 3) truncated to integers, one point per
// row; clockwise in image coordinates (y down: counter-clockwise on paper)
// when clockwise is true. floatScan selects a chain scan in floating point.
vyn::Mat_<float, 2> convexHull(std::vector<vyn::Point_<float>>& points, bool clockwise = true, bool floatScan = false);

// Smallest-area enclosing rectangle (rotating calipers over the hull).
vyn::RotatedRect minAreaRect(std::vector<vyn::Point_<float>>& points);

// 4-connected components of the nonzero pixels of mask. labels (mask's size,
// zero-filled, dense) receives 1, 2, ... in scan order; the points of each
// component are appended to parts[label] in row order.
void getConnectedDomainPoint(vyn::Mat_<unsigned char, 1>& mask, vyn::Mat_<int, 1>& labels,
                             std::map<int, std::vector<vyn::Point_<float>>>& parts);

}  // namespace zovcv
