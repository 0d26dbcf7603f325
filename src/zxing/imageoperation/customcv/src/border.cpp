// Framed copies of images (copyMakeBorder).

#include <cstring>
#include <vector>

#include "zxing/imageoperation/customcv/include/border.h"

namespace vyn {

template <typename T, int cn>
int copyMakeBorder(Mat_<T, cn>& src, Mat_<T, cn>& dst, int top, int bottom, int left, int right, int borderType,
                   const Scalar_<double>& value) {
    VYN_ASSERT(top >= 0 && bottom >= 0 && left >= 0 && right >= 0);

    if ((borderType & BORDER_ISOLATED) == 0 && src.data != nullptr && src.step > 0) {
        // Take what the view's block can supply of each margin.
        const int64_t esz = static_cast<int64_t>(src.channels) * sizeof(T);
        const int64_t blockRows = (src.dataend - src.datastart) / src.step;
        const int64_t off = reinterpret_cast<const uchar*>(src.data) - src.datastart;
        const int64_t offRow = off / src.step;
        const int64_t offCol = (off % src.step) / esz;
        const int64_t blockCols = src.step / esz;
        const int dt = static_cast<int>(std::min<int64_t>(top, std::max<int64_t>(offRow, 0)));
        const int db = static_cast<int>(std::min<int64_t>(bottom, std::max<int64_t>(blockRows - offRow - src.rows, 0)));
        const int dl = static_cast<int>(std::min<int64_t>(left, std::max<int64_t>(offCol, 0)));
        const int dr = static_cast<int>(std::min<int64_t>(right, std::max<int64_t>(blockCols - offCol - src.cols, 0)));
        if (dt | db | dl | dr) {
            src.adjustROI(dt, db, dl, dr);
            top -= dt;
            bottom -= db;
            left -= dl;
            right -= dr;
        }
    }

    const int64_t outRows = static_cast<int64_t>(src.rows) + top + bottom;
    const int64_t outCols = static_cast<int64_t>(src.cols) + left + right;
    VYN_ASSERT(outRows >= 1 && outCols >= 1 && outRows <= INT32_MAX && outCols <= INT32_MAX);

    // A destination that would be released or overwritten while the source is
    // still being read works from a copy of the source.
    Mat_<T, cn> srcCopy;
    const Mat_<T, cn>* s = &src;
    const bool dstFits = dst.data != nullptr && dst.rows == outRows && dst.cols == outCols;
    if (src.data != nullptr && dst.data != nullptr) {
        const uchar* s0 = reinterpret_cast<const uchar*>(src.data);
        const uchar* s1 = s0 + static_cast<size_t>(src.rows - 1) * src.step + src.cols * src.elemSize();
        const uchar* d0 = dst.datastart;
        const uchar* d1 = dst.dataend;
        const bool overlap = s0 < d1 && d0 < s1;
        const bool inPlace = dstFits && dst.step == src.step &&
                             reinterpret_cast<const uchar*>(dst.ptr(top)) + static_cast<size_t>(left) * dst.elemSize() == s0;
        if ((overlap && !inPlace) || (&src == &dst && !dstFits)) {
            src.copyTo(srcCopy);
            s = &srcCopy;
        }
    }
    if (!dstFits) {
        dst.release();
        dst.create(static_cast<int>(outRows), static_cast<int>(outCols));
    }
    const Mat_<T, cn>& S = *s;

    if (top == 0 && bottom == 0 && left == 0 && right == 0) {
        if (S.data != dst.data || S.step != dst.step) S.copyTo(dst);
        return 0;
    }

    borderType &= ~BORDER_ISOLATED;
    VYN_ASSERT(S.rows >= 1 && dst.rows >= 1);
    const size_t esz = dst.elemSize();
    const size_t rowBytes = static_cast<size_t>(S.cols) * esz;
    const size_t dstRowBytes = static_cast<size_t>(dst.cols) * esz;

    auto copySourceRow = [&](int r) {
        uchar* d = reinterpret_cast<uchar*>(dst.ptr(top + r)) + static_cast<size_t>(left) * esz;
        const uchar* p = reinterpret_cast<const uchar*>(S.ptr(r));
        if (d != p) std::memmove(d, p, rowBytes);
    };

    if (borderType == BORDER_CONSTANT) {
        const T fill = saturateCast<T>(value.val[0]);
        for (int r = 0; r < S.rows; ++r) {
            copySourceRow(r);
            T* d = dst.ptr(top + r);
            std::fill_n(d, static_cast<size_t>(left) * cn, fill);
            std::fill_n(d + static_cast<size_t>(left + S.cols) * cn, static_cast<size_t>(right) * cn, fill);
        }
        for (int i = 0; i < top; ++i) std::fill_n(dst.ptr(i), static_cast<size_t>(dst.cols) * cn, fill);
        for (int i = 0; i < bottom; ++i)
            std::fill_n(dst.ptr(top + S.rows + i), static_cast<size_t>(dst.cols) * cn, fill);
        return 0;
    }

    // Source column of every margin column: the left ones, then the right ones.
    std::vector<int> tab(static_cast<size_t>(left) + right);
    for (int k = 0; k < left; ++k) tab[k] = borderInterpolate(k - left, S.cols, borderType);
    for (int k = 0; k < right; ++k) tab[left + k] = borderInterpolate(S.cols + k, S.cols, borderType);
    std::vector<int> topTab(top), bottomTab(bottom);
    for (int i = 0; i < top; ++i) topTab[i] = borderInterpolate(i - top, S.rows, borderType);
    for (int i = 0; i < bottom; ++i) bottomTab[i] = borderInterpolate(S.rows + i, S.rows, borderType);

    for (int r = 0; r < S.rows; ++r) {
        copySourceRow(r);
        T* d = dst.ptr(top + r);
        const T* centre = d + static_cast<size_t>(left) * cn;
        for (int k = 0; k < left; ++k)
            for (int c = 0; c < cn; ++c) d[static_cast<size_t>(k) * cn + c] = centre[static_cast<size_t>(tab[k]) * cn + c];
        T* rd = d + static_cast<size_t>(left + S.cols) * cn;
        for (int k = 0; k < right; ++k)
            for (int c = 0; c < cn; ++c)
                rd[static_cast<size_t>(k) * cn + c] = centre[static_cast<size_t>(tab[left + k]) * cn + c];
    }
    for (int i = 0; i < top; ++i) std::memcpy(dst.ptr(i), dst.ptr(top + topTab[i]), dstRowBytes);
    for (int i = 0; i < bottom; ++i)
        std::memcpy(dst.ptr(top + S.rows + i), dst.ptr(top + bottomTab[i]), dstRowBytes);
    return 0;
}

template int copyMakeBorder<unsigned char, 1>(Mat_<unsigned char, 1>&, Mat_<unsigned char, 1>&, int, int, int, int, int,
                                              const Scalar_<double>&);
template int copyMakeBorder<float, 1>(Mat_<float, 1>&, Mat_<float, 1>&, int, int, int, int, int,
                                      const Scalar_<double>&);

}  // namespace vyn
