#pragma once
// Helpers of the indexing and shape operators: element widths by data type,
// extent products, reading small integer tensors (shapes, lengths, indices)
// and the folding of constant inputs at shape inference.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "predict/src/op/op_registry.h"

namespace tessaloom::predict {

// Bytes per element of the types the byte-moving operators serve: float32,
// int8, int32, uint8, uint32, and float16 when withHalf. 0 for any other.
size_t MovedWidth(int dataType, bool withHalf = false);

// Product of dims[from, to); 1 for an empty range. Negative extents count as 0.
int64_t DimProduct(const std::vector<int64_t>& dims, size_t from, size_t to);
inline int64_t DimProduct(const std::vector<int64_t>& dims) { return DimProduct(dims, 0, dims.size()); }

// The tensor's elements as int64 (float32 truncated toward zero, int8 and
// int32 sign-extended, uint8 and uint32 zero-extended); false, with nothing
// read, for another type, a missing tensor or missing data. At most limit
// elements when limit >= 0.
bool ReadAsInt64(const Tensor* t, std::vector<int64_t>* out, int64_t limit = -1);

// True when every listed tensor is present and holds data.
bool AllHoldData(const std::vector<Tensor*>& tensors);

// Constant folding at shape inference: gives every output data from the
// context's allocator and runs op's Execute. 0, -1 on an allocation failure
// (logged with the node name), or Execute's code.
int FoldOutputs(OpBase* op, const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                const InnerContext* ctx, const std::string& nodeName);

// True when t holds data for at least bytes bytes.
bool HoldsBytes(const Tensor* t, size_t bytes);

// The registration functions of the shape library.
void _kCPUOpT_Concat();
void _kCPUOpT_Split();
void _kCPUOpT_Stack();
void _kCPUOpT_Unstack();
void _kCPUOpT_CaffeCrop();
void _kCPUOpT_Pad();
void _kCPUOpT_Tile();
void _kCPUOpT_Reverse();
void _kCPUOpT_ReverseSequence();
void _kCPUOpT_Slice();
void _kCPUOpT_StridedSlice();
void _kCPUOpT_Gather();
void _kCPUOpT_GatherNd();
void _kCPUOpT_Scatter();
void _kCPUOpT_Where();
void _kCPUOpT_Reshape();
void _kCPUOpT_Squeeze();
void _kCPUOpT_ExpandDims();
void _kCPUOpT_Shape();
void _kCPUOpT_Rank();
void _kCPUOpT_Transpose();
void _kCPUOpT_Permute();
void _kCPUOpT_DepthToSpace();
void _kCPUOpT_SpaceToDepth();
void _kCPUOpT_BatchToSpace();
void _kCPUOpT_SpaceToBatch();
void _kCPUOpT_Fill();
void _kCPUOpT_Range();
void _kCPUOpT_Assert();
void _kCPUOpT_OneHot();
void _kCPUOpT_Unique();

// Registers all of the above.
void RegisterShapeOps();

}  // namespace tessaloom::predict

namespace tessaloom::predict {

// Moves the row-major elements of width bytes of a tensor of dims inDims so
// that output axis i is input axis perm[i]. perm must be a permutation of
// 0..rank-1 (checked by the callers); any rank.
void PermuteElements(const void* src, void* dst, const std::vector<int64_t>& inDims,
                     const std::vector<int64_t>& perm, size_t width);

// True when perm names every axis of a rank-rank tensor exactly once.
bool IsPermutation(const std::vector<int64_t>& perm, size_t rank);

}  // namespace tessaloom::predict

namespace tessaloom::predict {

// Element offsets of a 4-D tensor by its layout field: NCHW, NHWC or the
// channel-blocked NC4HW4 (four channels per position, batch items of
// ceil(C / 4) blocks). n, c, h, w are the logical extents.
struct Layout4D {
    int64_t n = 0, c = 0, h = 0, w = 0;
    int format = 0;

    // From a 4-D tensor's dims read by its layout field; false otherwise.
    bool From(const Tensor* t);
    int64_t Offset(int64_t in, int64_t ic, int64_t iy, int64_t ix) const;
    // Elements the buffer must hold.
    int64_t Span() const;
};

const char* FormatName(int format);

}  // namespace tessaloom::predict

namespace tessaloom::predict {

// True when a 4-D blocked input goes to an output of another rank: the data
// is then unpacked to plain row-major order and the output marked NCHW, as
// only 4-D tensors are kept blocked.
bool UnpacksBlocked(const Tensor* in, const Tensor* out);

}  // namespace tessaloom::predict
