#pragma once
// Dense linear algebra on small float matrices and on raw row-major arrays:
// LU and Cholesky solves, Jacobi eigen decomposition of a symmetric matrix,
// one-sided Jacobi SVD, vyn::solve over all of them, transpose, product, and
// elementwise log / sqrt.
//
// Raw routines (namespace vyn::hal) take a matrix as (pointer, byte step,
// order m) and right-hand sides as (pointer, byte step, column count n); they
// work in place. A null right-hand side means "decompose only".
//
// Usage:
//   vyn::Mat_<float, 1> At(A.cols, A.rows);
//   vyn::transpose(A, At);
//   vyn::Mat_<float, 1> N = At * A, r = At * b;
//   vyn::Mat_<float, 1> x(N.cols, 1);
//   bool ok = vyn::solve(N, r, x, vyn::SOLVE_LU);   // false: singular
// Shape errors throw vyn::VYNAssertException; an under-determined system and
// an unknown method throw vyn::VYNErrorException.

#include <cstddef>

#include "zxing/imageoperation/customcv/include/core.h"

namespace vyn {

enum SolveMethod {
    SOLVE_LU = 0,        // Gaussian elimination with partial pivoting
    SOLVE_SVD = 1,       // singular value decomposition (least squares for m > n)
    SOLVE_EIG = 2,       // symmetric eigen decomposition
    SOLVE_CHOLESKY = 3,  // symmetric positive-definite matrices
    SOLVE_QR = 4,        // handled as SOLVE_SVD
    SOLVE_NORMAL = 16    // flag; accepted for square systems only, where it changes nothing
};

namespace hal {

// ln(1 + i/256) and 256/(256 + i) for i < 255; pair 255 is (ln 2, 0.5).
// Built during static initialisation; the log routines do not depend on the
// order of initialisation.
extern const double (&icvLogTab)[256][2];

// Returns 0 when a pivot is too small, else the sign (+1/-1) of the row
// permutation. A holds the factors afterwards (1/pivot on the diagonal), b the
// solution.
int LU32f(float* A, size_t astep, int m, float* b, size_t bstep, int n);
int LU64f(double* A, size_t astep, int m, double* b, size_t bstep, int n);

// Returns false when A is not positive definite enough. The lower triangle of
// A holds the factor afterwards, with the reciprocals of its diagonal.
bool Cholesky32f(float* A, size_t astep, int m, float* b, size_t bstep, int n);
bool Cholesky64f(double* A, size_t astep, int m, double* b, size_t bstep, int n);

// dst[i] = ln(src[i]) for positive finite inputs (table-based).
void log32f(const float* src, float* dst, int n);
void log64f(const double* src, double* dst, int n);
inline void log(const float* src, float* dst, int n) { log32f(src, dst, n); }
inline void log(const double* src, double* dst, int n) { log64f(src, dst, n); }

void sqrt32f(const float* src, float* dst, int n);
void sqrt64f(const double* src, double* dst, int n);
inline void sqrt(const float* src, float* dst, int n) { sqrt32f(src, dst, n); }
inline void sqrt(const double* src, double* dst, int n) { sqrt64f(src, dst, n); }

}  // namespace hal

// Jacobi eigen decomposition of the symmetric m x m matrix A (upper triangle
// read, destroyed). W receives the eigenvalues in descending order, the rows
// of V (when not null) the matching eigenvectors. buf may be null or hold at
// least 2*m ints of scratch. Always returns true.
template <typename T>
bool JacobiImpl_(T* A, size_t astep, T* W, T* V, size_t vstep, int m, uchar* buf);

// One-sided Jacobi SVD. At holds n rows of m values and is orthogonalised in
// place; W receives the n singular values in descending order; Vt (n x n, may
// be null) the right singular vectors as rows. With Vt, the first
// rowsToComplete rows of At are normalised (rows for tiny singular values are
// replaced by random unit vectors orthogonal to the earlier ones).
template <typename T>
void JacobiSVDImpl_(T* At, size_t astep, T* W, T* Vt, size_t vstep, int m, int n, int rowsToComplete,
                    double minval, double eps);

// Solves src * dst = src2. src is m x n, src2 m x nb, dst must already be
// n x nb. method is one of SolveMethod, optionally or-ed with SOLVE_NORMAL.
// Returns false when LU or Cholesky fails or a small system is singular.
template <typename T, int cn>
bool solve(const Mat_<T, cn>& src, const Mat_<T, cn>& src2, Mat_<T, cn>& dst, int method);

// dst (already cols x rows) = src transposed. Returns -1 (and empties dst)
// for an empty source, 0 otherwise.
template <typename T, int cn>
int transpose(const Mat_<T, cn>& src, Mat_<T, cn>& dst);

template <>
bool solve<float, 1>(const Mat_<float, 1>& src, const Mat_<float, 1>& src2, Mat_<float, 1>& dst, int method);
template <>
int transpose<float, 1>(const Mat_<float, 1>& src, Mat_<float, 1>& dst);

// Matrix product A (rows x k) * B (k x cols) into a new owning matrix.
Mat_<float, 1> operator*(const Mat_<float, 1>& A, const Mat_<float, 1>& B);

}  // namespace vyn
