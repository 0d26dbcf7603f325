#pragma once
// Number theory on the big integers.

#include "zxing/pdf417/bigint/BigInteger.h"
#include "zxing/pdf417/bigint/BigUnsigned.h"

BigUnsigned gcd(BigUnsigned a, BigUnsigned b);
// g = gcd(m, n) with r * m + s * n = g.
void extendedEuclidean(BigInteger m, BigInteger n, BigInteger& g, BigInteger& r, BigInteger& s);
BigUnsigned modinv(const BigInteger& x, const BigUnsigned& n);
BigUnsigned modexp(const BigInteger& base, const BigUnsigned& exponent, const BigUnsigned& modulus);
