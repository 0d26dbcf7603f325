#include "predict/src/operator/cpu/creator/elementwise_registry.h"

#include "predict/src/op/op_registry.h"

namespace tessaloom::predict {

void RegisterElementwiseOps() {
    _kCPUOpT_Add();
    _kCPUOpT_Sub();
    _kCPUOpT_Mul();
    _kCPUOpT_RealDiv();
    _kCPUOpT_Pow();
    _kCPUOpT_BiasAdd();
    _kCPUOpT_Activation();
    _kCPUOpT_LeakyReLU();
    _kCPUOpT_CaffePReLU();
    _kCPUOpT_SoftMax();
    _kCPUOpT_FusedBatchNorm();
    _kCPUOpT_CaffeBatchNorm();
    _kCPUOpT_Scale();
    _kCPUOpT_LocalResponseNormalization();
    _kCPUOpT_Resize();
}

}  // namespace tessaloom::predict

TESSALOOM_PREDICT_OP_SET(Elementwise, tessaloom::predict::RegisterElementwiseOps);
