/*
 * Implements polynomials over one GenericGF, with coefficients stored from the highest degree
 * down. The constructor strips leading zeros, so the first coefficient is nonzero except in the
 * zero polynomial, which is a single 0; the degree, the zero test and the division all rest on
 * this. Operations leave their operands unchanged and return a new polynomial, or an existing one
 * where the result equals it.
 */
#include "zxing/common/GenericGFPoly.h"

#include "zxing/common/Exception.h"
#include "zxing/common/GenericGF.h"

namespace zxing {

namespace {

// Compares addresses, so two fields built separately from equal parameters count as different.
void checkSameField(GenericGF& a, GenericGF& b) {
    if (&a != &b) throw IllegalArgumentException("GenericGFPolys do not have same GenericGF field");
}

}  // namespace

GenericGFPoly::GenericGFPoly(GenericGF& field, ArrayRef<int> coefficients) : field(field) {
    if (coefficients.size() == 0) throw IllegalArgumentException("need coefficients");
    int coefficientsLength = coefficients.size();
    // For example 0, 0, 5, 1 is stored as 5, 1 and has degree 1. A lone 0 is left as it is.
    if (coefficientsLength > 1 && coefficients[0] == 0) {
        int firstNonZero = 1;
        while (firstNonZero < coefficientsLength && coefficients[firstNonZero] == 0) firstNonZero++;
        // All coefficients were zero; one is kept so that coefficients[0] can be read in every
        // polynomial.
        if (firstNonZero == coefficientsLength) {
            this->coefficients = ArrayRef<int>(1);
            this->coefficients[0] = 0;
        } else {
            this->coefficients = ArrayRef<int>(coefficientsLength - firstNonZero);
            for (int i = 0; i < this->coefficients.size(); i++) {
                this->coefficients[i] = coefficients[i + firstNonZero];
            }
        }
    } else {
        this->coefficients = coefficients;
    }
}

GenericGFPoly::~GenericGFPoly() = default;

ArrayRef<int> GenericGFPoly::getCoefficients() { return coefficients; }

int GenericGFPoly::getDegree() { return coefficients.size() - 1; }

bool GenericGFPoly::isZero() { return coefficients[0] == 0; }

// degree must lie in 0 to getDegree(). In 5, 0, 3, degree 2 is index 0 and degree 0 is index 2.
int GenericGFPoly::getCoefficient(int degree) { return coefficients[coefficients.size() - 1 - degree]; }

int GenericGFPoly::evaluateAt(int a) {
    if (a == 0) return getCoefficient(0);
    int size = coefficients.size();
    // Every power of 1 is 1, so the value is the XOR of all coefficients and needs no field
    // multiplication.
    if (a == 1) {
        int result = 0;
        for (int i = 0; i < size; i++) result = GenericGF::addOrSubtract(result, coefficients[i]);
        return result;
    }
    int result = coefficients[0];
    // Horner's rule: 1, 2, 3 at a = 2 goes from 1 to 2 ^ 2 = 0, then to 0 ^ 3 = 3.
    for (int i = 1; i < size; i++) {
        result = GenericGF::addOrSubtract(field.multiply(a, result), coefficients[i]);
    }
    return result;
}

Ref<GenericGFPoly> GenericGFPoly::addOrSubtract(Ref<GenericGFPoly> other) {
    checkSameField(field, other->field);
    if (isZero()) return other;
    // The count sits in the object, so a handle made from this shares it with existing handles.
    // The polynomial must therefore be on the heap, as the last handle deletes it.
    if (other->isZero()) return Ref<GenericGFPoly>(this);

    ArrayRef<int> smallerCoefficients = coefficients;
    ArrayRef<int> largerCoefficients = other->coefficients;
    if (smallerCoefficients.size() > largerCoefficients.size()) {
        ArrayRef<int> temp = smallerCoefficients;
        smallerCoefficients = largerCoefficients;
        largerCoefficients = temp;
    }
    ArrayRef<int> sumDiff(largerCoefficients.size());
    int lengthDiff = largerCoefficients.size() - smallerCoefficients.size();
    for (int i = 0; i < lengthDiff; i++) sumDiff[i] = largerCoefficients[i];
    // Lines the operands up at the constant term: with lengths 2 and 4, index 2 of the longer one
    // meets index 0 of the shorter.
    for (int i = lengthDiff; i < largerCoefficients.size(); i++) {
        sumDiff[i] = GenericGF::addOrSubtract(smallerCoefficients[i - lengthDiff], largerCoefficients[i]);
    }
    // Equal leading terms cancel to 0 here and the constructor strips them, which is how the
    // remainder in divide shrinks.
    return Ref<GenericGFPoly>(new GenericGFPoly(field, sumDiff));
}

Ref<GenericGFPoly> GenericGFPoly::multiply(Ref<GenericGFPoly> other) {
    checkSameField(field, other->field);
    if (isZero() || other->isZero()) return field.getZero();

    ArrayRef<int> aCoefficients = coefficients;
    int aLength = aCoefficients.size();
    ArrayRef<int> bCoefficients = other->coefficients;
    int bLength = bCoefficients.size();
    // Degrees add up, so lengths 3 and 2 give 4 coefficients. The loop accumulates into this
    // array, which must start as zeros.
    ArrayRef<int> product(aLength + bLength - 1);
    for (int i = 0; i < aLength; i++) {
        int aCoeff = aCoefficients[i];
        for (int j = 0; j < bLength; j++) {
            product[i + j] = GenericGF::addOrSubtract(product[i + j], field.multiply(aCoeff, bCoefficients[j]));
        }
    }
    return Ref<GenericGFPoly>(new GenericGFPoly(field, product));
}

Ref<GenericGFPoly> GenericGFPoly::multiply(int scalar) {
    if (scalar == 0) return field.getZero();
    if (scalar == 1) return Ref<GenericGFPoly>(this);
    int size = coefficients.size();
    ArrayRef<int> product(size);
    for (int i = 0; i < size; i++) product[i] = field.multiply(coefficients[i], scalar);
    return Ref<GenericGFPoly>(new GenericGFPoly(field, product));
}

Ref<GenericGFPoly> GenericGFPoly::multiplyByMonomial(int degree, int coefficient) {
    if (degree < 0) throw IllegalArgumentException("degree must not be less then 0");
    if (coefficient == 0) return field.getZero();
    int size = coefficients.size();
    // The extra low places stay zero, which shifts the polynomial up: 3, 1 times x^2 becomes 3, 1,
    // 0, 0.
    ArrayRef<int> product(size + degree);
    for (int i = 0; i < size; i++) product[i] = field.multiply(coefficients[i], coefficient);
    return Ref<GenericGFPoly>(new GenericGFPoly(field, product));
}

// Long division that returns the quotient first and the remainder second. The remainder is zero or
// of lower degree than the divisor.
std::vector<Ref<GenericGFPoly>> GenericGFPoly::divide(Ref<GenericGFPoly> other) {
    checkSameField(field, other->field);
    if (other->isZero()) throw IllegalArgumentException("divide by 0");

    Ref<GenericGFPoly> quotient = field.getZero();
    Ref<GenericGFPoly> remainder(this);

    int denominatorLeadingTerm = other->getCoefficient(other->getDegree());
    int inverseDenominatorLeadingTerm = field.inverse(denominatorLeadingTerm);

    // The zero polynomial has degree 0, so without the isZero test a constant divisor would keep
    // this loop running forever.
    while (remainder->getDegree() >= other->getDegree() && !remainder->isZero()) {
        int degreeDifference = remainder->getDegree() - other->getDegree();
        // Chosen so that term has the same leading coefficient as the remainder; adding it cancels
        // that coefficient, and each pass lowers the degree or reaches zero.
        int scale = field.multiply(remainder->getCoefficient(remainder->getDegree()), inverseDenominatorLeadingTerm);
        Ref<GenericGFPoly> term = other->multiplyByMonomial(degreeDifference, scale);
        Ref<GenericGFPoly> iterationQuotient = field.buildMonomial(degreeDifference, scale);
        quotient = quotient->addOrSubtract(iterationQuotient);
        remainder = remainder->addOrSubtract(term);
    }
    return {quotient, remainder};
}

}  // namespace zxing
