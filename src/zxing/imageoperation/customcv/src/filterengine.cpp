// The row-buffered filter engine shared by the linear filters and the
// morphology, and the switch between scalar and vector filter loops.

#include "zxing/imageoperation/customcv/include/filterengine.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vyn {

namespace {

int detectSimdLevel() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return SIMD_AVX2;
#if defined(__SSE2__)
    return SIMD_SSE2;
#else
    return __builtin_cpu_supports("sse2") ? SIMD_SSE2 : SIMD_SCALAR;
#endif
#else
    return SIMD_SCALAR;
#endif
}

std::atomic<int>& currentLevel() {
    static std::atomic<int> level(maxSimdLevel());
    return level;
}

inline uchar* alignPtr16(uchar* p) {
    return reinterpret_cast<uchar*>((reinterpret_cast<uintptr_t>(p) + 15) & ~static_cast<uintptr_t>(15));
}

inline int alignSize16(int n) { return (n + 15) & ~15; }

}  // namespace

int maxSimdLevel() {
    static const int level = detectSimdLevel();
    return level;
}

int simdLevel() { return currentLevel().load(std::memory_order_relaxed); }

void setSimdLevel(int level) {
    currentLevel().store(std::clamp(level, static_cast<int>(SIMD_SCALAR), maxSimdLevel()), std::memory_order_relaxed);
}

template <typename ST, typename BT, typename DT, int scn, int bcn, int dcn>
FilterEngine<ST, BT, DT, scn, bcn, dcn>::FilterEngine(const Ptr<BaseFilter>& f2D, const Ptr<BaseRowFilter>& rowF,
                                                      const Ptr<BaseColumnFilter>& colF, int rowBorder,
                                                      int columnBorder, const Scalar_<double>& borderValue) {
    init(f2D, rowF, colF, rowBorder, columnBorder, borderValue);
}

template <typename ST, typename BT, typename DT, int scn, int bcn, int dcn>
void FilterEngine<ST, BT, DT, scn, bcn, dcn>::init(const Ptr<BaseFilter>& f2D, const Ptr<BaseRowFilter>& rowF,
                                                   const Ptr<BaseColumnFilter>& colF, int rowBorder, int columnBorder,
                                                   const Scalar_<double>& borderValue) {
    filter2D = f2D;
    rowFilter = rowF;
    columnFilter = colF;
    rowBorderType = rowBorder;
    columnBorderType = columnBorder >= 0 ? columnBorder : rowBorder;
    // Wrapping rows would need the ring to hold the first rows until the end.
    VYN_ASSERT(columnBorderType != BORDER_WRAP);

    if (!isSeparable()) {
        VYN_ASSERT((std::is_same_v<BT, ST>));
        ksize = filter2D->ksize;
        anchor = filter2D->anchor;
    } else {
        VYN_ASSERT(!rowFilter.empty() && !columnFilter.empty());
        ksize = Size_<int>(rowFilter->ksize, columnFilter->ksize);
        anchor = Point_<int>(rowFilter->anchor, columnFilter->anchor);
    }
    VYN_ASSERT(ksize.width >= 1 && ksize.height >= 1);
    VYN_ASSERT(0 <= anchor.x && anchor.x < ksize.width && 0 <= anchor.y && anchor.y < ksize.height);

    borderElemSize = 1;
    borderTab.assign(static_cast<size_t>(std::max(ksize.width - 1, 1)), 0);
    maxWidth = 0;
    bufStep = 0;
    constBorderRow.clear();
    constBorderValue.clear();
    if (rowBorderType == BORDER_CONSTANT || columnBorderType == BORDER_CONSTANT) {
        const uchar v = saturateCast<uchar>(borderValue[0]);
        constBorderValue.assign(static_cast<size_t>(std::max(ksize.width - 1, 1)), v);
    }
    wholeSize = Size_<int>(-1, -1);
}

template <typename ST, typename BT, typename DT, int scn, int bcn, int dcn>
int FilterEngine<ST, BT, DT, scn, bcn, dcn>::start(Size_<int> whole, Rect_<int> r, int maxBufRows) {
    VYN_ASSERT(r.x >= 0 && r.y >= 0 && r.width >= 0 && r.height >= 0 &&
               static_cast<int64_t>(r.x) + r.width <= whole.width &&
               static_cast<int64_t>(r.y) + r.height <= whole.height);
    wholeSize = whole;
    roi = r;
    const int bufElemSize = static_cast<int>(sizeof(BT)) * bcn;
    const bool isSep = isSeparable();

    if (maxBufRows < 0) maxBufRows = ksize.height + 3;
    maxBufRows = std::max(maxBufRows, std::max(anchor.y, ksize.height - anchor.y - 1) * 2 + 1);

    if (maxWidth < roi.width || maxBufRows != static_cast<int>(rows.size())) {
        rows.assign(static_cast<size_t>(maxBufRows), nullptr);
        maxWidth = std::max(maxWidth, roi.width);
        const int rowLen = maxWidth + ksize.width - 1;
        srcRow.assign(static_cast<size_t>(rowLen) * sizeof(ST) * scn, 0);
        if (columnBorderType == BORDER_CONSTANT) {
            constBorderRow.assign(static_cast<size_t>(bufElemSize) * (rowLen + 16), 0);
            uchar* dst = alignPtr16(constBorderRow.data());
            uchar* tdst = isSep ? srcRow.data() : dst;
            const size_t n = constBorderValue.size();
            for (int i = 0; i < rowLen; ++i) tdst[i] = constBorderValue[static_cast<size_t>(i) % n];
            if (isSep) (*rowFilter)(srcRow.data(), dst, maxWidth, scn);
        }
        const int maxBufStep = bufElemSize * alignSize16(maxWidth + (isSep ? 0 : ksize.width - 1));
        ringBuf.assign(static_cast<size_t>(maxBufStep) * rows.size() + 16, 0);
    }

    bufStep = bufElemSize * alignSize16(roi.width + (isSep ? 0 : ksize.width - 1));
    dx1 = std::max(anchor.x - roi.x, 0);
    dx2 = static_cast<int>(std::max<int64_t>(
        static_cast<int64_t>(ksize.width) - anchor.x - 1 + roi.x + roi.width - wholeSize.width, 0));

    if (dx1 > 0 || dx2 > 0) {
        if (rowBorderType == BORDER_CONSTANT) {
            const int nr = isSep ? 1 : static_cast<int>(rows.size());
            for (int i = 0; i < nr; ++i) {
                uchar* dst = isSep ? srcRow.data() : alignPtr16(ringBuf.data()) + static_cast<size_t>(bufStep) * i;
                std::memcpy(dst, constBorderValue.data(), static_cast<size_t>(dx1));
                std::memcpy(dst + (roi.width + ksize.width - 1 - dx2), constBorderValue.data(),
                            static_cast<size_t>(dx2));
            }
        } else {
            const int xofs1 = std::min(roi.x, anchor.x) - roi.x;
            const int wholeWidth = wholeSize.width;
            for (int i = 0; i < dx1; ++i)
                borderTab[static_cast<size_t>(i)] = borderInterpolate(i - dx1, wholeWidth, rowBorderType) + xofs1;
            for (int i = 0; i < dx2; ++i)
                borderTab[static_cast<size_t>(i + dx1)] =
                    borderInterpolate(wholeWidth + i, wholeWidth, rowBorderType) + xofs1;
        }
    }

    rowCount = dstY = 0;
    startY = startY0 = std::max(roi.y - anchor.y, 0);
    endY = static_cast<int>(
        std::min<int64_t>(static_cast<int64_t>(roi.y) + roi.height + ksize.height - anchor.y - 1, wholeSize.height));
    if (!columnFilter.empty()) columnFilter->reset();
    if (!filter2D.empty()) filter2D->reset();
    return startY;
}

template <typename ST, typename BT, typename DT, int scn, int bcn, int dcn>
int FilterEngine<ST, BT, DT, scn, bcn, dcn>::start(const Mat_<ST, scn>& src, const Rect_<int>& srcRoi0, bool isolated,
                                                   int maxBufRows) {
    Rect_<int> srcRoi = srcRoi0;
    if (srcRoi == Rect_<int>(0, 0, -1, -1)) srcRoi = Rect_<int>(0, 0, src.cols, src.rows);
    VYN_ASSERT(srcRoi.x >= 0 && srcRoi.y >= 0 && srcRoi.width >= 0 && srcRoi.height >= 0 &&
               static_cast<int64_t>(srcRoi.x) + srcRoi.width <= src.cols &&
               static_cast<int64_t>(srcRoi.y) + srcRoi.height <= src.rows);
    Point_<int> ofs;
    Size_<int> whole(src.cols, src.rows);
    if (!isolated) {
        // Locate the header inside its block; the block's rows are the image.
        VYN_ASSERT(src.data != nullptr && src.step > 0 && src.datastart != nullptr);
        const int64_t off = reinterpret_cast<const uchar*>(src.data) - src.datastart;
        const int64_t esz = static_cast<int64_t>(sizeof(ST)) * scn;
        VYN_ASSERT(off >= 0);
        const int64_t oy = off / src.step;
        const int64_t ox = (off - oy * src.step) / esz;
        const int64_t wholeRows = (src.dataend - src.datastart) / src.step;
        const int64_t wholeCols = src.step / esz;
        VYN_ASSERT(oy >= 0 && ox >= 0 && ox + src.cols <= wholeCols && oy + src.rows <= wholeRows);
        ofs = Point_<int>(static_cast<int>(ox), static_cast<int>(oy));
        whole = Size_<int>(static_cast<int>(wholeCols), static_cast<int>(wholeRows));
    }
    const int y = start(whole, Rect_<int>(srcRoi.x + ofs.x, srcRoi.y + ofs.y, srcRoi.width, srcRoi.height), maxBufRows);
    return y - ofs.y;
}

template <typename ST, typename BT, typename DT, int scn, int bcn, int dcn>
int FilterEngine<ST, BT, DT, scn, bcn, dcn>::proceed(const uchar* src, int srcStep, int count, uchar* dst,
                                                     int dstStep) {
    VYN_ASSERT(wholeSize.width > 0 && wholeSize.height > 0);
    const int esz = static_cast<int>(sizeof(ST)) * scn;
    const int bufRows = static_cast<int>(rows.size());
    const int kwidth = ksize.width, kheight = ksize.height, ay = anchor.y;
    const int width = roi.width;
    const int width1 = roi.width + kwidth - 1;
    const int xofs1 = std::min(roi.x, anchor.x);
    const bool isSep = isSeparable();
    const bool makeBorder = (dx1 > 0 || dx2 > 0) && rowBorderType != BORDER_CONSTANT;
    uchar** brows = rows.data();
    uchar* ring = alignPtr16(ringBuf.data());
    int dy = 0, i = 0;

    count = std::min(count, remainingInputRows());
    VYN_ASSERT(src != nullptr && dst != nullptr && count > 0);
    src -= static_cast<ptrdiff_t>(xofs1) * esz;

    for (;; dst += static_cast<ptrdiff_t>(dstStep) * i, dy += i) {
        int dcount = bufRows - ay - startY - rowCount + roi.y;
        dcount = dcount > 0 ? dcount : bufRows - kheight + 1;
        dcount = std::min(dcount, count);
        count -= dcount;
        for (; dcount-- > 0; src += srcStep) {
            const int bi = (startY - startY0 + rowCount) % bufRows;
            uchar* brow = ring + static_cast<size_t>(bi) * bufStep;
            uchar* row = isSep ? srcRow.data() : brow;
            if (++rowCount > bufRows) {
                --rowCount;
                ++startY;
            }
            std::memcpy(row + dx1 * esz, src, static_cast<size_t>(width1 - dx2 - dx1) * esz);
            if (makeBorder) {
                for (int k = 0; k < dx1; ++k) row[k] = src[borderTab[static_cast<size_t>(k)]];
                for (int k = 0; k < dx2; ++k) row[width1 - dx2 + k] = src[borderTab[static_cast<size_t>(dx1 + k)]];
            }
            if (isSep) (*rowFilter)(row, brow, width, scn);
        }

        const int maxI = std::min(bufRows, roi.height - (dstY + dy) + (kheight - 1));
        for (i = 0; i < maxI; ++i) {
            const int srcY = borderInterpolate(dstY + dy + i + roi.y - ay, wholeSize.height, columnBorderType);
            if (srcY < 0) {
                brows[i] = alignPtr16(constBorderRow.data());
            } else {
                VYN_ASSERT(srcY >= startY);
                if (srcY >= startY + rowCount) break;
                const int bi = (srcY - startY0) % bufRows;
                brows[i] = ring + static_cast<size_t>(bi) * bufStep;
            }
        }
        if (i < kheight) break;
        i -= kheight - 1;
        if (isSep)
            (*columnFilter)(const_cast<const uchar**>(brows), dst, dstStep, i, roi.width * scn);
        else
            (*filter2D)(const_cast<const uchar**>(brows), dst, dstStep, i, roi.width, scn);
    }

    dstY += dy;
    VYN_ASSERT(dstY <= roi.height);
    return dy;
}

template <typename ST, typename BT, typename DT, int scn, int bcn, int dcn>
void FilterEngine<ST, BT, DT, scn, bcn, dcn>::apply(const Mat_<ST, scn>& src, Mat_<DT, dcn>& dst,
                                                    const Rect_<int>& srcRoi0, Point_<int> dstOfs, bool isolated) {
    Rect_<int> srcRoi = srcRoi0;
    if (srcRoi == Rect_<int>(0, 0, -1, -1)) srcRoi = Rect_<int>(0, 0, src.cols, src.rows);
    if (static_cast<int64_t>(srcRoi.width) * srcRoi.height == 0) return;
    VYN_ASSERT(dst.data != nullptr && dstOfs.x >= 0 && dstOfs.y >= 0 &&
               static_cast<int64_t>(dstOfs.x) + srcRoi.width <= dst.cols &&
               static_cast<int64_t>(dstOfs.y) + srcRoi.height <= dst.rows);
    const int y = start(src, srcRoi, isolated);
    VYN_ASSERT(src.rows > 0 && dstOfs.y < dst.rows);
    const uchar* s = reinterpret_cast<const uchar*>(src.data) + static_cast<ptrdiff_t>(y) * src.step +
                     static_cast<ptrdiff_t>(srcRoi.x) * scn * static_cast<ptrdiff_t>(sizeof(ST));
    uchar* d = reinterpret_cast<uchar*>(dst.data) + static_cast<ptrdiff_t>(dstOfs.y) * dst.step +
               static_cast<ptrdiff_t>(dstOfs.x) * dcn * static_cast<ptrdiff_t>(sizeof(DT));
    proceed(s, src.step, endY - startY, d, dst.step);
}

template class FilterEngine<uchar, float, float, 1, 1, 1>;
template class FilterEngine<uchar, uchar, uchar, 1, 1, 1>;

}  // namespace vyn
