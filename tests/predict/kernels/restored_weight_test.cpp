// Quantisation type 2: operators whose constant weights are stored as 8-bit
// values, restored to float when the operator is created. Each creator that
// restores gives what the same operator gives on the float weights.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "predict/kernels/kernel_test_util.h"

namespace tessaloom::predict {
namespace kernels_restored_weight_test {
namespace {

using test::ModelBuilder;
using test::RandomValues;

struct RestoreCase {
    std::string name;
    OpT type;
    std::vector<int32_t> input;
    // For perChannel cases the first extent is the number of scales, and the values of one batch
    // must lie next to each other.
    std::vector<int32_t> weight;
    // One scale per weight batch (per channel), else one for the tensor.
    bool perChannel;
    test::AttrBuilder attr;
};

void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.name; }

class RestoredWeight : public ::testing::TestWithParam<RestoreCase> {};

// The bytes are restored to float here in the test, and one model gets the result as a plain
// constant while the other gets the bytes. The same input then goes through both.
TEST_P(RestoredWeight, ComputesAsTheFloatWeight) {
    const RestoreCase c = GetParam();
    size_t count = 1;
    for (int32_t d : c.weight) {
        count *= static_cast<size_t>(d);
    }
    std::mt19937 rng(17);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& v : bytes) {
        v = static_cast<uint8_t>(rng());
    }
    // The depthwise cases have a first extent of 1, so they end up with a single scale even though
    // perChannel is set.
    const size_t channels = c.perChannel ? static_cast<size_t>(c.weight[0]) : 1;
    std::vector<test::QuantSpec> quant;
    for (size_t ch = 0; ch < channels; ++ch) {
        // Each batch has its own pair, 0.01 and 100, then 0.02 and 101, and so on, so using the
        // wrong batch's pair changes the values.
        quant.push_back({0.01 * static_cast<double>(ch + 1), 100 + static_cast<int32_t>(ch), 8});
    }
    std::vector<float> restored(count);
    for (size_t i = 0; i < count; ++i) {
        // count / channels is the number of values in one batch. The {6, 4, 3, 3} weight has 216
        // values, 36 per batch, so index 40 uses the second pair.
        const test::QuantSpec& q = quant[i / (count / channels)];
        // Computed in double and rounded to float once. Byte 200 in the second batch gives 0.02 *
        // (200 - 101) = 1.98. Rounding in another order could change the last bit, and the final
        // comparison is exact.
        restored[i] = static_cast<float>(q.scale * (bytes[i] - q.zeroPoint));
    }
    auto build = [&](bool eightBit) {
        ModelBuilder b;
        b.NewSubGraph();
        const uint32_t x = b.AddInput(c.input);
        const uint32_t w = eightBit ? b.AddRawConstant(c.weight, DataType_DT_UINT8, bytes, quant)
                                    : b.AddConstant(c.weight, restored);
        const uint32_t y = b.AddTensor();
        b.AddOp("op", c.type, {x, w}, {y}, 0, c.attr);
        // Must follow AddOp directly, since it marks the last node added. Input and output are the
        // same in both graphs.
        b.Current().nodes->back().quantType = eightBit ? 2 : 0;
        b.MarkOutput(y);
        return b;
    };
    size_t inCount = 1;
    for (int32_t d : c.input) {
        inCount *= static_cast<size_t>(d);
    }
    const auto in = RandomValues(inCount, 18);
    const auto want = test::RunSingleInput(build(false), in, "op", 2);
    // The float model is checked first, so a failure here points to the operator or its attributes
    // and not to the restoring of weights.
    ASSERT_TRUE(want.created);
    ASSERT_EQ(want.runCode, 0);
    const auto got = test::RunSingleInput(build(true), in, "op", 2);
    ASSERT_TRUE(got.created) << "the 8-bit weight was not restored";
    ASSERT_EQ(got.runCode, 0);
    EXPECT_EQ(got.dims, want.dims);
    // No tolerance: equal weights and equal input should lead to identical results.
    EXPECT_EQ(got.values, want.values);
}

// ic, oc and k have to agree with the case's weight dims, {oc, ic, k, k}. The values are captured
// by copy because the function runs later.
test::AttrBuilder Conv(int ic, int oc, int k, int stride, int pad) {
    return [=](flatbuffers::FlatBufferBuilder& fbb) {
        return CreateConv2D(fbb, 0, 1, ic, oc, k, k, stride, stride, 0, pad, pad, pad, pad, 1, 1, false, 0).Union();
    };
}

// The convolution cases vary kernel, stride and channel count, as their names tell. For the
// deconvolution the first weight extent is the 5 input channels, so its scales follow the input
// channels and not the 3 output channels.
INSTANTIATE_TEST_SUITE_P(
    Creators, RestoredWeight,
    ::testing::Values(
        RestoreCase{"conv_pointwise", OpT_Conv2D, {1, 5, 4, 4}, {6, 5, 1, 1}, true, Conv(5, 6, 1, 1, 0)},
        RestoreCase{"conv_general", OpT_Conv2D, {1, 4, 6, 6}, {6, 4, 3, 3}, true, Conv(4, 6, 3, 2, 1)},
        RestoreCase{"conv_winograd", OpT_Conv2D, {1, 16, 8, 8}, {16, 16, 3, 3}, true, Conv(16, 16, 3, 1, 1)},
        RestoreCase{"depthwise", OpT_DepthwiseConv2D, {1, 8, 6, 6}, {1, 8, 3, 3}, true,
                    [](flatbuffers::FlatBufferBuilder& fbb) {
                        return CreateDepthwiseConv2D(fbb, 0, 8, 1, 3, 3, 1, 1, 0, 1, 1, 1, 1, 1, 1, false, 0).Union();
                    }},
        RestoreCase{"deconvolution", OpT_DeConv2D, {1, 5, 3, 3}, {5, 3, 2, 2}, true,
                    [](flatbuffers::FlatBufferBuilder& fbb) {
                        return CreateDeConv2D(fbb, 0, 1, 5, 3, 2, 2, 2, 2, 0, 0, 0, 0, 0, 1, 1, false, 0).Union();
                    }},
        RestoreCase{"depthwise_deconvolution", OpT_DeDepthwiseConv2D, {1, 6, 4, 4}, {1, 6, 3, 3}, true,
                    [](flatbuffers::FlatBufferBuilder& fbb) {
                        return CreateDeDepthwiseConv2D(fbb, 0, 6, 1, 3, 3, 2, 2, 0, 1, 1, 1, 1, 1, 1, false, 0)
                            .Union();
                    }},
        RestoreCase{"full_connection", OpT_FullConnection, {3, 8}, {5, 8}, false,
                    [](flatbuffers::FlatBufferBuilder& fbb) { return CreateFullConnection(fbb, false, 1).Union(); }},
        RestoreCase{"matmul", OpT_MatMul, {3, 8}, {8, 5}, false,
                    [](flatbuffers::FlatBufferBuilder& fbb) { return CreateMatMul(fbb, false, false).Union(); }},
        RestoreCase{"batch_matmul", OpT_BatchMatMul, {2, 3, 4}, {2, 4, 5}, false,
                    [](flatbuffers::FlatBufferBuilder& fbb) { return CreateBatchMatMul(fbb, false, false).Union(); }},
        RestoreCase{"mul", OpT_Mul, {2, 3, 4}, {2, 3, 4}, false, nullptr}),
    [](const ::testing::TestParamInfo<RestoreCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kernels_restored_weight_test
}  // namespace tessaloom::predict
