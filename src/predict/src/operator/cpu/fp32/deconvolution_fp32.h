/*
 * Declares the two transposed convolution kernels on top of ConvBase. Init packs weights and bias,
 * ReSize refreshes what depends on the spatial size, and Execute walks the batch using that
 * prepared state.
 */
#pragma once
// Transposed convolution: a gemm into per-tap columns followed by col2im,
// and a depthwise form that scatters each input pixel into the output.

#include "predict/src/operator/cpu/common/convolution_base.h"

namespace tessaloom::predict {

// Shape inference only, before the kernel is chosen.
class Deconvolution : public ConvBase {
public:
    using ConvBase::ConvBase;
};

class DeconvolutionFp32 : public ConvBase {
public:
    using ConvBase::ConvBase;
    ~DeconvolutionFp32() override;

    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    // RunTask and DoPostExecute are public because the parallel launch reaches them through free
    // functions; within a batch item, RunTask must finish for all tasks first.
    int RunTask(int task);
    int DoPostExecute(int task);

private:
    int AllocColumns();

    // Product of input and weight for one batch item, overwritten by the next.
    Tensor* columns = nullptr;
    Tensor* packedWeight = nullptr;
    Tensor* bias = nullptr;
    int32_t matrixParam = 5;
    // Set before each launch and read by the tasks.
    const float* curInput = nullptr;
    float* curOutput = nullptr;
};

class DeConvolutionDepthwise : public ConvBase {
public:
    using ConvBase::ConvBase;
    ~DeConvolutionDepthwise() override;

    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;

private:
    void InitParams();
    void Compute(const float* in, float* out);
    void DoCompute(float* out, const float* w, const float* in, int64_t c0, int64_t r0, int64_t c1, int64_t r1);

    int64_t inPlane = 0, outPlane = 0, kernelArea = 0;
    // Bounds of the input pixels whose whole kernel lands in the output; right and bottom are
    // exclusive.
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    float* biasValues = nullptr;
    Tensor* packedWeight = nullptr;
};

}  // namespace tessaloom::predict
