// Registration of the indexing and shape operators, run once by the
// runtime's registerOps.

#include "predict/src/operator/cpu/common/shape_op_util.h"

namespace tessaloom::predict {

// The registration functions whose bodies are plain, such as _kCPUOpT_Slice, _kCPUOpT_Split and
// _kCPUOpT_Squeeze, each hand one creator to the OpRegistry singleton under one operator type. No
// op object is built at that point. A new operator of this group needs its own call here, or this
// set leaves it unregistered.
void RegisterShapeOps() {
    _kCPUOpT_Concat();
    _kCPUOpT_Split();
    _kCPUOpT_Stack();
    _kCPUOpT_Unstack();
    _kCPUOpT_CaffeCrop();
    _kCPUOpT_Pad();
    _kCPUOpT_Tile();
    _kCPUOpT_Reverse();
    _kCPUOpT_ReverseSequence();
    _kCPUOpT_Slice();
    _kCPUOpT_StridedSlice();
    _kCPUOpT_Gather();
    _kCPUOpT_GatherNd();
    _kCPUOpT_Scatter();
    _kCPUOpT_Where();
    _kCPUOpT_Reshape();
    _kCPUOpT_Squeeze();
    _kCPUOpT_ExpandDims();
    _kCPUOpT_Shape();
    _kCPUOpT_Rank();
    _kCPUOpT_Transpose();
    _kCPUOpT_Permute();
    _kCPUOpT_DepthToSpace();
    _kCPUOpT_SpaceToDepth();
    _kCPUOpT_BatchToSpace();
    _kCPUOpT_SpaceToBatch();
    _kCPUOpT_Fill();
    _kCPUOpT_Range();
    _kCPUOpT_Assert();
    _kCPUOpT_OneHot();
    _kCPUOpT_Unique();
}

}  // namespace tessaloom::predict

TESSALOOM_PREDICT_OP_SET(ShapeOps, tessaloom::predict::RegisterShapeOps);
