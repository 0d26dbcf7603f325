// Convolution, pooling and deconvolution kernels on a batch of three: each
// item of the batch comes out as it does on its own.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "predict/kernels/kernel_test_util.h"

namespace tessaloom::predict {
namespace kernels_batch_test {
namespace {

using test::ModelBuilder;
using test::RandomValues;

// Cases are filled by position. For the depthwise types the output channel count is taken from ic,
// and pooling has no weights, so oc counts only for plain convolution and deconvolution. poolMode
// comes last with a default so that the other operators can leave it out.
struct BatchCase {
    std::string name;
    OpT type;
    int ic, oc, h, w, k, stride, pad;
    int poolMode = 0;  // Pooling: 0 max, 1 average
};

void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }

// Builds a model with a single operator. The batch changes only the input shape: weights and bias
// come from fixed seeds, so the models for batch 3 and batch 1 compute the same function and can
// be compared.
ModelBuilder Build(const BatchCase& c, int batch) {
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t x = b.AddInput({batch, c.ic, c.h, c.w});
    std::vector<uint32_t> ins = {x};
    const bool depthwise = c.type == OpT_DepthwiseConv2D || c.type == OpT_DeDepthwiseConv2D;
    const int oc = depthwise ? c.ic : c.oc;
    if (c.type != OpT_Pooling) {
        // The weight shape depends on the operator: {oc, ic, k, k} for convolution, {1, ic, k, k}
        // for depthwise and {ic, oc, k, k} for deconvolution. The case from 5 to 3 channels with k
        // = 2 gets {5, 3, 2, 2}, 60 values.
        std::vector<int32_t> wd = {oc, c.ic, c.k, c.k};
        if (depthwise) {
            wd = {1, c.ic, c.k, c.k};
        } else if (c.type == OpT_DeConv2D) {
            wd = {c.ic, oc, c.k, c.k};
        }
        ins.push_back(b.AddConstant(wd, RandomValues(static_cast<size_t>(wd[0]) * wd[1] * wd[2] * wd[3], 12)));
        // The attribute tables below announce a bias, so each operator with weights must receive
        // this third input.
        ins.push_back(b.AddConstant({oc}, RandomValues(static_cast<size_t>(oc), 13)));
    }
    const uint32_t y = b.AddTensor();
    b.AddOp("op", c.type, ins, {y}, 0, [c, oc](flatbuffers::FlatBufferBuilder& fbb) -> flatbuffers::Offset<void> {
        switch (c.type) {
            case OpT_Pooling:
                return CreatePooling(fbb, 0, static_cast<uint8_t>(c.poolMode), false, c.k, c.k, c.stride, c.stride,
                                     0, c.pad, c.pad, c.pad, c.pad, 0)
                    .Union();
            case OpT_DepthwiseConv2D:
                return CreateDepthwiseConv2D(fbb, 0, c.ic, 1, c.k, c.k, c.stride, c.stride, 0, c.pad, c.pad, c.pad,
                                             c.pad, 1, 1, true, 0)
                    .Union();
            case OpT_DeDepthwiseConv2D:
                return CreateDeDepthwiseConv2D(fbb, 0, c.ic, 1, c.k, c.k, c.stride, c.stride, 0, c.pad, c.pad, c.pad,
                                               c.pad, 1, 1, true, 0)
                    .Union();
            case OpT_DeConv2D:
                return CreateDeConv2D(fbb, 0, 1, c.ic, oc, c.k, c.k, c.stride, c.stride, 0, c.pad, c.pad, c.pad,
                                      c.pad, 1, 1, true, 0)
                    .Union();
            default:
                return CreateConv2D(fbb, 0, 1, c.ic, oc, c.k, c.k, c.stride, c.stride, 0, c.pad, c.pad, c.pad,
                                    c.pad, 1, 1, true, 0)
                    .Union();
        }
    });
    b.MarkOutput(y);
    return b;
}

class BatchOfThree : public ::testing::TestWithParam<BatchCase> {};

// Runs all three items at once, then each slice of the same input alone, and compares slice by
// slice. In the first case an item is 5 * 5 * 5 = 125 values, so item 1 reads inputs 125 to 249,
// and its 6 * 5 * 5 = 150 outputs start at index 150.
TEST_P(BatchOfThree, EveryItemAsOnItsOwn) {
    const BatchCase c = GetParam();
    const int batch = 3;
    const size_t item = static_cast<size_t>(c.ic) * c.h * c.w;
    const auto in = RandomValues(item * batch, 11);
    const auto all = test::RunSingleInput(Build(c, batch), in, "op", 2);
    ASSERT_TRUE(all.created);
    ASSERT_EQ(all.runCode, 0);
    ASSERT_EQ(all.dims.size(), 4u);
    ASSERT_EQ(all.dims[0], batch);
    const size_t outItem = all.values.size() / batch;
    // One model serves all three single runs, since only the input data changes.
    const ModelBuilder single = Build(c, 1);
    for (int b = 0; b < batch; ++b) {
        const std::vector<float> one(in.begin() + b * item, in.begin() + (b + 1) * item);
        const auto r = test::RunSingleInput(single, one, "op", 2);
        ASSERT_EQ(r.runCode, 0);
        // This also makes sure that the values of the batch divide evenly into items before they
        // are indexed.
        ASSERT_EQ(r.values.size(), outItem);
        for (size_t i = 0; i < outItem; ++i) {
            ASSERT_NEAR(all.values[b * outItem + i], r.values[i], 1e-5) << "item " << b << " at " << i;
        }
    }
}

// The names tell which kernel a shape is meant to reach. The test compares results only, so a
// change in how kernels are chosen can leave a case passing on another path.
INSTANTIATE_TEST_SUITE_P(
    Kernels, BatchOfThree,
    ::testing::Values(BatchCase{"pointwise", OpT_Conv2D, 5, 6, 5, 5, 1, 1, 0},
                      BatchCase{"pointwise_strided", OpT_Conv2D, 8, 4, 6, 6, 1, 2, 0},
                      BatchCase{"general_sliding_window", OpT_Conv2D, 4, 6, 6, 6, 3, 2, 1},
                      BatchCase{"general_image_to_column", OpT_Conv2D, 16, 16, 16, 16, 3, 2, 1},
                      BatchCase{"winograd_3x3", OpT_Conv2D, 16, 16, 8, 8, 3, 1, 1},
                      BatchCase{"winograd_7x7", OpT_Conv2D, 8, 12, 19, 17, 7, 1, 3},
                      BatchCase{"depthwise_3x3", OpT_DepthwiseConv2D, 8, 8, 6, 6, 3, 1, 1},
                      BatchCase{"depthwise_strided", OpT_DepthwiseConv2D, 5, 5, 7, 7, 3, 2, 1},
                      BatchCase{"max_pooling", OpT_Pooling, 5, 5, 8, 8, 2, 2, 0, 0},
                      BatchCase{"average_pooling", OpT_Pooling, 13, 13, 9, 7, 3, 2, 1, 1},
                      BatchCase{"deconvolution", OpT_DeConv2D, 5, 3, 3, 3, 2, 2, 0},
                      BatchCase{"depthwise_deconvolution", OpT_DeDepthwiseConv2D, 6, 6, 4, 4, 3, 2, 1}),
    [](const ::testing::TestParamInfo<BatchCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kernels_batch_test
}  // namespace tessaloom::predict
