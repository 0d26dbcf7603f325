#pragma once
// Row-buffered filter engine: pushes the rows of a one-channel 8-bit image
// through a row filter into a ring of buffered rows and runs a column filter
// over them (separable case), or hands the ring rows to one 2-D filter.
// Pixels outside the image are synthesised by a border mode (border.h);
// BORDER_ISOLATED (16) added to a mode keeps a view from reading its parent.
//
//   vyn::FilterEngine<uchar, float, float, 1, 1, 1> e(vyn::Ptr<vyn::BaseFilter>(), rowF, colF,
//                                                     vyn::BORDER_REFLECT_101, -1, vyn::Scalar());
//   e.apply(src, dst, vyn::Rect(0, 0, -1, -1), vyn::Point(0, 0), false);
//
// Instances: <uchar, float, float, 1, 1, 1> (linear filters) and
// <uchar, uchar, uchar, 1, 1, 1> (morphology). Failed preconditions throw
// VYNAssertException; an unknown border mode VYNErrorException.

#include <atomic>
#include <utility>
#include <vector>

#include "zxing/imageoperation/customcv/include/border.h"
#include "zxing/imageoperation/customcv/include/core.h"

namespace vyn {

// ---------------------------------------------------------------- vector paths

// Which vector code the filters may use. Every vector loop computes exactly
// what its scalar twin does, so the level changes speed, never results; the
// tests run each level against the scalar one.
enum SimdLevel { SIMD_SCALAR = 0, SIMD_SSE2 = 1, SIMD_AVX2 = 2 };
// The best level this processor runs.
int maxSimdLevel();
// The level in use (maxSimdLevel() unless lowered).
int simdLevel();
// Sets the level, clamped to [SIMD_SCALAR, maxSimdLevel()].
void setSimdLevel(int level);

// ---------------------------------------------------------------- shared owner

struct DefaultDeleter {
    template <typename Y>
    void operator()(Y* p) const {
        delete p;
    }
};

namespace detail {

class PtrOwner {
public:
    PtrOwner() : refCount(1) {}
    virtual ~PtrOwner() = default;
    void incRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    void decRef() {
        if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) deleteSelf();
    }

protected:
    virtual void deleteSelf() = 0;

private:
    std::atomic<int> refCount;
};

template <typename Y, typename D>
class PtrOwnerImpl final : public PtrOwner {
public:
    PtrOwnerImpl(Y* p, D d) : owned(p), deleter(d) {}

protected:
    void deleteSelf() override {
        deleter(owned);
        delete this;
    }

private:
    Y* owned;
    D deleter;
};

}  // namespace detail

// Shared owner of a filter or an engine; copies share one atomic count.
template <typename T>
class Ptr {
public:
    Ptr() = default;
    template <typename Y>
    explicit Ptr(Y* p) : stored(p) {
        if (p != nullptr) owner = new detail::PtrOwnerImpl<Y, DefaultDeleter>(p, DefaultDeleter());
    }
    Ptr(const Ptr& o) : owner(o.owner), stored(o.stored) {
        if (owner) owner->incRef();
    }
    template <typename Y>
    Ptr(const Ptr<Y>& o) : owner(o.owner), stored(o.stored) {
        if (owner) owner->incRef();
    }
    Ptr(Ptr&& o) noexcept : owner(o.owner), stored(o.stored) {
        o.owner = nullptr;
        o.stored = nullptr;
    }
    Ptr& operator=(Ptr o) noexcept {
        std::swap(owner, o.owner);
        std::swap(stored, o.stored);
        return *this;
    }
    ~Ptr() { release(); }

    void release() {
        if (owner) owner->decRef();
        owner = nullptr;
        stored = nullptr;
    }
    T* get() const { return stored; }
    T* operator->() const { return stored; }
    T& operator*() const { return *stored; }
    bool empty() const { return stored == nullptr; }
    explicit operator bool() const { return stored != nullptr; }

private:
    template <typename>
    friend class Ptr;
    detail::PtrOwner* owner = nullptr;
    T* stored = nullptr;
};

template <typename T, typename... A>
Ptr<T> makePtr(A&&... args) {
    return Ptr<T>(new T(std::forward<A>(args)...));
}

// ---------------------------------------------------------------- filter interfaces

// Turns one bordered source row of width + ksize - 1 pixels into width
// buffered values.
class BaseRowFilter {
public:
    BaseRowFilter() = default;
    virtual ~BaseRowFilter() = default;
    virtual void operator()(const uchar* src, uchar* dst, int width, int cn) = 0;
    int ksize = -1;
    int anchor = -1;
};

// Turns buffered rows r .. r + ksize - 1 into output row r, for count rows.
class BaseColumnFilter {
public:
    BaseColumnFilter() = default;
    virtual ~BaseColumnFilter() = default;
    virtual void operator()(const uchar** src, uchar* dst, int dststep, int count, int width) = 0;
    virtual void reset() {}
    int ksize = -1;
    int anchor = -1;
};

// A non-separable filter over ring rows that hold ksize.width - 1 extra
// columns.
class BaseFilter {
public:
    BaseFilter() = default;
    virtual ~BaseFilter() = default;
    virtual void operator()(const uchar** src, uchar* dst, int dststep, int count, int width, int cn) = 0;
    virtual void reset() {}
    Size_<int> ksize = Size_<int>(-1, -1);
    Point_<int> anchor = Point_<int>(-1, -1);
};

// ---------------------------------------------------------------- engine

template <typename ST, typename BT, typename DT, int scn, int bcn, int dcn>
class FilterEngine {
public:
    FilterEngine(const Ptr<BaseFilter>& filter2D, const Ptr<BaseRowFilter>& rowFilter,
                 const Ptr<BaseColumnFilter>& columnFilter, int rowBorderType, int columnBorderType,
                 const Scalar_<double>& borderValue);
    virtual ~FilterEngine() = default;

    // Prepares a run over roi of an image of wholeSize; returns the first
    // source row to feed. maxBufRows < 0 means ksize.height + 3.
    virtual int start(Size_<int> wholeSize, Rect_<int> roi, int maxBufRows = -1);
    // Same for a region of src (Rect(0, 0, -1, -1): all of it); unless
    // isolated, src's surroundings in its block count as image. Returns the
    // first source row relative to src.
    virtual int start(const Mat_<ST, scn>& src, const Rect_<int>& srcRoi, bool isolated = false,
                      int maxBufRows = -1);
    // Feeds srcCount rows starting at src (first pixel of the region) and
    // writes the output rows that became complete; returns their number.
    virtual int proceed(const uchar* src, int srcStep, int srcCount, uchar* dst, int dstStep);
    // Filters region srcRoi of src into dst at dstOfs.
    virtual void apply(const Mat_<ST, scn>& src, Mat_<DT, dcn>& dst, const Rect_<int>& srcRoi = Rect_<int>(0, 0, -1, -1),
                       Point_<int> dstOfs = Point_<int>(0, 0), bool isolated = false);

    bool isSeparable() const { return filter2D.empty(); }
    int remainingInputRows() const { return endY - startY - rowCount; }
    int remainingOutputRows() const { return roi.height - dstY; }

    Size_<int> ksize;
    Point_<int> anchor;
    int maxWidth = 0;
    Size_<int> wholeSize;
    Rect_<int> roi;
    int dx1 = 0;
    int dx2 = 0;
    int rowBorderType = 0;
    int columnBorderType = 0;
    std::vector<int> borderTab;
    int borderElemSize = 1;
    std::vector<uchar> ringBuf;
    std::vector<uchar> srcRow;
    std::vector<uchar> constBorderValue;
    std::vector<uchar> constBorderRow;
    int bufStep = 0;
    int startY = 0;
    int startY0 = 0;
    int endY = 0;
    int rowCount = 0;
    int dstY = 0;
    std::vector<uchar*> rows;
    Ptr<BaseFilter> filter2D;
    Ptr<BaseRowFilter> rowFilter;
    Ptr<BaseColumnFilter> columnFilter;

private:
    void init(const Ptr<BaseFilter>& filter2D, const Ptr<BaseRowFilter>& rowFilter,
              const Ptr<BaseColumnFilter>& columnFilter, int rowBorderType, int columnBorderType,
              const Scalar_<double>& borderValue);
};

typedef FilterEngine<uchar, float, float, 1, 1, 1> LinearFilterEngine;
typedef FilterEngine<uchar, uchar, uchar, 1, 1, 1> MorphFilterEngine;

extern template class FilterEngine<uchar, float, float, 1, 1, 1>;
extern template class FilterEngine<uchar, uchar, uchar, 1, 1, 1>;

}  // namespace vyn
