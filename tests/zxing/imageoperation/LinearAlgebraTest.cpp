// LU, Cholesky, Jacobi eigen and SVD decompositions, solve, transpose,
// product, log and sqrt.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "zxing/imageoperation/customcv/include/core.h"
#include "zxing/imageoperation/customcv/include/linalg.h"

namespace vyn_linear_algebra_test {

namespace {

using Matf = vyn::Mat_<float, 1>;

// Fills row by row from a flat list: with cols = 3, index 4 lands in row 1, column 1. The list
// length is not compared with rows * cols, so v must hold at least that many values.
Matf mat(int rows, int cols, const std::vector<float>& v) {
    Matf m(rows, cols);
    for (int i = 0; i < rows * cols; ++i) m.at(i / cols, i % cols) = v[static_cast<size_t>(i)];
    return m;
}

// The seed fixes the values, so a test that builds the same matrix twice gets the same entries.
// The C++ standard leaves the distribution's algorithm to the library, so exact entries may differ
// between platforms; tests should compare against values computed from the matrix, not against
// literals.
Matf randomMat(int rows, int cols, uint32_t seed, float lo = -1, float hi = 1) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(lo, hi);
    Matf m(rows, cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) m.at(r, c) = d(rng);
    return m;
}

// A well-conditioned matrix: random plus a dominant diagonal.
Matf wellConditioned(int n, uint32_t seed) {
    Matf m = randomMat(n, n, seed);
    // With the default range an off-diagonal entry has magnitude at most 1, so the n - 1 of them
    // in a row sum to at most n - 1, while the diagonal lies between n - 1 and n + 1. This keeps
    // elimination pivots well away from zero.
    for (int i = 0; i < n; ++i) m.at(i, i) += static_cast<float>(n);
    return m;
}

// A symmetric positive-definite matrix: B^T B + n I.
Matf spd(int n, uint32_t seed) {
    const Matf b = randomMat(n, n, seed);
    Matf m(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // Entries (i, j) and (j, i) add the same products in the same order, so the result is
            // exactly symmetric even after rounding to float.
            double s = 0;
            for (int k = 0; k < n; ++k) s += static_cast<double>(b.at(k, i)) * b.at(k, j);
            // For a vector v the quadratic form is |Bv|^2 + n |v|^2, so the eigenvalues are at
            // least n apart from rounding. That is what lets the Cholesky cases succeed for
            // whatever seed is passed.
            m.at(i, j) = static_cast<float>(s + (i == j ? n : 0));
        }
    return m;
}

// max |A x - b| over all entries.
double residual(const Matf& A, const Matf& x, const Matf& b) {
    // Needs x to have A.cols rows and b to have the shape A.rows by x.cols. Sums run in double so
    // that the figure reflects the error of x rather than that of this check.
    double worst = 0;
    for (int r = 0; r < A.rows; ++r)
        for (int c = 0; c < x.cols; ++c) {
            double s = 0;
            for (int k = 0; k < A.cols; ++k) s += static_cast<double>(A.at(r, k)) * x.at(k, c);
            worst = std::max(worst, std::abs(s - b.at(r, c)));
        }
    return worst;
}

// Builds right-hand sides for a known solution without using the library's operator*, so a solve
// test does not depend on the code that the LinalgProduct tests check. The sum is kept in double
// and rounded to float once.
Matf product(const Matf& A, const Matf& x) {
    Matf b(A.rows, x.cols);
    for (int r = 0; r < A.rows; ++r)
        for (int c = 0; c < x.cols; ++c) {
            double s = 0;
            for (int k = 0; k < A.cols; ++k) s += static_cast<double>(A.at(r, k)) * x.at(k, c);
            b.at(r, c) = static_cast<float>(s);
        }
    return b;
}

// ---------------------------------------------------------------- raw LU / Cholesky

TEST(LinalgLU, SwapsRowsAndReportsSign) {
    // The leading entry is 0, so elimination cannot start until the two rows change places. The
    // right-hand side must follow the same swap: (3, 5) becomes (5, 3), which is already the
    // solution because the swapped matrix is the identity. Steps are passed in bytes, and the
    // return value -1 is the sign of one swap.
    float A[4] = {0, 1, 1, 0};
    float b[2] = {3, 5};
    EXPECT_EQ(-1, vyn::hal::LU32f(A, 2 * sizeof(float), 2, b, sizeof(float), 1));
    EXPECT_FLOAT_EQ(5, b[0]);
    EXPECT_FLOAT_EQ(3, b[1]);

    // The largest entry of column 0 is 4, so rows 0 and 1 swap. Elimination leaves (4, 1) and (4,
    // 2) in the lower block and right sides 6 and 8; the next step leaves pivot 1 and value 2.
    // Back substitution gives 2, then (6 - 2) / 4 = 1, then (-2 + 6) / 4 = 1. The tie between the
    // two 4s must not cause a second swap, or the sign would turn to +1.
    double Ad[9] = {2, 1, 1, 4, -6, 0, -2, 7, 2};  // needs one swap
    double bd[3] = {5, -2, 9};
    EXPECT_EQ(-1, vyn::hal::LU64f(Ad, 3 * sizeof(double), 3, bd, sizeof(double), 1));
    EXPECT_NEAR(1, bd[0], 1e-12);
    EXPECT_NEAR(1, bd[1], 1e-12);
    EXPECT_NEAR(2, bd[2], 1e-12);
}

TEST(LinalgLU, SingularAndEmpty) {
    // After the swap the second pivot is 2 - 4 / 2 = 0, and 0 is returned in place of a sign. A
    // null right-hand side with zero columns asks for the decomposition alone.
    float A[4] = {1, 2, 2, 4};
    EXPECT_EQ(0, vyn::hal::LU32f(A, 2 * sizeof(float), 2, nullptr, 0, 0));
    // This matrix is invertible on paper, but its first pivot of 1e-15 has to count as zero: the
    // double version compares pivots with a small threshold and not with exact zero.
    double Ad[4] = {1e-15, 0, 0, 1};
    EXPECT_EQ(0, vyn::hal::LU64f(Ad, 2 * sizeof(double), 2, nullptr, 0, 0));
    // Order 0 reads no element, so a null matrix is allowed, and the sign stays at +1 because no
    // row was swapped.
    EXPECT_EQ(1, vyn::hal::LU32f(nullptr, 0, 0, nullptr, 0, 0));
}

TEST(LinalgLU, DecomposeOnlyStoresReciprocalPivots) {
    // The matrix is overwritten by its factors. A caller that reads the diagonal afterwards finds
    // 1 / pivot, here 1 / 4, and must not take it for the pivot itself.
    float A[4] = {4, 2, 2, 3};
    EXPECT_EQ(1, vyn::hal::LU32f(A, 2 * sizeof(float), 2, nullptr, 0, 0));
    EXPECT_FLOAT_EQ(0.25f, A[0]);
    EXPECT_FLOAT_EQ(0.5f, A[3]);  // 1 / (3 - 2 * 2 / 4)
}

TEST(LinalgCholesky, FactorAndSolve) {
    // The lower factor is (2), (1, sqrt 2). Its diagonal is stored as reciprocals, 1/2 and 1 /
    // sqrt 2, while the entry below the diagonal, A[2] = 1, is stored directly.
    float A[4] = {4, 2, 2, 3};
    EXPECT_TRUE(vyn::hal::Cholesky32f(A, 2 * sizeof(float), 2, nullptr, 0, 0));
    EXPECT_FLOAT_EQ(0.5f, A[0]);
    EXPECT_FLOAT_EQ(1.0f, A[2]);
    EXPECT_NEAR(1 / std::sqrt(2.0), A[3], 1e-7);

    double Ad[4] = {4, 2, 2, 3};
    double b[2] = {8, 7};  // x = (1.25, 1.5)
    // The solution replaces b. Forward substitution gives 8 / 2 = 4 and (7 - 1 * 4) / sqrt 2; back
    // substitution gives 3 / 2 = 1.5 and then (4 - 1.5) / 2 = 1.25.
    EXPECT_TRUE(vyn::hal::Cholesky64f(Ad, 2 * sizeof(double), 2, b, sizeof(double), 1));
    EXPECT_NEAR(1.25, b[0], 1e-12);
    EXPECT_NEAR(1.5, b[1], 1e-12);
}

TEST(LinalgCholesky, RefusesNonPositiveDefinite) {
    // Three ways to fail: here the first pivot is fine but the second is 1 - 2 * 2 = -3; Z starts
    // with a zero pivot; N starts with a negative one. None of them may reach the square root or
    // the reciprocal.
    float A[4] = {1, 2, 2, 1};
    EXPECT_FALSE(vyn::hal::Cholesky32f(A, 2 * sizeof(float), 2, nullptr, 0, 0));
    float Z[4] = {0, 0, 0, 1};
    EXPECT_FALSE(vyn::hal::Cholesky32f(Z, 2 * sizeof(float), 2, nullptr, 0, 0));
    double N[4] = {-1, 0, 0, 1};
    EXPECT_FALSE(vyn::hal::Cholesky64f(N, 2 * sizeof(double), 2, nullptr, 0, 0));
}

// ---------------------------------------------------------------- eigen, SVD

TEST(LinalgJacobi, TwoByTwo) {
    // Eigenvalues come out largest first and the eigenvectors are the rows of V, so V[0] and V[1]
    // belong to the value 3. An eigenvector's sign is arbitrary, so the checks compare components
    // with each other and not with fixed numbers.
    float A[4] = {2, 1, 1, 2};
    float W[2], V[4];
    EXPECT_TRUE(vyn::JacobiImpl_<float>(A, 2 * sizeof(float), W, V, 2 * sizeof(float), 2, nullptr));
    EXPECT_NEAR(3, W[0], 1e-6);
    EXPECT_NEAR(1, W[1], 1e-6);
    EXPECT_NEAR(std::abs(V[0]), std::abs(V[1]), 1e-6);  // (1, 1) / sqrt 2
    EXPECT_NEAR(-V[2], V[3], 1e-6);                     // (1, -1) / sqrt 2
}

TEST(LinalgJacobi, SymmetricMatrixEigenPairs) {
    const int n = 6;
    Matf S = randomMat(n, n, 7);
    // Mirrors the upper triangle into the lower one, since the eigen routine needs a symmetric
    // input.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j) S.at(i, j) = S.at(j, i);
    // The routine works on the storage it is given, so it gets a copy; S has to stay intact for
    // the products below.
    Matf a(S);
    std::vector<float> W(n), V(n * n);
    vyn::JacobiImpl_<float>(a.data, a.step, W.data(), V.data(), n * sizeof(float), n, nullptr);
    for (int i = 0; i + 1 < n; ++i) EXPECT_GE(W[i], W[i + 1]);
    for (int i = 0; i < n; ++i) {
        for (int r = 0; r < n; ++r) {
            double s = 0;
            // Component r of S times eigenvector i. It must equal W[i] times component r of the
            // same vector, whichever sign the routine chose.
            for (int k = 0; k < n; ++k) s += static_cast<double>(S.at(r, k)) * V[i * n + k];
            EXPECT_NEAR(W[i] * V[i * n + r], s, 1e-5) << "pair " << i;
        }
        for (int j = 0; j < n; ++j) {
            double d = 0;
            // Dot product of two rows of V: 1 for a row with itself and 0 otherwise. The
            // eigenvalue equation alone would also hold for vectors of another length.
            for (int k = 0; k < n; ++k) d += static_cast<double>(V[i * n + k]) * V[j * n + k];
            EXPECT_NEAR(i == j ? 1 : 0, d, 1e-5);
        }
    }
}

// Reconstruct A (m x n) from the SVD of its transpose.
void checkSvd(const Matf& A, int expectedRank) {
    // Needs m >= n, because the n left vectors of length m are checked to be orthonormal.
    // expectedRank says how many singular values may differ noticeably from zero.
    const int m = A.rows, n = A.cols;
    std::vector<float> At(static_cast<size_t>(n) * m), W(n), Vt(static_cast<size_t>(n) * n);
    // The routine takes the matrix transposed: row c of At, m values long, is column c of A. After
    // the call the same rows hold the left vectors.
    for (int r = 0; r < m; ++r)
        for (int c = 0; c < n; ++c) At[c * m + r] = A.at(r, c);
    vyn::JacobiSVDImpl_<float>(At.data(), m * sizeof(float), W.data(), Vt.data(), n * sizeof(float), m, n, n,
                               1.1754943508222875e-38, 2.384185791015625e-7);
    for (int i = 0; i + 1 < n; ++i) EXPECT_GE(W[i], W[i + 1]);
    // Does not run when expectedRank equals n, so a full-rank case makes no claim about small
    // values.
    for (int i = expectedRank; i < n; ++i) EXPECT_NEAR(0, W[i], 1e-5);
    // A = sum_i W[i] u_i Vt_i^T, with unit rows u_i = At rows.
    for (int r = 0; r < m; ++r)
        for (int c = 0; c < n; ++c) {
            double s = 0;
            // Terms with a singular value near 0 add almost nothing here, so a wrong left vector
            // for such a term would go unnoticed. The orthonormality loop below covers those
            // vectors.
            for (int i = 0; i < n; ++i) s += static_cast<double>(W[i]) * At[i * m + r] * Vt[i * n + c];
            EXPECT_NEAR(A.at(r, c), s, 1e-5) << r << "," << c;
        }
    // The left vectors, including the completed ones, are orthonormal.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
            double d = 0;
            for (int k = 0; k < m; ++k) d += static_cast<double>(At[i * m + k]) * At[j * m + k];
            EXPECT_NEAR(i == j ? 1 : 0, d, 1e-5) << i << "," << j;
        }
}

TEST(LinalgSvd, ReconstructsWellConditioned) { checkSvd(randomMat(7, 4, 21), 4); }

TEST(LinalgSvd, ReconstructsRankDeficient) {
    // Columns 2 and 3 are combinations of columns 0 and 1.
    Matf A = randomMat(6, 4, 22);
    // The combinations are rounded to float, so the rank is 2 only up to rounding. checkSvd
    // therefore accepts trailing singular values within 1e-5 of zero instead of asking for exact
    // zeros.
    for (int r = 0; r < 6; ++r) {
        A.at(r, 2) = A.at(r, 0) + A.at(r, 1);
        A.at(r, 3) = A.at(r, 0) - 2 * A.at(r, 1);
    }
    checkSvd(A, 2);
}

// ---------------------------------------------------------------- solve

TEST(LinalgSolve, SmallSystems) {
    Matf x(2, 1, 0);
    EXPECT_TRUE(vyn::solve(mat(2, 2, {2, 0, 0, 4}), mat(2, 1, {2, 4}), x, 0));
    EXPECT_FLOAT_EQ(1, x.at(0, 0));
    EXPECT_FLOAT_EQ(1, x.at(1, 0));

    // The determinant is 1 * 4 - 2 * 2 = 0. The fill value 7 makes a write on the failure path
    // visible.
    Matf y(2, 1, 7);
    EXPECT_FALSE(vyn::solve(mat(2, 2, {1, 2, 2, 4}), mat(2, 1, {1, 1}), y, 0));
    EXPECT_FLOAT_EQ(7, y.at(0, 0));  // left unchanged

    // A single equation is a plain division, 2 / 4, and a zero coefficient makes it fail. Method 3
    // is accepted here as well as method 0.
    Matf z(1, 1, 0);
    EXPECT_TRUE(vyn::solve(mat(1, 1, {4}), mat(1, 1, {2}), z, 3));
    EXPECT_FLOAT_EQ(0.5f, z.at(0, 0));
    EXPECT_FALSE(vyn::solve(mat(1, 1, {0}), mat(1, 1, {2}), z, 0));

    Matf w(3, 1, 0);
    // The same 3 x 3 system as in the raw LU test, now through solve, with solution (1, 1, 2).
    EXPECT_TRUE(vyn::solve(mat(3, 3, {2, 1, 1, 4, -6, 0, -2, 7, 2}), mat(3, 1, {5, -2, 9}), w, 0));
    EXPECT_NEAR(1, w.at(0, 0), 1e-6);
    EXPECT_NEAR(1, w.at(1, 0), 1e-6);
    EXPECT_NEAR(2, w.at(2, 0), 1e-6);
    // Row 1 is twice row 0, so the determinant is 0 although no row or column is zero.
    EXPECT_FALSE(vyn::solve(mat(3, 3, {1, 2, 3, 2, 4, 6, 0, 1, 1}), mat(3, 1, {1, 1, 1}), w, 3));

    // The destination is not resized to fit: two unknowns and a three-row x throw.
    Matf bad(3, 1, 0);
    EXPECT_THROW(vyn::solve(mat(2, 2, {1, 0, 0, 1}), mat(2, 1, {1, 1}), bad, 0), vyn::VYNAssertException);
}

struct SolveCase {
    // The low four bits name the method and 16 is a flag on top, so 19 is method 3 with the flag.
    int method;
    int n;
};

// Readable in test listings and failure messages.
void PrintTo(const SolveCase& c, std::ostream* os) { *os << "method " << c.method << ", n " << c.n; }

class SolveSquareTest : public ::testing::TestWithParam<SolveCase> {};

TEST_P(SolveSquareTest, SolvesWellConditioned) {
    const SolveCase sc = GetParam();
    // Masking with 15 drops the flag, so 18 and 19 get a symmetric positive-definite matrix just
    // as 2 and 3 do. Method 3 would refuse a general matrix, and method 2 reads it as symmetric. A
    // new case for methods 1, 2 or 4 needs n to be a multiple of four, or solve throws.
    const bool symmetric = (sc.method & 15) == 2 || (sc.method & 15) == 3;
    const Matf A = symmetric ? spd(sc.n, 30 + sc.n) : wellConditioned(sc.n, 30 + sc.n);
    // Three columns mean three right-hand sides solved in one call, so mixing up columns shows up
    // as well as a wrong value.
    const Matf xTrue = randomMat(sc.n, 3, 31);
    const Matf b = product(A, xTrue);
    Matf x(sc.n, 3, 0);
    EXPECT_TRUE(vyn::solve(A, b, x, sc.method));
    for (int r = 0; r < sc.n; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(xTrue.at(r, c), x.at(r, c), 1e-4) << r << "," << c;
}

INSTANTIATE_TEST_SUITE_P(Methods, SolveSquareTest,
                         ::testing::Values(SolveCase{0, 5}, SolveCase{0, 14}, SolveCase{16, 2}, SolveCase{16, 9},
                                           SolveCase{3, 6}, SolveCase{19, 6}, SolveCase{1, 8}, SolveCase{4, 8},
                                           SolveCase{2, 8}, SolveCase{17, 4}, SolveCase{18, 4}, SolveCase{20, 4}),
                         [](const auto& info) { return "Method" + std::to_string(info.param.method) + "_N" + std::to_string(info.param.n); });

TEST(LinalgSolve, IdentityAndZeroColumnOfOrder14) {
    Matf I(14, 14, 0);
    for (int i = 0; i < 14; ++i) I.at(i, i) = 1;
    const Matf b = randomMat(14, 1, 40);
    Matf x(14, 1, 0);
    EXPECT_TRUE(vyn::solve(I, b, x, 0));
    // Exact equality is fair: with the identity the elimination factors are 0 and the pivots are
    // 1, so no step rounds.
    for (int i = 0; i < 14; ++i) EXPECT_EQ(b.at(i, 0), x.at(i, 0));

    Matf Z = wellConditioned(14, 41);
    // Row operations keep a zero column at exactly zero, so elimination finds no pivot when it
    // reaches column 5. Five pivots succeed first, which tests a failure found midway.
    for (int r = 0; r < 14; ++r) Z.at(r, 5) = 0;
    EXPECT_FALSE(vyn::solve(Z, b, x, 0));
}

TEST(LinalgSolve, NormalFlagOnSmallSquareUsesLU) {
    // A small system that Cramer's rule and elimination solve to the same values.
    const Matf A = mat(2, 2, {3, 1, 1, 2});
    const Matf b = mat(2, 1, {9, 8});
    Matf x(2, 1, 0);
    // Elimination subtracts a third of the first row: the second pivot is 2 - 1/3 = 5/3 and the
    // right side 8 - 3 = 5, giving 3, then (9 - 3) / 3 = 2.
    EXPECT_TRUE(vyn::solve(A, b, x, 16));
    EXPECT_NEAR(2, x.at(0, 0), 1e-6);
    EXPECT_NEAR(3, x.at(1, 0), 1e-6);
    // The general path reports singularity through LU.
    EXPECT_FALSE(vyn::solve(mat(2, 2, {1, 2, 2, 4}), b, x, 16));
}

TEST(LinalgSolve, QrIsSvd) {
    const Matf A = randomMat(12, 8, 50);
    const Matf b = randomMat(12, 2, 51);
    Matf x1(8, 2, 0), x4(8, 2, 0);
    EXPECT_TRUE(vyn::solve(A, b, x1, 1));
    EXPECT_TRUE(vyn::solve(A, b, x4, 4));
    // Bit-for-bit equality, not closeness: methods 1 and 4 must run the same computation, so a
    // separate QR for method 4 would fail here.
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 2; ++c) EXPECT_EQ(x1.at(r, c), x4.at(r, c));
}

TEST(LinalgSolve, SvdLeastSquaresOverdetermined) {
    const Matf A = randomMat(12, 4, 52);
    const Matf xTrue = mat(4, 1, {1, -2, 0.5f, 3});
    // The right side is built from xTrue, so the twelve equations agree up to float rounding and
    // the least-squares answer is xTrue itself. With an inconsistent b this comparison would not
    // hold.
    const Matf b = product(A, xTrue);
    Matf x(4, 1, 0);
    EXPECT_TRUE(vyn::solve(A, b, x, 1));
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(xTrue.at(i, 0), x.at(i, 0), 1e-4);
}

TEST(LinalgSolve, SvdOfSingularSystemSkipsNullSpace) {
    // Two unknowns that no equation uses: their singular values are exactly 0
    // and are skipped, which leaves them 0 (the minimal-norm solution).
    // (The skip threshold is relative to the double epsilon, so singular
    // values that float rounding leaves slightly above 0 are not skipped.)
    Matf A = randomMat(6, 4, 53);
    for (int r = 0; r < 6; ++r) {
        A.at(r, 1) = 0;
        A.at(r, 3) = 0;
    }
    // The unused unknowns are given 0, so the known vector is also the minimal-norm solution and
    // can be compared entry by entry.
    const Matf b = product(A, mat(4, 1, {1, 0, -2, 0}));
    Matf x(4, 1, 0);
    for (int method : {1, 4}) {
        EXPECT_TRUE(vyn::solve(A, b, x, method));
        EXPECT_LT(residual(A, x, b), 1e-5);
        EXPECT_NEAR(1, x.at(0, 0), 1e-5);
        EXPECT_EQ(0, x.at(1, 0));
        EXPECT_NEAR(-2, x.at(2, 0), 1e-5);
        EXPECT_EQ(0, x.at(3, 0));
    }
}

TEST(LinalgSolve, EigOfSingularSymmetricSkipsNullSpace) {
    // The upper block has eigenvalues 3 and 1 and the rest of the matrix adds two zeros. The right
    // side (3, 3) is 3 times the vector (1, 1), so dividing by its eigenvalue gives (1, 1).
    Matf A = mat(4, 4, {2, 1, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // Filled with 7 so that the zeros checked below must have been written by solve, not left
    // over.
    Matf x(4, 1, 7);
    EXPECT_TRUE(vyn::solve(A, mat(4, 1, {3, 3, 0, 0}), x, 2));
    EXPECT_NEAR(1, x.at(0, 0), 1e-6);
    EXPECT_NEAR(1, x.at(1, 0), 1e-6);
    EXPECT_EQ(0, x.at(2, 0));
    EXPECT_EQ(0, x.at(3, 0));
}

TEST(LinalgSolve, CholeskyRefusesIndefinite) {
    // The second Cholesky pivot is 1 - 2 * 2 = -3, so method 3 returns false. The matrix is still
    // invertible: LU solves it, and (3, 3, 3, 4) are its row sums, so the solution is all ones.
    Matf A = mat(4, 4, {1, 2, 0, 0, 2, 1, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4});
    Matf x(4, 1, 0);
    EXPECT_FALSE(vyn::solve(A, mat(4, 1, {1, 1, 1, 1}), x, 3));
    EXPECT_TRUE(vyn::solve(A, mat(4, 1, {3, 3, 3, 4}), x, 0));
    EXPECT_NEAR(1, x.at(0, 0), 1e-6);
    EXPECT_NEAR(1, x.at(3, 0), 1e-6);
}

TEST(LinalgSolve, ShapeErrors) {
    Matf x14(14, 1, 0);
    EXPECT_THROW(vyn::solve(randomMat(20, 14, 60), randomMat(20, 1, 61), x14, 16), vyn::VYNAssertException);
    Matf x5(5, 1, 0);
    // Two exception types for one shape: with fewer equations than unknowns the SVD path raises
    // the error exception, while method 0 fails an assert. Five unknowns also break the
    // multiple-of-four rule, which asserts, so the row count has to be tested before it.
    EXPECT_THROW(vyn::solve(randomMat(3, 5, 62), randomMat(3, 1, 63), x5, 1), vyn::VYNErrorException);
    EXPECT_THROW(vyn::solve(randomMat(3, 5, 62), randomMat(3, 1, 63), x5, 0), vyn::VYNAssertException);
    // SVD and EIG need a multiple of four unknowns.
    EXPECT_THROW(vyn::solve(wellConditioned(5, 64), randomMat(5, 1, 65), x5, 1), vyn::VYNAssertException);
    EXPECT_THROW(vyn::solve(spd(5, 64), randomMat(5, 1, 65), x5, 2), vyn::VYNAssertException);
    // The eigen decomposition reads a square matrix; a tall one is refused.
    Matf x4(4, 1, 0);
    // Four unknowns satisfy the multiple-of-four rule, so the refusal can come only from the
    // matrix not being square.
    EXPECT_THROW(vyn::solve(randomMat(8, 4, 68), randomMat(8, 1, 69), x4, 2), vyn::VYNAssertException);
    // Missing storage.
    Matf empty;
    EXPECT_THROW(vyn::solve(empty, randomMat(5, 1, 65), x5, 0), vyn::VYNAssertException);
    EXPECT_THROW(vyn::solve(wellConditioned(5, 64), randomMat(5, 1, 65), empty, 0), vyn::VYNAssertException);
}

TEST(LinalgSolve, RightHandSideMustMatchRows) {
    Matf x(4, 1, 5);
    EXPECT_THROW(vyn::solve(wellConditioned(4, 66), randomMat(3, 1, 67), x, 0), vyn::VYNAssertException);
    EXPECT_THROW(vyn::solve(wellConditioned(2, 66), randomMat(1, 1, 67), x, 0), vyn::VYNAssertException);
    EXPECT_THROW(vyn::solve(randomMat(8, 4, 66), randomMat(6, 1, 67), x, 1), vyn::VYNAssertException);
    // The refusals above must happen before the destination is written.
    EXPECT_EQ(5, x.at(0, 0));
}

TEST(LinalgSolve, RefusesUnknownMethodsBeforeWork) {
    const Matf A = wellConditioned(4, 70);
    const Matf b = randomMat(4, 1, 71);
    // Methods 0 to 4 are accepted, with or without 16. The list covers unassigned low values, 21
    // as an unassigned value with the flag, unsupported higher bits and a negative number. Shapes
    // are valid here, so the method is the sole cause of the exception.
    for (int method : {5, 7, 8, 15, 21, 32, -1, 1 << 20}) {
        Matf x(4, 1, 9);
        EXPECT_THROW(vyn::solve(A, b, x, method), vyn::VYNErrorException) << method;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(9, x.at(i, 0));
    }
}

// ---------------------------------------------------------------- transpose, product

TEST(LinalgTranspose, Shapes) {
    const Matf a = mat(2, 3, {1, 2, 3, 4, 5, 6});
    Matf t(3, 2, 0);
    EXPECT_EQ(0, vyn::transpose(a, t));
    const float expected[6] = {1, 4, 2, 5, 3, 6};
    // Walks the 3 x 2 result row by row; the expected list is the source read column by column.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(expected[i], t.at(i / 2, i % 2));

    // The destination must already have the swapped shape; it is not reallocated.
    Matf wrong(2, 3, 0);
    EXPECT_THROW(vyn::transpose(a, wrong), vyn::VYNAssertException);

    // A single row may go into a destination of the same shape, and then the elements are copied
    // in order instead of being turned into a column.
    const Matf row = mat(1, 5, {1, 2, 3, 4, 5});
    Matf same(1, 5, 0);
    EXPECT_EQ(0, vyn::transpose(row, same));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(i + 1, same.at(0, i));

    Matf sq = mat(2, 2, {1, 2, 3, 4});
    // The shape would fit, but writing into the source would destroy values not yet read, so the
    // same matrix on both sides is refused.
    EXPECT_THROW(vyn::transpose(sq, sq), vyn::VYNAssertException);

    Matf target(2, 2, 1);
    // An empty source is reported by -1 rather than an exception, and the destination is released,
    // so a caller that ignores the result finds no stale pixels.
    EXPECT_EQ(-1, vyn::transpose(Matf(), target));
    EXPECT_TRUE(target.empty());
}

TEST(LinalgTranspose, LargerThanBlocks) {
    // Neither 9 nor 14 divides by four or eight, so a copy that works in blocks also has leftover
    // rows and columns to handle.
    const Matf a = randomMat(9, 14, 80);
    Matf t(14, 9);
    vyn::transpose(a, t);
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 14; ++c) ASSERT_EQ(a.at(r, c), t.at(c, r));
}

TEST(LinalgProduct, Values) {
    const Matf A = mat(2, 3, {1, 2, 3, 4, 5, 6});
    const Matf B = mat(3, 4, {1, 0, 2, 1, 0, 1, 1, 2, 3, 1, 0, 1});
    const Matf C = A * B;
    ASSERT_EQ(2, C.rows);
    ASSERT_EQ(4, C.cols);
    EXPECT_TRUE(C.allocated);
    // The first entry is 1 * 1 + 2 * 0 + 3 * 3 = 10 and the last is 4 * 1 + 5 * 2 + 6 * 1 = 20.
    // Small integers are exact in float, so equality can be demanded.
    const float expected[8] = {10, 5, 4, 8, 22, 11, 13, 20};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(expected[i], C.at(i / 4, i % 4));
    // The inner sizes must agree: 3 columns cannot meet 2 rows.
    EXPECT_THROW(A * A, vyn::VYNAssertException);
    EXPECT_THROW(A * Matf(), vyn::VYNAssertException);
}

TEST(LinalgProduct, SumsInFloatInIncreasingOrder) {
    // 1e8 + 1 - 1e8 in float order is 0, not 1.
    const Matf A = mat(1, 3, {1e8f, 1, -1e8f});
    const Matf B = mat(3, 1, {1, 1, 1});
    // Floats near 1e8 are 8 apart, so adding 1 changes nothing. A double accumulator or another
    // order of summation would give 1 and alter results bit for bit.
    EXPECT_EQ(0.0f, (A * B).at(0, 0));
}

// ---------------------------------------------------------------- log, sqrt

TEST(LinalgLog, TableAndKnownValues) {
    // Row k holds log(1 + k/256) and its reciprocal factor 1 / (1 + k/256), as row 1 shows, but
    // row 255 holds the values for 2 and not for 511/256. Regenerating the table from the formula
    // alone would lose that exception.
    EXPECT_DOUBLE_EQ(std::log(2.0), vyn::hal::icvLogTab[255][0]);
    EXPECT_DOUBLE_EQ(0.5, vyn::hal::icvLogTab[255][1]);
    EXPECT_DOUBLE_EQ(std::log(1 + 1 / 256.0), vyn::hal::icvLogTab[1][0]);
    EXPECT_DOUBLE_EQ(256.0 / 257, vyn::hal::icvLogTab[1][1]);

    // Groups of four and a tail of three.
    const float in[7] = {1, 2, 1.999f, 0.5f, 1, 2, 1.999f};
    float out[7];
    vyn::hal::log32f(in, out, 7);
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(std::log(in[i]), out[i], 2e-7) << i;
    // The value 1 stands at index 0, in the group of four, and at index 4, in the tail, so both
    // paths must return exactly 0 for it.
    EXPECT_EQ(0.0f, out[0]);
    EXPECT_EQ(0.0f, out[4]);
    EXPECT_FLOAT_EQ(0.6931472f, out[1]);

    const double ind[3] = {1, 2, 1.999};
    double outd[3];
    vyn::hal::log(ind, outd, 3);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(std::log(ind[i]), outd[i], 1e-15) << i;
}

TEST(LinalgLog, MatchesLibraryLogOverRange) {
    std::mt19937 rng(90);
    std::uniform_real_distribution<double> e(-30, 30);
    std::vector<float> f(1001), fo(1001);
    std::vector<double> d(1001), dout(1001);
    for (size_t i = 0; i < f.size(); ++i) {
        // Exponents between -30 and 30 give inputs from about 1e-13 to 1e13, so both negative and
        // positive powers of two occur.
        d[i] = std::exp(e(rng));
        f[i] = static_cast<float>(d[i]);
    }
    vyn::hal::log(f.data(), fo.data(), 1001);
    vyn::hal::log(d.data(), dout.data(), 1001);
    for (size_t i = 0; i < f.size(); ++i) {
        // The reference takes the float input, already rounded from d[i], so that rounding is not
        // counted as an error of the logarithm.
        ASSERT_NEAR(std::log(static_cast<double>(f[i])), fo[i], 4e-6) << f[i];
        ASSERT_NEAR(std::log(d[i]), dout[i], 1e-13) << d[i];
    }
    // A count of zero must write nothing.
    float untouched = 5;
    vyn::hal::log32f(f.data(), &untouched, 0);
    EXPECT_EQ(5, untouched);
}

TEST(LinalgSqrt, Values) {
    const float in[9] = {0, 1, 4, 9, 2, 16, 25, 0.25f, 100};
    float out[9];
    vyn::hal::sqrt(in, out, 9);
    // IEEE square roots are correctly rounded, so the result must equal std::sqrt exactly; a fast
    // approximation would fail. Nine values leave one over after groups of four.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(std::sqrt(in[i]), out[i]);
    const double ind[2] = {2, 81};
    double outd[2];
    vyn::hal::sqrt64f(ind, outd, 2);
    EXPECT_EQ(std::sqrt(2.0), outd[0]);
    EXPECT_EQ(9.0, outd[1]);
}

}  // namespace

}  // namespace vyn_linear_algebra_test
