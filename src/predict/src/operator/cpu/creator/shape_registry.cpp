// Registration of the indexing and shape operators, run once by the
// runtime's registerOps.

#include "predict/src/operator/cpu/common/shape_op_util.h"

namespace tessaloom::predict {

void RegisterShapeOps() {
    _kCPUOpT_Concat();
    _kCPUOpT_Reshape();
    _kCPUOpT_Squeeze();
    _kCPUOpT_ExpandDims();
    _kCPUOpT_Shape();
    _kCPUOpT_Rank();
    _kCPUOpT_Transpose();
    _kCPUOpT_Permute();
    _kCPUOpT_Pad();
    _kCPUOpT_Slice();
    _kCPUOpT_StridedSlice();
}

}  // namespace tessaloom::predict

TESSALOOM_PREDICT_OP_SET(ShapeOps, tessaloom::predict::RegisterShapeOps);
