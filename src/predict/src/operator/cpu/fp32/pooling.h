/*
 * Holds the pooling attributes together with the geometry that the float kernels derive from them.
 * OpPooling fills its public fields from the model and infers the output shape; PoolingFp32
 * computes its private fields on each Execute, and its tasks then share them read-only.
 */
#pragma once
// The Pooling operator: shape rules of the three model sources, and float
// max and average pooling on NC4HW4 data.

#include "predict/src/op/op_registry.h"
#include "predict/src/runtime/runtime_api.h"

namespace tessaloom::predict {

class OpPooling : public OpNC4HW4Base {
public:
    OpPooling(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* opDef,
              const InnerContext* ctx);

    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int CaffePadding(int64_t w, int64_t h, int64_t* outW, int64_t* outH);
    int OnnxPadding(int64_t w, int64_t h, int64_t* outW, int64_t* outH);

    // Selects the size rule in InferShape: 0 and 4 share one, 1 uses CaffePadding, 2 uses
    // OnnxPadding, and other values are refused.
    int32_t frameworkType = 0;
    bool globalPooling = false;
    int32_t windowW = 0, windowH = 0;
    // 1 derives the leading pads from the sizes, 2 drops them, and 4 counts padded cells in the
    // average.
    int32_t padMode = 0;
    // 0 is max and 1 is average; Execute refuses anything else.
    int32_t poolingMode = 0;
    int32_t roundMode = 0;
    int32_t padRight = 0, padLeft = 0, padTop = 0, padBottom = 0;
    int32_t strideW = 0, strideH = 0;
};

class PoolingFp32 : public OpPooling {
public:
    PoolingFp32(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* opDef,
                const InnerContext* ctx);

    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int DoExecute(int task);

private:
    void InitParam();
    void PoolingMax(const float* in, float* out) const;
    void PoolingAvg(const float* in, float* out) const;

    int32_t threadNum = 1;
    Tensor* input = nullptr;
    Tensor* output = nullptr;
    // Half-open ranges of output positions whose windows need no border handling.
    int64_t innerColEnd = 0, innerColStart = 0, innerRowStart = 0, innerRowEnd = 0;
    int64_t left = 0, top = 0;
    int64_t inHeight = 0, inWidth = 0;
    int64_t inRowStride = 0, inPlane = 0;
    int64_t outHeight = 0, outWidth = 0;
    int64_t outRowStride = 0, outPlane = 0;
    int64_t blocks = 0;
};

}  // namespace tessaloom::predict
