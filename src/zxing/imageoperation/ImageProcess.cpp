// Image adapters of the decode engine over the vyn image library.

#include "zxing/imageoperation/ImageProcess.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zxing/common/FloatToInt.h"
#include "zxing/imageoperation/customcv/include/border.h"
#include "zxing/imageoperation/customcv/include/core.h"
#include "zxing/imageoperation/customcv/include/linalg.h"
#include "zxing/imageoperation/customcv/include/resize.h"
#include "zxing/imageoperation/customcv/include/warp.h"

namespace zxing {

namespace {

using GreyMat = vyn::Mat_<unsigned char, 1>;

// Byte count of a rows x cols image, or -1 when a side is not positive or the
// count does not fit a buffer.
int64_t imageBytes(int rows, int cols) {
    if (rows <= 0 || cols <= 0) return -1;
    const int64_t n = static_cast<int64_t>(rows) * cols;
    return n <= INT32_MAX ? n : -1;
}

// The grey buffer as a rows x cols image without copying, or an empty matrix
// when the buffer is missing or too small for that size.
GreyMat wrapGrey(const SharedArray<char>& gray, int rows, int cols) {
    const int64_t n = imageBytes(rows, cols);
    if (!gray || n < 0 || gray->data() == nullptr || gray->size() < n) return GreyMat();
    return GreyMat(rows, cols, reinterpret_cast<unsigned char*>(gray->data()));
}

// A new zeroed buffer of rows x cols bytes, or null when the size is not valid.
SharedArray<char> newImage(int rows, int cols) {
    const int64_t n = imageBytes(rows, cols);
    if (n < 0) return nullptr;
    return makeSharedArray<char>(static_cast<int>(n));
}

}  // namespace

SharedArray<char> ImageProcess::imageResize(const SharedArray<char>& gray, int rows, int cols, int newRows,
                                            int newCols) {
    try {
        const GreyMat src = wrapGrey(gray, rows, cols);
        if (src.empty()) return nullptr;
        SharedArray<char> out = newImage(newRows, newCols);
        if (!out) return nullptr;
        GreyMat dst(newRows, newCols, reinterpret_cast<unsigned char*>(out->data()));
        if (vyn::resize(src, dst, vyn::INTER_LINEAR) != 0) return nullptr;
        return out;
    } catch (...) {
        return nullptr;
    }
}

SharedArray<char> ImageProcess::adaptivebinary(const SharedArray<char>& gray, int rows, int cols, int blockSize) {
    try {
        const GreyMat src = wrapGrey(gray, rows, cols);
        if (src.empty()) return nullptr;
        SharedArray<char> out = newImage(rows, cols);
        if (!out) return nullptr;
        adaptiveThresholdZOV(src.data, reinterpret_cast<unsigned char*>(out->data()), cols, rows, blockSize, 2.0, 255);
        return out;
    } catch (...) {
        return nullptr;
    }
}

SharedArray<char> ImageProcess::imageRotate(const SharedArray<char>& gray, int rows, int cols, int newRows,
                                            int newCols, float angle) {
    try {
        SharedArray<int> dims = makeSharedArray<int>(2);
        (*dims)[0] = newCols;
        (*dims)[1] = newRows;
        return imageRotate(gray, rows, cols, dims, static_cast<double>(angle), 1.0);
    } catch (...) {
        return nullptr;
    }
}

SharedArray<char> ImageProcess::imageRotate(const SharedArray<char>& gray, int rows, int cols,
                                            const SharedArray<int>& dims, double angle, double scale) {
    try {
        if (!gray || !dims || dims->data() == nullptr || dims->size() < 2) return nullptr;
        const int width = (*dims)[0];
        const int height = (*dims)[1];
        const GreyMat src = wrapGrey(gray, rows, cols);
        if (src.empty()) return nullptr;

        vyn::Mat_<double, 1> M(2, 3);
        vyn::getRotationMatrix2D(
            vyn::Point_<float>(static_cast<float>(cols * 0.5), static_cast<float>(rows * 0.5)), angle, scale, M);
        // Keep the centre at the centre of the new frame.
        M.at(0, 2) += static_cast<double>(static_cast<int64_t>(width) - cols) * 0.5;
        M.at(1, 2) += static_cast<double>(static_cast<int64_t>(height) - rows) * 0.5;

        SharedArray<char> out = newImage(height, width);  // zeroed: black where nothing maps
        if (!out) return nullptr;
        GreyMat dst(height, width, reinterpret_cast<unsigned char*>(out->data()));
        vyn::warpAffine<unsigned char, double, 1, 1>(src, dst, M, vyn::INTER_LINEAR, vyn::BORDER_CONSTANT,
                                                     vyn::Scalar_<double>(0));
        (*dims)[0] = dst.cols;
        (*dims)[1] = dst.rows;
        return out;
    } catch (...) {
        return nullptr;
    }
}

SharedArray<float> ImageProcess::quadFitting(SmartArray<float>& from, int n, SmartArray<float>& to) {
    try {
        if (from.size() == 0 || to.size() == 0 || from.data() == nullptr || to.data() == nullptr) return nullptr;
        // Fourteen unknowns need at least seven pairs; with fewer the normal
        // matrix is singular and any solution would be meaningless.
        if (n < 7) return nullptr;
        if (from.size() / 2 < n || to.size() / 2 < n) return nullptr;

        const int m = 2 * n;
        vyn::Mat_<float, 1> A(m, 14, 0);
        vyn::Mat_<float, 1> b(m, 1);
        for (int k = 0; k < n; ++k) {
            const float x = from[2 * k], y = from[2 * k + 1];
            const float u = to[2 * k], v = to[2 * k + 1];
            const float xx = x * x, yy = y * y;
            float* ru = A.ptr(k);
            ru[0] = x;
            ru[1] = y;
            ru[2] = xx;
            ru[3] = yy;
            ru[4] = 1;
            ru[10] = -x * u;
            ru[11] = -y * u;
            ru[12] = -xx * u;
            ru[13] = -yy * u;
            b.at(k, 0) = u;
            float* rv = A.ptr(n + k);
            rv[5] = x;
            rv[6] = y;
            rv[7] = xx;
            rv[8] = yy;
            rv[9] = 1;
            rv[10] = -x * v;
            rv[11] = -y * v;
            rv[12] = -xx * v;
            rv[13] = -yy * v;
            b.at(n + k, 0) = v;
        }

        vyn::Mat_<float, 1> At(14, m);
        vyn::transpose(A, At);
        const vyn::Mat_<float, 1> N = At * A;
        if (N.empty()) return nullptr;
        const vyn::Mat_<float, 1> r = At * b;
        vyn::Mat_<float, 1> q(14, 1, 0);
        if (!vyn::solve(N, r, q, vyn::SOLVE_LU)) return nullptr;

        SharedArray<float> out = makeSharedArray<float>(14);
        for (int i = 0; i < 14; ++i) {
            const float c = q.at(i, 0);
            if (!std::isfinite(c)) return nullptr;
            (*out)[i] = c;
        }
        return out;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace zxing

int adaptiveThresholdZOV(const unsigned char* src, unsigned char* dst, int width, int height, int blockSize,
                         double C, int maxValue) {
    VYN_ASSERT(src != nullptr && dst != nullptr && width >= 1 && height >= 1);
    VYN_ASSERT(blockSize > 1 && (blockSize & 1) == 1);

    // Pixels at or above their mean minus ceil(C) - 1 become maxValue.
    const double rc = C >= 0 ? C + 0.5 : C - 0.5;
    int64_t k = zxing::common::truncateToInt(rc);
    if (static_cast<double>(k) < C) ++k;
    const unsigned char maxv = vyn::sat8(maxValue);
    unsigned char table[768];
    for (int i = 0; i < 768; ++i) table[i] = (i - 255 > -k) ? maxv : 0;

    // The window centre is moved inward so that the window stays inside the
    // image; a window larger than the image is clipped to it.
    const int64_t r = (blockSize - 1) / 2;
    std::vector<int64_t> x0s(static_cast<size_t>(width)), x1s(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) {
        int64_t cx = x;
        if (cx > width - r - 1) cx = width - r - 1;
        if (x < r) cx = r;
        x0s[x] = std::max<int64_t>(cx - r, 0);
        x1s[x] = std::min<int64_t>(cx + r, width - 1) + 1;
    }
    // Window sums from column sums over the window's rows, kept up to date
    // as the window moves down, and their running total along the row: the
    // same sums as an integral image gives, in memory of one row instead of
    // the whole image.
    const size_t W1 = static_cast<size_t>(width) + 1;
    std::vector<int64_t> columns(static_cast<size_t>(width), 0);  // rows bandTop .. bandBottom - 1
    std::vector<int64_t> prefix(W1, 0);                            // prefix[x]: columns 0 .. x - 1
    int64_t bandTop = 0, bandBottom = 0;
    for (int y = 0; y < height; ++y) {
        int64_t cy = y;
        if (cy > height - r - 1) cy = height - r - 1;
        if (y < r) cy = r;
        const int64_t y0 = std::max<int64_t>(cy - r, 0);
        const int64_t y1 = std::min<int64_t>(cy + r, height - 1) + 1;
        if (y0 < bandTop || y1 < bandBottom) {
            // The window only moves down; start over should it not.
            std::fill(columns.begin(), columns.end(), 0);
            bandTop = bandBottom = y0;
        }
        for (; bandBottom < y1; ++bandBottom) {
            const unsigned char* row = src + static_cast<size_t>(bandBottom) * width;
            for (int x = 0; x < width; ++x) columns[static_cast<size_t>(x)] += row[x];
        }
        for (; bandTop < y0; ++bandTop) {
            const unsigned char* row = src + static_cast<size_t>(bandTop) * width;
            for (int x = 0; x < width; ++x) columns[static_cast<size_t>(x)] -= row[x];
        }
        for (int x = 0; x < width; ++x)
            prefix[static_cast<size_t>(x) + 1] = prefix[static_cast<size_t>(x)] + columns[static_cast<size_t>(x)];

        const unsigned char* s = src + static_cast<size_t>(y) * width;
        unsigned char* d = dst + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const int64_t x0 = x0s[x], x1 = x1s[x];
            const int64_t sum = prefix[static_cast<size_t>(x1)] - prefix[static_cast<size_t>(x0)];
            const double count = static_cast<double>((y1 - y0) * (x1 - x0));
            const int mean = static_cast<int>(static_cast<double>(sum) / count + 0.5);
            d[x] = table[s[x] - mean + 255];
        }
    }
    return 1;
}
