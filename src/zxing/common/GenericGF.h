#pragma once
// A finite field GF(2^m) with power and logarithm tables, as used by the
// Reed-Solomon decoder. The predefined fields are built once at load and are
// read-only afterwards.

#include <vector>

#include "zxing/common/Counted.h"

namespace zxing {

class GenericGFPoly;

class GenericGF : public Counted {
private:
    std::vector<int> powerTable;
    std::vector<int> logarithmTable;
    Ref<GenericGFPoly> zeroPoly;
    Ref<GenericGFPoly> onePoly;
    int size;
    int primitivePolynomial;
    int generatorBase;
    bool initialized;

public:
    static Ref<GenericGF> AZTEC_DATA_12;
    static Ref<GenericGF> AZTEC_DATA_10;
    static Ref<GenericGF> AZTEC_DATA_6;
    static Ref<GenericGF> AZTEC_PARAM;
    static Ref<GenericGF> QR_CODE_FIELD_256;
    static Ref<GenericGF> DATA_MATRIX_FIELD_256;
    static Ref<GenericGF> AZTEC_DATA_8;
    static Ref<GenericGF> MAXICODE_FIELD_64;

    // primitive: the field's primitive polynomial as a bit mask; size: 2^m;
    // b: exponent of the first root of the code's generator polynomial.
    GenericGF(int primitive, int size, int b);
    ~GenericGF() override;

    void initialize();
    void checkInit();

    Ref<GenericGFPoly> getZero();
    Ref<GenericGFPoly> getOne();
    int getSize();
    int getGeneratorBase();
    Ref<GenericGFPoly> buildMonomial(int degree, int coefficient);

    static int addOrSubtract(int a, int b);
    // alpha^a for 0 <= a < size, -1 otherwise.
    int exp(int a);
    int log(int a);
    int inverse(int a);
    int multiply(int a, int b) {
        if (!initialized) initialize();
        if (a == 0 || b == 0) return 0;
        // (log a + log b) mod (size - 1), both logs being below size - 1.
        int e = logarithmTable[static_cast<std::size_t>(a)] + logarithmTable[static_cast<std::size_t>(b)];
        if (e >= size - 1) e -= size - 1;
        return powerTable[static_cast<std::size_t>(e)];
    }
};

}  // namespace zxing
