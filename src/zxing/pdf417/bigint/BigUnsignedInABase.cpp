/*
 * Converts between BigUnsigned values, raw digit arrays and text, using a vector of digits with
 * the lowest place first. Text becomes a number through the string constructor and then the
 * BigUnsigned conversion; a number becomes text through the BigUnsigned constructor and then the
 * string conversion. High zeros are trimmed or never produced, so an empty vector is the one form
 * of zero. Unusable input is reported as std::runtime_error.
 */
#include "zxing/pdf417/bigint/BigUnsignedInABase.h"

#include <stdexcept>

namespace {

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

// Counts significant bits: 0 gives 0, and 10 (binary 1010) gives 4.
unsigned int bitLen(unsigned int x) {
    unsigned int n = 0;
    for (; x > 0; x >>= 1) ++n;
    return n;
}

}  // namespace

BigUnsignedInABase::BigUnsignedInABase(const Digit* d, Index l, Base base) : digits(d, d + l), base(base) {
    if (base < 2) fail("BigUnsignedInABase::BigUnsignedInABase(const Digit *, Index, Base): The base must be at least 2");
    for (Digit digit : digits)
        if (digit >= base)
            fail("BigUnsignedInABase::BigUnsignedInABase(const Digit *, Index, Base): A digit is too large for the "
                 "specified base");
    zapLeadingZeros();
}

BigUnsignedInABase::BigUnsignedInABase(const BigUnsigned& x, Base base) : base(base) {
    if (base < 2) fail("BigUnsignedInABase(BigUnsigned, Base): The base must be at least 2");
    // Each digit carries at least perDigit bits, so dividing the bit count by it and rounding up
    // bounds the length from above. Base 10 gives 4 - 1 = 3, and 32 bits then reserve (32 + 2) / 3
    // = 11 digits. Base 1 would make this a division by zero, so the check must come first.
    const unsigned int perDigit = bitLen(base) - 1;
    const std::size_t maxLen = (static_cast<std::size_t>(BigUnsigned::N) * x.getLength() + perDigit - 1) / perDigit;
    digits.reserve(maxLen);
    BigUnsigned x2(x), buBase(static_cast<unsigned int>(base));
    // The division leaves the remainder in x2, which is the next digit up: 123 in base 10 gives 3,
    // 2, 1. The last nonzero value supplies the top digit, so no trimming is needed.
    while (!x2.isZero()) {
        BigUnsigned quotient;
        x2.divideWithRemainder(buBase, quotient);
        digits.push_back(x2.toUnsignedShort());
        x2 = quotient;
    }
}

BigUnsignedInABase::operator BigUnsigned() const {
    BigUnsigned ans(0), buBase(static_cast<unsigned int>(base)), temp;
    // Works down from the top digit, multiplying by the base and adding: {3, 2, 1} in base 10 goes
    // 1, 12, 123. Testing before the decrement keeps i from passing below zero.
    for (Index i = getLength(); i > 0;) {
        --i;
        temp.multiply(ans, buBase);
        ans.add(temp, BigUnsigned(static_cast<unsigned int>(digits[i])));
    }
    return ans;
}

BigUnsignedInABase::BigUnsignedInABase(const std::string& s, Base base) : base(base) {
    if (base > 36)
        fail("BigUnsignedInABase(std::string, Base): The default string conversion routines use the symbol set 0-9, "
             "A-Z and therefore support only up to base 36.  You tried a conversion with a base over 36; write your "
             "own string conversion routine.");
    digits.resize(s.size());
    for (std::size_t digitNum = 0; digitNum < s.size(); ++digitNum) {
        // The last character is the lowest place, so "1F" in base 16 is stored as 15, 1.
        const std::size_t symbolNumInString = s.size() - 1 - digitNum;
        const char theSymbol = s[symbolNumInString];
        Digit d;
        if (theSymbol >= '0' && theSymbol <= '9')
            d = static_cast<Digit>(theSymbol - '0');
        else if (theSymbol >= 'A' && theSymbol <= 'Z')
            d = static_cast<Digit>(theSymbol - 'A' + 10);
        else if (theSymbol >= 'a' && theSymbol <= 'z')
            d = static_cast<Digit>(theSymbol - 'a' + 10);
        else
            fail("BigUnsignedInABase(std::string, Base): Bad symbol in input.  Only 0-9, A-Z, a-z are accepted.");
        if (d >= base)
            fail("BigUnsignedInABase::BigUnsignedInABase(const Digit *, Index, Base): A digit is too large for the "
                 "specified base");
        digits[digitNum] = d;
    }
    // "007" shrinks to one digit; "000" becomes the empty vector, as does an empty string.
    zapLeadingZeros();
}

BigUnsignedInABase::operator std::string() const {
    if (base > 36)
        fail("BigUnsignedInABase ==> std::string: The default string conversion routines use the symbol set 0-9, "
             "A-Z and therefore support only up to base 36.  You tried a conversion with a base over 36; write your "
             "own string conversion routine.");
    // Zero has no digits, so the loop below would return an empty string for it.
    if (digits.empty()) return "0";
    std::string s;
    s.reserve(digits.size());
    for (Index i = getLength(); i > 0;) {
        --i;
        const Digit d = digits[i];
        s.push_back(d < 10 ? static_cast<char>('0' + d) : static_cast<char>('A' + d - 10));
    }
    return s;
}
