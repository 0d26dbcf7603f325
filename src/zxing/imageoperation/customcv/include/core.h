#pragma once
// Core of the vyn image library: the image/matrix container, value types,
// aligned allocation and the two exceptions.
//
// Usage:
//   #include "zxing/imageoperation/customcv/include/core.h"
//   vyn::Mat_<unsigned char, 1> img(480, 640);          // owning, dense, uninitialised
//   vyn::Mat_<unsigned char, 1> black(480, 640, 0);     // owning, filled with 0
//   vyn::Mat_<unsigned char, 1> wrap(h, w, bufferPtr);  // wraps caller memory, never freed
//   vyn::Mat_<unsigned char, 1> roi(img, vyn::Rect(10, 10, 64, 64));  // view, shares img's block
//   unsigned char* row = img.ptr(r);                    // row r (respects step)
//   img.at(r, c) = 255;                                 // channel 0 of element (r, c)
//   dst.create(rows, cols);                             // (re)allocates only when the size differs
//   VYN_ASSERT(cond);                                   // throws vyn::VYNAssertException when false
// Failures are exceptions (vyn::VYNAssertException "VYN Assert!",
// vyn::VYNErrorException "VYN error!"), never return codes. VYN_ASSERT is a
// real check in every build type.
// Element (r, c), channel k lives at (uchar*)data + r*step + (c*channels + k)*sizeof(T).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <type_traits>

#include "zxing/common/FloatToInt.h"

namespace vyn {

typedef unsigned char uchar;
typedef unsigned short ushort;

// ---------------------------------------------------------------- exceptions

class VYNAssertException : public std::exception {
public:
    ~VYNAssertException() override = default;
    const char* what() const noexcept override { return "VYN Assert!"; }
};

class VYNErrorException : public std::exception {
public:
    ~VYNErrorException() override = default;
    const char* what() const noexcept override { return "VYN error!"; }
};

// Precondition check that is never compiled out.
#define VYN_ASSERT(expr)                                         \
    do {                                                         \
        if (!(expr)) throw ::vyn::VYNAssertException();          \
    } while (0)

// ---------------------------------------------------------------- allocation

// 16-byte aligned block of at least n bytes, or null (with a message on
// standard error) when the system allocator fails. The pointer-sized word
// just below the result holds the raw block address.
void* fastMalloc(size_t n);
// Releases a block of fastMalloc; null does nothing; a pointer whose header
// fails the check throws VYNAssertException and nothing is released.
void fastFree(void* p);
void cvFree_(void* p);

// ---------------------------------------------------------------- conversions

// Integer conversions round half away from zero (in double precision) and
// saturate to the target range; NaN gives 0. Floating targets take the value.
template <typename D>
inline D saturateCast(double v) {
    if constexpr (std::is_floating_point_v<D>) {
        return static_cast<D>(v);
    } else {
        const double r = v >= 0 ? v + 0.5 : v - 0.5;
        if constexpr (sizeof(D) < sizeof(int32_t)) {
            const int32_t i = zxing::common::truncateToInt(r);
            if (i < static_cast<int32_t>(std::numeric_limits<D>::min())) return std::numeric_limits<D>::min();
            if (i > static_cast<int32_t>(std::numeric_limits<D>::max())) return std::numeric_limits<D>::max();
            return static_cast<D>(i);
        } else if constexpr (std::is_same_v<D, int32_t>) {
            return zxing::common::truncateToInt(r);
        } else {
            if (std::isnan(r)) return 0;
            if (r <= static_cast<double>(std::numeric_limits<D>::min())) return std::numeric_limits<D>::min();
            if (r >= static_cast<double>(std::numeric_limits<D>::max())) return std::numeric_limits<D>::max();
            return static_cast<D>(r);
        }
    }
}

// Saturates an int to a byte.
inline uchar sat8(int v) { return static_cast<uchar>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Fixed-point cast used by the interpolating passes: a weighted sum at scale
// 2^bits becomes DT with rounding ((v + 2^(bits-1)) >> bits, arithmetic shift)
// and saturation. Resizing uses 22 bits (11-bit weights on both axes),
// warping 15 bits.
template <typename ST, typename DT, int bits>
struct FixedPtCast {
    typedef ST type1;
    typedef DT rtype;
    DT operator()(ST val) const {
        const ST v = (val + (static_cast<ST>(1) << (bits - 1))) >> bits;
        if (v < static_cast<ST>(std::numeric_limits<DT>::min())) return std::numeric_limits<DT>::min();
        if (v > static_cast<ST>(std::numeric_limits<DT>::max())) return std::numeric_limits<DT>::max();
        return static_cast<DT>(v);
    }
};

// Plain cast used by the floating-point passes.
template <typename ST, typename DT>
struct Cast {
    typedef ST type1;
    typedef DT rtype;
    DT operator()(ST val) const { return static_cast<DT>(val); }
};

// ---------------------------------------------------------------- value types

template <typename T>
struct Point_ {
    T x, y;
    Point_() : x(0), y(0) {}
    Point_(T x_, T y_) : x(x_), y(y_) {}
    bool operator==(const Point_& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Point_& o) const { return !(*this == o); }
};

template <typename T>
struct Size_ {
    T width, height;
    Size_() : width(0), height(0) {}
    Size_(T w, T h) : width(w), height(h) {}
    T area() const { return width * height; }
    bool operator==(const Size_& o) const { return width == o.width && height == o.height; }
    bool operator!=(const Size_& o) const { return !(*this == o); }
};

template <typename T>
struct Rect_ {
    T x, y, width, height;
    Rect_() : x(0), y(0), width(0), height(0) {}
    Rect_(T x_, T y_, T w, T h) : x(x_), y(y_), width(w), height(h) {}
    T area() const { return width * height; }
    bool operator==(const Rect_& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

template <typename T>
struct Scalar_ {
    T val[4];
    Scalar_() : val{0, 0, 0, 0} {}
    Scalar_(T v0, T v1 = 0, T v2 = 0, T v3 = 0) : val{v0, v1, v2, v3} {}
    T& operator[](int i) { return val[i]; }
    const T& operator[](int i) const { return val[i]; }
};

typedef Point_<int> Point2i;
typedef Point_<float> Point2f;
typedef Point2i Point;
typedef Size_<int> Size2i;
typedef Size_<float> Size2f;
typedef Size2i Size;
typedef Rect_<int> Rect;
typedef Scalar_<double> Scalar;

// ---------------------------------------------------------------- container

template <typename T, int cn>
class Mat_ {
public:
    int rows = 0;
    int cols = 0;
    int channels = 0;
    T* data = nullptr;
    int step = 0;  // bytes from one row to the next
    bool allocated = false;
    uchar* datastart = nullptr;
    uchar* dataend = nullptr;

    Mat_() = default;

    Mat_(int rows_, int cols_) { allocateDense(rows_, cols_); }

    // Filled with value (any arithmetic type, converted to T).
    template <typename V, typename = std::enable_if_t<std::is_arithmetic_v<V>>>
    Mat_(int rows_, int cols_, V value) {
        allocateDense(rows_, cols_);
        setTo(static_cast<T>(value));
    }

    // Wraps the caller's memory (dense); never freed. The pointer may be null.
    Mat_(int rows_, int cols_, T* ptr_) {
        VYN_ASSERT(rows_ > 0 && cols_ > 0);
        rows = rows_;
        cols = cols_;
        channels = cn;
        step = denseStep(cols_);
        data = ptr_;
        datastart = reinterpret_cast<uchar*>(ptr_);
        dataend = ptr_ ? datastart + static_cast<size_t>(rows) * step : nullptr;
        allocated = false;
    }

    explicit Mat_(Size_<int> size) : Mat_(size.height, size.width) {}

    // View of a rectangle of m; shares m's block. The rectangle must lie inside m.
    Mat_(const Mat_& m, const Rect_<int>& r) {
        VYN_ASSERT(r.x >= 0 && r.y >= 0 && r.width >= 0 && r.height >= 0 &&
                   static_cast<int64_t>(r.x) + r.width <= m.cols &&
                   static_cast<int64_t>(r.y) + r.height <= m.rows);
        if (m.data == nullptr || r.width == 0 || r.height == 0) return;
        rows = r.height;
        cols = r.width;
        channels = m.channels;
        step = m.step;
        datastart = m.datastart;
        dataend = m.dataend;
        data = const_cast<T*>(m.ptr(r.y)) + static_cast<size_t>(r.x) * m.channels;
        allocated = false;
    }

    // Deep copy (dense), as assignment.
    Mat_(const Mat_& src) { *this = src; }

    Mat_(Mat_&& o) noexcept { steal(o); }

    Mat_& operator=(Mat_&& o) noexcept {
        if (this != &o) {
            release();
            steal(o);
        }
        return *this;
    }

    ~Mat_() { release(); }

    // Deep copy into a dense block of this matrix. The old block is reused when
    // it is owned, has the same byte size and does not hold the source.
    Mat_& operator=(const Mat_& src) {
        if (this == &src) return *this;
        if (src.data == nullptr || src.rows <= 0 || src.cols <= 0) {
            release();
            return *this;
        }
        const int rowBytes = denseStep(src.cols, src.channels);
        const size_t n = static_cast<size_t>(src.rows) * rowBytes;
        const bool reuse = allocated && canWriteDense(n) && datastart != src.datastart && !overlaps(src);
        uchar* block = reuse ? reinterpret_cast<uchar*>(data) : allocBlock(n);
        copyRows(src, 0, 0, src.rows, rowBytes, block, rowBytes);
        if (reuse) {
            setShape(src.rows, src.cols, src.channels, rowBytes);
        } else {
            release();
            adopt(block, src.rows, src.cols, src.channels, rowBytes);
            allocated = true;
        }
        return *this;
    }

    // Copies rectangle r of this image (the whole image for an empty
    // rectangle) into dst. A dst of the rectangle's shape is written in place
    // through its own step; otherwise dst becomes a dense image of that size,
    // reusing its block when it has exactly the needed byte size.
    void copyTo(Mat_& dst, const Rect_<int>& r = Rect_<int>()) const {
        VYN_ASSERT(r.x >= 0 && r.y >= 0 && static_cast<int64_t>(r.y) + r.height <= rows &&
                   static_cast<int64_t>(r.x) + r.width <= cols);
        if (data == nullptr) {
            dst.release();
            return;
        }
        int x = r.x, y = r.y, w = r.width, h = r.height;
        if (w <= 0 || h <= 0) {
            x = 0;
            y = 0;
            w = cols;
            h = rows;
        }
        if (&dst == this) {
            Mat_ tmp;
            copyTo(tmp, Rect_<int>(x, y, w, h));
            dst = std::move(tmp);
            return;
        }
        const int rowBytes = denseStep(w, channels);
        const size_t n = static_cast<size_t>(h) * rowBytes;
        const bool overlap = dst.overlaps(*this);
        if (!overlap && dst.data != nullptr && dst.rows == h && dst.cols == w && dst.channels == channels &&
            dst.step >= rowBytes) {
            // Same shape: rows go through dst's own step, so a view receives
            // the pixels in its parent's memory.
            copyRows(*this, y, x, h, rowBytes, reinterpret_cast<uchar*>(dst.data), dst.step);
            return;
        }
        const bool reuse = !overlap && dst.canWriteDense(n);
        uchar* block = reuse ? reinterpret_cast<uchar*>(dst.data) : allocBlock(n);
        copyRows(*this, y, x, h, rowBytes, block, rowBytes);
        if (reuse) {
            dst.setShape(h, w, channels, rowBytes);
        } else {
            dst.release();
            dst.adopt(block, h, w, channels, rowBytes);
            dst.allocated = true;
        }
    }

    // dst(r, c) = D(beta[0] + alpha * src(r, c)), computed in double precision
    // (rounded half away from zero and saturated for integer D). Block reuse
    // as in copyTo, also for a dst with the same element count.
    template <typename D>
    void convertTo(Mat_<D, cn>& dst, double alpha = 1.0, const Scalar_<double>& beta = Scalar_<double>()) const {
        VYN_ASSERT(channels <= 4);
        if (data == nullptr) {
            dst.release();
            return;
        }
        const int dstStep = static_cast<int>(static_cast<size_t>(cols) * channels * sizeof(D));
        const size_t n = static_cast<size_t>(rows) * dstStep;
        const bool inPlace = reinterpret_cast<const void*>(dst.data) == reinterpret_cast<const void*>(data) &&
                             dst.step == step && sizeof(D) == sizeof(T);
        const bool overlap = !inPlace && dst.data != nullptr &&
                             rangesOverlap(reinterpret_cast<const uchar*>(dst.data),
                                           static_cast<size_t>(dst.rows) * static_cast<size_t>(dst.step));
        const double b = beta.val[0];
        const int rowLen = cols * channels;
        auto convertInto = [&](uchar* block, int blockStep) {
            for (int r = 0; r < rows; ++r) {
                const T* s = ptr(r);
                D* d = reinterpret_cast<D*>(block + static_cast<ptrdiff_t>(r) * blockStep);
                for (int i = 0; i < rowLen; ++i) {
                    const double prod = alpha * static_cast<double>(s[i]);
                    d[i] = saturateCast<D>(b + prod);
                }
            }
        };
        if (!overlap && dst.data != nullptr && dst.rows == rows && dst.cols == cols && dst.channels == channels &&
            dst.step >= dstStep) {
            // Same shape: written through dst's own step (views, wrapped memory).
            convertInto(reinterpret_cast<uchar*>(dst.data), dst.step);
            return;
        }
        const bool reuse = !overlap && static_cast<int64_t>(rows) * cols == static_cast<int64_t>(dst.rows) * dst.cols &&
                           dst.canWriteDense(n);
        uchar* block = reuse ? reinterpret_cast<uchar*>(dst.data) : Mat_<D, cn>::allocBlock(n);
        convertInto(block, dstStep);
        if (reuse) {
            dst.setShape(rows, cols, channels, dstStep);
        } else {
            dst.release();
            dst.adopt(block, rows, cols, channels, dstStep);
            dst.allocated = true;
        }
    }

    // Moves the edges of a view within its block (positive grows outward).
    Mat_& adjustROI(int dtop, int dbottom, int dleft, int dright) {
        if (data == nullptr) return *this;
        VYN_ASSERT(step >= 0);
        const int64_t blockBytes = dataend - datastart;
        const int64_t blockRows = step == 0 ? 0 : blockBytes / step;
        VYN_ASSERT(blockRows >= 0);
        const int64_t off = reinterpret_cast<const uchar*>(data) - datastart;
        const int64_t offRow = step == 0 ? 0 : off / step;
        const int64_t esz = static_cast<int64_t>(channels) * sizeof(T);
        const int64_t offCol = step == 0 ? 0 : (off % step) / esz;
        VYN_ASSERT(offRow >= 0 && offCol >= 0);
        const int64_t rowElems = step / esz;
        const int64_t row1 = std::max<int64_t>(offRow - dtop, 0);
        const int64_t row2 = std::min<int64_t>(offRow + rows + dbottom, blockRows);
        const int64_t col1 = std::max<int64_t>(offCol - dleft, 0);
        const int64_t col2 = std::min<int64_t>(offCol + cols + dright, rowElems);
        data = reinterpret_cast<T*>(datastart + row1 * step + col1 * esz);
        rows = static_cast<int>(std::max<int64_t>(row2 - row1, 0));
        cols = static_cast<int>(std::max<int64_t>(col2 - col1, 0));
        return *this;
    }

    // Makes this a dense owning matrix of the given size; keeps the current
    // block when it is owned, dense and already of that size.
    void create(int rows_, int cols_) {
        if (data != nullptr && allocated && rows == rows_ && cols == cols_ && channels == cn &&
            step == denseStep(cols_))
            return;
        release();
        allocateDense(rows_, cols_);
    }
    void create(Size_<int> size) { create(size.height, size.width); }

    // Releases an owned block; the matrix becomes empty.
    void release() {
        if (data != nullptr && allocated) fastFree(datastart);
        rows = cols = channels = step = 0;
        data = nullptr;
        allocated = false;
        datastart = dataend = nullptr;
    }

    void setTo(T value) {
        for (int r = 0; r < rows; ++r) std::fill_n(ptr(r), static_cast<size_t>(cols) * channels, value);
    }

    bool empty() const { return data == nullptr; }
    Size_<int> size() const { return Size_<int>(cols, rows); }
    size_t total() const { return static_cast<size_t>(rows) * cols; }
    size_t elemSize() const { return sizeof(T) * cn; }
    bool isContinuous() const { return step == denseStep(cols, channels); }

    T* ptr(int r = 0) { return reinterpret_cast<T*>(reinterpret_cast<uchar*>(data) + static_cast<ptrdiff_t>(r) * step); }
    const T* ptr(int r = 0) const {
        return reinterpret_cast<const T*>(reinterpret_cast<const uchar*>(data) + static_cast<ptrdiff_t>(r) * step);
    }
    T& at(int r, int c, int k = 0) { return ptr(r)[static_cast<ptrdiff_t>(c) * channels + k]; }
    const T& at(int r, int c, int k = 0) const { return ptr(r)[static_cast<ptrdiff_t>(c) * channels + k]; }

    static int denseStep(int cols_, int ch = cn) {
        const int64_t s = static_cast<int64_t>(cols_) * ch * static_cast<int64_t>(sizeof(T));
        VYN_ASSERT(s <= std::numeric_limits<int>::max());
        return static_cast<int>(s);
    }

    // fastMalloc that throws VYNAssertException on failure.
    static uchar* allocBlock(size_t n) {
        void* p = fastMalloc(n);
        VYN_ASSERT(p != nullptr);
        return static_cast<uchar*>(p);
    }

    // True when n bytes can be written densely at data inside the current block
    // (owned or wrapped) and that is exactly the current byte size.
    bool canWriteDense(size_t n) const {
        if (data == nullptr) return false;
        if (static_cast<size_t>(rows) * static_cast<size_t>(step) != n) return false;
        const uchar* d = reinterpret_cast<const uchar*>(data);
        return d >= datastart && d + n <= dataend;
    }

private:
    template <typename, int>
    friend class Mat_;

    void allocateDense(int rows_, int cols_) {
        VYN_ASSERT(rows_ > 0 && cols_ > 0);
        const int s = denseStep(cols_);
        const size_t n = static_cast<size_t>(rows_) * s;
        uchar* block = allocBlock(n);
        adopt(block, rows_, cols_, cn, s);
        allocated = true;
    }

    void adopt(uchar* block, int rows_, int cols_, int ch, int step_) {
        rows = rows_;
        cols = cols_;
        channels = ch;
        step = step_;
        data = reinterpret_cast<T*>(block);
        datastart = block;
        dataend = block + static_cast<size_t>(rows_) * step_;
    }

    // New shape over the block already in place at data (dense); the block's
    // bounds (datastart, dataend) and ownership stay.
    void setShape(int rows_, int cols_, int ch, int step_) {
        rows = rows_;
        cols = cols_;
        channels = ch;
        step = step_;
    }

    void steal(Mat_& o) {
        rows = o.rows;
        cols = o.cols;
        channels = o.channels;
        data = o.data;
        step = o.step;
        allocated = o.allocated;
        datastart = o.datastart;
        dataend = o.dataend;
        o.rows = o.cols = o.channels = o.step = 0;
        o.data = nullptr;
        o.allocated = false;
        o.datastart = o.dataend = nullptr;
    }

    // Whether the visible rows of other intersect [data, data + rows*step).
    bool overlaps(const Mat_& other) const {
        if (data == nullptr || other.data == nullptr) return false;
        return other.rangesOverlap(reinterpret_cast<const uchar*>(data), static_cast<size_t>(rows) * step);
    }
    bool rangesOverlap(const uchar* p, size_t n) const {
        if (data == nullptr || p == nullptr) return false;
        const uchar* a0 = reinterpret_cast<const uchar*>(data);
        const uchar* a1 = a0 + (rows > 0 ? static_cast<size_t>(rows - 1) * step : 0) +
                          static_cast<size_t>(cols) * channels * sizeof(T);
        return p < a1 && a0 < p + n;
    }

    // Copies h rows of rowBytes bytes from src (starting at row y, column x)
    // into a dense block.
    static void copyRows(const Mat_& src, int y, int x, int h, int rowBytes, uchar* dst, int dstStep) {
        for (int i = 0; i < h; ++i) {
            const uchar* s = reinterpret_cast<const uchar*>(src.ptr(y + i)) +
                             static_cast<size_t>(x) * src.channels * sizeof(T);
            std::memcpy(dst + static_cast<size_t>(i) * dstStep, s, static_cast<size_t>(rowBytes));
        }
    }
};

}  // namespace vyn
