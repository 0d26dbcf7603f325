#pragma once
// The registration functions of the elementwise and reduction operators,
// one per operator type, all run by the library's operator set.

namespace tessaloom::predict {

void _kCPUOpT_Add();
void _kCPUOpT_Sub();
void _kCPUOpT_Mul();
void _kCPUOpT_RealDiv();
void _kCPUOpT_Pow();
void _kCPUOpT_BiasAdd();
void _kCPUOpT_Activation();
void _kCPUOpT_LeakyReLU();
void _kCPUOpT_CaffePReLU();
void _kCPUOpT_SoftMax();
void _kCPUOpT_FusedBatchNorm();
void _kCPUOpT_CaffeBatchNorm();
void _kCPUOpT_Scale();
void _kCPUOpT_LocalResponseNormalization();
void _kCPUOpT_Resize();
void _kCPUOpT_Maximum();
void _kCPUOpT_Minimum();
void _kCPUOpT_LessEqual();
void _kCPUOpT_LogicalAnd();
void _kCPUOpT_LogicalOr();
void _kCPUOpT_SquaredDifference();
void _kCPUOpT_FloorDiv();
void _kCPUOpT_FloorMod();
void _kCPUOpT_Floor();
void _kCPUOpT_Ceil();
void _kCPUOpT_Round();
void _kCPUOpT_Exp();
void _kCPUOpT_Abs();
void _kCPUOpT_Cos();
void _kCPUOpT_Sin();
void _kCPUOpT_Sqrt();
void _kCPUOpT_Square();
void _kCPUOpT_Log();
void _kCPUOpT_LogicalNot();
void _kCPUOpT_Rsqrt();
void _kCPUOpT_Cast();
void _kCPUOpT_AddN();
void _kCPUOpT_Eltwise();
void _kCPUOpT_Power();
void _kCPUOpT_Reduce();
void _kCPUOpT_ArgMax();
void _kCPUOpT_ArgMin();
void _kCPUOpT_TopK();
void _kCPUOpT_DetectionPostProcess();

// Registers every operator of the library (idempotent); the operator set
// runs it when the registry is first filled.
void RegisterElementwiseOps();

}  // namespace tessaloom::predict
