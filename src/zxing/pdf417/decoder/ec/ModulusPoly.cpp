/*
 * Does polynomial arithmetic by walking coefficient arrays and leaving each single sum or product
 * to the field. Results built from a new array pass through the constructor, which trims leading
 * zeros, so the degree can be read from the array length and zero is recognised by its first
 * coefficient. Subtraction is built on negation and addition, and division on monomial products
 * and subtraction. Operands must refer to the very same field object, as addresses are compared,
 * not moduli.
 */
#include "zxing/pdf417/decoder/ec/ModulusPoly.h"

#include "zxing/common/Exception.h"
#include "zxing/pdf417/decoder/ec/ModulusGF.h"

namespace zxing {
namespace pdf417 {
namespace decoder {
namespace ec {

ModulusPoly::ModulusPoly(ModulusGF& field, ArrayRef<int> coefficients) : field(field) {
    const int length = coefficients.size();
    if (length == 0) throw IllegalArgumentException("no coefficients!");
    if (length > 1 && coefficients[0] == 0) {
        int firstNonZero = 1;
        while (firstNonZero < length && coefficients[firstNonZero] == 0) ++firstNonZero;
        // A run of nothing but zeros shrinks to a single 0, so the zero polynomial has degree 0
        // and never an empty array.
        if (firstNonZero == length) {
            ArrayRef<int> zeroCoefficients(1);
            zeroCoefficients[0] = 0;
            this->coefficients = zeroCoefficients;
        } else {
            ArrayRef<int> trimmed(length - firstNonZero);
            for (int i = 0; i < trimmed.size(); ++i) trimmed[i] = coefficients[firstNonZero + i];
            this->coefficients = trimmed;
        }
    } else {
        this->coefficients = coefficients;
    }
}

ModulusPoly::~ModulusPoly() = default;

int ModulusPoly::evaluateAt(int a) {
    const int size = coefficients.size();
    if (a == 0) return getCoefficient(0);
    if (a == 1) {
        int result = 0;
        for (int i = 0; i < size; ++i) result = field.add(result, coefficients[i]);
        return result;
    }
    // Horner's scheme: for coefficients 2, 3, 4 at 5 the result goes 2, then 2 * 5 + 3 = 13, then
    // 13 * 5 + 4 = 69, reduced by the field at each step.
    int result = coefficients[0];
    for (int i = 1; i < size; ++i) result = field.add(field.multiply(a, result), coefficients[i]);
    return result;
}

Ref<ModulusPoly> ModulusPoly::add(Ref<ModulusPoly> other) {
    if (&field != &other->field) throw IllegalArgumentException("ModulusPolys do not have same ModulusGF field");
    if (isZero()) return other;
    if (other->isZero()) return Ref<ModulusPoly>(this);
    ArrayRef<int> smaller = coefficients;
    ArrayRef<int> larger = other->coefficients;
    if (smaller.size() > larger.size()) std::swap(smaller, larger);
    ArrayRef<int> sum(larger.size());
    // Arrays start at the highest power, so the shorter one lines up with the end of the longer.
    // Adding {1, 2} to {3, 4, 5} copies the 3 and gives {3, 5, 7}.
    const int lengthDiff = larger.size() - smaller.size();
    for (int i = 0; i < lengthDiff; ++i) sum[i] = larger[i];
    for (int i = lengthDiff; i < larger.size(); ++i) sum[i] = field.add(smaller[i - lengthDiff], larger[i]);
    return Ref<ModulusPoly>(new ModulusPoly(field, sum));
}

Ref<ModulusPoly> ModulusPoly::subtract(Ref<ModulusPoly> other) {
    if (&field != &other->field) throw IllegalArgumentException("ModulusPolys do not have same ModulusGF field");
    if (other->isZero()) return Ref<ModulusPoly>(this);
    return add(other->negative());
}

Ref<ModulusPoly> ModulusPoly::multiply(Ref<ModulusPoly> other) {
    if (&field != &other->field) throw IllegalArgumentException("ModulusPolys do not have same ModulusGF field");
    if (isZero() || other->isZero()) return field.getZero();
    ArrayRef<int> a = coefficients;
    ArrayRef<int> b = other->coefficients;
    ArrayRef<int> product(a.size() + b.size() - 1);
    for (int i = 0; i < a.size(); ++i)
        for (int j = 0; j < b.size(); ++j) product[i + j] = field.add(product[i + j], field.multiply(a[i], b[j]));
    return Ref<ModulusPoly>(new ModulusPoly(field, product));
}

Ref<ModulusPoly> ModulusPoly::negative() {
    const int size = coefficients.size();
    ArrayRef<int> negated(size);
    // A coefficient c becomes 929 - c in the PDF417 field, and the field's final modulo keeps 0 at
    // 0.
    for (int i = 0; i < size; ++i) negated[i] = field.subtract(0, coefficients[i]);
    return Ref<ModulusPoly>(new ModulusPoly(field, negated));
}

Ref<ModulusPoly> ModulusPoly::multiply(int scalar) {
    if (scalar == 0) return field.getZero();
    if (scalar == 1) return Ref<ModulusPoly>(this);
    const int size = coefficients.size();
    ArrayRef<int> product(size);
    for (int i = 0; i < size; ++i) product[i] = field.multiply(coefficients[i], scalar);
    return Ref<ModulusPoly>(new ModulusPoly(field, product));
}

Ref<ModulusPoly> ModulusPoly::multiplyByMonomial(int degree, int coefficient) {
    if (degree < 0) throw IllegalArgumentException("negative degree!");
    if (coefficient == 0) return field.getZero();
    const int size = coefficients.size();
    // The extra low entries are never written and must start at zero: {2, 3} times 4x^2 becomes
    // {8, 12, 0, 0}.
    ArrayRef<int> product(size + degree);
    for (int i = 0; i < size; ++i) product[i] = field.multiply(coefficients[i], coefficient);
    return Ref<ModulusPoly>(new ModulusPoly(field, product));
}

// Long division. Dividing {1, 3, 2} by {1, 1} first takes away {1, 1, 0}, leaving {2, 2}, then
// takes away {2, 2}, giving quotient {1, 2} and remainder {0}.
std::pair<Ref<ModulusPoly>, Ref<ModulusPoly>> ModulusPoly::divide(Ref<ModulusPoly> other) {
    if (&field != &other->field) throw IllegalArgumentException("ModulusPolys do not have same ModulusGF field");
    if (other->isZero()) throw IllegalArgumentException("Divide by 0");
    Ref<ModulusPoly> quotient = field.getZero();
    Ref<ModulusPoly> remainder(this);
    const int denominatorLeadingTerm = other->getCoefficient(other->getDegree());
    const int inverseDenominatorLeadingTerm = field.inverse(denominatorLeadingTerm);
    // Each round cancels the leading term, and trimming then lowers the degree, so the loop moves
    // forward. The zero test is needed for a constant divisor: a zero remainder also has degree 0
    // and would keep the loop going.
    while (remainder->getDegree() >= other->getDegree() && !remainder->isZero()) {
        const int degreeDifference = remainder->getDegree() - other->getDegree();
        const int scale = field.multiply(remainder->getCoefficient(remainder->getDegree()), inverseDenominatorLeadingTerm);
        Ref<ModulusPoly> term = other->multiplyByMonomial(degreeDifference, scale);
        Ref<ModulusPoly> iterationQuotient = field.buildMonomial(degreeDifference, scale);
        quotient = quotient->add(iterationQuotient);
        remainder = remainder->subtract(term);
    }
    return {quotient, remainder};
}

}  // namespace ec
}  // namespace decoder
}  // namespace pdf417
}  // namespace zxing
