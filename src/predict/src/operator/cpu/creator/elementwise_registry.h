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

// Registers every operator of the library (idempotent); the operator set
// runs it when the registry is first filled.
void RegisterElementwiseOps();

}  // namespace tessaloom::predict
