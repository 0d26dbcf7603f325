#pragma once
// Post-processing of a single-shot box detector inside a model: box
// decoding against the anchors, score selection and per-class (regular) or
// best-class (fast) non-maximum suppression.

#include <cstdint>
#include <vector>

#include "predict/src/op/op_registry.h"

namespace tessaloom::predict {

class OpTFLiteDetectionPostProcess : public OpBase {
public:
    OpTFLiteDetectionPostProcess(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                                 const OpDef& def, const InnerContext* ctx, const OpDesc& desc);
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;

    static constexpr int64_t kAnchorLimit = 1000000;

    float hScale = 0.0f;
    float wScale = 0.0f;
    float xScale = 0.0f;
    float yScale = 0.0f;
    float iouThreshold = 0.0f;
    float scoreThreshold = 0.0f;
    int32_t maxDetections = 0;
    int32_t detectionsPerClass = 0;
    int32_t maxClassesPerDetection = 0;
    int32_t numClasses = 0;
    bool useRegularNms = false;

    // Decoded boxes (ymin, xmin, ymax, xmax) of every anchor.
    std::vector<float> decodedBoxes;

private:
    void DecodeCenterSizeBoxes(const float* encodings, const float* anchors);
    // Anchor positions selected from one score per anchor, in selection order.
    void NonMaxSuppressionSingleClass(const std::vector<float>& scores, std::vector<int32_t>* selected) const;
    float IoU(int32_t i, int32_t j) const;
    void NonMaxFastHelper(const float* scores, float* boxes, float* classes, float* outScores, float* count);
    void NonMaxReguHelper(const float* scores, float* boxes, float* classes, float* outScores, float* count);

    int64_t anchorCount_ = 0;
    int64_t scoreColumns_ = 0;
    int64_t labelOffset_ = 0;
};

OpBase* OpTFLiteDetectionPostProcessCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                                           const OpDef& def, const InnerContext* ctx, const OpDesc& desc);

}  // namespace tessaloom::predict
