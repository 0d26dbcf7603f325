#pragma once
// An immutable polynomial over a GenericGF, coefficients highest degree first.

#include <vector>

#include "zxing/common/Array.h"
#include "zxing/common/Counted.h"

namespace zxing {

class GenericGF;

class GenericGFPoly : public Counted {
private:
    // Fields live for the whole process; a polynomial does not count them.
    GenericGF& field;
    ArrayRef<int> coefficients;

public:
    // Leading zeros are removed; an all-zero array gives the zero polynomial.
    GenericGFPoly(GenericGF& field, ArrayRef<int> coefficients);
    ~GenericGFPoly() override;

    ArrayRef<int> getCoefficients();
    int getDegree();
    bool isZero();
    // Coefficient of x^degree, for 0 <= degree <= getDegree().
    int getCoefficient(int degree);
    int evaluateAt(int a);
    Ref<GenericGFPoly> addOrSubtract(Ref<GenericGFPoly> other);
    Ref<GenericGFPoly> multiply(Ref<GenericGFPoly> other);
    Ref<GenericGFPoly> multiply(int scalar);
    Ref<GenericGFPoly> multiplyByMonomial(int degree, int coefficient);
    // Quotient first, then remainder.
    std::vector<Ref<GenericGFPoly>> divide(Ref<GenericGFPoly> other);
};

}  // namespace zxing
