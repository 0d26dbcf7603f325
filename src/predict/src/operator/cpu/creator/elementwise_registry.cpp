/*
 * Gathers the registration of the elementwise, reduction, normalization and related CPU operators
 * into one function, which calls one registration function per operator type. That function is
 * then handed to the operator set under the name Elementwise. A new operator of this group needs
 * its function declared in the header and called here.
 */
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
    _kCPUOpT_Maximum();
    _kCPUOpT_Minimum();
    _kCPUOpT_LessEqual();
    _kCPUOpT_LogicalAnd();
    _kCPUOpT_LogicalOr();
    _kCPUOpT_SquaredDifference();
    _kCPUOpT_FloorDiv();
    _kCPUOpT_FloorMod();
    _kCPUOpT_Floor();
    _kCPUOpT_Ceil();
    _kCPUOpT_Round();
    _kCPUOpT_Exp();
    _kCPUOpT_Abs();
    _kCPUOpT_Cos();
    _kCPUOpT_Sin();
    _kCPUOpT_Sqrt();
    _kCPUOpT_Square();
    _kCPUOpT_Log();
    _kCPUOpT_LogicalNot();
    _kCPUOpT_Rsqrt();
    _kCPUOpT_Cast();
    _kCPUOpT_AddN();
    _kCPUOpT_Eltwise();
    _kCPUOpT_Power();
    _kCPUOpT_Reduce();
    _kCPUOpT_ArgMax();
    _kCPUOpT_ArgMin();
    _kCPUOpT_TopK();
    _kCPUOpT_DetectionPostProcess();
}

}  // namespace tessaloom::predict

// Stands outside the namespace, so the function is named in full.
TESSALOOM_PREDICT_OP_SET(Elementwise, tessaloom::predict::RegisterElementwiseOps);
