// Separable linear filters on the filter engine: kernel classification, row
// and column filters, the Sobel derivative and the box mean.

#include "zxing/imageoperation/customcv/include/linearfilter.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zxing/imageoperation/customcv/src/filter_simd.h"

namespace vyn {

// Classifies a kernel by setting every flag that might hold and clearing each one that an element
// disproves. The result decides which column filter getLinearColumnFilter builds. For {-1, 0, 1}
// anchored at its middle it returns KERNEL_ASYMMETRICAL | KERNEL_INTEGER; for {3, 10, 3} it
// returns KERNEL_SYMMETRICAL | KERNEL_INTEGER, because the sum of 16 rules out KERNEL_SMOOTH.
int getKernelType(const Mat_<float, 1>& kernel0, Point_<int> anchor) {
    VYN_ASSERT(kernel0.channels == 1 && kernel0.data != nullptr);
    Mat_<double, 1> kernel;
    kernel0.convertTo(kernel, 1.0, Scalar_<double>(0));
    int type = KERNEL_SMOOTH | KERNEL_INTEGER;
    // Symmetry counts only for a one-dimensional kernel anchored at its exact centre, so an even
    // length or an off-centre anchor never gets these flags. A 3x1 kernel needs anchor (0, 1): 0 *
    // 2 + 1 is 1 column and 1 * 2 + 1 is 3 rows.
    if ((kernel.rows == 1 || kernel.cols == 1) && kernel.cols == anchor.x * 2 + 1 && kernel.rows == anchor.y * 2 + 1)
        type |= KERNEL_SYMMETRICAL | KERNEL_ASYMMETRICAL;
    const int n = kernel.rows * kernel.cols;
    const double* k = kernel.ptr(0);  // dense after conversion
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        // Each element is compared with its mirror. The middle element is its own mirror, so
        // antisymmetry survives only if it is zero, and an all-zero kernel keeps both symmetry
        // flags.
        const double a = k[i], b = k[n - i - 1];
        if (a != b) type &= ~KERNEL_SYMMETRICAL;
        if (a != -b) type &= ~KERNEL_ASYMMETRICAL;
        if (a < 0) type &= ~KERNEL_SMOOTH;
        if (a != static_cast<double>(zxing::common::truncateToInt(a))) type &= ~KERNEL_INTEGER;
        sum += a;
    }
    // A smoothing kernel must sum to one. The tolerance is scaled by the sum because weights
    // stored as floats, such as three times 1/3, need not add up exactly; near one it is about
    // 2.4e-7.
    if (std::fabs(sum - 1) > (std::fabs(sum) + 1) * 1.1920928955078125e-07) type &= ~KERNEL_SMOOTH;
    return type;
}

namespace {

// Own dense copy of a one-row or one-column kernel.
Mat_<float, 1> copyKernel(const Mat_<float, 1>& k) {
    VYN_ASSERT(k.data != nullptr && k.rows >= 1 && k.cols >= 1);
    Mat_<float, 1> out;
    out = k;
    return out;
}

}  // namespace

// ---------------------------------------------------------------- row filter

template <typename ST, typename DT, typename VecOp>
RowFilter<ST, DT, VecOp>::RowFilter(const Mat_<float, 1>& k, int anchor_, const VecOp& v)
    : kernel(copyKernel(k)), vecOp(v) {
    // One of the two dimensions is 1, so this is the number of taps for either orientation: 1 + 3
    // - 1 and 3 + 1 - 1 both give 3.
    ksize = kernel.rows + kernel.cols - 1;
    anchor = anchor_;
}

// Computes one row of weighted sums over n horizontally adjacent pixels. The kernel is applied
// unflipped and src points at the first tap of the first output pixel, so the caller has already
// shifted for the anchor and must supply width + n - 1 readable pixels.
template <typename ST, typename DT, typename VecOp>
void RowFilter<ST, DT, VecOp>::operator()(const uchar* src, uchar* dst0, int width, int cn) {
    const float* k = kernel.ptr(0);
    const int n = ksize;
    // Channels are interleaved and handled as one flat run of elements; the tap distance of cn
    // keeps each sum within its own channel. With cn = 3, element 0 combines s[0], s[3], s[6] and
    // so on.
    const int total = width * cn;
    DT* dst = reinterpret_cast<DT*>(dst0);
    int x = 0;
    // The vector routine returns how many leading elements it has written, and the scalar loop
    // continues from there. With no suitable level x stays 0 and the scalar loop does the whole
    // row.
    const int level = simdLevel();
    if (level >= SIMD_AVX2)
        x = simd::rowLinearAvx2(src, dst, total, cn, k, n);
    else if (level >= SIMD_SSE2)
        x = simd::rowLinearSse2(src, dst, total, cn, k, n);
    for (; x < total; ++x) {
        const ST* s = src + x;
        float acc = k[0] * static_cast<float>(s[0]);
        for (int i = 1; i < n; ++i) acc += k[i] * static_cast<float>(s[i * cn]);
        dst[x] = acc;
    }
}

// ---------------------------------------------------------------- column filters

template <typename CastOp, typename VecOp>
ColumnFilter<CastOp, VecOp>::ColumnFilter(const Mat_<float, 1>& k, int anchor_, double delta_, const CastOp& c,
                                          const VecOp& v)
    : kernel(copyKernel(k)), delta(static_cast<float>(delta_)), castOp0(c), vecOp(v) {
    ksize = kernel.rows + kernel.cols - 1;
    anchor = anchor_;
}

// Combines n buffered float rows into each output row. src is an array of row pointers whose
// window slides down by one entry per output row, so count rows need count + n - 1 valid pointers.
// width counts floats, while dststep is in bytes because dst is a uchar pointer.
template <typename CastOp, typename VecOp>
void ColumnFilter<CastOp, VecOp>::operator()(const uchar** src, uchar* dst, int dststep, int count, int width) {
    const float* k = kernel.ptr(0);
    const int n = ksize;
    const int level = simdLevel();
    for (; count-- > 0; dst += dststep, ++src) {
        const float* const* S = reinterpret_cast<const float* const*>(src);
        float* D = reinterpret_cast<float*>(dst);
        int x = 0;
        if (level >= SIMD_AVX2)
            x = simd::colLinearAvx2(S, D, width, k, n, delta);
        else if (level >= SIMD_SSE2)
            x = simd::colLinearSse2(S, D, width, k, n, delta);
        for (; x < width; ++x) {
            // Starting from delta adds the offset once per element, however many taps follow.
            float acc = delta + k[0] * S[0][x];
            for (int i = 1; i < n; ++i) acc += k[i] * S[i][x];
            D[x] = castOp0(acc);
        }
    }
}

template <typename CastOp, typename VecOp>
SymmColumnSmallFilter<CastOp, VecOp>::SymmColumnSmallFilter(const Mat_<float, 1>& k, int anchor_, double delta_,
                                                            int symmetryType_, const CastOp& c, const VecOp& v)
    : SymmColumnFilter<CastOp, VecOp>(k, anchor_, delta_, symmetryType_, c, v) {
    // The operator reads exactly three rows and kernel elements 1 and 2, so no other length can be
    // handled here.
    VYN_ASSERT(this->ksize == 3);
}

// Three-tap column pass that uses the kernel's symmetry to save multiplications. k[0] is never
// read: it is taken to equal k[2] or -k[2], so the symmetryType given to the constructor must
// really describe the kernel.
template <typename CastOp, typename VecOp>
void SymmColumnSmallFilter<CastOp, VecOp>::operator()(const uchar** src, uchar* dst, int dststep, int count,
                                                      int width) {
    const float* k = this->kernel.ptr(0);
    const float c = k[1], e = k[2], delta = this->delta;
    int mode;
    // Symmetry is tested first, so an all-zero kernel, which carries both flags, takes the general
    // symmetric form and yields delta. The shortcuts need exact weights: {1, 2, 1} and {1, -2, 1}
    // have their own modes, while {3, 10, 3} is general with c = 10 and e = 3.
    if (this->symmetryType & KERNEL_SYMMETRICAL) {
        mode = (c == 2 && e == 1) ? simd::SYMM3_121 : (c == -2 && e == 1) ? simd::SYMM3_1M21 : simd::SYMM3_GENERAL;
    } else {
        // An antisymmetric kernel has a zero centre, so the middle row drops out of all three
        // forms. {-1, 0, 1} gives e = 1 and reduces to S2 - S0 plus delta.
        mode = e == 1 ? simd::ASYMM3_PLUS : e == -1 ? simd::ASYMM3_MINUS : simd::ASYMM3_GENERAL;
    }
    const int level = simdLevel();
    for (; count-- > 0; dst += dststep, ++src) {
        const float* S0 = reinterpret_cast<const float*>(src[0]);
        const float* S1 = reinterpret_cast<const float*>(src[1]);
        const float* S2 = reinterpret_cast<const float*>(src[2]);
        float* D = reinterpret_cast<float*>(dst);
        int x = 0;
        if (level >= SIMD_AVX2)
            x = simd::colSymm3Avx2(S0, S1, S2, D, width, mode, c, e, delta);
        else if (level >= SIMD_SSE2)
            x = simd::colSymm3Sse2(S0, S1, S2, D, width, mode, c, e, delta);
        // The scalar tail must use the same mode as the vector part, since both write into the
        // same row.
        switch (mode) {
            case simd::SYMM3_121:
                for (; x < width; ++x) D[x] = delta + (S0[x] + 2.f * S1[x] + S2[x]);
                break;
            case simd::SYMM3_1M21:
                for (; x < width; ++x) D[x] = delta + (S0[x] - 2.f * S1[x] + S2[x]);
                break;
            case simd::SYMM3_GENERAL:
                for (; x < width; ++x) D[x] = delta + (e * (S0[x] + S2[x]) + c * S1[x]);
                break;
            case simd::ASYMM3_PLUS:
                for (; x < width; ++x) D[x] = delta + (S2[x] - S0[x]);
                break;
            case simd::ASYMM3_MINUS:
                for (; x < width; ++x) D[x] = delta + (S0[x] - S2[x]);
                break;
            default:
                for (; x < width; ++x) D[x] = delta + e * (S2[x] - S0[x]);
                break;
        }
    }
}

// The template bodies live in this source file, so the combinations in use are instantiated
// explicitly to be linkable from elsewhere.
template class RowFilter<uchar, float, RowNoVec>;
template class ColumnFilter<Cast<float, float>, SymmColumnSmallNoVec>;
template class SymmColumnSmallFilter<Cast<float, float>, SymmColumnSmallNoVec>;

// ---------------------------------------------------------------- factories

Ptr<BaseRowFilter> getLinearRowFilter(int srcType, int bufType, const Mat_<float, 1>& kernel, int anchor, int) {
    const int sdepth = typeDepth(srcType), ddepth = typeDepth(bufType);
    VYN_ASSERT(typeChannels(srcType) == typeChannels(bufType));
    VYN_ASSERT(ddepth == VYN_32F && ddepth >= std::max(sdepth, static_cast<int>(VYN_32S)));
    // The unnamed last parameter, the kernel type flags, has no effect: the same row filter is
    // built for every kernel.
    VYN_ASSERT(sdepth == VYN_8U);  // the only source this filter reads
    return Ptr<BaseRowFilter>(new RowFilter<uchar, float, RowNoVec>(kernel, anchor));
}

Ptr<BaseColumnFilter> getLinearColumnFilter(int bufType, int dstType, const Mat_<float, 1>& kernel, int anchor,
                                            int symmetryType, double delta, int) {
    const int sdepth = typeDepth(bufType), ddepth = typeDepth(dstType);
    VYN_ASSERT(typeChannels(dstType) == typeChannels(bufType));
    VYN_ASSERT(sdepth == VYN_32F && sdepth >= std::max(ddepth, static_cast<int>(VYN_32S)));
    VYN_ASSERT(ddepth == VYN_32F);  // the only destination this filter writes
    const int ksize = kernel.rows + kernel.cols - 1;
    // The small filter is chosen only for three taps with a symmetry flag, which getKernelType
    // grants only to a centred anchor. A symmetric five-tap kernel, or a three-tap one such as {1,
    // 2, 3}, falls through to the general filter.
    if ((symmetryType & (KERNEL_SYMMETRICAL | KERNEL_ASYMMETRICAL)) != 0 && ksize == 3 && ddepth == VYN_32F)
        return Ptr<BaseColumnFilter>(new SymmColumnSmallFilter<Cast<float, float>, SymmColumnSmallNoVec>(
            kernel, anchor, delta, symmetryType));
    return Ptr<BaseColumnFilter>(new ColumnFilter<Cast<float, float>, SymmColumnSmallNoVec>(kernel, anchor, delta));
}

Ptr<FilterEngine<uchar, float, float, 1, 1, 1>> createSeparableLinearFilter(
    int srcType, int dstType, const Mat_<float, 1>& rowKernel, const Mat_<float, 1>& columnKernel,
    Point_<int> anchor, double delta, int rowBorderType, int columnBorderType, const Scalar_<double>& borderValue) {
    const int sdepth = typeDepth(srcType), ddepth = typeDepth(dstType);
    const int cn = typeChannels(srcType);
    VYN_ASSERT(cn == typeChannels(dstType));
    VYN_ASSERT(rowKernel.data != nullptr && columnKernel.data != nullptr);
    const int rsize = rowKernel.rows + rowKernel.cols - 1;
    const int csize = columnKernel.rows + columnKernel.cols - 1;
    // A negative anchor coordinate means the kernel centre, for example (3 - 1) / 2 = 1 for three
    // taps. This must be resolved before classification, which compares the anchor with the kernel
    // size.
    if (anchor.x < 0) anchor.x = (rsize - 1) / 2;
    if (anchor.y < 0) anchor.y = (csize - 1) / 2;
    // The one-dimensional anchor is placed on whichever axis the kernel runs along. On the wrong
    // axis the centring test would fail and a symmetric kernel would lose its flags.
    const int rtype =
        getKernelType(rowKernel, rowKernel.rows == 1 ? Point_<int>(anchor.x, 0) : Point_<int>(0, anchor.x));
    const int ctype =
        getKernelType(columnKernel, columnKernel.rows == 1 ? Point_<int>(anchor.y, 0) : Point_<int>(0, anchor.y));
    const Mat_<float, 1> rk = copyKernel(rowKernel);
    const Mat_<float, 1> ck = copyKernel(columnKernel);
    // The intermediate rows are at least float, so the row pass keeps fractional and negative sums
    // for the column pass. An 8-bit source with a float destination gives VYN_32F.
    const int bdepth = std::max(static_cast<int>(VYN_32F), std::max(sdepth, ddepth));
    const int bufType = makeType(bdepth, cn);
    Ptr<BaseRowFilter> rowFilter = getLinearRowFilter(srcType, bufType, rk, anchor.x, rtype);
    Ptr<BaseColumnFilter> columnFilter = getLinearColumnFilter(bufType, dstType, ck, anchor.y, ctype, delta);
    return Ptr<FilterEngine<uchar, float, float, 1, 1, 1>>(new FilterEngine<uchar, float, float, 1, 1, 1>(
        Ptr<BaseFilter>(), rowFilter, columnFilter, rowBorderType, columnBorderType, borderValue));
}

// ---------------------------------------------------------------- entry points

void ocvSepFilter(int, int, int, uchar* srcData, size_t srcStep, uchar* dstData, size_t dstStep, int width,
                  int height, int, int, int, int, uchar* kernelXData, int kernelXLen, uchar* kernelYData,
                  int kernelYLen, int anchorX, int anchorY, double delta, int borderType) {
    VYN_ASSERT(kernelXLen >= 1 && kernelYLen >= 1 && kernelXData != nullptr && kernelYData != nullptr);
    VYN_ASSERT(width >= 1 && height >= 1 && srcData != nullptr && dstData != nullptr);
    // Steps are in bytes and must hold a full row; the destination needs four times as many bytes
    // per pixel as the source. The next check exists because Mat_ receives the steps as int.
    VYN_ASSERT(srcStep >= static_cast<size_t>(width) && dstStep >= static_cast<size_t>(width) * sizeof(float));
    VYN_ASSERT(srcStep <= static_cast<size_t>(INT32_MAX) && dstStep <= static_cast<size_t>(INT32_MAX));
    const Mat_<float, 1> kx(1, kernelXLen, reinterpret_cast<float*>(kernelXData));
    const Mat_<float, 1> ky(1, kernelYLen, reinterpret_cast<float*>(kernelYData));
    Ptr<FilterEngine<uchar, float, float, 1, 1, 1>> engine = createSeparableLinearFilter(
        makeType(VYN_8U, 1), makeType(VYN_32F, 1), kx, ky, Point_<int>(anchorX, anchorY), delta, borderType, -1,
        Scalar_<double>(0, 0, 0, 0));
    // The headers cover exactly the given rows, so nothing around them is read.
    Mat_<uchar, 1> src(height, width, srcData);
    src.step = static_cast<int>(srcStep);
    // The end lies just past the last pixel of the last row, not past its padding, which may not
    // belong to the buffer. With height 3, width 10 and step 16 it is 2 * 16 + 10 = 42 bytes in,
    // not 48.
    src.dataend = src.datastart + static_cast<size_t>(height - 1) * srcStep + static_cast<size_t>(width);
    Mat_<float, 1> dst(height, width, reinterpret_cast<float*>(dstData));
    dst.step = static_cast<int>(dstStep);
    engine->apply(src, dst, Rect_<int>(0, 0, -1, -1), Point_<int>(0, 0), true);
}

void sepFilter2D(const Mat_<uchar, 1>& src, Mat_<float, 1>& dst, const Mat_<float, 1>& kernelX,
                 const Mat_<float, 1>& kernelY, Point_<int> anchor, double delta, int borderType) {
    VYN_ASSERT(src.data != nullptr && dst.data != nullptr);
    // Filtering reads src's rows and writes dst's: a size mismatch would run
    // past one of them.
    VYN_ASSERT(dst.rows == src.rows && dst.cols == src.cols);
    VYN_ASSERT(kernelX.data != nullptr && kernelY.data != nullptr);
    // Elements are gathered one by one through at(), so a column kernel or one with a row step
    // becomes the contiguous run that ocvSepFilter expects. The vectors outlive that call, which
    // receives raw pointers into them.
    std::vector<float> kx, ky;
    for (int r = 0; r < kernelX.rows; ++r)
        for (int c = 0; c < kernelX.cols; ++c) kx.push_back(kernelX.at(r, c));
    for (int r = 0; r < kernelY.rows; ++r)
        for (int c = 0; c < kernelY.cols; ++c) ky.push_back(kernelY.at(r, c));
    ocvSepFilter(makeType(VYN_8U, 1), makeType(VYN_32F, 1), makeType(VYN_32F, 1), const_cast<uchar*>(src.ptr(0)),
                 static_cast<size_t>(src.step), reinterpret_cast<uchar*>(dst.ptr(0)), static_cast<size_t>(dst.step),
                 dst.cols, dst.rows, src.cols, src.rows, 0, 0, reinterpret_cast<uchar*>(kx.data()),
                 kernelX.rows + kernelX.cols - 1, reinterpret_cast<uchar*>(ky.data()), kernelY.rows + kernelY.cols - 1,
                 anchor.x, anchor.y, delta, borderType & ~BORDER_ISOLATED);
}

// Takes a first derivative along exactly one axis, and smooths along the other with the Scharr
// weights 3, 10, 3. The result is not normalised: away from the borders, a ramp rising by 1 per
// pixel gives (1 + 1) * 16 = 32, plus delta.
void Sobel(const Mat_<uchar, 1>& src, Mat_<float, 1>& dst, int dx, int dy, double delta, int borderType) {
    VYN_ASSERT(dx >= 0 && dy >= 0 && dx + dy == 1);
    float kxv[3], kyv[3];
    const float deriv[3] = {-1.f, 0.f, 1.f}, smooth[3] = {3.f, 10.f, 3.f};
    for (int i = 0; i < 3; ++i) {
        kxv[i] = dx == 1 ? deriv[i] : smooth[i];
        kyv[i] = dy == 1 ? deriv[i] : smooth[i];
    }
    // Both kernels are 3x1 whatever axis they serve, since sepFilter2D flattens them. With dy = 1
    // the column pass takes the S2 - S0 shortcut; with dx = 1 it uses the general symmetric form.
    const Mat_<float, 1> kx(3, 1, kxv), ky(3, 1, kyv);
    sepFilter2D(src, dst, kx, ky, Point_<int>(-1, -1), delta, borderType);
}

}  // namespace vyn

// Box mean over a ksize by ksize window with replicated edges. Each window sum comes from four
// lookups in an integral image, so the work per output pixel does not grow with ksize. An odd size
// gives the window a centre pixel.
int blur(vyn::Mat_<unsigned char, 1>& src, vyn::Mat_<unsigned char, 1>& dst, int ksize) {
    using vyn::uchar;
    VYN_ASSERT(ksize >= 3 && (ksize & 1) == 1);
    VYN_ASSERT(src.data != nullptr && src.rows >= 1 && src.cols >= 1);
    VYN_ASSERT(dst.data != nullptr && dst.rows == src.rows && dst.cols == src.cols);
    const int r = (ksize - 1) / 2;
    // A separate padded image, so dst may be src; isolated, so a view's
    // parent is never read.
    vyn::Mat_<uchar, 1> padded;
    vyn::copyMakeBorder(src, padded, r, r, r, r, vyn::BORDER_REPLICATE | vyn::BORDER_ISOLATED);
    const int H = padded.rows, W = padded.cols;
    // Exclusive integral image with a zero first row and column. Unsigned
    // arithmetic wraps on very large images, but window sums (at most
    // ksize^2 * 255) stay exact because they are differences modulo 2^32.
    std::vector<uint32_t> I(static_cast<size_t>(H + 1) * (W + 1), 0u);
    const size_t iw = static_cast<size_t>(W) + 1;
    for (int y = 0; y < H; ++y) {
        const uchar* p = padded.ptr(y);
        uint32_t rowSum = 0;
        // Entry (y + 1, x + 1) holds the sum of padded rows 0 to y and columns 0 to x: the running
        // sum of this row plus the entry directly above. For y = 0 the row above is the zero row,
        // so no special case is needed.
        uint32_t* cur = &I[(y + 1) * iw + 1];
        const uint32_t* above = &I[y * iw + 1];
        for (int x = 0; x < W; ++x) {
            rowSum += p[x];
            cur[x] = above[x] + rowSum;
        }
    }
    const uint32_t area = static_cast<uint32_t>(ksize) * static_cast<uint32_t>(ksize);
    // Bounds the rounding arithmetic below. A window sum is at most 255 * area, so 2 * s + area is
    // at most 511 * area, which fits in 32 bits while area is at most 2^23. The largest odd ksize
    // allowed is 2895.
    VYN_ASSERT(area <= (1u << 31) / 256u);
    for (int y = 0; y < src.rows; ++y) {
        // Window rows y .. y + ksize - 1 of the padded image.
        const uint32_t* top = &I[static_cast<size_t>(y) * iw];
        // For the last output row, y + ksize equals src.rows + 2 * r, which is H, the final row of
        // the integral image. Padded rows y to y + 2 * r are centred on source row y because the
        // padding shifts it down by r.
        const uint32_t* bottom = &I[static_cast<size_t>(y + ksize) * iw];
        uchar* d = dst.ptr(y);
        for (int x = 0; x < src.cols; ++x) {
            // The strip above and the strip to the left are subtracted, and their shared corner,
            // removed twice, is added back.
            const uint32_t s = bottom[x + ksize] - bottom[x] - top[x + ksize] + top[x];
            // Rounded half away from zero: floor(s / area + 1/2) for s >= 0.
            d[x] = static_cast<uchar>((2u * s + area) / (2u * area));
        }
    }
    return 1;
}
