#pragma once
// Maps points from a symbol's module grid into the image, through a 3x3
// projective matrix M or through a 14-coefficient quadratic rational model.

#include <ostream>

#include "zxing/common/Array.h"
#include "zxing/common/Counted.h"

namespace zxing {

class PerspectiveTransform : public Counted {
private:
    // M stored column by column: (x, y) maps to
    // ((m11 x + m12 y + m13) / w, (m21 x + m22 y + m23) / w), w = m31 x + m32 y + m33.
    float m11, m21, m31, m12, m22, m32, m13, m23, m33;
    // Quadratic model: x' = (q0 x + q1 y + q2 x^2 + q3 y^2 + q4) / d,
    // y' = (q5 x + q6 y + q7 x^2 + q8 y^2 + q9) / d,
    // d = q10 x + q11 y + q12 x^2 + q13 y^2 + 1. Until coefficients are
    // stored, q0..q8 hold M row by row and q9..q13 are 0.
    float q0, q1, q2, q3, q4, q5, q6, q7, q8, q9, q10, q11, q12, q13;

public:
    // M row by row.
    PerspectiveTransform(float m11, float m12, float m13, float m21, float m22, float m23, float m31, float m32,
                         float m33);
    ~PerspectiveTransform() override;

    static Ref<PerspectiveTransform> quadrilateralToQuadrilateral(float x0, float y0, float x1, float y1, float x2,
                                                                  float y2, float x3, float y3, float x0p, float y0p,
                                                                  float x1p, float y1p, float x2p, float y2p, float x3p,
                                                                  float y3p);
    // Unit square corners (0,0), (1,0), (1,1), (0,1) onto the four points.
    static Ref<PerspectiveTransform> squareToQuadrilateral(float x0, float y0, float x1, float y1, float x2, float y2,
                                                           float x3, float y3);
    // The reverse of squareToQuadrilateral, as an adjugate (not normalised).
    static Ref<PerspectiveTransform> quadrilateralToSquare(float x0, float y0, float x1, float y1, float x2, float y2,
                                                           float x3, float y3);

    Ref<PerspectiveTransform> buildAdjoint();
    // this * other: other's mapping is applied first.
    Ref<PerspectiveTransform> times(Ref<PerspectiveTransform> other);

    // Maps x, y pairs in place through M.
    void transformPoints(SmartArray<float>& points);
    // Maps x, y pairs in place through the quadratic model.
    void transformPointsQuad(SmartArray<float>& points);
    void perspectiveTransformQuad(float c0, float c1, float c2, float c3, float c4, float c5, float c6, float c7,
                                  float c8, float c9, float c10, float c11, float c12, float c13);

    friend std::ostream& operator<<(std::ostream& out, const PerspectiveTransform& pt);
};

std::ostream& operator<<(std::ostream& out, const PerspectiveTransform& pt);

}  // namespace zxing
