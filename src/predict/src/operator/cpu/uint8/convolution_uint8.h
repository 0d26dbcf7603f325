/*
 * Declares two 8-bit convolution kernels that share one pattern: Init and ReSize prepare members,
 * Execute receives the tensors, and RunTask gets nothing but a task number. Whatever a task reads
 * or writes must therefore already sit in members such as curInput and curOutput. Scales are held
 * as double and zero points as 32-bit integers, each set once for input, weight and output.
 */
#pragma once
// 8-bit convolution (im2col tiles of four pixels through the int8 gemm, with
// zero points folded into the bias and per-pixel sums) and 8-bit depthwise
// convolution on widened 16-bit input.

#include "kernels/vector_routines.h"
#include "predict/src/operator/cpu/common/convolution_base.h"

namespace tessaloom::predict {

class ConvolutionUint8 : public OpConv {
public:
    ConvolutionUint8(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* opDef,
                     const InnerContext* ctx, const OpDesc& desc);
    ~ConvolutionUint8() override;

    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int RunTask(int task);

private:
    int SetQuantParam(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs);
    int InitWeightBias(const std::vector<Tensor*>& inputs);
    int AllocTiles();
    // Declared const and returns its results through tile and sums, so a caller supplies both
    // buffers and no plain member changes while tiles are loaded.
    void LoadTile(int64_t start, int64_t count, int8_t* tile, int32_t* sums) const;

    int32_t frameworkType = 0;
    double inputScale = 0, weightScale = 0, outputScale = 0;
    int32_t inputZeroPoint = 0, weightZeroPoint = 0, outputZeroPoint = 0;
    Tensor* packedInput = nullptr;
    Tensor* gemmOutput = nullptr;
    Tensor* inputSums = nullptr;
    std::vector<int8_t> packedWeight;
    std::vector<int32_t> foldedBias;
    ConvQuantParam quant{};
    bool is1x1 = false;
    // Carries the current input position to RunTask, whose only argument is the task number.
    const uint8_t* curInput = nullptr;
    uint8_t* curOutput = nullptr;
    int32_t depthGroups = 0;
    int32_t outPlane = 0;
    int32_t tileCount = 0;
    // Pixels per tile, matching the four-pixel tiles named at the top of the file.
    int32_t tileSize = 4;
};

class ConvolutionDepthwiseUint8 : public ConvBase {
public:
    using ConvBase::ConvBase;
    ~ConvolutionDepthwiseUint8() override;

    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int RunTask(int task);

private:
    int SetQuantParam(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs);
    void GetBorder();
    int AllocWidened();
    // Input and weights arrive as 16-bit values while the output is bytes, which is why both
    // widened data and packedWeight exist beside the 8-bit tensors.
    void ComputeBorder(uint8_t* out, const int16_t* in, const int16_t* w, int64_t c0, int64_t r0, int64_t c1,
                       int64_t r1, const int32_t* bias);

    int64_t left = 0, top = 0, right = 0, bottom = 0;
    int64_t outRowBytes = 0;
    int64_t inRowElements = 0;
    int64_t weightBlock = 0;
    double inputScale = 0, weightScale = 0, outputScale = 0;
    int32_t inputZeroPoint = 0, weightZeroPoint = 0, outputZeroPoint = 0;
    std::vector<int16_t> packedWeight;
    std::vector<int32_t> bias;
    Tensor* widened = nullptr;
    DwConvParam param{};
    const uint8_t* curInput = nullptr;
    uint8_t* curOutput = nullptr;
    int32_t taskCount = 1;
};

}  // namespace tessaloom::predict
