/*
 * Turns big integers into text and back, leaving the digits to BigUnsignedInABase in both
 * directions. The sign is handled here: it is split off before parsing and written ahead of the
 * magnitude. The string functions work in base ten, while the stream operators follow the stream's
 * flags.
 */
#include "zxing/pdf417/bigint/BigIntegerUtils.h"

#include <stdexcept>

std::string bigUnsignedToString(const BigUnsigned& x) { return std::string(BigUnsignedInABase(x, 10)); }

std::string bigIntegerToString(const BigInteger& x) {
    return (x.getSign() == BigInteger::negative) ? (std::string("-") + bigUnsignedToString(x.getMagnitude()))
                                                 : bigUnsignedToString(x.getMagnitude());
}

BigUnsigned stringToBigUnsigned(const std::string& s) { return BigUnsigned(BigUnsignedInABase(s, 10)); }

BigInteger stringToBigInteger(const std::string& s) {
    // The sign is cut off first because the rest is parsed as an unsigned number: -12 becomes
    // magnitude 12 with sign negative.
    if (!s.empty() && s[0] == '-') return BigInteger(stringToBigUnsigned(s.substr(1)), BigInteger::negative);
    if (!s.empty() && s[0] == '+') return BigInteger(stringToBigUnsigned(s.substr(1)));
    return BigInteger(stringToBigUnsigned(s));
}

std::ostream& operator<<(std::ostream& os, const BigUnsigned& x) {
    BigUnsignedInABase::Base base;
    const std::ios_base::fmtflags flags = os.flags();
    // Standard streams start with dec set. The first flag found wins, in the order dec, hex, oct.
    if (flags & std::ios::dec) {
        base = 10;
    } else if (flags & std::ios::hex) {
        base = 16;
        if (flags & std::ios::showbase) os << "0x";
    } else if (flags & std::ios::oct) {
        base = 8;
        if (flags & std::ios::showbase) os << '0';
    } else {
        throw std::runtime_error("std::ostream << BigUnsigned: Could not determine the desired base from output-stream flags");
    }
    os << std::string(BigUnsignedInABase(x, base));
    return os;
}

std::ostream& operator<<(std::ostream& os, const BigInteger& x) {
    // The sign precedes any base prefix, so -16 in hexadecimal with showbase prints as -0x10.
    if (x.getSign() == BigInteger::negative) os << '-';
    os << x.getMagnitude();
    return os;
}
