#pragma once
// Winograd convolution for square kernels with stride and dilation 1: each
// output tile of unit x unit pixels comes from an n x n input tile through
// an input transform, one C4 gemm per transform position and an output
// transform. Convolution3x3 is the F(2x2, 3x3) case with its own matrices;
// ConvolutionWinograd serves input tiles of 4 and 8.

#include <vector>

#include "predict/src/operator/cpu/common/convolution_base.h"

namespace tessaloom::predict {

class WinogradConvBase : public OpConv {
public:
    WinogradConvBase(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* opDef,
                     const InnerContext* ctx, const OpDesc& desc, int unit);
    ~WinogradConvBase() override;

    int ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int RunTask(int task);

    int64_t InputUnit() const { return inputUnit; }
    int64_t OutputUnit() const { return outputUnit; }

protected:
    // Sets n and the three matrices (Bt n x n, G n x k, At unit x n); false
    // when this kernel has no matrices for them.
    virtual bool SetMatrices() = 0;
    int InitCommon(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs);
    void ComputeTile(int64_t tile, float* slot);

    int64_t outputUnit = 0;
    int64_t inputUnit = 0;
    std::vector<float> matrixBT;
    std::vector<float> matrixG;
    std::vector<float> matrixAT;
    using TransformFunc = void (*)(const float* src, size_t srcStep, float* dst, size_t dstStep);
    TransformFunc inputTransFunc = nullptr;
    TransformFunc outputTransFunc = nullptr;
    Tensor* transWeight = nullptr;
    float* bias = nullptr;
    Tensor* workspace = nullptr;
    int64_t unitsW = 0, unitsH = 0;
    int64_t slotFloats = 0;
    const float* curInput = nullptr;
    float* curOutput = nullptr;

private:
    int TransformWeight(const Tensor* w);
    void SizeWorkspace();
};

class Convolution3x3 : public WinogradConvBase {
public:
    Convolution3x3(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* opDef,
                   const InnerContext* ctx, const OpDesc& desc);
    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;

protected:
    bool SetMatrices() override;
};

class ConvolutionWinograd : public WinogradConvBase {
public:
    ConvolutionWinograd(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* opDef,
                        const InnerContext* ctx, const OpDesc& desc, int unit);
    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;

protected:
    bool SetMatrices() override;
};

}  // namespace tessaloom::predict
