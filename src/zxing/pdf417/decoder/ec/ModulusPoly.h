#pragma once
// Polynomials over ModulusGF, coefficients from the highest power down.
// Never changed once built: every operation returns a polynomial.

#include <utility>

#include "zxing/common/Array.h"
#include "zxing/common/Counted.h"

namespace zxing {
namespace pdf417 {
namespace decoder {
namespace ec {

class ModulusGF;

class ModulusPoly : public Counted {
public:
    // Drops leading zero coefficients; throws IllegalArgumentException
    // "no coefficients!" for an empty array.
    ModulusPoly(ModulusGF& field, ArrayRef<int> coefficients);
    ~ModulusPoly() override;

    ArrayRef<int> getCoefficients() { return coefficients; }
    int getDegree() const { return coefficients.size() - 1; }
    bool isZero() const { return coefficients[0] == 0; }
    int getCoefficient(int degree) const { return coefficients[coefficients.size() - 1 - degree]; }
    int evaluateAt(int a);
    Ref<ModulusPoly> add(Ref<ModulusPoly> other);
    Ref<ModulusPoly> subtract(Ref<ModulusPoly> other);
    Ref<ModulusPoly> multiply(Ref<ModulusPoly> other);
    Ref<ModulusPoly> negative();
    Ref<ModulusPoly> multiply(int scalar);
    Ref<ModulusPoly> multiplyByMonomial(int degree, int coefficient);
    // Quotient and remainder.
    std::pair<Ref<ModulusPoly>, Ref<ModulusPoly>> divide(Ref<ModulusPoly> other);

private:
    ModulusGF& field;
    ArrayRef<int> coefficients;
};

}  // namespace ec
}  // namespace decoder
}  // namespace pdf417
}  // namespace zxing
