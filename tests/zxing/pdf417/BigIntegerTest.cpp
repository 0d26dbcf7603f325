// The arbitrary-precision integers against known values.

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

#include "Pdf417TestUtil.h"
#include "zxing/pdf417/bigint/BigIntegerAlgorithms.h"
#include "zxing/pdf417/bigint/BigIntegerUtils.h"

namespace pdf417_big_integer_test {

namespace {

// Multiplies by the base exponent times, starting from 1, so exponent 0 gives 1. Each step writes
// the product into one of its own factors, so every caller also relies on multiply handling an
// aliased destination.
BigInteger power(int base, int exponent) {
    BigInteger r(1), b(base);
    for (int i = 0; i < exponent; ++i) r.multiply(r, b);
    return r;
}

using pdf417test::messageOf;

}  // namespace

TEST(BigIntegerTest, DecimalTextOfKnownValues) {
    EXPECT_EQ(bigIntegerToString(BigInteger(0)), "0");
    EXPECT_EQ(bigIntegerToString(BigInteger(-5)), "-5");
    EXPECT_EQ(bigIntegerToString(BigInteger(2147483647)), "2147483647");
    // The minimum is built as -2147483647 - 1 because the literal 2147483648 does not fit a 32-bit
    // int, and negating it would give a wider type.
    EXPECT_EQ(bigIntegerToString(BigInteger(static_cast<int>(-2147483647 - 1))), "-2147483648");
    // 900^15 is 9^15 = 205891132094649 followed by 30 zeros, 45 digits in all, so a dropped carry
    // or a lost inner zero shows up in the text.
    EXPECT_EQ(bigIntegerToString(power(900, 15)), "205891132094649000000000000000000000000000000");
    EXPECT_EQ(bigIntegerToString(power(2, 64)), "18446744073709551616");
    EXPECT_EQ(bigIntegerToString(power(2, 148)), "356811923176489970264571492362373784095686656");
}

TEST(BigIntegerTest, FortyFourDigitGroupRoundTripsThroughBase900) {
    // 1 followed by 44 digits, as numeric compaction writes them.
    const std::string text = "1" + std::string("98765432109876543210987654321098765432109876");
    // The value, about 1.98e44, lies just below 900^15, about 2.06e44, and above 900^14, so it
    // needs exactly 15 base-900 digits.
    BigInteger value = stringToBigInteger(text);
    BigInteger sum(0), nineHundred(900);
    // Base-900 digits by repeated division, then back by multiply and add.
    std::vector<int> digits;
    BigInteger rest = value;
    while (!rest.isZero()) {
        BigInteger q;
        // The quotient goes to q while the remainder replaces the dividend. The digit must
        // therefore be read from rest before q is copied over it.
        rest.divideWithRemainder(nineHundred, q);
        digits.push_back(rest.toInt());
        rest = q;
    }
    EXPECT_EQ(digits.size(), 15u);
    // The digits were stored least significant first, so they are walked backwards: sum becomes
    // sum * 900 + digit at each step, beginning with the leading digit.
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        sum.multiply(sum, nineHundred);
        sum.add(sum, BigInteger(*it));
    }
    EXPECT_EQ(bigIntegerToString(sum), text);
}

TEST(BigIntegerTest, AliasedOperandsAndSigns) {
    BigInteger a(900);
    a.multiply(a, a);
    EXPECT_EQ(bigIntegerToString(a), "810000");
    BigInteger b(12345), c(-12345), d;
    d.add(b, c);
    // Equal magnitudes of opposite sign must cancel to the one form of zero: sign zero and an
    // empty magnitude, not a signed zero.
    EXPECT_EQ(d.getSign(), BigInteger::zero);
    EXPECT_TRUE(d.getMagnitude().isZero());
    BigInteger e(-7), q;
    // Division rounds toward negative infinity, so the remainder takes the sign of the divisor: -7
    // = -4 * 2 + 1. Built-in int division would give -3 and -1 instead.
    e.divideWithRemainder(BigInteger(2), q);
    EXPECT_EQ(bigIntegerToString(q), "-4");
    EXPECT_EQ(bigIntegerToString(e), "1");
    EXPECT_EQ(bigIntegerToString(BigInteger(7) - BigInteger(10)), "-3");
}

TEST(BigIntegerTest, UnsignedDivisionEdgeCases) {
    BigUnsigned x(100u), q(5u);
    // Dividing by zero does not throw here: the quotient becomes 0 and the dividend stays as the
    // remainder. q starts at 5 to show that it is really overwritten. The % operator, in contrast,
    // throws.
    x.divideWithRemainder(BigUnsigned(0u), q);
    EXPECT_EQ(x.toUnsignedInt(), 100u);
    EXPECT_TRUE(q.isZero());
    BigUnsigned small(7u), big = stringToBigUnsigned("123456789012345678901234567890");
    // A dividend smaller than the divisor is already the remainder, so it must come through
    // unchanged.
    small.divideWithRemainder(big, q);
    EXPECT_TRUE(q.isZero());
    EXPECT_EQ(small.toUnsignedInt(), 7u);
    BigUnsigned n = stringToBigUnsigned("123456789012345678901234567890");
    n.divideWithRemainder(BigUnsigned(1000000007u), q);
    EXPECT_EQ(bigUnsignedToString(q), "123456788148148161864");
    EXPECT_EQ(bigUnsignedToString(n), "197434842");
}

TEST(BigIntegerTest, FailuresRaiseStandardExceptionsWithTheirMessages) {
    // The messages are compared word for word, so rewording an exception breaks these checks.
    EXPECT_EQ(messageOf([] { (BigUnsigned(1u) << 64).toUnsignedShort(); }),
              "BigUnsigned::to<Primitive>: Value is too big to fit in the requested type");
    EXPECT_EQ(messageOf([] { BigUnsigned(1u) - BigUnsigned(2u); }),
              "BigUnsigned::subtract: Negative result in unsigned calculation");
    EXPECT_EQ(messageOf([] { BigUnsigned z; --z; }), "BigUnsigned::operator --(): Cannot decrement an unsigned zero");
    EXPECT_EQ(messageOf([] { BigInteger(5) % BigInteger(0); }), "BigInteger::operator %: division by zero");
    // Quotient and remainder would both land in x, and one would be lost, so the call is refused.
    EXPECT_EQ(messageOf([] { BigUnsigned x(5u); x.divideWithRemainder(BigUnsigned(2u), x); }),
              "BigUnsigned::divideWithRemainder: Cannot write quotient and remainder into the same variable");
    EXPECT_EQ(messageOf([] { stringToBigUnsigned("12#"); }),
              "BigUnsignedInABase(std::string, Base): Bad symbol in input.  Only 0-9, A-Z, a-z are accepted.");
    // Here x is an accepted symbol worth 33, too large for base 10, while # above is no digit in
    // any base.
    EXPECT_EQ(messageOf([] { stringToBigUnsigned("12x"); }),
              "BigUnsignedInABase::BigUnsignedInABase(const Digit *, Index, Base): A digit is too large for the "
              "specified base");
    EXPECT_EQ(messageOf([] { BigUnsigned(-1); }),
              "BigUnsigned constructor: Cannot construct a BigUnsigned from a negative number");
    // 6 and 9 share the factor 3, so no multiple of 6 leaves remainder 1 modulo 9.
    EXPECT_EQ(messageOf([] { modinv(BigInteger(6), BigUnsigned(9u)); }),
              "BigInteger modinv: x and n have a common factor");
}

TEST(BigIntegerTest, OrAndXorOfUnequalLengthsAndAliasedOperands) {
    const BigUnsigned longer = stringToBigUnsigned("340282366920938463463374607431768211457");  // 2^128 + 1
    BigUnsigned r;
    r.bitOr(longer, BigUnsigned(6u));
    EXPECT_EQ(bigUnsignedToString(r), "340282366920938463463374607431768211463");
    // The low bits 001 and 110 do not overlap, so OR and XOR both add 6. The operands are swapped
    // here so that the shorter one comes first and the longer one's high blocks must still be
    // copied.
    r.bitXor(BigUnsigned(6u), longer);
    EXPECT_EQ(bigUnsignedToString(r), "340282366920938463463374607431768211463");
    BigUnsigned same = longer;
    same ^= same;  // the high blocks cancel, leaving no leading zero blocks
    EXPECT_TRUE(same.isZero());
    EXPECT_EQ(same.getLength(), 0u);
    BigUnsigned x(12u);
    x |= BigUnsigned(3u);
    EXPECT_EQ(x.toUnsignedInt(), 15u);
    // In binary, 1111 XOR 0101 is 1010, which is 10.
    x ^= BigUnsigned(5u);
    EXPECT_EQ(x.toUnsignedInt(), 10u);
}

TEST(BigIntegerTest, SignGivenWithAMagnitude) {
    const BigUnsigned::Blk blocks[1] = {5};
    EXPECT_EQ(BigInteger(blocks, 1, BigInteger::negative).getSign(), BigInteger::negative);
    // A zero magnitude overrides the given sign, whereas a nonzero magnitude with sign zero is a
    // contradiction and throws.
    EXPECT_EQ(BigInteger(BigUnsigned(), BigInteger::positive).getSign(), BigInteger::zero);
    EXPECT_EQ(BigInteger(BigUnsigned(), BigInteger::zero).getSign(), BigInteger::zero);
    EXPECT_EQ(messageOf([] {
                  const BigUnsigned::Blk b[1] = {5};
                  BigInteger(b, 1, BigInteger::zero);
              }),
              "BigInteger::BigInteger(const Blk *, Index, Sign): Cannot use a sign of zero with a nonzero magnitude");
    EXPECT_EQ(messageOf([] { BigInteger(BigUnsigned(5u), BigInteger::zero); }),
              "BigInteger::BigInteger(const BigUnsigned &, Sign): Cannot use a sign of zero with a nonzero magnitude");
    // The cast makes a sign that is none of negative, zero and positive, which both constructors
    // must reject.
    EXPECT_EQ(messageOf([] { BigInteger(BigUnsigned(5u), BigInteger::Sign(-2)); }),
              "BigInteger::BigInteger(const BigUnsigned &, Sign): Invalid sign");
    EXPECT_EQ(messageOf([] {
                  const BigUnsigned::Blk b[1] = {5};
                  BigInteger(b, 1, BigInteger::Sign(-2));
              }),
              "BigInteger::BigInteger(const Blk *, Index, Sign): Invalid sign");
}

TEST(BigIntegerTest, StreamsAndNumberTheory) {
    std::ostringstream dec, hex;
    dec << BigInteger(-255);
    hex << std::hex << std::showbase << BigUnsigned(255u);
    EXPECT_EQ(dec.str(), "-255");
    EXPECT_EQ(hex.str(), "0xFF");
    EXPECT_EQ(gcd(BigUnsigned(48u), BigUnsigned(18u)).toUnsignedInt(), 6u);
    // 3 * 310 = 930 = 929 + 1, so 310 is the inverse of 3 modulo 929.
    EXPECT_EQ(modinv(BigInteger(3), BigUnsigned(929u)).toUnsignedInt(), 310u);
    // 929 is prime and does not divide 3, so by Fermat's little theorem 3^928 leaves remainder 1.
    EXPECT_EQ(modexp(BigInteger(3), BigUnsigned(928u), BigUnsigned(929u)).toUnsignedInt(), 1u);
    // Each z is worth 35, so the text reads as 35 * 36 + 35 = 1295.
    EXPECT_EQ(bigUnsignedToString(BigUnsigned(BigUnsignedInABase("zz", 36))), "1295");
}

}  // namespace pdf417_big_integer_test
