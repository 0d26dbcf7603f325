/*
 * Keeps a digit vector together with its base and converts implicitly to BigUnsigned or
 * std::string. The vector is either empty, meaning zero, or ends in a nonzero digit, which lets
 * isZero and equality look at it directly.
 */
#pragma once
// The digits of a non-negative integer in a base from 2 to 36, least
// significant first; the bridge between BigUnsigned and text.

#include <cstdint>
#include <string>
#include <vector>

#include "zxing/pdf417/bigint/BigUnsigned.h"

class BigUnsignedInABase {
public:
    using Digit = uint16_t;
    using Base = uint16_t;
    using Index = BigUnsigned::Index;

    BigUnsignedInABase() : base(2) {}
    BigUnsignedInABase(const Digit* d, Index l, Base base);
    BigUnsignedInABase(const BigUnsigned& x, Base base);
    BigUnsignedInABase(const std::string& s, Base base);

    operator BigUnsigned() const;
    operator std::string() const;

    Base getBase() const { return base; }
    Index getLength() const { return static_cast<Index>(digits.size()); }
    // Places above the top digit read as 0, as they would in a padded number.
    Digit getDigit(Index i) const { return i >= getLength() ? 0 : digits[i]; }
    bool isZero() const { return digits.empty(); }
    // The base counts too: the same number held in two bases compares unequal.
    bool operator==(const BigUnsignedInABase& x) const { return base == x.base && digits == x.digits; }
    bool operator!=(const BigUnsignedInABase& x) const { return !operator==(x); }

private:
    void zapLeadingZeros() {
        while (!digits.empty() && digits.back() == 0) digits.pop_back();
    }

    std::vector<Digit> digits;
    Base base;
};
