// Dense linear algebra: LU, Cholesky, Jacobi eigen, Jacobi SVD, solve,
// transpose, product, log and sqrt.

#include "zxing/imageoperation/customcv/include/linalg.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace vyn {

namespace {

// Provides in-place kernels on raw row-major arrays, with row strides in bytes, and float matrix
// functions built on them. solve validates its input and then takes one of three paths: closed
// formulas for small systems, LU or Cholesky on a copy through hal, or a sum over eigen or
// singular vectors from the Jacobi routines. The kernels overwrite the matrix they are given,
// which is why solve copies it first. The logarithm functions share one table that is built once
// and then only read.
constexpr float kLuEpsFloat = 1.1920929e-6f;             // 10 x float epsilon
constexpr double kLuEpsDouble = 2.220446049250313e-14;   // 100 x double epsilon
constexpr double kCholEpsFloat = 1.1920928955078125e-7;  // float epsilon
constexpr double kCholEpsDouble = 2.220446049250313e-16; // double epsilon
constexpr float kJacobiEps = 1.1920929e-7f;
constexpr double kSvdEps = 2.384185791015625e-7;         // 2 x float epsilon
constexpr double kSvdMinVal = 1.1754943508222875e-38;    // smallest normal float
constexpr double kSvdThrFactor = 4.440892098500626e-16;  // 2 x double epsilon

// Scratch memory that lives on the stack when small enough.
template <size_t N>
class WorkArea {
public:
    // The bytes are not initialised, and the pointer from get is valid only as long as this object
    // lives.
    explicit WorkArea(size_t bytes) {
        if (bytes <= N) {
            ptr_ = local_;
        } else {
            heap_.reset(new uchar[bytes]);
            ptr_ = heap_.get();
        }
    }
    uchar* get() { return ptr_; }

private:
    // ptr_ may point into this array, so the object has to stay where it was built.
    alignas(16) uchar local_[N];
    std::unique_ptr<uchar[]> heap_;
    uchar* ptr_ = nullptr;
};

// Eliminates with row pivoting and, if b is given, solves for its n columns in place. Returns 0
// for a pivot below eps, otherwise 1 or -1 for an even or odd number of row swaps. A and b may
// already be partly changed when 0 is returned.
template <typename T>
int luImpl(T* A, size_t astep, int m, T* b, size_t bstep, int n, T eps) {
    // Callers pass strides in bytes; from here on they count elements.
    astep /= sizeof(T);
    bstep /= sizeof(T);
    int p = 1;
    for (int i = 0; i < m; ++i) {
        int k = i;
        // Choosing the largest entry of the column as pivot keeps the multipliers at or below 1 in
        // size, which limits the growth of rounding errors.
        for (int j = i + 1; j < m; ++j)
            if (std::abs(A[j * astep + i]) > std::abs(A[k * astep + i])) k = j;
        if (std::abs(A[k * astep + i]) < eps) return 0;
        if (k != i) {
            // Columns left of i are no longer read, so the swap starts at the diagonal.
            for (int j = i; j < m; ++j) std::swap(A[i * astep + j], A[k * astep + j]);
            if (b)
                for (int j = 0; j < n; ++j) std::swap(b[i * bstep + j], b[k * bstep + j]);
            p = -p;
        }
        // d is the negated reciprocal, so the row updates below are additions.
        const T d = T(-1) / A[i * astep + i];
        for (int j = i + 1; j < m; ++j) {
            const T alpha = A[j * astep + i] * d;
            T* aj = A + j * astep;
            const T* ai = A + i * astep;
            // The entry below the pivot is not set to zero, so afterwards only the diagonal and
            // the part above it are meaningful.
            for (int c = i + 1; c < m; ++c) aj[c] += alpha * ai[c];
            if (b) {
                T* bj = b + j * bstep;
                const T* bi = b + i * bstep;
                for (int c = 0; c < n; ++c) bj[c] += alpha * bi[c];
            }
        }
        // The diagonal keeps the reciprocal of the pivot, letting back substitution multiply
        // instead of divide. A caller that wants the determinant has to take this into account.
        A[i * astep + i] = -d;
    }
    if (b) {
        // Unknowns are solved from the last row up. For rows (2,1), (4,3) and b = (3,7) the rows
        // swap, the pivots are 4 and -0.5, and both unknowns come out as 1, with p = -1.
        for (int i = m - 1; i >= 0; --i) {
            const T* ai = A + i * astep;
            for (int c = 0; c < n; ++c) {
                T s = b[i * bstep + c];
                for (int l = i + 1; l < m; ++l) s -= ai[l] * b[l * bstep + c];
                b[i * bstep + c] = s * ai[i];
            }
        }
    }
    return p;
}

// Factors a symmetric positive definite matrix into L times its transpose, reading and writing
// just the lower triangle of A. With a null b it stops after the factorisation. False means a
// pivot fell below eps; b is untouched then.
template <typename T>
bool choleskyImpl(T* A, size_t astep, int m, T* b, size_t bstep, int n, double eps) {
    astep /= sizeof(T);
    bstep /= sizeof(T);
    for (int i = 0; i < m; ++i) {
        T* ai = A + i * astep;
        for (int j = 0; j < i; ++j) {
            const T* aj = A + j * astep;
            T s = ai[j];
            for (int k = 0; k < j; ++k) s -= ai[k] * aj[k];
            // aj[j] already holds a reciprocal, so this product is the division by the diagonal of
            // L.
            ai[j] = s * aj[j];
        }
        // The diagonal is summed in double even for float input, because the subtraction can
        // cancel most of the digits.
        double s = ai[i];
        for (int k = 0; k < i; ++k) {
            const double t = ai[k];
            s -= t * t;
        }
        if (s < eps) return false;
        // The reciprocal root is stored. For rows (4,2), (2,5) the diagonal becomes 0.5 and 0.5,
        // with 1 below it.
        ai[i] = static_cast<T>(1.0 / std::sqrt(s));
    }
    if (!b) return true;
    // Forward substitution solves with L; b then holds the intermediate vector.
    for (int i = 0; i < m; ++i) {
        const T* ai = A + i * astep;
        for (int c = 0; c < n; ++c) {
            T s = b[i * bstep + c];
            for (int k = 0; k < i; ++k) s -= ai[k] * b[k * bstep + c];
            b[i * bstep + c] = s * ai[i];
        }
    }
    // Back substitution uses the transpose of L by reading column i below the diagonal. With the
    // matrix above and b = (6,7), the intermediate vector is (3,2) and the result (1,1).
    for (int i = m - 1; i >= 0; --i) {
        for (int c = 0; c < n; ++c) {
            T s = b[i * bstep + c];
            for (int k = m - 1; k > i; --k) s -= A[k * astep + i] * b[k * bstep + c];
            b[i * bstep + c] = s * A[i * astep + i];
        }
    }
    return true;
}

// Column l > k with the largest |A[k][l]| (first of equal maxima).
template <typename T>
int maxInRow(const T* A, size_t astep, int k, int m) {
    // k must be below m - 1, since the entry at k + 1 is read without a check.
    int best = k + 1;
    T mv = std::abs(A[k * astep + best]);
    for (int i = k + 2; i < m; ++i) {
        const T v = std::abs(A[k * astep + i]);
        if (mv < v) {
            mv = v;
            best = i;
        }
    }
    return best;
}

// Row k < l with the largest |A[k][l]| (first of equal maxima).
template <typename T>
int maxInCol(const T* A, size_t astep, int l) {
    // l must be at least 1; column 0 has nothing above its diagonal.
    int best = 0;
    T mv = std::abs(A[l]);
    for (int i = 1; i < l; ++i) {
        const T v = std::abs(A[i * astep + l]);
        if (mv < v) {
            mv = v;
            best = i;
        }
    }
    return best;
}

// Both values are copied first because each result needs the two old ones.
template <typename T>
inline void rotatePair(T& x, T& z, T c, T s) {
    const T a = x, b = z;
    x = c * a - s * b;
    z = s * a + c * b;
}

// Row i holds the logarithm of 1 + i/256 and the reciprocal of that number, so one lookup covers
// the top eight mantissa bits.
struct LogTable {
    double v[256][2];
    LogTable() {
        for (int i = 0; i < 255; ++i) {
            v[i][0] = std::log(1.0 + i / 256.0);
            v[i][1] = 256.0 / (256.0 + i);
        }
        // The last row describes 2 instead of 1 + 255/256, and the log functions correct for it
        // with a shift of -1/512. For inputs just below 1 the exponent term -ln 2 then cancels
        // this entry exactly and a small accurate remainder is left.
        v[255][0] = 0.6931471805599453;
        v[255][1] = 0.5;
    }
};

// The table is built on the first call, so code that runs during static initialisation also finds
// it filled.
const LogTable& logTable() {
    static const LogTable table;
    return table;
}

constexpr double kLn2 = 0.6931471805599453;

}  // namespace

// ------------------------------------------------------------------ hal

namespace hal {

// Binding through logTable makes this reference independent of the initialisation order of other
// files; the log functions below call logTable themselves.
const double (&icvLogTab)[256][2] = logTable().v;

// Strides are in bytes and b may be null. A pivot smaller than the eps constant counts as singular
// and gives 0.
int LU32f(float* A, size_t astep, int m, float* b, size_t bstep, int n) {
    return luImpl<float>(A, astep, m, b, bstep, n, kLuEpsFloat);
}

int LU64f(double* A, size_t astep, int m, double* b, size_t bstep, int n) {
    return luImpl<double>(A, astep, m, b, bstep, n, kLuEpsDouble);
}

// The return value is false unless each reduced diagonal entry reaches the eps constant.
bool Cholesky32f(float* A, size_t astep, int m, float* b, size_t bstep, int n) {
    return choleskyImpl<float>(A, astep, m, b, bstep, n, kCholEpsFloat);
}

bool Cholesky64f(double* A, size_t astep, int m, double* b, size_t bstep, int n) {
    return choleskyImpl<double>(A, astep, m, b, bstep, n, kCholEpsDouble);
}

// Splits each value into exponent, table index and a small remainder, then adds three logarithms.
// For 3 the exponent is 1, h is 128 and the remainder 0, giving ln 2 + ln 1.5. The sign bit is
// ignored, and zero gives -127 * ln 2, about -88.03, rather than minus infinity.
void log32f(const float* src, float* dst, int n) {
    const auto& tab = logTable().v;
    const double shift = -1.0 / 512;
    const float shiftF = -1.0f / 512;
    const double A3 = 0.33333334f;
    const float A3f = 0.33333334f;
    int i = 0;
    // Groups of four in double precision.
    for (; i + 4 <= n; i += 4) {
        // With n = 6, elements 0 to 3 are computed here and 4 and 5 in the loop after it, so equal
        // inputs can differ in the last bits depending on position.
        for (int j = 0; j < 4; ++j) {
            uint32_t u;
            // Copying the bytes reads the bit pattern without breaking the aliasing rules.
            std::memcpy(&u, &src[i + j], sizeof(u));
            const int e = static_cast<int>((u >> 23) & 255) - 127;
            const int h = static_cast<int>((u >> 15) & 255);
            // The low 15 mantissa bits keep their weight in the full 23-bit fraction, so r is
            // below 1/256.
            const double r = static_cast<double>(u & 0x7fff) * (1.0 / 8388608.0);
            // Multiplying by the reciprocal turns the remainder into t, with mantissa = entry * (1
            // + t). In row 255 the entry is 2, and 1 + 255/256 + r equals 2 * (1 + r/2 - 1/512).
            const double t = r * tab[h][1] + (h == 255 ? shift : 0.0);
            // These are the first three terms of the series for ln(1 + t), enough for float
            // because t is so small.
            const double p = ((A3 * t - 0.5) * t + 1.0) * t;
            dst[i + j] = static_cast<float>(e * kLn2 + tab[h][0] + p);
        }
    }
    // The remaining elements in single precision.
    for (; i < n; ++i) {
        uint32_t u;
        std::memcpy(&u, &src[i], sizeof(u));
        const int e = static_cast<int>((u >> 23) & 255) - 127;
        const int h = static_cast<int>((u >> 15) & 255);
        const float r = static_cast<float>(u & 0x7fff) * (1.0f / 8388608.0f);
        const float t = r * static_cast<float>(tab[h][1]) + (h == 255 ? shiftF : 0.0f);
        const float p = ((A3f * t - 0.5f) * t + 1.0f) * t;
        dst[i] = static_cast<float>(e) * static_cast<float>(kLn2) + static_cast<float>(tab[h][0]) + p;
    }
}

// Follows the scheme of log32f with the 52-bit fraction: eight bits pick the row and 44 remain.
// Every element takes the same path here, and zero gives -1023 * ln 2.
void log64f(const double* src, double* dst, int n) {
    const auto& tab = logTable().v;
    const double shift = -1.0 / 512;
    static const double c[8] = {1.0, -0.5, 0.3333333333333333, -0.25, 0.2, -0.16666666666666666,
                                0.14285714285714288, -0.125};
    for (int i = 0; i < n; ++i) {
        uint64_t u;
        std::memcpy(&u, &src[i], sizeof(u));
        const int e = static_cast<int>((u >> 52) & 2047) - 1023;
        const int h = static_cast<int>((u >> 44) & 255);
        const double r = static_cast<double>(u & ((uint64_t(1) << 44) - 1)) * (1.0 / 4503599627370496.0);
        const double t = r * tab[h][1] + (h == 255 ? shift : 0.0);
        // The series has eight terms, evaluated from the highest power down; the final
        // multiplication by t supplies the factor common to all of them.
        double p = c[7];
        for (int k = 6; k >= 0; --k) p = p * t + c[k];
        p *= t;
        dst[i] = e * kLn2 + tab[h][0] + p;
    }
}

// Negative inputs give NaN. Each element is read before its own slot is written, so src and dst
// may be the same array.
void sqrt32f(const float* src, float* dst, int n) {
    for (int i = 0; i < n; ++i) dst[i] = std::sqrt(src[i]);
}

void sqrt64f(const double* src, double* dst, int n) {
    for (int i = 0; i < n; ++i) dst[i] = std::sqrt(src[i]);
}

}  // namespace hal

// ------------------------------------------------------------------ Jacobi

template <typename T>
bool JacobiImpl_(T* A, size_t astep, T* W, T* V, size_t vstep, int m, uchar* buf) {
    // Finds eigenvalues of a symmetric matrix by rotating away its largest off-diagonal entry
    // again and again. Only the part of A above the diagonal is updated, while the diagonal lives
    // in W. V may be null; otherwise its rows become the eigenvectors. The result is true even if
    // the iteration limit ends the loop.
    if (m <= 0) return true;
    astep /= sizeof(T);
    vstep /= sizeof(T);
    std::vector<int> own;
    int* indR;
    // A caller's buf must be aligned for int and hold 2 * m of them: m row indices followed by m
    // column indices.
    if (buf) {
        indR = reinterpret_cast<int*>(buf);
    } else {
        own.resize(static_cast<size_t>(m) * 2);
        indR = own.data();
    }
    int* indC = indR + m;

    if (V) {
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < m; ++j) V[i * vstep + j] = i == j ? T(1) : T(0);
    }
    // indR[k] is the column of the largest entry right of the diagonal in row k, and indC[k] the
    // row of the largest entry above it in column k. The last row and the first column have no
    // such entry and are left out.
    for (int k = 0; k < m; ++k) {
        W[k] = A[k * astep + k];
        if (k < m - 1) indR[k] = maxInRow(A, astep, k, m);
        if (k > 0) indC[k] = maxInCol(A, astep, k);
    }

    if (m > 1) {
        const int64_t maxIters = static_cast<int64_t>(m) * m * 30;
        for (int64_t iter = 0; iter < maxIters; ++iter) {
            // Comparing one remembered candidate per row and per column makes the pivot search
            // linear in m instead of quadratic.
            int k = 0;
            T mv = std::abs(A[indR[0]]);
            for (int i = 1; i < m - 1; ++i) {
                const T v = std::abs(A[i * astep + indR[i]]);
                if (mv < v) {
                    mv = v;
                    k = i;
                }
            }
            int l = indR[k];
            for (int i = 1; i < m; ++i) {
                const T v = std::abs(A[indC[i] * astep + i]);
                if (mv < v) {
                    mv = v;
                    k = indC[i];
                    l = i;
                }
            }
            const T p = A[k * astep + l];
            if (std::abs(p) <= kJacobiEps) break;

            // Half the difference of the diagonal entries fixes the angle. Adding absolute values
            // in t avoids cancellation, and the sign is restored below. For rows (2,1), (1,2), p
            // is 1, y is 0 and t ends as 1, so W goes from 2, 2 to 1, 3.
            T y = (W[l] - W[k]) * T(0.5);
            T t = std::abs(y) + std::hypot(p, y);
            T s = std::hypot(p, t);
            const T c = t / s;
            s = p / s;
            t = (p / t) * p;
            if (y < 0) {
                s = -s;
                t = -t;
            }
            A[k * astep + l] = 0;
            W[k] -= t;
            W[l] += t;

            // The three loops follow the pivot row and column through the upper triangle: above k,
            // between k and l, and right of l. An entry that would fall below the diagonal is
            // addressed by its mirror image.
            for (int i = 0; i < k; ++i) rotatePair(A[i * astep + k], A[i * astep + l], c, s);
            for (int i = k + 1; i < l; ++i) rotatePair(A[k * astep + i], A[i * astep + l], c, s);
            for (int i = l + 1; i < m; ++i) rotatePair(A[k * astep + i], A[l * astep + i], c, s);
            if (V)
                for (int i = 0; i < m; ++i) rotatePair(V[k * vstep + i], V[l * vstep + i], c, s);

            // The rotation rewrote the entries of rows and columns k and l, so their remembered
            // maxima have to be searched again.
            for (int j = 0; j < 2; ++j) {
                const int idx = j == 0 ? k : l;
                if (idx < m - 1) indR[idx] = maxInRow(A, astep, idx, m);
                if (idx > 0) indC[idx] = maxInCol(A, astep, idx);
            }
        }
    }

    // Selection sort puts the values in descending order by signed value, moving each row of V
    // along with its eigenvalue.
    for (int i = 0; i < m - 1; ++i) {
        int k = i;
        for (int j = i + 1; j < m; ++j)
            if (W[k] < W[j]) k = j;
        if (k != i) {
            std::swap(W[k], W[i]);
            if (V)
                for (int j = 0; j < m; ++j) std::swap(V[i * vstep + j], V[k * vstep + j]);
        }
    }
    return true;
}

// Singular value decomposition by one-sided rotations. At holds the n columns of the matrix as
// rows of length m, and pairs of rows are turned until all are orthogonal; their lengths are then
// the singular values. With Vt, its rows become the right vectors and the rows of At the left
// ones. Without Vt only the values are finished.
template <typename T>
void JacobiSVDImpl_(T* At, size_t astep, T* W_, T* Vt, size_t vstep, int m, int n, int rowsToComplete,
                    double minval, double eps) {
    if (n <= 0) return;
    astep /= sizeof(T);
    vstep /= sizeof(T);
    // Up to 136 values fit on the stack. They are kept in double even when T is float.
    WorkArea<136 * sizeof(double)> work(static_cast<size_t>(n) * sizeof(double));
    double* W = reinterpret_cast<double*>(work.get());
    const int maxIter = std::max(m, 30);

    // W holds squared row lengths during the sweeps and becomes real lengths only afterwards.
    for (int i = 0; i < n; ++i) {
        double s = 0;
        for (int k = 0; k < m; ++k) {
            const double t = At[i * astep + k];
            s += t * t;
        }
        W[i] = s;
        if (Vt) {
            for (int k = 0; k < n; ++k) Vt[i * vstep + k] = T(0);
            Vt[i * vstep + i] = T(1);
        }
    }

    for (int iter = 0; iter < maxIter; ++iter) {
        bool changed = false;
        for (int i = 0; i < n - 1; ++i) {
            for (int j = i + 1; j < n; ++j) {
                T* Ai = At + i * astep;
                T* Aj = At + j * astep;
                const double a = W[i], b = W[j];
                double p = 0;
                for (int k = 0; k < m; ++k) p += static_cast<double>(Ai[k]) * Aj[k];
                // The test is relative to both row lengths, so it measures the angle between them.
                // A zero row also passes here, which keeps gamma below from being zero.
                if (std::abs(p) <= eps * std::sqrt(a * b)) continue;

                p *= 2;
                const double beta = a - b;
                // Each branch takes the root of a sum of terms with equal sign, so no digits
                // cancel. Two equal rows (1,0) give p = 2, beta = 0, gamma = 2 and c = s = 0.7071,
                // turning them into (1.414, 0) and (0, 0).
                const double gamma = std::hypot(p, beta);
                double c, s;
                if (beta < 0) {
                    s = std::sqrt((gamma - beta) * 0.5 / gamma);
                    c = p / (gamma * s * 2);
                } else {
                    c = std::sqrt((gamma + beta) / (gamma * 2));
                    s = p / (gamma * c * 2);
                }

                // The lengths are summed again from the stored, rounded values, so W matches what
                // the rows really contain.
                double na = 0, nb = 0;
                for (int k = 0; k < m; ++k) {
                    const double x = Ai[k], z = Aj[k];
                    const T t0 = static_cast<T>(c * x + s * z);
                    const T t1 = static_cast<T>(c * z - s * x);
                    Ai[k] = t0;
                    Aj[k] = t1;
                    na += static_cast<double>(t0) * t0;
                    nb += static_cast<double>(t1) * t1;
                }
                W[i] = na;
                W[j] = nb;
                changed = true;

                if (Vt) {
                    T* Vi = Vt + i * vstep;
                    T* Vj = Vt + j * vstep;
                    for (int k = 0; k < n; ++k) {
                        const double x = Vi[k], z = Vj[k];
                        Vi[k] = static_cast<T>(c * x + s * z);
                        Vj[k] = static_cast<T>(c * z - s * x);
                    }
                }
            }
        }
        // A whole sweep without a rotation means that every pair passed the angle test.
        if (!changed) break;
    }

    // The final lengths are taken afresh from the rows, not from the running squares.
    for (int i = 0; i < n; ++i) {
        double s = 0;
        for (int k = 0; k < m; ++k) {
            const double t = At[i * astep + k];
            s += t * t;
        }
        W[i] = std::sqrt(s);
    }

    // Values, rows of At and rows of Vt move together, largest value first, which puts vanishing
    // ones at the end.
    for (int i = 0; i < n - 1; ++i) {
        int j = i;
        for (int k = i + 1; k < n; ++k)
            if (W[j] < W[k]) j = k;
        if (i != j) {
            std::swap(W[i], W[j]);
            for (int k = 0; k < m; ++k) std::swap(At[i * astep + k], At[j * astep + k]);
            if (Vt)
                for (int k = 0; k < n; ++k) std::swap(Vt[i * vstep + k], Vt[j * vstep + k]);
        }
    }

    for (int i = 0; i < n; ++i) W_[i] = static_cast<T>(W[i]);

    if (!Vt) return;

    // Normalise the left vectors; complete those of vanishing singular values
    // with random unit vectors orthogonal to the earlier ones.
    uint64_t state = 0x12345678;
    // Rows are finished in ascending order because each completion relies on the earlier rows
    // having unit length. Rows from n onwards start with length 0, so At needs room for
    // rowsToComplete rows.
    for (int i = 0; i < rowsToComplete; ++i) {
        T* Ai = At + i * astep;
        double sd = i < n ? W[i] : 0;
        for (int attempt = 0; attempt < 100 && sd <= minval; ++attempt) {
            const T val0 = static_cast<T>(1.0 / m);
            for (int k = 0; k < m; ++k) {
                // The generator starts from a fixed seed in each call, so equal input gives equal
                // completed vectors. One bit of the state picks the sign of each entry.
                state = static_cast<uint64_t>(static_cast<uint32_t>(state)) * 4164903690ULL + (state >> 32);
                Ai[k] = (state & 256) ? val0 : -val0;
            }
            // Subtracting the projections twice removes what rounding left behind in the first
            // pass.
            for (int pass = 0; pass < 2; ++pass) {
                for (int j = 0; j < i; ++j) {
                    const T* Aj = At + j * astep;
                    double dot = 0;
                    for (int k = 0; k < m; ++k) dot += static_cast<double>(Ai[k]) * Aj[k];
                    for (int k = 0; k < m; ++k) Ai[k] = static_cast<T>(Ai[k] - dot * Aj[k]);
                }
                double a = 0;
                for (int k = 0; k < m; ++k) a += std::abs(static_cast<double>(Ai[k]));
                // Scaling by the sum of absolute values keeps the row in a good range between
                // passes. A row that nearly vanished is set to zero, so sd stays 0 and a new
                // random vector is tried.
                const double scale = a > eps * 100 ? 1.0 / a : 0.0;
                for (int k = 0; k < m; ++k) Ai[k] = static_cast<T>(Ai[k] * scale);
            }
            double s2 = 0;
            for (int k = 0; k < m; ++k) s2 += static_cast<double>(Ai[k]) * Ai[k];
            sd = std::sqrt(s2);
        }
        // If a row is still too short after 100 attempts, it is zeroed instead of divided by a
        // tiny number.
        const double scale = sd > minval ? 1.0 / sd : 0.0;
        for (int k = 0; k < m; ++k) Ai[k] = static_cast<T>(Ai[k] * scale);
    }
}

// The template bodies live in this source file, so other files can link only against the types
// instantiated here.
template bool JacobiImpl_<float>(float*, size_t, float*, float*, size_t, int, uchar*);
template bool JacobiImpl_<double>(double*, size_t, double*, double*, size_t, int, uchar*);
template void JacobiSVDImpl_<float>(float*, size_t, float*, float*, size_t, int, int, int, double, double);
template void JacobiSVDImpl_<double>(double*, size_t, double*, double*, size_t, int, int, int, double, double);

// ------------------------------------------------------------------ solve

namespace {

// Copies the visible elements of src into a dense block.
void copyDense(const Mat_<float, 1>& src, float* dst) {
    // dst must have room for rows * cols floats; its rows follow each other without gaps.
    for (int r = 0; r < src.rows; ++r)
        std::memcpy(dst + static_cast<size_t>(r) * src.cols, src.ptr(r), static_cast<size_t>(src.cols) * sizeof(float));
}

// Solves systems of one to three unknowns by determinants, with a single right-hand side. A
// determinant of exactly zero returns false and leaves dst as it was; no tolerance is applied,
// unlike in the LU path.
bool solveSmall(const Mat_<float, 1>& src, const Mat_<float, 1>& src2, Mat_<float, 1>& dst) {
    const int n = src.rows;
    VYN_ASSERT(dst.rows == n && dst.cols == 1);
    VYN_ASSERT(n > 0 && src2.rows > 0);
    auto a = [&](int r, int c) { return static_cast<double>(src.at(r, c)); };
    auto b = [&](int r) { return static_cast<double>(src2.at(r, 0)); };
    if (n == 1) {
        if (src.at(0, 0) == 0) return false;
        dst.at(0, 0) = src2.at(0, 0) / src.at(0, 0);
        return true;
    }
    if (n == 2) {
        // For rows (2,1), (1,3) and b = (3,4) the determinant is 5 and both unknowns are 5 / 5 =
        // 1. Both are computed before dst is written.
        const double det = a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0);
        if (det == 0) return false;
        const double x0 = (b(0) * a(1, 1) - a(0, 1) * b(1)) / det;
        const double x1 = (a(0, 0) * b(1) - b(0) * a(1, 0)) / det;
        dst.at(0, 0) = static_cast<float>(x0);
        dst.at(1, 0) = static_cast<float>(x1);
        return true;
    }
    // n == 3: determinant by the first row, each unknown by its column swapped for b.
    auto det3 = [](double m00, double m01, double m02, double m10, double m11, double m12, double m20, double m21,
                   double m22) {
        return m00 * (m11 * m22 - m12 * m21) - m01 * (m10 * m22 - m12 * m20) + m02 * (m10 * m21 - m11 * m20);
    };
    const double det = det3(a(0, 0), a(0, 1), a(0, 2), a(1, 0), a(1, 1), a(1, 2), a(2, 0), a(2, 1), a(2, 2));
    if (det == 0) return false;
    // All three numerators are formed before the first write to dst, so the right-hand side is not
    // disturbed while it is still being read.
    const double d0 = det3(b(0), a(0, 1), a(0, 2), b(1), a(1, 1), a(1, 2), b(2), a(2, 1), a(2, 2));
    const double d1 = det3(a(0, 0), b(0), a(0, 2), a(1, 0), b(1), a(1, 2), a(2, 0), b(2), a(2, 2));
    const double d2 = det3(a(0, 0), a(0, 1), b(0), a(1, 0), a(1, 1), b(1), a(2, 0), a(2, 1), b(2));
    dst.at(0, 0) = static_cast<float>(d0 / det);
    dst.at(1, 0) = static_cast<float>(d1 / det);
    dst.at(2, 0) = static_cast<float>(d2 / det);
    return true;
}

}  // namespace

// Solves src * x = src2 for each column of src2 into a dst that must already have the right shape.
// LU and Cholesky return false when they meet an unusable pivot. The SVD and EIG path returns true
// even for a singular matrix, because it leaves out the directions that carry no value.
template <>
bool solve<float, 1>(const Mat_<float, 1>& src, const Mat_<float, 1>& src2, Mat_<float, 1>& dst, int method) {
    VYN_ASSERT(src.data != nullptr && src2.data != nullptr && dst.data != nullptr);
    // The right-hand sides are read row for row against the matrix.
    VYN_ASSERT(src2.rows == src.rows);
    // Only 0..4, with or without the normal flag, are implemented; anything
    // else is refused before a work area is sized for it.
    if (!((method >= SOLVE_LU && method <= SOLVE_QR) ||
          (method >= (SOLVE_LU | SOLVE_NORMAL) && method <= (SOLVE_QR | SOLVE_NORMAL))))
        throw VYNErrorException();

    const bool isNormal = (method & SOLVE_NORMAL) != 0;
    const int base = method & ~SOLVE_NORMAL;
    if ((base == SOLVE_LU || base == SOLVE_CHOLESKY) && !isNormal) VYN_ASSERT(src.rows == src.cols);

    // method is compared without stripping the normal flag, so flagged calls go on to the general
    // code even for small sizes.
    if ((method == SOLVE_LU || method == SOLVE_CHOLESKY) && src.rows == src.cols && src.rows <= 3 && src2.cols == 1)
        return solveSmall(src, src2, dst);

    const int m = src.rows, n = src.cols, nb = src2.cols;
    VYN_ASSERT(dst.rows == n && dst.cols == nb);
    // Systems with fewer equations than unknowns are refused.
    if (m < n) throw VYNErrorException();
    // QR is carried out by the SVD branch, so the two give the same result.
    const int meth = base == SOLVE_QR ? SOLVE_SVD : base;
    // The normal flag is accepted for square matrices only, and no product with the transpose is
    // formed.
    if (isNormal) VYN_ASSERT(m == n);
    VYN_ASSERT(m >= 1 && n >= 1);

    const size_t fsz = sizeof(float);
    if (meth == SOLVE_LU || meth == SOLVE_CHOLESKY) {
        // 1032 bytes hold 258 floats, so matrices up to 16 x 16 stay on the stack; 17 x 17 needs
        // 1156 bytes and goes to the heap.
        WorkArea<1032> work(static_cast<size_t>(n) * n * fsz);
        float* a = reinterpret_cast<float*>(work.get());
        copyDense(src, a);
        // The kernels replace the right-hand side by the solution, so src2 is copied to dst first.
        // After a false result dst no longer has its former contents.
        for (int r = 0; r < n; ++r) std::memcpy(dst.ptr(r), src2.ptr(r), static_cast<size_t>(nb) * fsz);
        if (meth == SOLVE_LU) return hal::LU32f(a, n * fsz, n, dst.data, static_cast<size_t>(dst.step), nb) != 0;
        return hal::Cholesky32f(a, n * fsz, n, dst.data, static_cast<size_t>(dst.step), nb);
    }

    // SVD and EIG.
    VYN_ASSERT(n % 4 == 0);
    if (meth == SOLVE_EIG) VYN_ASSERT(m == n);  // the decomposition reads a square symmetric matrix

    std::vector<float> W(static_cast<size_t>(n));
    std::vector<float> V(static_cast<size_t>(n) * n);
    std::vector<float> u;  // rows of the left vectors, each of length ulen
    int ulen;
    if (meth == SOLVE_EIG) {
        std::vector<float> a(static_cast<size_t>(n) * n);
        copyDense(src, a.data());
        std::vector<int> buf(static_cast<size_t>(n) * 2);
        JacobiImpl_<float>(a.data(), n * fsz, W.data(), V.data(), n * fsz, n, reinterpret_cast<uchar*>(buf.data()));
        // For a symmetric matrix the same eigenvectors serve on the left and on the right.
        u = V;
        ulen = n;
    } else {
        u.resize(static_cast<size_t>(n) * m);
        // The matrix is stored transposed because the decomposition works on rows: row c of u is
        // column c of src.
        for (int r = 0; r < m; ++r) {
            const float* s = src.ptr(r);
            for (int c = 0; c < n; ++c) u[static_cast<size_t>(c) * m + r] = s[c];
        }
        // Completing n rows matches the size of u, which has exactly n rows of length m.
        JacobiSVDImpl_<float>(u.data(), m * fsz, W.data(), V.data(), n * fsz, m, n, n, kSvdMinVal, kSvdEps);
        ulen = m;
    }

    // The solution is summed up in dst, so it has to start from zero. src2 is read after this
    // point and must not share storage with dst.
    for (int r = 0; r < n; ++r) std::fill_n(dst.ptr(r), nb, 0.0f);
    const int nm = std::min(m, n);
    double sum = 0;
    for (int i = 0; i < nm; ++i) sum += W[i];
    // The cut-off grows with the sum of the values, so scaling the whole matrix does not change
    // which terms are kept.
    const double thr = sum * kSvdThrFactor;
    std::vector<double> g(static_cast<size_t>(nb));
    for (int i = 0; i < nm; ++i) {
        const double wi = W[i];
        // A zero value cannot pass a non-negative threshold; an indefinite
        // matrix can make the threshold negative, so test it explicitly.
        if (!(std::abs(wi) > thr) || wi == 0) continue;
        const float* ui = &u[static_cast<size_t>(i) * ulen];
        // Each kept term projects the right-hand side on a left vector, divides by its value and
        // adds that multiple of the right vector. With SVD this yields the least-squares solution
        // when there are more equations than unknowns.
        for (int c = 0; c < nb; ++c) {
            double s = 0;
            for (int k = 0; k < ulen; ++k) s += static_cast<double>(ui[k]) * src2.at(k, c);
            g[c] = s / wi;
        }
        const float* vi = &V[static_cast<size_t>(i) * n];
        for (int k = 0; k < n; ++k) {
            float* d = dst.ptr(k);
            for (int c = 0; c < nb; ++c) d[c] = static_cast<float>(d[c] + vi[k] * g[c]);
        }
    }
    return true;
}

// ------------------------------------------------------------------ transpose, product

template <>
int transpose<float, 1>(const Mat_<float, 1>& src, Mat_<float, 1>& dst) {
    // An empty source clears dst and returns -1; the other successful paths return 0.
    if (src.data == nullptr || src.rows <= 0 || src.cols <= 0) {
        dst.release();
        return -1;
    }
    // dst is not resized here. It must have the swapped shape and a different buffer, since
    // writing into the source would overwrite elements not yet read.
    if (dst.rows == src.cols && dst.cols == src.rows && dst.data != nullptr && dst.data != src.data) {
        for (int i = 0; i < src.rows; ++i) {
            const float* s = src.ptr(i);
            for (int j = 0; j < src.cols; ++j) dst.at(j, i) = s[j];
        }
        return 0;
    }
    // For a single row or column the order of elements is the same either way, so a dst of the
    // source's own shape gets a plain copy. Any remaining shape throws.
    if (dst.rows == src.rows && dst.cols == src.cols && (src.rows == 1 || src.cols == 1)) {
        if (dst.data != src.data) src.copyTo(dst);
        return 0;
    }
    throw VYNAssertException();
}

// The result is a new matrix of A.rows x B.cols, so neither operand is changed.
Mat_<float, 1> operator*(const Mat_<float, 1>& A, const Mat_<float, 1>& B) {
    VYN_ASSERT(A.cols == B.rows && A.rows > 0 && B.rows > 0 && B.cols > 0);
    VYN_ASSERT(A.data != nullptr && B.data != nullptr);
    Mat_<float, 1> C(A.rows, B.cols);
    const int K = A.cols, N = B.cols;
    for (int i = 0; i < A.rows; ++i) {
        // The row is cleared first because the products are added into it.
        float* c = C.ptr(i);
        const float* a = A.ptr(i);
        std::fill_n(c, N, 0.0f);
        // Each c[j] is summed in increasing k.
        for (int k = 0; k < K; ++k) {
            // Taking one element of A against a whole row of B walks memory in row order instead
            // of jumping down the columns of B.
            const float aik = a[k];
            const float* b = B.ptr(k);
            for (int j = 0; j < N; ++j) c[j] += aik * b[j];
        }
    }
    return C;
}

}  // namespace vyn
