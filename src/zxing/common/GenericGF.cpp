/*
 * Does finite-field arithmetic by table lookup: one table holds the powers of the element 2, the
 * other their exponents, so inverses and products become index arithmetic. The constructor fills
 * both tables and builds the shared zero and one polynomials, and methods that need them call
 * checkInit first. Addition and subtraction are both XOR and need no table.
 */
#include "zxing/common/GenericGF.h"

#include "zxing/common/Exception.h"
#include "zxing/common/GenericGFPoly.h"

namespace zxing {

// Built in this order when the library is loaded; AZTEC_DATA_8 and
// MAXICODE_FIELD_64 share the objects of fields with the same parameters.
Ref<GenericGF> GenericGF::AZTEC_DATA_12(new GenericGF(0x1069, 4096, 1));
Ref<GenericGF> GenericGF::AZTEC_DATA_10(new GenericGF(0x409, 1024, 1));
Ref<GenericGF> GenericGF::AZTEC_DATA_6(new GenericGF(0x43, 64, 1));
Ref<GenericGF> GenericGF::AZTEC_PARAM(new GenericGF(0x13, 16, 1));
Ref<GenericGF> GenericGF::QR_CODE_FIELD_256(new GenericGF(0x11D, 256, 0));
Ref<GenericGF> GenericGF::DATA_MATRIX_FIELD_256(new GenericGF(0x12D, 256, 1));
Ref<GenericGF> GenericGF::AZTEC_DATA_8(DATA_MATRIX_FIELD_256);
Ref<GenericGF> GenericGF::MAXICODE_FIELD_64(AZTEC_DATA_6);

GenericGF::GenericGF(int primitive, int size, int b)
    : size(size), primitivePolynomial(primitive), generatorBase(b), initialized(false) {
    initialize();
}

GenericGF::~GenericGF() = default;

void GenericGF::initialize() {
    powerTable.assign(static_cast<std::size_t>(size), 0);
    logarithmTable.assign(static_cast<std::size_t>(size), 0);

    int x = 1;
    for (int i = 0; i < size; i++) {
        powerTable[static_cast<std::size_t>(i)] = x;
        x <<= 1;
        if (x >= size) {
            // Reduces a doubled value that left the field: with 0x13 and size 16, 8 doubles to 16,
            // and 16 ^ 0x13 = 3.
            x ^= primitivePolynomial;
            x &= size - 1;
        }
    }
    // Stops before size - 1, because that power has come round to 1 again and would overwrite log
    // 1 = 0.
    for (int i = 0; i < size - 1; i++) {
        logarithmTable[static_cast<std::size_t>(powerTable[static_cast<std::size_t>(i)])] = i;
    }

    ArrayRef<int> zeroCoefficients(1);
    zeroCoefficients[0] = 0;
    // The polynomial keeps a plain reference to this field, so the field must outlive its
    // polynomials.
    zeroPoly = Ref<GenericGFPoly>(new GenericGFPoly(*this, zeroCoefficients));
    ArrayRef<int> oneCoefficients(1);
    oneCoefficients[0] = 1;
    onePoly = Ref<GenericGFPoly>(new GenericGFPoly(*this, oneCoefficients));
    initialized = true;
}

void GenericGF::checkInit() {
    if (!initialized) initialize();
}

Ref<GenericGFPoly> GenericGF::getZero() {
    checkInit();
    return zeroPoly;
}

Ref<GenericGFPoly> GenericGF::getOne() {
    checkInit();
    return onePoly;
}

int GenericGF::getSize() { return size; }

int GenericGF::getGeneratorBase() { return generatorBase; }

Ref<GenericGFPoly> GenericGF::buildMonomial(int degree, int coefficient) {
    checkInit();
    if (degree < 0) throw IllegalArgumentException("Degree must be non-negative");
    if (coefficient == 0) return zeroPoly;
    ArrayRef<int> coefficients(degree + 1);
    // Coefficients run from the highest degree down, so index 0 is the x^degree term. The others
    // are not written and must start as zero.
    coefficients[0] = coefficient;
    return Ref<GenericGFPoly>(new GenericGFPoly(*this, coefficients));
}

int GenericGF::addOrSubtract(int a, int b) { return a ^ b; }

int GenericGF::exp(int a) {
    checkInit();
    // The exponent size - 1 is accepted and gives 1, like exponent 0.
    if (a < 0 || a >= size) return -1;
    return powerTable[static_cast<std::size_t>(a)];
}

int GenericGF::log(int a) {
    checkInit();
    // Zero is no power of 2, so its table entry is a mere filler. Other arguments must lie in 1 to
    // size - 1.
    if (a == 0) throw IllegalArgumentException("cannot give log(0)");
    return logarithmTable[static_cast<std::size_t>(a)];
}

int GenericGF::inverse(int a) {
    checkInit();
    if (a == 0) throw IllegalArgumentException("Cannot calculate the inverse of 0");
    // The exponents of a and its inverse add up to size - 1. In the 16-element field with 0x13,
    // log 2 = 1, entry 14 is 9, and 2 times 9 is 1. For a = 1 this reads the last entry.
    return powerTable[static_cast<std::size_t>(size - logarithmTable[static_cast<std::size_t>(a)] - 1)];
}

}  // namespace zxing
