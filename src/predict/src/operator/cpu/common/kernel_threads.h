#pragma once
// The task count of the elementwise kernels.

#include <algorithm>

#include "predict/src/operator/cpu/common/op_common.h"

namespace tessaloom::predict {

// The context's thread count, at least 1: a context set to no threads still
// computes, on the calling thread, instead of leaving outputs unwritten.
inline int KernelThreads(const InnerContext* ctx) { return std::max(1, ContextThreads(ctx)); }

}  // namespace tessaloom::predict
