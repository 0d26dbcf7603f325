/*
 * Holds what set-up derives once, namely packed weights, strides and the unclipped output range,
 * next to the pointers that Execute moves from one batch item to the next for its parallel tasks.
 */
#pragma once
// General float convolution: image-to-column tiles of 14 output pixels
// through the C4 gemm, or a direct sliding window for small problems.

#include "predict/src/operator/cpu/common/convolution_base.h"

namespace tessaloom::predict {

class ConvolutionCommon : public OpConv {
public:
    ConvolutionCommon(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* opDef,
                      const InnerContext* ctx, const OpDesc& desc);
    ~ConvolutionCommon() override;

    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int RunTask(int task);
    int PostRun(int task);

    bool UsesSlidingWindow() const { return slidingWindow; }

private:
    int InitWeightBias(const std::vector<Tensor*>& inputs);
    int InitWeight(Tensor* w);
    void InitInTensor();
    void GetBorder();
    void Img2colGemm(int task);
    void SlidingWindow(int task);
    void ComputeBorder(float* out, const float* in, const float* w, int64_t c0, int64_t c1, int64_t r0, int64_t r1);

    Tensor* packedWeight = nullptr;
    Tensor* colBuffer = nullptr;
    const float* weightData = nullptr;
    bool slidingWindow = false;
    int64_t outPlane = 0;
    // Strides and steps count floats, not bytes, and already include the 4 lanes of a block: a
    // 10x10 input has inC4Stride 400.
    int64_t inC4Stride = 0;
    int64_t outC4Stride = 0;
    int64_t ocWeightStride = 0;
    int64_t kwStride = 0;
    int64_t khkwStride = 0;
    int64_t strideWStep = 0;
    int64_t dilationWStep = 0;
    int64_t dilationHStep = 0;
    // Half-open bounds in output pixels; GetBorder keeps left <= right and top <= bottom, so an
    // empty middle is expressed by equal values.
    int64_t left = 0, right = 0, top = 0, bottom = 0;
    const float* curInput = nullptr;
    float* curOutput = nullptr;
};

}  // namespace tessaloom::predict
