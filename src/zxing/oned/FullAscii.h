#pragma once
// Full ASCII text of Code 39 and Code 93: each of four shift characters,
// followed by a letter, stands for a character outside the symbology's own
// set. Both symbologies give the pairs the same meanings.

#include <cstddef>
#include <string>

#include "zxing/common/Counted.h"
#include "zxing/common/Exception.h"
#include "zxing/common/String.h"

namespace zxing::oned {

// The four shifts, by what they mostly reach; None for any other character.
enum class FullAsciiShift { None, Lowercase, Control, Punctuation, Symbol };

// The character that the shift and the letter after it stand for, or -1
// when the pair means nothing.
inline int fullAsciiCharacter(FullAsciiShift shift, char next) {
    switch (shift) {
        case FullAsciiShift::Lowercase:
            if (next >= 'A' && next <= 'Z') return next + 32;
            break;
        case FullAsciiShift::Control:
            if (next >= 'A' && next <= 'Z') return next - 64;
            break;
        case FullAsciiShift::Punctuation:
            if (next >= 'A' && next <= 'E') return next - 38;
            if (next >= 'F' && next <= 'J') return next - 11;
            if (next >= 'K' && next <= 'O') return next + 16;
            // 'T' gives 127, as do 'X' .. 'Z'.
            if (next >= 'P' && next <= 'T') return next + 43;
            if (next == 'U') return 0;
            if (next == 'V') return '@';
            if (next == 'W') return '`';
            if (next >= 'X' && next <= 'Z') return 127;
            break;
        case FullAsciiShift::Symbol:
            if (next >= 'A' && next <= 'O') return next - 32;
            if (next == 'Z') return ':';
            break;
        case FullAsciiShift::None:
            break;
    }
    return -1;
}

// The text with every shift pair replaced by its character; shiftOf(c)
// tells which shift c is. Throws ReaderException on a shift with no letter
// after it or a pair that means nothing. A zero byte is an ordinary
// character of the text.
template <typename ShiftOf>
Ref<String> decodeFullAscii(const std::string& encoded, ShiftOf shiftOf) {
    const std::size_t length = encoded.size();
    std::string decoded;
    decoded.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const char c = encoded[i];
        const FullAsciiShift shift = shiftOf(c);
        if (shift == FullAsciiShift::None) {
            decoded.push_back(c);
            continue;
        }
        if (i + 1 >= length) throw ReaderException();
        const int decodedChar = fullAsciiCharacter(shift, encoded[++i]);
        if (decodedChar < 0) throw ReaderException();
        decoded.push_back(static_cast<char>(decodedChar));
    }
    return Ref<String>(new String(decoded));
}

}  // namespace zxing::oned
