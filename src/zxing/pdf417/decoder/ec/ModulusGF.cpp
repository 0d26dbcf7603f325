/*
 * Fills a power table and its inverse once in the constructor, so that products and inverses
 * become sums and differences of exponents. The shared zero and one polynomials are built last and
 * keep a reference to this field, which is why it cannot be copied.
 */
#include "zxing/pdf417/decoder/ec/ModulusGF.h"

#include "zxing/common/Exception.h"
#include "zxing/pdf417/decoder/ec/ModulusPoly.h"

namespace zxing {
namespace pdf417 {
namespace decoder {
namespace ec {

ModulusGF ModulusGF::PDF417_GF(929, 3);

ModulusGF::ModulusGF(int modulus, int generator) : expTable(modulus), logTable(modulus), modulus(modulus) {
    int x = 1;
    for (int i = 0; i < modulus; ++i) {
        expTable[i] = x;
        x = (x * generator) % modulus;
    }
    // Stops one short of the power table: its last entry is 1 again, and would overwrite log 1 = 0
    // with 928.
    for (int i = 0; i < modulus - 1; ++i) logTable[expTable[i]] = i;
    ArrayRef<int> zeroCoefficients(1);
    zeroCoefficients[0] = 0;
    zero = Ref<ModulusPoly>(new ModulusPoly(*this, zeroCoefficients));
    ArrayRef<int> oneCoefficients(1);
    oneCoefficients[0] = 1;
    one = Ref<ModulusPoly>(new ModulusPoly(*this, oneCoefficients));
}

ModulusGF::~ModulusGF() = default;

Ref<ModulusPoly> ModulusGF::getZero() { return zero; }

Ref<ModulusPoly> ModulusGF::getOne() { return one; }

Ref<ModulusPoly> ModulusGF::buildMonomial(int degree, int coefficient) {
    if (degree < 0) throw IllegalArgumentException("monomial: degree < 0!");
    if (coefficient == 0) return zero;
    ArrayRef<int> coefficients(degree + 1);
    coefficients[0] = coefficient;
    return Ref<ModulusPoly>(new ModulusPoly(*this, coefficients));
}

int ModulusGF::log(int a) const {
    if (a == 0) throw IllegalArgumentException("log of zero!");
    return logTable[a];
}

int ModulusGF::inverse(int a) const {
    if (a == 0) throw IllegalArgumentException("inverse of zero!");
    // For 3 the logarithm is 1, so entry 927 gives 310, and 3 * 310 = 930 = 1 modulo 929.
    return expTable[modulus - logTable[a] - 1];
}

int ModulusGF::multiply(int a, int b) const {
    if (a < 1 || b < 1) return 0;
    // Exponents repeat after modulus - 1 steps, not modulus.
    return expTable[(logTable[a] + logTable[b]) % (modulus - 1)];
}

}  // namespace ec
}  // namespace decoder
}  // namespace pdf417
}  // namespace zxing
