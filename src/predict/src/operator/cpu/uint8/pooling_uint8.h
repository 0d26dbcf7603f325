/*
 * Declares max and average pooling for 8-bit tensors on top of OpPooling. The max kernel keeps
 * per-run geometry and pointers in members because its parallel tasks receive only an index, while
 * the average kernel keeps just the shapes and output limits fixed by Init.
 */
#pragma once
// 8-bit max pooling (rescaled to the output's quantisation) and 8-bit
// average pooling (on the raw bytes).

#include "predict/src/operator/cpu/fp32/pooling.h"

namespace tessaloom::predict {

class MaxPoolingUint8 : public OpPooling {
public:
    MaxPoolingUint8(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* opDef,
                    const InnerContext* ctx);
    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int DoExecute(int task);

private:
    float scaleRatio = 1.0f;
    float inputScale = 1.0f;
    float outputScale = 1.0f;
    int32_t threadNum = 1;
    // Output pixels per task, rounded up so that threadNum tasks cover outPlane.
    int64_t chunk = 0;
    int64_t outPlane = 0;
    int64_t c4 = 0;
    int32_t inputZeroPoint = 0, outputZeroPoint = 0;
    int64_t outHeight = 0, outWidth = 0, inHeight = 0, inWidth = 0;
    int64_t top = 0, left = 0;
    // Start of the current batch, reset by Execute before each parallel launch and read by every
    // DoExecute task.
    const uint8_t* curInput = nullptr;
    uint8_t* curOutput = nullptr;
};

class AvgPoolingUint8 : public OpPooling {
public:
    using OpPooling::OpPooling;
    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;

private:
    int32_t outputMin = 0;
    int32_t outputMax = 255;
    // Shapes seen by Init, compared again in Execute because the padding depends on them.
    std::vector<int64_t> inDims;
    std::vector<int64_t> outDims;
};

}  // namespace tessaloom::predict
