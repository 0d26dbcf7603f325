#pragma once
// Resize of the height and width of a 4-D float map, bilinear or nearest
// neighbour, computed in the channel-blocked layout.

#include <cstdint>
#include <vector>

#include "predict/src/op/op_registry.h"

namespace tessaloom::predict {

class OpResize : public OpNC4HW4Base {
public:
    OpResize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
             const InnerContext* ctx, const OpDesc& desc);
    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;

    int32_t outHeight = 0;
    int32_t outWidth = 0;
    int32_t shrinkFactor = 0;
    int32_t zoomFactor = 0;
    int32_t padBegin = 0;
    int32_t padEnd = 0;
    int32_t method = -1;
    bool alignCorners = false;

private:
    // The size was derived from the input's (and is derived again when it changes).
    bool derivedSize_ = false;
};

class ResizeFp32 : public OpResize {
public:
    ResizeFp32(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
               const InnerContext* ctx, const OpDesc& desc);
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    // The tables follow the new shapes.
    int ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;

    int BilinearExecute(int taskId);
    int NearestNeighborExecute(int taskId);

    int32_t taskNum = 1;
    int64_t batchChannel = 0;
    int64_t batch = 0;
    int64_t channel = 0;
    int64_t inHeight = 0;
    int64_t inWidth = 0;
    float heightScale = 0.0f;
    float widthScale = 0.0f;
    const float* inputData = nullptr;
    float* outputData = nullptr;
    std::vector<int32_t> xLeft;
    std::vector<int32_t> xRight;
    std::vector<int32_t> yTop;
    std::vector<int32_t> yBottom;
    std::vector<float> xFraction;
    std::vector<float> yFraction;
    std::vector<float> rowBuffer;
    int64_t currentBatch = 0;

private:
    int64_t TaskCount() const;
    // Whether the tables and the output of the current sizes stay within
    // what one allocation of the runtime may take.
    bool SizesAllocatable() const;
    // The last Init accepted its shapes and built the tables for them.
    bool tablesReady_ = false;
};

OpBase* ResizeCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                     const InnerContext* ctx, const OpDesc& desc);

}  // namespace tessaloom::predict
