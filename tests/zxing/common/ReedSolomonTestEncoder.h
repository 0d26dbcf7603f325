#pragma once
// Test-only Reed-Solomon encoder over GF(2^m), written with its own field
// arithmetic so that it checks the decoder rather than mirrors it.

#include <cstddef>
#include <vector>

namespace rstest {

class ReedSolomonTestEncoder {
public:
    ReedSolomonTestEncoder(int primitive, int size, int generatorBase)
        : primitive_(primitive), size_(size), base_(generatorBase) {}

    int multiply(int a, int b) const {
        int result = 0;
        while (b != 0) {
            if (b & 1) result ^= a;
            b >>= 1;
            a <<= 1;
            if (a & size_) a ^= primitive_;
        }
        return result;
    }

    int alphaPower(int e) const {
        e %= size_ - 1;
        if (e < 0) e += size_ - 1;
        int x = 1;
        for (int i = 0; i < e; i++) x = multiply(x, 2);
        return x;
    }

    // prod over i = first .. first + count - 1 of (x - alpha^(i + base)),
    // highest degree first.
    std::vector<int> rootsPolynomial(int first, int count) const {
        std::vector<int> g{1};
        for (int i = first; i < first + count; i++) {
            int root = alphaPower(i + base_);
            std::vector<int> next(g.size() + 1, 0);
            for (std::size_t k = 0; k < g.size(); k++) {
                next[k] ^= g[k];
                next[k + 1] ^= multiply(g[k], root);
            }
            g = next;
        }
        return g;
    }

    // Systematic encoding: data followed by ecCount check codewords.
    std::vector<int> encode(const std::vector<int>& data, int ecCount) const {
        std::vector<int> g = rootsPolynomial(0, ecCount);
        std::vector<int> block(data);
        block.resize(data.size() + static_cast<std::size_t>(ecCount), 0);
        std::vector<int> rem(block);
        for (std::size_t i = 0; i < data.size(); i++) {
            int coef = rem[i];
            if (coef == 0) continue;
            for (std::size_t k = 0; k < g.size(); k++) rem[i + k] ^= multiply(g[k], coef);
        }
        for (std::size_t i = data.size(); i < block.size(); i++) block[i] = rem[i];
        return block;
    }

    // Remainder of x^degree divided by the generator, as a block-sized error
    // pattern (highest degree first) whose syndromes are those of a single
    // unit error at x^degree.
    std::vector<int> shiftedUnitError(int degree, int blockSize, int ecCount) const {
        std::vector<int> poly(static_cast<std::size_t>(degree) + 1, 0);
        poly[0] = 1;
        std::vector<int> g = rootsPolynomial(0, ecCount);
        for (std::size_t i = 0; i + g.size() <= poly.size(); i++) {
            int coef = poly[i];
            if (coef == 0) continue;
            for (std::size_t k = 0; k < g.size(); k++) poly[i + k] ^= multiply(g[k], coef);
        }
        std::vector<int> out(static_cast<std::size_t>(blockSize), 0);
        for (int d = 0; d < ecCount && static_cast<std::size_t>(d) < poly.size(); d++) {
            out[static_cast<std::size_t>(blockSize - 1 - d)] = poly[poly.size() - 1 - static_cast<std::size_t>(d)];
        }
        return out;
    }

    // True when every syndrome of the block is zero.
    bool isCodeword(const std::vector<int>& block, int ecCount) const {
        for (int i = 0; i < ecCount; i++) {
            int x = alphaPower(i + base_);
            int v = 0;
            for (int c : block) v = multiply(v, x) ^ c;
            if (v != 0) return false;
        }
        return true;
    }

private:
    int primitive_;
    int size_;
    int base_;
};

}  // namespace rstest
