#pragma once
// Test-side PDF417 encoding knowledge: a Reed-Solomon encoder over GF(929),
// byte data whose codewords are known (byte compaction of six bytes is plain
// base-900 arithmetic), the row indicator values, and the reading of symbol
// patterns out of a Zint render. The decoder's tables are checked against
// what these produce, so nothing here uses the decoder.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/SymbolRenderer.h"

namespace pdf417test {

// Error-correction codewords of level `level` (2^(level+1) of them) for the
// data codewords (length descriptor first), highest term first.
inline std::vector<int> ecCodewords(const std::vector<int>& data, int level) {
    const int k = 2 << level;
    // Generator polynomial prod (x - 3^i), i = 1..k, coefficients highest first.
    std::vector<int> g{1};
    int root = 1;
    for (int i = 1; i <= k; ++i) {
        root = root * 3 % 929;
        std::vector<int> next(g.size() + 1, 0);
        for (std::size_t j = 0; j < g.size(); ++j) {
            next[j] = (next[j] + g[j]) % 929;
            next[j + 1] = (next[j + 1] + 929 - g[j] * root % 929) % 929;
        }
        g = next;
    }
    // Remainder of data(x) * x^k divided by g(x).
    std::vector<int> rem(static_cast<std::size_t>(k), 0);
    for (int d : data) {
        const int factor = (d + rem[0]) % 929;
        for (int j = 0; j < k; ++j) {
            const int next = j + 1 < k ? rem[static_cast<std::size_t>(j) + 1] : 0;
            rem[static_cast<std::size_t>(j)] = (next + 929 - factor * g[static_cast<std::size_t>(j) + 1] % 929) % 929;
        }
    }
    // The codeword polynomial is data * x^k - remainder.
    for (int& r : rem) r = (929 - r) % 929;
    return rem;
}

// Six bytes (all 128..255, so Zint can only byte-compact them) per group and
// the five base-900 codewords they make.
struct ByteGroups {
    std::string bytes;
    std::vector<int> codewords;
};

inline ByteGroups randomByteGroups(int groups, std::mt19937& rng) {
    ByteGroups out;
    std::uniform_int_distribution<int> byte(128, 255);
    for (int g = 0; g < groups; ++g) {
        uint64_t value = 0;
        for (int i = 0; i < 6; ++i) {
            const int b = byte(rng);
            out.bytes.push_back(static_cast<char>(b));
            value = value * 256 + static_cast<uint64_t>(b);
        }
        int digits[5];
        for (int i = 4; i >= 0; --i) {
            digits[i] = static_cast<int>(value % 900);
            value /= 900;
        }
        out.codewords.insert(out.codewords.end(), digits, digits + 5);
    }
    return out;
}

// Row indicator values of row r (left, right) for a symbol of `rows` rows,
// `cols` data columns and error-correction level `level`.
inline std::pair<int, int> rowIndicators(int r, int rows, int cols, int level) {
    const int base = (r / 3) * 30;
    const int rowPart = (rows - 1) / 3;
    const int levelPart = level * 3 + (rows - 1) % 3;
    const int colPart = cols - 1;
    switch (r % 3) {
        case 0: return {base + rowPart, base + colPart};
        case 1: return {base + levelPart, base + rowPart};
        default: return {base + colPart, base + levelPart};
    }
}

// The 17-module patterns of one rendered symbol: per row, the left row
// indicator, the data columns and the right row indicator.
struct SymbolPatterns {
    int rows = 0;
    int cols = 0;
    std::vector<std::vector<int>> patterns;
};

inline SymbolPatterns readPatterns(const zovtest::RenderedSymbol& s) {
    SymbolPatterns p;
    p.rows = s.matrixRows;
    p.cols = (s.modulesWide - 69) / 17;
    for (int r = 0; r < p.rows; ++r) {
        std::vector<int> row;
        for (int c = 0; c < p.cols + 2; ++c) {
            int v = 0;
            for (int m = 0; m < 17; ++m) v = (v << 1) | (s.isDark(17 + 17 * c + m, r) ? 1 : 0);
            row.push_back(v);
        }
        p.patterns.push_back(row);
    }
    return p;
}

// The full codeword sequence Zint writes for `groups` six-byte groups in a
// symbol of rows x cols at `level`: length descriptor, byte latch 924, the
// groups' codewords, pad codewords 900, then the error-correction codewords.
inline std::vector<int> expectedCodewords(const std::vector<int>& groupCodewords, int rows, int cols, int level) {
    const int total = rows * cols;
    const int ec = 2 << level;
    std::vector<int> data{total - ec, 924};
    data.insert(data.end(), groupCodewords.begin(), groupCodewords.end());
    while (static_cast<int>(data.size()) < total - ec) data.push_back(900);
    const std::vector<int> e = ecCodewords(data, level);
    data.insert(data.end(), e.begin(), e.end());
    return data;
}

}  // namespace pdf417test
