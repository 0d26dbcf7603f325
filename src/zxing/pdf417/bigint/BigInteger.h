/*
 * Adds a sign to the block arithmetic of BigUnsigned. Callers build a value from a primitive, a
 * block array or a magnitude, combine values through the operators, and read the result back with
 * getSign and getMagnitude or a conversion to a primitive. The operators +=, -= and *= pass this
 * object as the first operand of add, subtract and multiply, and the four ordered comparisons rest
 * on compareTo. Since isZero looks at the sign alone, sign and magnitude have to change together.
 */
#pragma once
// Signed integers of any size: a sign and a BigUnsigned magnitude.

#include "zxing/pdf417/bigint/BigUnsigned.h"

class BigInteger {
public:
    using Blk = BigUnsigned::Blk;
    using Index = BigUnsigned::Index;
    using CmpRes = BigUnsigned::CmpRes;
    // The numeric values matter, because flipSign negates them as integers.
    enum Sign { negative = -1, zero = 0, positive = 1 };

    BigInteger() = default;
    BigInteger(const BigInteger& x) = default;
    BigInteger& operator=(const BigInteger& x);
    BigInteger(const Blk* b, Index blen, Sign s);
    BigInteger(const BigUnsigned& x, Sign s);
    // Not explicit, so a BigUnsigned can be passed where a BigInteger is wanted, as modinv does
    // with n. An empty magnitude gets the sign zero, which isZero and operator== depend on.
    BigInteger(const BigUnsigned& x) : mag(x) { sign = mag.isZero() ? zero : positive; }

    BigInteger(unsigned long x);
    BigInteger(long x);
    BigInteger(unsigned int x);
    BigInteger(int x);
    BigInteger(unsigned short x);
    BigInteger(short x);

    unsigned long toUnsignedLong() const;
    long toLong() const;
    unsigned int toUnsignedInt() const;
    int toInt() const;
    unsigned short toUnsignedShort() const;
    short toShort() const;

    Sign getSign() const { return sign; }
    const BigUnsigned& getMagnitude() const { return mag; }
    Index getLength() const { return mag.getLength(); }
    Blk getBlock(Index i) const { return mag.getBlock(i); }
    bool isZero() const { return sign == zero; }

    CmpRes compareTo(const BigInteger& x) const;
    // The signs are compared too, so a zero magnitude stored with another sign would differ from a
    // default-constructed zero.
    bool operator==(const BigInteger& x) const { return sign == x.sign && mag == x.mag; }
    bool operator!=(const BigInteger& x) const { return !operator==(x); }
    bool operator<(const BigInteger& x) const { return compareTo(x) == BigUnsigned::less; }
    bool operator<=(const BigInteger& x) const { return compareTo(x) != BigUnsigned::greater; }
    bool operator>=(const BigInteger& x) const { return compareTo(x) != BigUnsigned::less; }
    bool operator>(const BigInteger& x) const { return compareTo(x) == BigUnsigned::greater; }

    // Each sets this object to the result; operands may be this object.
    void add(const BigInteger& a, const BigInteger& b);
    void subtract(const BigInteger& a, const BigInteger& b);
    void multiply(const BigInteger& a, const BigInteger& b);
    // This object becomes the remainder (sign of b) and q the quotient,
    // rounded toward negative infinity.
    void divideWithRemainder(const BigInteger& b, BigInteger& q);
    void negate(const BigInteger& a);

    BigInteger operator+(const BigInteger& x) const;
    BigInteger operator-(const BigInteger& x) const;
    BigInteger operator*(const BigInteger& x) const;
    BigInteger operator/(const BigInteger& x) const;
    BigInteger operator%(const BigInteger& x) const;
    BigInteger operator-() const;
    void operator+=(const BigInteger& x) { add(*this, x); }
    void operator-=(const BigInteger& x) { subtract(*this, x); }
    void operator*=(const BigInteger& x) { multiply(*this, x); }
    void operator/=(const BigInteger& x);
    void operator%=(const BigInteger& x);
    // Zero negates to zero, so it needs no test.
    void flipSign() { sign = Sign(-sign); }
    // Both forms of ++ and -- return void, so neither yields the old or new value.
    void operator++();
    void operator++(int);
    void operator--();
    void operator--(int);

private:
    template <class X>
    X convertToUnsignedPrimitive() const;
    template <class X, class UX>
    X convertToSignedPrimitive() const;

    Sign sign = zero;
    BigUnsigned mag;
};
