#pragma once
// A minimal UPC/EAN module writer for the tests: it draws any digits, also
// with a wrong check digit, which the Zint encoder refuses.

#include <string>

namespace onedtest {

// Module widths of the digits 0..9 in number set A (space first).
inline const int kUpcEanL[10][4] = {
    {3, 2, 1, 1}, {2, 2, 2, 1}, {2, 1, 2, 2}, {1, 4, 1, 1}, {1, 1, 3, 2},
    {1, 2, 3, 1}, {1, 1, 1, 4}, {1, 3, 1, 2}, {1, 2, 1, 3}, {3, 1, 1, 2},
};

// '1' dark, '0' light. Set A and set B start with a space, set C with a bar.
inline std::string digitModules(int digit, char set) {
    std::string out;
    for (int k = 0; k < 4; ++k) {
        const int w = set == 'B' ? kUpcEanL[digit][3 - k] : kUpcEanL[digit][k];
        const bool dark = set == 'C' ? (k % 2 == 0) : (k % 2 == 1);
        out.append(static_cast<std::size_t>(w), dark ? '1' : '0');
    }
    return out;
}

inline int digitAt(const std::string& s, std::size_t i) { return s[i] - '0'; }

// 13 digits, the first one given by the parity of the left half.
inline std::string ean13Modules(const std::string& digits) {
    static const char* parities[10] = {"AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                                       "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};
    const char* parity = parities[digitAt(digits, 0)];
    std::string m = "101";
    for (std::size_t i = 1; i <= 6; ++i) m += digitModules(digitAt(digits, i), parity[i - 1]);
    m += "01010";
    for (std::size_t i = 7; i <= 12; ++i) m += digitModules(digitAt(digits, i), 'C');
    return m + "101";
}

inline std::string ean8Modules(const std::string& digits) {
    std::string m = "101";
    for (std::size_t i = 0; i < 4; ++i) m += digitModules(digitAt(digits, i), 'A');
    m += "01010";
    for (std::size_t i = 4; i < 8; ++i) m += digitModules(digitAt(digits, i), 'C');
    return m + "101";
}

// Number system, six digits, check digit: the parity of the six digits
// carries the number system and the check digit.
inline std::string upceModules(const std::string& digits) {
    static const char* parities0[10] = {"BBBAAA", "BBABAA", "BBAABA", "BBAAAB", "BABBAA",
                                        "BAABBA", "BAAABB", "BABABA", "BABAAB", "BAABAB"};
    const int numberSystem = digitAt(digits, 0);
    const int check = digitAt(digits, 7);
    std::string parity = parities0[check];
    if (numberSystem == 1)
        for (char& c : parity) c = c == 'A' ? 'B' : 'A';
    std::string m = "101";
    for (std::size_t i = 1; i <= 6; ++i) m += digitModules(digitAt(digits, i), parity[i - 1]);
    return m + "010101";
}

}  // namespace onedtest
