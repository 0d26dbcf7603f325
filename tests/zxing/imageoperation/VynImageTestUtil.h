/*
 * Builds single-channel matrices from literals or a seeded generator and flattens them into
 * vectors, so that a test compares whole images with one equality check. The readers stop at cols
 * in each row, so a view with a wider step yields just its own pixels. No state is kept between
 * calls.
 */
#pragma once
// Small helpers for the image library tests: building images from literals
// or seeded noise, and reading them back through their row step.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <vector>

#include "zxing/imageoperation/customcv/include/core.h"

namespace vyntest {

template <typename T>
vyn::Mat_<T, 1> fromRows(std::initializer_list<std::initializer_list<double>> rows) {
    // The first row fixes the width: the list needs at least one row, and no row may be longer
    // than the first.
    const int r = static_cast<int>(rows.size());
    const int c = static_cast<int>(rows.begin()->size());
    vyn::Mat_<T, 1> m(r, c);
    int y = 0;
    for (const auto& row : rows) {
        int x = 0;
        for (double v : row) m.at(y, x++) = static_cast<T>(v);
        ++y;
    }
    return m;
}

template <typename T>
std::vector<T> pixels(const vyn::Mat_<T, 1>& m) {
    std::vector<T> out;
    for (int r = 0; r < m.rows; r++)
        for (int c = 0; c < m.cols; c++) out.push_back(m.at(r, c));
    return out;
}

template <typename T>
std::vector<T> row(const vyn::Mat_<T, 1>& m, int r) {
    return std::vector<T>(m.ptr(r), m.ptr(r) + m.cols);
}

inline vyn::Mat_<unsigned char, 1> randomBytes(int rows, int cols, uint32_t seed) {
    vyn::Mat_<unsigned char, 1> m(rows, cols);
    // The standard fixes the output of mt19937, so a seed gives the same bytes everywhere.
    std::mt19937 gen(seed);
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) m.at(r, c) = static_cast<unsigned char>(gen() & 0xFF);
    return m;
}

inline vyn::Mat_<float, 1> randomFloats(int rows, int cols, uint32_t seed, float lo = -100.f, float hi = 100.f) {
    vyn::Mat_<float, 1> m(rows, cols);
    std::mt19937 gen(seed);
    // The distribution's algorithm is left to the library, so expected values must be computed
    // from the image, not stored as literals.
    std::uniform_real_distribution<float> d(lo, hi);
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) m.at(r, c) = d(gen);
    return m;
}

// Bit patterns, so that float comparisons are exact (and NaN-safe).
inline std::vector<uint32_t> bits(const vyn::Mat_<float, 1>& m) {
    std::vector<uint32_t> out;
    for (int r = 0; r < m.rows; r++)
        for (int c = 0; c < m.cols; c++) {
            uint32_t b;
            std::memcpy(&b, &m.at(r, c), 4);
            out.push_back(b);
        }
    return out;
}

}  // namespace vyntest
