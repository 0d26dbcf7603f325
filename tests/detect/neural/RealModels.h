#pragma once
// Small real models for the neural detector tests, in the runtime's
// FlatBuffers format: the detection model computes its heads channel-first
// and turns them to anchor order with a final layout node, as a trained
// model does; the orientation model answers a fixed direction. Both need
// the test operator (tessaloom::predict::test::RegisterTestOp).

#include <string>
#include <vector>

#include "predict/support/model_builder.h"
#include "predict/support/test_ops.h"

namespace detecttest {

using tessaloom::predict::test::ModelBuilder;

struct DetectionHeads {
    std::vector<float> deltas;  // 4 per anchor, anchor order
    std::vector<float> scores;  // 6 per anchor
};

// A head of `width` values per anchor, computed channel-first [1, width,
// 1, A] by the node named `name` (the test operator adds 1 to a constant)
// and turned to [1, 1, A, width] by a final layout node, which the runtime
// offers under the name of its producer.
inline void addHead(ModelBuilder& b, const std::string& name, const std::vector<float>& perAnchor, int width) {
    const int anchors = static_cast<int>(perAnchor.size()) / width;
    std::vector<float> channelFirst(perAnchor.size());
    for (int a = 0; a < anchors; ++a)
        for (int c = 0; c < width; ++c)
            channelFirst[static_cast<std::size_t>(c * anchors + a)] = perAnchor[static_cast<std::size_t>(a * width + c)] - 1.0f;
    const uint32_t head = b.AddConstant({1, width, 1, anchors}, channelFirst);
    const uint32_t computed = b.AddTensor();
    b.AddOp(name, tessaloom::predict::test::kTestOpType, {head}, {computed});
    const uint32_t out = b.AddTensor();
    b.AddOp(name + "/to_anchor_order", tessaloom::predict::OpT_Nchw2Nhwc, {computed}, {out});
    b.MarkOutput(out);
}

inline std::vector<char> detectionModel(const DetectionHeads& heads, const std::string& deltaName = "Squeeze",
                                 const std::string& scoreName = "convert_scores", int inputSide = 320) {
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t in = b.AddInput({1, 1, inputSide, inputSide});
    const uint32_t seen = b.AddTensor();
    b.AddOp("input_seen", tessaloom::predict::test::kTestOpType, {in}, {seen});
    b.MarkOutput(seen);
    addHead(b, deltaName, heads.deltas, 4);
    addHead(b, scoreName, heads.scores, 6);
    const std::vector<uint8_t> bytes = b.Finish();
    return std::vector<char>(bytes.begin(), bytes.end());
}

// Answers (o0, o1) whatever the crop: the test operator adds 1.
inline std::vector<char> angleModel(float o0, float o1) {
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t in = b.AddInput({1, 1, 128, 128});
    const uint32_t seen = b.AddTensor();
    b.AddOp("input_seen", tessaloom::predict::test::kTestOpType, {in}, {seen});
    const uint32_t direction = b.AddConstant({1, 2}, {o0 - 1.0f, o1 - 1.0f});
    const uint32_t out = b.AddTensor();
    b.AddOp("mobilenetv3_small/Tanh", tessaloom::predict::test::kTestOpType, {direction}, {out});
    b.MarkOutput(out);
    b.MarkOutput(seen);
    const std::vector<uint8_t> bytes = b.Finish();
    return std::vector<char>(bytes.begin(), bytes.end());
}

}  // namespace detecttest
