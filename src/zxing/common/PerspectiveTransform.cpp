/*
 * Maps points between quadrilaterals with a 3 × 3 projective matrix, and separately through a
 * rational formula with squared terms. A mapping between two quadrilaterals is composed by way of
 * the unit square, and transformPoints then applies it to x, y pairs in place. The matrix lives in
 * the m fields and the second formula reads the q fields, so perspectiveTransformQuad changes what
 * transformPointsQuad does and leaves transformPoints alone.
 */
#include "zxing/common/PerspectiveTransform.h"

namespace zxing {

// Arguments come row by row: the first row produces x, the second y, and the third the divisor
// shared by both.
PerspectiveTransform::PerspectiveTransform(float a11, float a12, float a13, float a21, float a22, float a23, float a31,
                                           float a32, float a33)
    : m11(a11),
      m21(a21),
      m31(a31),
      m12(a12),
      m22(a22),
      m32(a32),
      m13(a13),
      m23(a23),
      m33(a33),
      q0(a11),
      q1(a12),
      q2(a13),
      q3(a21),
      q4(a22),
      q5(a23),
      q6(a31),
      q7(a32),
      q8(a33),
      q9(0.0f),
      q10(0.0f),
      q11(0.0f),
      q12(0.0f),
      q13(0.0f) {}

PerspectiveTransform::~PerspectiveTransform() = default;

// Corners correspond by position, so both quadrilaterals must be listed in the same order around
// their outline.
Ref<PerspectiveTransform> PerspectiveTransform::quadrilateralToQuadrilateral(float x0, float y0, float x1, float y1,
                                                                             float x2, float y2, float x3, float y3,
                                                                             float x0p, float y0p, float x1p, float y1p,
                                                                             float x2p, float y2p, float x3p,
                                                                             float y3p) {
    Ref<PerspectiveTransform> qToS(quadrilateralToSquare(x0, y0, x1, y1, x2, y2, x3, y3));
    Ref<PerspectiveTransform> sToQ(squareToQuadrilateral(x0p, y0p, x1p, y1p, x2p, y2p, x3p, y3p));
    // The right-hand factor acts first: a point goes to the unit square, then on to the target.
    // Swapping the factors would give a different mapping.
    return sToQ->times(qToS);
}

// Sends (0,0), (1,0), (1,1) and (0,1) to corners 0, 1, 2 and 3 in that order.
Ref<PerspectiveTransform> PerspectiveTransform::squareToQuadrilateral(float x0, float y0, float x1, float y1, float x2,
                                                                      float y2, float x3, float y3) {
    float dx3 = x0 - x1 + x2 - x3;
    float dy3 = y0 - y1 + y2 - y3;
    // Both sums are zero exactly when the corners form a parallelogram, as with (0,0), (2,0),
    // (3,1), (1,1). The mapping is then affine, the third row is 0, 0, 1, and no division is
    // needed.
    if (dx3 == 0.0f && dy3 == 0.0f) {
        return Ref<PerspectiveTransform>(
            new PerspectiveTransform(x1 - x0, x2 - x1, x0, y1 - y0, y2 - y1, y0, 0.0f, 0.0f, 1.0f));
    }
    float dx1 = x1 - x2;
    float dx2 = x3 - x2;
    float dy1 = y1 - y2;
    float dy2 = y3 - y2;
    // This is the cross product of the two edges meeting at corner 2, so it is zero when corners
    // 1, 2 and 3 lie on one line; the mapping needs them not to.
    float denominator = dx1 * dy2 - dx2 * dy1;
    // For corners (0,0), (4,0), (3,2), (1,2), dx3 is -2, dy3 is 0 and the denominator is -4,
    // giving a31 = 0 and a32 = 1. The point (1,1) then has divisor 2 and lands on (6/2, 4/2) =
    // (3,2), corner 2.
    float a31 = (dx3 * dy2 - dx2 * dy3) / denominator;
    float a32 = (dx1 * dy3 - dx3 * dy1) / denominator;
    return Ref<PerspectiveTransform>(new PerspectiveTransform(
        x1 - x0 + a31 * x1, x3 - x0 + a32 * x3, x0, y1 - y0 + a31 * y1, y3 - y0 + a32 * y3, y0, a31, a32, 1.0f));
}

Ref<PerspectiveTransform> PerspectiveTransform::quadrilateralToSquare(float x0, float y0, float x1, float y1, float x2,
                                                                      float y2, float x3, float y3) {
    // The adjoint serves as the inverse: it differs from it by a constant factor, which cancels
    // when transformPoints divides by the third row.
    return squareToQuadrilateral(x0, y0, x1, y1, x2, y2, x3, y3)->buildAdjoint();
}

Ref<PerspectiveTransform> PerspectiveTransform::buildAdjoint() {
    return Ref<PerspectiveTransform>(
        new PerspectiveTransform(m22 * m33 - m23 * m32, m13 * m32 - m12 * m33, m12 * m23 - m13 * m22,  //
                                 m23 * m31 - m21 * m33, m11 * m33 - m13 * m31, m13 * m21 - m11 * m23,  //
                                 m21 * m32 - m22 * m31, m12 * m31 - m11 * m32, m11 * m22 - m12 * m21));
}

// Ordinary matrix product, this × o, returned as a new transform; neither operand changes.
Ref<PerspectiveTransform> PerspectiveTransform::times(Ref<PerspectiveTransform> o) {
    return Ref<PerspectiveTransform>(new PerspectiveTransform(m11 * o->m11 + m12 * o->m21 + m13 * o->m31,  //
                                                              m11 * o->m12 + m12 * o->m22 + m13 * o->m32,  //
                                                              m11 * o->m13 + m12 * o->m23 + m13 * o->m33,  //
                                                              m21 * o->m11 + m22 * o->m21 + m23 * o->m31,  //
                                                              m21 * o->m12 + m22 * o->m22 + m23 * o->m32,  //
                                                              m21 * o->m13 + m22 * o->m23 + m23 * o->m33,  //
                                                              m31 * o->m11 + m32 * o->m21 + m33 * o->m31,  //
                                                              m31 * o->m12 + m32 * o->m22 + m33 * o->m32,  //
                                                              m31 * o->m13 + m32 * o->m23 + m33 * o->m33));
}

void PerspectiveTransform::transformPoints(SmartArray<float>& points) {
    // Whole pairs only: a trailing unpaired value is left alone.
    const int max = points.size_ - 1;
    float* p = points.data();
    for (int i = 0; i < max; i += 2) {
        // Both inputs are saved before p[i] is overwritten, because the new y also depends on the
        // old x.
        float x = p[i];
        float y = p[i + 1];
        float denominator = m33 + (m31 * x + m32 * y);
        p[i] = (m13 + (m11 * x + m12 * y)) / denominator;
        p[i + 1] = (m23 + (m21 * x + m22 * y)) / denominator;
    }
}

// Points are replaced in place, pair by pair, and a trailing unpaired value is left alone.
void PerspectiveTransform::transformPointsQuad(SmartArray<float>& points) {
    const int max = points.size_ - 1;
    float* p = points.data();
    for (int i = 0; i < max; i += 2) {
        float x = p[i];
        float y = p[i + 1];
        // The constant term is fixed at 1, so with q10 to q13 all zero the divisor is 1 and the
        // result is a plain quadratic polynomial.
        float denominator = (q10 * x + q11 * y + q12 * x * x + q13 * y * y) + 1.0f;
        p[i] = (q4 + (q0 * x + q1 * y + q2 * x * x + q3 * y * y)) / denominator;
        p[i + 1] = (q9 + (q5 * x + q6 * y + q7 * x * x + q8 * y * y)) / denominator;
    }
}

// c0 to c3 weigh x, y, x² and y² for the new x and c4 is its offset; c5 to c9 do the same for the
// new y, and c10 to c13 weigh the divisor.
void PerspectiveTransform::perspectiveTransformQuad(float c0, float c1, float c2, float c3, float c4, float c5,
                                                    float c6, float c7, float c8, float c9, float c10, float c11,
                                                    float c12, float c13) {
    q0 = c0;
    q1 = c1;
    q2 = c2;
    q3 = c3;
    q4 = c4;
    q5 = c5;
    q6 = c6;
    q7 = c7;
    q8 = c8;
    q9 = c9;
    q10 = c10;
    q11 = c11;
    q12 = c12;
    q13 = c13;
}

// Each printed line is a column of the matrix, so the offsets m13 and m23 appear on the last line.
std::ostream& operator<<(std::ostream& out, const PerspectiveTransform& pt) {
    out << pt.m11 << ", " << pt.m21 << ", " << pt.m31 << ", \n";
    out << pt.m12 << ", " << pt.m22 << ", " << pt.m32 << ", \n";
    out << pt.m13 << ", " << pt.m23 << ", " << pt.m33 << "\n";
    return out;
}

}  // namespace zxing
