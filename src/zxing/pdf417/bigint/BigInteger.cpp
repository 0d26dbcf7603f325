/*
 * Signed big integers built from a sign and a BigUnsigned magnitude. The rule all methods keep is
 * that the sign is zero exactly when the magnitude is zero, which lets comparisons and zero tests
 * rely on the sign. The arithmetic methods write their result into the object they are called on,
 * and the operators wrap them with temporaries. Errors are thrown as std::runtime_error.
 */
#include "zxing/pdf417/bigint/BigInteger.h"

#include <stdexcept>
#include <type_traits>

namespace {

// Marked noreturn so that functions returning a value may end in a call to it.
[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

template <class X>
BigUnsigned magnitudeOf(X x) {
    // The absolute value, formed in the unsigned type so the minimum works.
    using U = std::make_unsigned_t<X>;
    // The outer cast matters for short, whose arithmetic is done in int: for -5 the unsigned value
    // is 65531, 0 - 65531 is negative, and the cast back to 16 bits gives 5.
    const U u = x < 0 ? static_cast<U>(U(0) - static_cast<U>(x)) : static_cast<U>(x);
    return BigUnsigned(static_cast<unsigned long>(u));
}

// The sign a magnitude is given: zero for a zero magnitude, a sign of zero
// only with one.
BigInteger::Sign checkedSign(const BigUnsigned& mag, BigInteger::Sign s, const char* zeroSignMessage,
                             const char* invalidSignMessage) {
    switch (s) {
        case BigInteger::zero:
            if (!mag.isZero()) fail(zeroSignMessage);
            return BigInteger::zero;
        case BigInteger::positive:
        case BigInteger::negative:
            // A positive or negative sign with a zero magnitude is no error; it is turned into
            // zero to keep the rule.
            return mag.isZero() ? BigInteger::zero : s;
        default:
            fail(invalidSignMessage);
    }
}

}  // namespace

BigInteger& BigInteger::operator=(const BigInteger& x) {
    if (this == &x) return *this;
    sign = x.sign;
    mag = x.mag;
    return *this;
}

// The sign is set in the body because it depends on the finished magnitude.
BigInteger::BigInteger(const Blk* b, Index blen, Sign s) : mag(b, blen) {
    sign = checkedSign(mag, s,
                       "BigInteger::BigInteger(const Blk *, Index, Sign): Cannot use a sign of zero with a nonzero "
                       "magnitude",
                       "BigInteger::BigInteger(const Blk *, Index, Sign): Invalid sign");
}

BigInteger::BigInteger(const BigUnsigned& x, Sign s) : mag(x) {
    sign = checkedSign(mag, s,
                       "BigInteger::BigInteger(const BigUnsigned &, Sign): Cannot use a sign of zero with a nonzero "
                       "magnitude",
                       "BigInteger::BigInteger(const BigUnsigned &, Sign): Invalid sign");
}

BigInteger::BigInteger(unsigned long x) : mag(x) { sign = mag.isZero() ? zero : positive; }
BigInteger::BigInteger(unsigned int x) : mag(x) { sign = mag.isZero() ? zero : positive; }
BigInteger::BigInteger(unsigned short x) : mag(x) { sign = mag.isZero() ? zero : positive; }
BigInteger::BigInteger(long x) : mag(magnitudeOf(x)) { sign = x > 0 ? positive : x < 0 ? negative : zero; }
BigInteger::BigInteger(int x) : mag(magnitudeOf(x)) { sign = x > 0 ? positive : x < 0 ? negative : zero; }
BigInteger::BigInteger(short x) : mag(magnitudeOf(x)) { sign = x > 0 ? positive : x < 0 ? negative : zero; }

// Converts by casting the single block down and back up, and refuses if that changes it: 70000 as
// a 16-bit value becomes 4464, which differs.
template <class X>
X BigInteger::convertToUnsignedPrimitive() const {
    if (sign == negative) fail("BigInteger::to<Primitive>: Cannot convert a negative integer to an unsigned type");
    if (sign == zero) return 0;
    if (mag.getLength() == 1) {
        const X x = static_cast<X>(mag.getBlock(0));
        if (static_cast<Blk>(x) == mag.getBlock(0)) return x;
    }
    fail("BigUnsigned::to<Primitive>: Value is too big to fit in the requested type");
}

// UX is the unsigned counterpart of X, in which the magnitude is tested first. The sign of the
// converted value then shows whether it fits. For a 16-bit short, magnitude 32768 fails as a
// positive number, since the cast turns negative, but passes as -32768.
template <class X, class UX>
X BigInteger::convertToSignedPrimitive() const {
    if (sign == zero) return 0;
    if (mag.getLength() == 1) {
        const Blk b = mag.getBlock(0);
        const UX ux = static_cast<UX>(b);
        if (static_cast<Blk>(ux) == b) {
            if (sign == positive) {
                const X x = static_cast<X>(ux);
                if (x >= 0) return x;
            } else {
                // Negated in the unsigned type, since the lowest value of X has no positive
                // counterpart. For -40000 the 16-bit result is 25536, not negative, so it is
                // refused.
                const X x = static_cast<X>(UX(0) - ux);
                if (x < 0) return x;
            }
        }
    }
    fail("BigInteger::to<Primitive>: Value is too big to fit in the requested type");
}

unsigned long BigInteger::toUnsignedLong() const { return convertToUnsignedPrimitive<unsigned long>(); }
unsigned int BigInteger::toUnsignedInt() const { return convertToUnsignedPrimitive<unsigned int>(); }
unsigned short BigInteger::toUnsignedShort() const { return convertToUnsignedPrimitive<unsigned short>(); }
long BigInteger::toLong() const { return convertToSignedPrimitive<long, unsigned long>(); }
int BigInteger::toInt() const { return convertToSignedPrimitive<int, unsigned int>(); }
short BigInteger::toShort() const { return convertToSignedPrimitive<short, unsigned short>(); }

// Relies on the signs being ordered negative, zero, positive; magnitudes matter only when the
// signs are equal.
BigInteger::CmpRes BigInteger::compareTo(const BigInteger& x) const {
    if (sign < x.sign) return BigUnsigned::less;
    if (sign > x.sign) return BigUnsigned::greater;
    switch (sign) {
        case zero: return BigUnsigned::equal;
        case positive: return mag.compareTo(x.mag);
        // Of two negative numbers the one with the larger magnitude is smaller, so the result is
        // flipped.
        case negative: return CmpRes(-mag.compareTo(x.mag));
        default: fail("BigInteger internal error");
    }
}

void BigInteger::add(const BigInteger& a, const BigInteger& b) {
    // The sign is written before the magnitudes are read, so a result that is also an operand is
    // built in a temporary first.
    if (this == &a || this == &b) {
        BigInteger tmp;
        tmp.add(a, b);
        *this = tmp;
        return;
    }
    if (a.sign == zero) {
        *this = b;
    } else if (b.sign == zero) {
        *this = a;
    } else if (a.sign == b.sign) {
        sign = a.sign;
        mag.add(a.mag, b.mag);
    } else {
        // Opposite signs: the smaller magnitude is taken from the larger, as BigUnsigned cannot go
        // below zero, and the larger one's sign wins. 5 + -8 gives magnitude 3 and a negative
        // sign.
        switch (a.mag.compareTo(b.mag)) {
            case BigUnsigned::equal:
                mag = BigUnsigned();
                sign = zero;
                break;
            case BigUnsigned::greater:
                sign = a.sign;
                mag.subtract(a.mag, b.mag);
                break;
            case BigUnsigned::less:
                sign = b.sign;
                mag.subtract(b.mag, a.mag);
                break;
        }
    }
}

// The negated copy of b keeps its value even if this object is b; add takes care of a being this
// object.
void BigInteger::subtract(const BigInteger& a, const BigInteger& b) {
    BigInteger negB;
    negB.negate(b);
    add(a, negB);
}

void BigInteger::multiply(const BigInteger& a, const BigInteger& b) {
    if (this == &a || this == &b) {
        BigInteger tmp;
        tmp.multiply(a, b);
        *this = tmp;
        return;
    }
    // Handled apart because the sign rule below yields positive or negative, which must not go
    // with a zero magnitude.
    if (a.sign == zero || b.sign == zero) {
        sign = zero;
        mag = BigUnsigned();
        return;
    }
    sign = a.sign == b.sign ? positive : negative;
    mag.multiply(a.mag, b.mag);
}

// The object starts as the dividend and ends as the remainder, while q receives the quotient,
// rounded toward negative infinity. The remainder is zero or has the divisor's sign: -7 by 3 gives
// -3 and 2, and 7 by -3 gives -3 and -2.
void BigInteger::divideWithRemainder(const BigInteger& b, BigInteger& q) {
    if (this == &q) fail("BigInteger::divideWithRemainder: Cannot write quotient and remainder into the same variable");
    // Both this object and q are overwritten while b is still needed, so b is copied if it is one
    // of them.
    if (this == &b || &q == &b) {
        BigInteger tmpB(b);
        divideWithRemainder(tmpB, q);
        return;
    }
    // Dividing by zero is no error here: the quotient is zero and the dividend stays as the
    // remainder. The operators throw instead.
    if (b.sign == zero) {
        q.mag = BigUnsigned();
        q.sign = zero;
        return;
    }
    if (sign == zero) {
        q.mag = BigUnsigned();
        q.sign = zero;
        return;
    }
    if (sign == b.sign) {
        q.sign = positive;
    } else {
        // Round toward negative infinity: divide |a| - 1 by |b|, then adjust.
        q.sign = negative;
        // The magnitude is at least 1, as a zero dividend has returned above.
        mag--;
    }
    mag.divideWithRemainder(b.mag, q.mag);
    // Undoes the decrement. For -7 by 3, 6 divided by 3 gives 2 and 0; the quotient becomes 3 and
    // the remainder 3 - 0 - 1 = 2. The sign must still be the dividend's at this point, so it is
    // changed only afterwards.
    if (sign != b.sign) {
        q.mag++;
        mag.subtract(b.mag, mag);
        mag--;
    }
    sign = b.sign;
    // An exact division or a small dividend can leave either magnitude zero, and its sign has to
    // follow.
    if (mag.isZero()) sign = zero;
    if (q.mag.isZero()) q.sign = zero;
}

void BigInteger::negate(const BigInteger& a) {
    if (this == &a) {
        // Works because negative and positive are opposite numbers with zero between them.
        sign = Sign(-sign);
        return;
    }
    mag = a.mag;
    sign = Sign(-a.sign);
}

BigInteger BigInteger::operator+(const BigInteger& x) const {
    BigInteger ans;
    ans.add(*this, x);
    return ans;
}
BigInteger BigInteger::operator-(const BigInteger& x) const {
    BigInteger ans;
    ans.subtract(*this, x);
    return ans;
}
BigInteger BigInteger::operator*(const BigInteger& x) const {
    BigInteger ans;
    ans.multiply(*this, x);
    return ans;
}
BigInteger BigInteger::operator/(const BigInteger& x) const {
    if (x.isZero()) fail("BigInteger::operator /: division by zero");
    // The division runs on a copy, since it would turn this object into the remainder.
    BigInteger q, r(*this);
    r.divideWithRemainder(x, q);
    return q;
}
BigInteger BigInteger::operator%(const BigInteger& x) const {
    if (x.isZero()) fail("BigInteger::operator %: division by zero");
    BigInteger q, r(*this);
    r.divideWithRemainder(x, q);
    return r;
}
BigInteger BigInteger::operator-() const {
    BigInteger ans;
    ans.negate(*this);
    return ans;
}
void BigInteger::operator/=(const BigInteger& x) {
    if (x.isZero()) fail("BigInteger::operator /=: division by zero");
    BigInteger q;
    // This object holds the remainder until the quotient is assigned over it.
    divideWithRemainder(x, q);
    *this = q;
}
void BigInteger::operator%=(const BigInteger& x) {
    if (x.isZero()) fail("BigInteger::operator %=: division by zero");
    BigInteger q;
    // The remainder left in this object is the result, and the quotient is dropped.
    divideWithRemainder(x, q);
}

// A negative value moves toward zero, so its magnitude shrinks, and -1 becomes zero with its sign
// reset. Zero and positive values grow and end up positive.
void BigInteger::operator++() {
    if (sign == negative) {
        mag--;
        if (mag.isZero()) sign = zero;
    } else {
        mag++;
        sign = positive;
    }
}
// Returns nothing, unlike the usual postfix form, so the old value cannot be used.
void BigInteger::operator++(int) { operator++(); }

// Mirror image of the increment: positive values shrink toward zero, while zero and negative ones
// grow in magnitude and end up negative.
void BigInteger::operator--() {
    if (sign == positive) {
        mag--;
        if (mag.isZero()) sign = zero;
    } else {
        mag++;
        sign = negative;
    }
}
void BigInteger::operator--(int) { operator--(); }
