/*
 * Two operators share one launch path: RunTask is not virtual but forwards to the virtual Compute,
 * so a task started through the general class still reaches the 3x3 row code. The 3x3 class also
 * overrides the weight and parameter hooks, while inheriting the packed weight, strides and border
 * limits as state that tasks have in common.
 */
#pragma once
// Depthwise float convolution: a general kernel (inner rectangle by rows,
// clipped borders point by point) and a 3x3 stride-1 kernel computing each
// row with the one-dimensional F(2,3) Winograd transform.

#include "predict/src/operator/cpu/common/convolution_base.h"

namespace tessaloom::predict {

class ConvolutionDepthwise : public OpConvDw {
public:
    ConvolutionDepthwise(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                         const OpDef* opDef, const InnerContext* ctx, const OpDesc& desc);
    ~ConvolutionDepthwise() override;

    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    virtual int Compute(int task);
    int RunTask(int task) { return Compute(task); }

protected:
    // These two hooks are virtual so that the derived kernel can prepare its own weight layout and
    // sizes; a signature change here must be repeated in the 3x3 class.
    virtual int InitBiasWeight(const std::vector<Tensor*>& inputs);
    virtual int InitParameters();
    void InnerRectangle();
    void ComputeBorder(float* out, const float* in, const float* w, int64_t c0, int64_t c1, int64_t r0, int64_t r1);

    Tensor* packedWeight = nullptr;
    // Starts at -1, which cannot be a real count of tasks.
    int32_t taskCount = -1;
    int64_t outC4Stride = 0;
    int64_t inC4Stride = 0;
    int64_t outRowStride = 0;
    int64_t inRowStride = 0;
    int64_t dilationHStep = 0;
    int64_t dilationWStep = 0;
    int64_t weightC4Stride = 0;
    int64_t borderLeft = 0, borderTop = 0, borderRight = 0, borderBottom = 0;
};

class ConvolutionDepthwise3x3 : public ConvolutionDepthwise {
public:
    using ConvolutionDepthwise::ConvolutionDepthwise;
    ~ConvolutionDepthwise3x3() override;

    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Compute(int task) override;

protected:
    int InitBiasWeight(const std::vector<Tensor*>& inputs) override;
    int InitParameters() override;

private:
    // Both row helpers are const, so they cannot reassign members that other tasks read; their
    // destinations come in as arguments.
    void TransformRow(const float* inRow, float* dst) const;
    void PartialRow(float* out, float* const* rows, const float* const* weights, int count) const;

    // The constructors are inherited, so these initializers alone give the fields a defined value
    // before Init.
    Tensor* rowBuffer = nullptr;
    int32_t unitLeft = 0;
    int32_t unitRight = 0;
    int64_t blockCount = 0;
    int64_t primeRows = 0;
    int32_t unitsPerRow = 0;
    const float* weightData = nullptr;
    int32_t topRows = 0;
    int32_t bottomStart = 0;
};

}  // namespace tessaloom::predict
