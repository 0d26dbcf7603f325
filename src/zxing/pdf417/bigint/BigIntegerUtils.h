#pragma once
// Text conversions of the big integers.

#include <ostream>
#include <string>

#include "zxing/pdf417/bigint/BigInteger.h"
#include "zxing/pdf417/bigint/BigUnsigned.h"
#include "zxing/pdf417/bigint/BigUnsignedInABase.h"

std::string bigUnsignedToString(const BigUnsigned& x);
std::string bigIntegerToString(const BigInteger& x);
BigUnsigned stringToBigUnsigned(const std::string& s);
BigInteger stringToBigInteger(const std::string& s);

// Decimal, hexadecimal or octal after the stream's base flags.
std::ostream& operator<<(std::ostream& os, const BigUnsigned& x);
std::ostream& operator<<(std::ostream& os, const BigInteger& x);
