/*
 * Runs Euclid's algorithm and modular powers on the big integers. The Euclid loops reduce the two
 * numbers in turn, which saves a swap, and modinv builds on the extended form while modexp stands
 * alone. Parameters taken by value serve as working copies.
 */
#include "zxing/pdf417/bigint/BigIntegerAlgorithms.h"

#include <stdexcept>

BigUnsigned gcd(BigUnsigned a, BigUnsigned b) {
    BigUnsigned trash;
    for (;;) {
        if (b.isZero()) return a;
        a.divideWithRemainder(b, trash);
        if (a.isZero()) return b;
        b.divideWithRemainder(a, trash);
    }
}

void extendedEuclidean(BigInteger m, BigInteger n, BigInteger& g, BigInteger& r, BigInteger& s) {
    if (&g == &r || &g == &s || &r == &s) throw std::runtime_error("BigInteger extendedEuclidean: Outputs are aliased");
    // At the top of each pass m equals r1 times the first input plus s1 times the second, and n
    // likewise with r2 and s2.
    BigInteger r1(1), s1(0), r2(0), s2(1), q;
    for (;;) {
        if (n.isZero()) {
            r = r1;
            s = s1;
            g = m;
            return;
        }
        m.divideWithRemainder(n, q);
        r1 -= q * r2;
        s1 -= q * s2;
        if (m.isZero()) {
            r = r2;
            s = s2;
            g = n;
            return;
        }
        n.divideWithRemainder(m, q);
        r2 -= q * r1;
        s2 -= q * s1;
    }
}

BigUnsigned modinv(const BigInteger& x, const BigUnsigned& n) {
    BigInteger g, r, s;
    extendedEuclidean(x, n, g, r, s);
    // r can be negative, but the remainder takes the sign of n: for x = 3 and n = 7, r is -2 and
    // the result 5.
    if (g == BigInteger(1)) return (r % BigInteger(n)).getMagnitude();
    throw std::runtime_error("BigInteger modinv: x and n have a common factor");
}

BigUnsigned modexp(const BigInteger& base, const BigUnsigned& exponent, const BigUnsigned& modulus) {
    BigUnsigned ans(1), base2 = (base % BigInteger(modulus)).getMagnitude();
    // Bits run from the top down: 3 to the power 5 (binary 101) modulo 7 goes 3, 2, 5.
    for (BigUnsigned::Index i = exponent.bitLength(); i > 0;) {
        --i;
        ans *= ans;
        ans %= modulus;
        if (exponent.getBit(i)) {
            ans *= base2;
            ans %= modulus;
        }
    }
    return ans;
}
