#pragma once
// The prime field of the integers modulo 929 that PDF417's Reed-Solomon code
// works in. Elements are the plain integers; multiplication goes through
// exponent and logarithm tables of the generator 3.

#include "zxing/common/Array.h"
#include "zxing/common/Counted.h"

namespace zxing {
namespace pdf417 {
namespace decoder {
namespace ec {

class ModulusPoly;

class ModulusGF {
public:
    static ModulusGF PDF417_GF;

    ModulusGF(int modulus, int generator);
    ~ModulusGF();
    ModulusGF(const ModulusGF&) = delete;
    ModulusGF& operator=(const ModulusGF&) = delete;

    Ref<ModulusPoly> getZero();
    Ref<ModulusPoly> getOne();
    Ref<ModulusPoly> buildMonomial(int degree, int coefficient);

    int add(int a, int b) const { return (a + b) % modulus; }
    int subtract(int a, int b) const { return (modulus + a - b) % modulus; }
    int exp(int a) const { return expTable[a]; }
    int log(int a) const;
    int inverse(int a) const;
    int multiply(int a, int b) const;
    int getSize() const { return modulus; }

private:
    ArrayRef<int> expTable;
    ArrayRef<int> logTable;
    Ref<ModulusPoly> zero;
    Ref<ModulusPoly> one;
    int modulus;
};

}  // namespace ec
}  // namespace decoder
}  // namespace pdf417
}  // namespace zxing
