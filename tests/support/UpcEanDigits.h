#pragma once
// Digit arithmetic of UPC/EAN test contents: check digits and the UPC-A
// number a UPC-E number stands for.

#include <cstddef>
#include <string>

namespace zovtest {

// Check digit of a UPC/EAN digit string: weights 3, 1, 3, ... from the right.
inline char upcEanCheckDigit(const std::string& digits) {
    int sum = 0;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const int d = digits[digits.size() - 1 - i] - '0';
        sum += i % 2 == 0 ? 3 * d : d;
    }
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// The UPC-A digits (without check) that a UPC-E number system and six
// digits stand for.
inline std::string upceExpanded(const std::string& ns6) {
    const std::string c = ns6.substr(1);
    std::string out(1, ns6[0]);
    switch (c[5]) {
        case '0': case '1': case '2': out += c.substr(0, 2) + c[5] + "0000" + c.substr(2, 3); break;
        case '3': out += c.substr(0, 3) + "00000" + c.substr(3, 2); break;
        case '4': out += c.substr(0, 4) + "00000" + c[4]; break;
        default: out += c.substr(0, 5) + "0000" + c[5]; break;
    }
    return out;
}

}  // namespace zovtest
