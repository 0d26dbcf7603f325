#pragma once
// Destination rule shared by the element-wise operations: a non-empty
// destination must already have the source's size; an empty one becomes a new
// owning image of that size.

#include "zxing/imageoperation/customcv/include/core.h"

namespace vyn::detail {

template <typename T, int cn>
inline void prepareDestination(Mat_<T, cn>& dst, int rows, int cols) {
    if (dst.data != nullptr && static_cast<int64_t>(dst.rows) * dst.cols != 0) {
        VYN_ASSERT(dst.rows == rows && dst.cols == cols);
        return;
    }
    dst.release();
    dst.create(rows, cols);  // throws for a side below 1
}

}  // namespace vyn::detail
