// Grey-level dilation and erosion on the byte filter engine, and the
// structuring elements.

#include "zxing/imageoperation/customcv/include/morph.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "zxing/imageoperation/customcv/src/filter_simd.h"

namespace vyn {

namespace {
// Clamping table for values from -256 to 511, indexed by value + 256. Index 200 (value -56) gives
// 0, index 300 gives 44 and index 600 gives 255.
struct SaturateTable {
    uchar v[768];
    constexpr SaturateTable() : v() {
        for (int i = 0; i < 768; ++i) v[i] = static_cast<uchar>(i < 256 ? 0 : (i > 511 ? 255 : i - 256));
    }
};
constexpr SaturateTable kSaturate;

// Turns the operator type into the run-time flag the SIMD kernels take. Any type other than
// MaxOp<uchar> yields false, which here means minimum.
template <typename Op>
constexpr bool isMaxOp() {
    return std::is_same_v<Op, MaxOp<uchar>>;
}
}  // namespace

// A const object at namespace scope has internal linkage by default. This extern declaration is
// what lets other translation units link to the table.
extern const uchar icvSaturate8u_cv[768];
// The macros expand to 12 blocks of 64 constant expressions read from kSaturate, which fills all
// 768 entries without a run-time loop.
const uchar icvSaturate8u_cv[768] = {
#define VYN_SAT_ROW(i) kSaturate.v[i]
#define VYN_SAT_8(i)                                                                                       \
    VYN_SAT_ROW(i), VYN_SAT_ROW(i + 1), VYN_SAT_ROW(i + 2), VYN_SAT_ROW(i + 3), VYN_SAT_ROW(i + 4),        \
        VYN_SAT_ROW(i + 5), VYN_SAT_ROW(i + 6), VYN_SAT_ROW(i + 7)
#define VYN_SAT_64(i)                                                                                      \
    VYN_SAT_8(i), VYN_SAT_8(i + 8), VYN_SAT_8(i + 16), VYN_SAT_8(i + 24), VYN_SAT_8(i + 32), VYN_SAT_8(i + 40), \
        VYN_SAT_8(i + 48), VYN_SAT_8(i + 56)
    VYN_SAT_64(0),   VYN_SAT_64(64),  VYN_SAT_64(128), VYN_SAT_64(192), VYN_SAT_64(256), VYN_SAT_64(320),
    VYN_SAT_64(384), VYN_SAT_64(448), VYN_SAT_64(512), VYN_SAT_64(576), VYN_SAT_64(640), VYN_SAT_64(704),
#undef VYN_SAT_64
#undef VYN_SAT_8
#undef VYN_SAT_ROW
};

// ---------------------------------------------------------------- filters

template <typename Op, typename VecOp>
void MorphRowFilter<Op, VecOp>::operator()(const uchar* S, uchar* D, int width, int cn) {
    // Output x reads S[x], S[x + cn] and so on up to S[x + n - cn]. The source row must therefore
    // hold (width + ksize - 1) * cn bytes, with the border already in place.
    const int n = ksize * cn;
    const int total = width * cn;
    Op op;
    // A one-pixel window is a plain copy. The paired loop further down relies on this exit,
    // because it seeds its shared value from s[cn], which lies outside a window of one pixel.
    if (ksize == 1) {
        std::memcpy(D, S, static_cast<size_t>(total));
        return;
    }
    const int level = simdLevel();
    if (level != SIMD_SCALAR) {
        // The kernel returns the index of the first byte it did not write, and the loop below
        // finishes the row from there.
        int x = level >= SIMD_AVX2 ? simd::rowMorphAvx2(S, D, total, cn, ksize, isMaxOp<Op>())
                                   : simd::rowMorphSse2(S, D, total, cn, ksize, isMaxOp<Op>());
        for (; x < total; ++x) {
            uchar m = S[x];
            for (int j = cn; j < n; j += cn) m = op(m, S[x + j]);
            D[x] = m;
        }
        return;
    }
    // One pass per channel: S and D move on by one byte while i steps by whole pixels, so each
    // comparison stays within one channel.
    for (int k = 0; k < cn; ++k, ++S, ++D) {
        int i = 0;
        // Pairs of outputs share the maximum of the ksize - 1 pixels between them.
        for (; i <= total - cn * 2; i += cn * 2) {
            const uchar* s = S + i;
            // With ksize 3 and one channel, m covers s[1] and s[2]. The first output then adds
            // s[0] and the second adds s[3], so two outputs cost three comparisons instead of
            // four.
            uchar m = s[cn];
            for (int j = cn * 2; j < n; j += cn) m = op(m, s[j]);
            D[i] = op(m, s[0]);
            D[i + cn] = op(m, s[n]);
        }
        // Takes the last pixel when the width is odd, with a full window of its own.
        for (; i < total; i += cn) {
            const uchar* s = S + i;
            uchar m = s[0];
            for (int j = cn; j < n; j += cn) m = op(m, s[j]);
            D[i] = m;
        }
    }
}

// Combines n source rows into each output row. Output row r reads src[r] to src[r + n - 1], so the
// caller supplies count + n - 1 row pointers. Here width counts bytes, channels included, since
// there is no cn parameter.
template <typename Op, typename VecOp>
void MorphColumnFilter<Op, VecOp>::operator()(const uchar** src, uchar* D, int dststep, int count, int width) {
    const int n = ksize;
    Op op;
    // With one row per window the rows are copied. This also guarantees n >= 2 for the paired
    // loop, which reads src[1] as a shared row.
    if (n == 1) {
        for (; count-- > 0; D += dststep, ++src) std::memcpy(D, src[0], static_cast<size_t>(width));
        return;
    }
    const int level = simdLevel();
    if (level != SIMD_SCALAR) {
        for (; count-- > 0; D += dststep, ++src) {
            int x = level >= SIMD_AVX2 ? simd::colMorphAvx2(src, nullptr, n, D, width, isMaxOp<Op>())
                                       : simd::colMorphSse2(src, nullptr, n, D, width, isMaxOp<Op>());
            // Finishes the bytes left over by the vector kernel, starting at the index it
            // returned.
            for (; x < width; ++x) {
                uchar m = src[0][x];
                for (int k = 1; k < n; ++k) m = op(m, src[k][x]);
                D[x] = m;
            }
        }
        return;
    }
    // Pairs of output rows share rows 1 .. n - 1 of their windows.
    for (; count > 1; count -= 2, D += dststep * 2, src += 2) {
        // The second output row is written in the same sweep. Its window is src[1] to src[n], so
        // it differs from the first one by dropping src[0] and adding src[n].
        uchar* D1 = D + dststep;
        for (int x = 0; x < width; ++x) {
            uchar m = src[1][x];
            for (int k = 2; k < n; ++k) m = op(m, src[k][x]);
            D[x] = op(m, src[0][x]);
            D1[x] = op(m, src[n][x]);
        }
    }
    // Handles the one row that remains when count is odd.
    for (; count-- > 0; D += dststep, ++src) {
        for (int x = 0; x < width; ++x) {
            uchar m = src[0][x];
            for (int k = 1; k < n; ++k) m = op(m, src[k][x]);
            D[x] = m;
        }
    }
}

// Reduces the element to the positions of its nonzero cells. The cell values are collected into a
// local vector and dropped, so they do not weight the result.
template <typename Op, typename VecOp>
MorphFilter<Op, VecOp>::MorphFilter(const Mat_<uchar, 1>& kernel, Point_<int> anchor_) {
    ksize = Size_<int>(kernel.cols, kernel.rows);
    anchor = anchor_;
    VYN_ASSERT(0 <= anchor.x && anchor.x < ksize.width && 0 <= anchor.y && anchor.y < ksize.height);
    std::vector<uchar> coeffs;
    preprocess2DKernel<uchar, 1>(kernel, coords, coeffs);
    // One slot per active cell, allocated once and rewritten for each output row by operator().
    // Since this scratch space belongs to the object, one filter must not run on two threads at
    // the same time.
    ptrs.resize(coords.size());
}

// Handles elements of arbitrary shape. For each output row, every active cell becomes a pointer to
// its shifted source row, and the result is the minimum or maximum over those pointers, as in a
// column filter.
template <typename Op, typename VecOp>
void MorphFilter<Op, VecOp>::operator()(const uchar** src, uchar* D, int dststep, int count, int width, int cn) {
    const Point_<int>* pt = coords.data();
    const int nz = static_cast<int>(coords.size());
    const uchar** kp = const_cast<const uchar**>(ptrs.data());
    const int total = width * cn;
    const int level = simdLevel();
    Op op;
    for (; count > 0; --count, D += dststep, ++src) {
        // Cell positions count pixels, so the x offset is multiplied by cn to get bytes. The y
        // offset selects a row relative to the current src, which moves down by one for each
        // output row.
        for (int k = 0; k < nz; ++k) kp[k] = src[pt[k].y] + pt[k].x * cn;
        // A single active cell makes the operation a shifted copy.
        if (nz == 1) {
            std::memcpy(D, kp[0], static_cast<size_t>(total));
            continue;
        }
        int x = 0;
        if (level >= SIMD_AVX2)
            x = simd::colMorphAvx2(kp, nullptr, nz, D, total, isMaxOp<Op>());
        else if (level >= SIMD_SSE2)
            x = simd::colMorphSse2(kp, nullptr, nz, D, total, isMaxOp<Op>());
        for (; x < total; ++x) {
            uchar m = kp[0][x];
            for (int k = 1; k < nz; ++k) m = op(m, kp[k][x]);
            D[x] = m;
        }
    }
}

// The member templates are defined in this .cpp, so other translation units can link to just the
// byte minimum and maximum versions instantiated here.
template class MorphRowFilter<MinOp<uchar>, MorphRowNoVec>;
template class MorphRowFilter<MaxOp<uchar>, MorphRowNoVec>;
template class MorphColumnFilter<MinOp<uchar>, MorphColumnNoVec>;
template class MorphColumnFilter<MaxOp<uchar>, MorphColumnNoVec>;
template class MorphFilter<MinOp<uchar>, MorphNoVec>;
template class MorphFilter<MaxOp<uchar>, MorphNoVec>;

// Lists the nonzero cells in row-major order, using one pass to count them and a second to store
// them. The entries of coords and coeffs at the same index describe the same cell.
template <>
void preprocess2DKernel<uchar, 1>(const Mat_<uchar, 1>& kernel, std::vector<Point_<int>>& coords,
                                  std::vector<uchar>& coeffs) {
    int nz = 0;
    for (int i = 0; i < kernel.rows; ++i)
        for (int j = 0; j < kernel.cols; ++j) nz += kernel.at(i, j) != 0;
    // An element with no nonzero cell still gives one entry, position (0, 0) with coefficient 0,
    // so callers find at least one coordinate.
    if (nz == 0) nz = 1;
    coords.assign(static_cast<size_t>(nz), Point_<int>(0, 0));
    coeffs.assign(static_cast<size_t>(nz), 0);
    int k = 0;
    for (int i = 0; i < kernel.rows; ++i)
        for (int j = 0; j < kernel.cols; ++j) {
            const uchar v = kernel.at(i, j);
            if (v == 0) continue;
            // Points hold x first, so the column index j goes before the row index i.
            coords[static_cast<size_t>(k)] = Point_<int>(j, i);
            coeffs[static_cast<size_t>(k)] = v;
            ++k;
        }
}

// Builds the filter for elements that cannot be split into a row and a column pass. An anchor
// coordinate of -1 is replaced by the centre on that axis alone: size 5 gives 2, and size 4 also
// gives 2.
template <>
Ptr<BaseFilter> getMorphologyFilter<uchar, 1>(int op, Mat_<uchar, 1> kernel, Point_<int> anchor) {
    VYN_ASSERT(kernel.data != nullptr && kernel.rows >= 1 && kernel.cols >= 1);
    if (anchor.x == -1) anchor.x = kernel.cols / 2;
    if (anchor.y == -1) anchor.y = kernel.rows / 2;
    VYN_ASSERT(0 <= anchor.x && anchor.x < kernel.cols && 0 <= anchor.y && anchor.y < kernel.rows);
    VYN_ASSERT(op == MORPH_ERODE || op == MORPH_DILATE);
    if (op == MORPH_ERODE) return Ptr<BaseFilter>(new MorphFilter<MinOp<uchar>, MorphNoVec>(kernel, anchor));
    return Ptr<BaseFilter>(new MorphFilter<MaxOp<uchar>, MorphNoVec>(kernel, anchor));
}

// ---------------------------------------------------------------- elements

int getStructuringElement(Mat_<uchar, 1>& elem, int shape, Size_<int> ksize, Point_<int> anchor) {
    // Fills elem with ones inside the shape and zeros elsewhere. The caller owns and allocates
    // elem, and this function writes into it without resizing it.
    VYN_ASSERT(shape == MORPH_RECT || shape == MORPH_CROSS || shape == MORPH_ELLIPSE);
    VYN_ASSERT(ksize.width >= 1 && ksize.height >= 1);
    if (anchor.x == -1) anchor.x = ksize.width / 2;
    if (anchor.y == -1) anchor.y = ksize.height / 2;
    VYN_ASSERT(0 <= anchor.x && anchor.x < ksize.width && 0 <= anchor.y && anchor.y < ksize.height);
    // Every row written is ksize.width bytes wide: a narrower image would be
    // overrun.
    VYN_ASSERT(elem.data != nullptr && elem.cols >= ksize.width);
    if (ksize.width == 1 && ksize.height == 1) shape = MORPH_RECT;
    const int r = ksize.height / 2, c = ksize.width / 2;
    // Inverse square of the vertical radius for the ellipse equation. A height of 1 has radius 0,
    // so the division is skipped.
    const double q = ksize.height <= 1 ? 0.0 : 1.0 / (static_cast<double>(r) * r);
    // Limits the writes to rows that exist. An image with too few rows is filled as far as it goes
    // and then rejected by the assertion after the loop.
    const int rowsToFill = std::min(ksize.height, elem.rows);
    for (int i = 0; i < rowsToFill; ++i) {
        uchar* ptr = elem.ptr(i);
        // The ones of a row occupy the half-open range [j1, j2). Leaving both at 0 gives a row of
        // zeros.
        int j1 = 0, j2 = 0;
        if (shape == MORPH_RECT || (shape == MORPH_CROSS && i == anchor.y)) {
            j2 = ksize.width;
        } else if (shape == MORPH_CROSS) {
            j1 = anchor.x;
            j2 = j1 + 1;
        } else {
            const int dy = i - r;
            if (std::abs(dy) <= r) {
                // Half-width of the ellipse at this row. For a 5x5 element r = c = 2 and q = 0.25:
                // row 0 has dy = -2, so dx = 0 and a single one at column 2, while row 2 has dx =
                // 2 and is filled completely.
                const int dx = saturateCast<int>(c * std::sqrt((static_cast<double>(r) * r - static_cast<double>(dy) * dy) * q));
                j1 = std::max(c - dx, 0);
                j2 = std::min(c + dx + 1, ksize.width);
            }
        }
        for (int j = 0; j < j1; ++j) ptr[j] = 0;
        for (int j = j1; j < j2; ++j) ptr[j] = 1;
        for (int j = j2; j < ksize.width; ++j) ptr[j] = 0;
    }
    VYN_ASSERT(elem.rows >= ksize.height);
    return 0;
}

// ---------------------------------------------------------------- dilate, erode

namespace {

// Decides whether the element is a full rectangle, which may be merged across iterations and split
// into row and column passes. Any nonzero value counts, not just 1.
bool allNonZero(const Mat_<uchar, 1>& k) {
    for (int i = 0; i < k.rows; ++i)
        for (int j = 0; j < k.cols; ++j)
            if (k.at(i, j) == 0) return false;
    return true;
}

// Common body of dilate and erode. It prepares dst, resolves the anchor, returns early for
// identity cases, folds repeated passes into one larger element where it can, and then runs the
// filter engine.
int morphOp(int op, const Mat_<uchar, 1>& src, Mat_<uchar, 1>& dst, const Mat_<uchar, 1>& kernel0,
            Point_<int> anchor, int iterations, int borderType, const Scalar_<double>& borderValue) {
    VYN_ASSERT(src.data != nullptr && src.rows >= 1 && src.cols >= 1);
    // A destination that already holds pixels must match the source size exactly, and an empty one
    // is created. The product is taken in 64 bits so that large sizes do not overflow.
    if (dst.data != nullptr && static_cast<int64_t>(dst.rows) * dst.cols != 0) {
        VYN_ASSERT(dst.rows == src.rows && dst.cols == src.cols);
    } else {
        dst.release();
        dst.create(src.rows, src.cols);
    }

    const bool haveKernel = kernel0.data != nullptr && static_cast<int64_t>(kernel0.rows) * kernel0.cols != 0;
    // Without an element the 3x3 size serves to resolve and range-check the anchor. The element
    // itself is built below.
    Size_<int> ksize = haveKernel ? Size_<int>(kernel0.cols, kernel0.rows) : Size_<int>(3, 3);
    if (anchor.x == -1) anchor.x = ksize.width / 2;
    if (anchor.y == -1) anchor.y = ksize.height / 2;
    VYN_ASSERT(0 <= anchor.x && anchor.x < ksize.width && 0 <= anchor.y && anchor.y < ksize.height);

    // No iterations, or an element with a single cell, gives a copy, which is skipped when src and
    // dst are the same object.
    if (iterations == 0 || static_cast<int64_t>(kernel0.rows) * kernel0.cols == 1) {
        if (&src != &dst) src.copyTo(dst);
        return 0;
    }

    Mat_<uchar, 1> kernel;
    if (haveKernel) kernel = kernel0;
    if (!haveKernel) {
        // Repeating a 3x3 square n times equals one pass with a square of side 2n + 1 anchored at
        // its centre. Two iterations give 5x5 with anchor (2, 2). The check on side also rejects
        // negative counts.
        const int64_t side = 2 * static_cast<int64_t>(iterations) + 1;
        VYN_ASSERT(side > 0 && side <= INT32_MAX);
        kernel.create(static_cast<int>(side), static_cast<int>(side));
        getStructuringElement(kernel, MORPH_RECT, Size_<int>(static_cast<int>(side), static_cast<int>(side)),
                              Point_<int>(iterations, iterations));
        anchor = Point_<int>(iterations, iterations);
        iterations = 1;
    } else if (iterations > 1 && allNonZero(kernel)) {
        // Each extra pass widens a full rectangle by its size minus one, and the anchor scales
        // with the count. Three passes of width 3 with anchor 1 become width 3 + 2 * 2 = 7 with
        // anchor 3.
        const int64_t w = static_cast<int64_t>(ksize.width) + static_cast<int64_t>(iterations - 1) * (ksize.width - 1);
        const int64_t h = static_cast<int64_t>(ksize.height) + static_cast<int64_t>(iterations - 1) * (ksize.height - 1);
        VYN_ASSERT(w >= 1 && h >= 1 && w <= INT32_MAX && h <= INT32_MAX);
        anchor = Point_<int>(static_cast<int>(static_cast<int64_t>(anchor.x) * iterations),
                             static_cast<int>(static_cast<int64_t>(anchor.y) * iterations));
        ksize = Size_<int>(static_cast<int>(w), static_cast<int>(h));
        kernel.release();
        kernel.create(ksize.height, ksize.width);
        getStructuringElement(kernel, MORPH_RECT, ksize, anchor);
        iterations = 1;
    }
    ksize = Size_<int>(kernel.cols, kernel.rows);
    if (anchor.x == -1) anchor.x = ksize.width / 2;
    if (anchor.y == -1) anchor.y = ksize.height / 2;
    VYN_ASSERT(0 <= anchor.x && anchor.x < ksize.width && 0 <= anchor.y && anchor.y < ksize.height);

    Ptr<BaseRowFilter> rowFilter;
    Ptr<BaseColumnFilter> columnFilter;
    Ptr<BaseFilter> filter2D;
    // Minimum and maximum over a full rectangle can be taken along rows and then along columns.
    // Either the row and column filters are set or filter2D is, and the rest stay empty.
    if (allNonZero(kernel)) {
        if (op == MORPH_DILATE) {
            rowFilter = Ptr<BaseRowFilter>(new MorphRowFilter<MaxOp<uchar>, MorphRowNoVec>(ksize.width, anchor.x));
            columnFilter =
                Ptr<BaseColumnFilter>(new MorphColumnFilter<MaxOp<uchar>, MorphColumnNoVec>(ksize.height, anchor.y));
        } else {
            rowFilter = Ptr<BaseRowFilter>(new MorphRowFilter<MinOp<uchar>, MorphRowNoVec>(ksize.width, anchor.x));
            columnFilter =
                Ptr<BaseColumnFilter>(new MorphColumnFilter<MinOp<uchar>, MorphColumnNoVec>(ksize.height, anchor.y));
        }
    } else {
        filter2D = getMorphologyFilter<uchar, 1>(op, kernel, anchor);
    }

    Scalar_<double> value = borderValue;
    const double big = 1.7976931348623157e308;
    // The largest double in all four channels stands for the default border. It is replaced by the
    // neutral value of the operation, 0 for a maximum and 255 for a minimum, so pixels outside the
    // image do not affect the result.
    if (borderType == BORDER_CONSTANT && value[0] == big && value[1] == big && value[2] == big && value[3] == big) {
        const double v = op == MORPH_DILATE ? 0.0 : 255.0;
        value = Scalar_<double>(v, v, v, v);
    }
    MorphFilterEngine engine(filter2D, rowFilter, columnFilter, borderType, borderType, value);
    engine.apply(src, dst, Rect_<int>(0, 0, -1, -1), Point_<int>(0, 0), false);
    // Reached for several iterations with an element that has zero cells, since full rectangles
    // were merged above. Each later pass reads and writes dst in place.
    for (int i = 1; i < iterations; ++i) engine.apply(dst, dst, Rect_<int>(0, 0, -1, -1), Point_<int>(0, 0), false);
    return 0;
}

}  // namespace

// Dilation replaces each pixel by the maximum under the element, through morphOp.
template <>
int dilate<uchar, 1>(const Mat_<uchar, 1>& src, Mat_<uchar, 1>& dst, const Mat_<uchar, 1>& kernel,
                     Point_<int> anchor, int iterations, int borderType, const Scalar_<double>& borderValue) {
    return morphOp(MORPH_DILATE, src, dst, kernel, anchor, iterations, borderType, borderValue);
}

// Erosion is the same path with the minimum.
template <>
int erode<uchar, 1>(const Mat_<uchar, 1>& src, Mat_<uchar, 1>& dst, const Mat_<uchar, 1>& kernel,
                    Point_<int> anchor, int iterations, int borderType, const Scalar_<double>& borderValue) {
    return morphOp(MORPH_ERODE, src, dst, kernel, anchor, iterations, borderType, borderValue);
}

}  // namespace vyn
