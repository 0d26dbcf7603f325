// Two convolutions sharing one constant weight (and bias): both build and
// compute what two copies of the weight give. Each kernel keeps its own
// packed form of the weight and the weight's data goes with the last
// operator that reads it.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "predict/kernels/kernel_test_util.h"

namespace tessaloom::predict {
namespace kernels_shared_weight_test {
namespace {

using test::ModelBuilder;
using test::RandomValues;

// One layer shape. The same k, stride and pad serve both directions, with pad going to all four
// sides. The depthwise types take their output width and bias length from ic, so oc carries no
// weight there.
struct SharedCase {
    std::string name;
    OpT type;
    int ic, oc, h, w, k, stride, pad;
    // The weight is stored as 8-bit values restored to float (quantType 2).
    bool restored = false;
};

// GoogleTest picks this up by argument lookup and prints the case name in failure messages;
// without it the parameter would show as raw bytes.
void PrintTo(const SharedCase& c, std::ostream* os) { *os << c.name; }

class SharedWeight : public ::testing::TestWithParam<SharedCase> {};

// Weight shape for the layer type. The first extent matters beyond the size, since Build makes one
// scale per entry of it: the "deconvolution" case gives {5, 3, 2, 2}, while "depthwise_3x3" gives
// {1, 8, 3, 3} with the channels on the second axis.
std::vector<int32_t> WeightDims(const SharedCase& c) {
    switch (c.type) {
        case OpT_DepthwiseConv2D:
        case OpT_DeDepthwiseConv2D:
            return {1, c.ic, c.k, c.k};
        case OpT_DeConv2D:
            return {c.ic, c.oc, c.k, c.k};
        default:
            return {c.oc, c.ic, c.k, c.k};
    }
}

// The returned closure holds its own copy of c, so it stays usable whatever happens to the
// caller's reference. Its switch must name the same types as the one in WeightDims, or the
// attributes and the weight shape would describe different layers.
test::AttrBuilder Attr(const SharedCase& c) {
    return [c](flatbuffers::FlatBufferBuilder& fbb) -> flatbuffers::Offset<void> {
        switch (c.type) {
            case OpT_DepthwiseConv2D:
                return CreateDepthwiseConv2D(fbb, 0, c.ic, 1, c.k, c.k, c.stride, c.stride, 0, c.pad, c.pad, c.pad,
                                             c.pad, 1, 1, true, 0)
                    .Union();
            case OpT_DeDepthwiseConv2D:
                return CreateDeDepthwiseConv2D(fbb, 0, c.ic, 1, c.k, c.k, c.stride, c.stride, 0, c.pad, c.pad, c.pad,
                                               c.pad, 1, 1, true, 0)
                    .Union();
            case OpT_DeConv2D:
                return CreateDeConv2D(fbb, 0, 1, c.ic, c.oc, c.k, c.k, c.stride, c.stride, 0, c.pad, c.pad, c.pad,
                                      c.pad, 1, 1, true, 0)
                    .Union();
            default:
                return CreateConv2D(fbb, 0, 1, c.ic, c.oc, c.k, c.k, c.stride, c.stride, 0, c.pad, c.pad, c.pad,
                                    c.pad, 1, 1, true, 0)
                    .Union();
        }
    };
}

// Two nodes "a" and "b" on one input; shared: one weight and bias tensor
// for both, else a copy each. A third output reads the weight itself.
ModelBuilder Build(const SharedCase& c, bool shared) {
    const std::vector<int32_t> wd = WeightDims(c);
    const size_t count = static_cast<size_t>(wd[0]) * wd[1] * wd[2] * wd[3];
    // Drawn once and reused by both calls of the weight lambda, so the two copies hold identical
    // numbers. The test draws this sequence again with seed 5 and the same count to check the
    // "flat" output, so seed and count must change in both places.
    const auto w = RandomValues(count, 5);
    const int oc = c.type == OpT_DepthwiseConv2D || c.type == OpT_DeDepthwiseConv2D ? c.ic : c.oc;
    const auto bias = RandomValues(static_cast<size_t>(oc), 6);
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t x = b.AddInput({1, c.ic, c.h, c.w});
    // Every call appends a new constant to the model and returns its index. Calling it twice is
    // what makes the copies; sharing means reusing the index of the first call.
    auto weight = [&]() {
        if (!c.restored) {
            return b.AddConstant(wd, w);
        }
        // One scale and zero point per output channel (the weight's batch).
        std::vector<uint8_t> bytes(count);
        for (size_t i = 0; i < count; ++i) {
            // Maps -1 to 0, 0 to 127 and 1 to 254. The float must lie within [-1, 1] or a little
            // above, because converting a value outside the byte range is undefined.
            bytes[i] = static_cast<uint8_t>((w[i] + 1.0f) * 127.0f);
        }
        std::vector<test::QuantSpec> quant;
        for (int o = 0; o < wd[0]; ++o) {
            // The scales differ by index, 0.01, 0.02, 0.03 and so on. "restored_general" gets six
            // entries, while "restored_depthwise" gets a single one because its first extent is 1.
            quant.push_back({0.01 * (o + 1), 128, 8});
        }
        return b.AddRawConstant(wd, DataType_DT_UINT8, bytes, quant);
    };
    const uint32_t w1 = weight();
    const uint32_t b1 = b.AddConstant({oc}, bias);
    // In the shared model both nodes name the same tensor index, so the second kernel is built
    // from a weight the first has already read.
    const uint32_t w2 = shared ? w1 : weight();
    const uint32_t b2 = shared ? b1 : b.AddConstant({oc}, bias);
    const uint32_t ya = b.AddTensor(), yb = b.AddTensor();
    b.AddOp("a", c.type, {x, w1, b1}, {ya}, 0, Attr(c));
    // Must directly follow its AddOp, since back() is the node added last. The same line is
    // repeated after node "b" for that reason.
    b.Current().nodes->back().quantType = c.restored ? 2 : 0;
    b.AddOp("b", c.type, {x, w2, b2}, {yb}, 0, Attr(c));
    b.Current().nodes->back().quantType = c.restored ? 2 : 0;
    b.MarkOutput(ya);
    b.MarkOutput(yb);
    // Left out for restored weights, whose constant holds bytes while the check on this output
    // compares floats. In the model with copies this node still reads w1, so there w2 has a single
    // reader.
    if (!c.restored) {
        // Another reader of the raw weight, created after both kernels.
        const uint32_t flat = b.AddTensor();
        b.AddOp("flat", OpT_Reshape, {w1}, {flat}, 1, [count](flatbuffers::FlatBufferBuilder& fbb) {
            const std::vector<int64_t> shape = {static_cast<int64_t>(count)};
            return CreateReshape(fbb, 0, fbb.CreateVector(shape)).Union();
        });
        b.MarkOutput(flat);
    }
    return b;
}

TEST_P(SharedWeight, BothNodesComputeWhatTwoCopiesGive) {
    const SharedCase c = GetParam();
    const auto in = RandomValues(static_cast<size_t>(c.ic) * c.h * c.w, 4);
    // RunBytes is fed raw bytes, so the floats are copied over unchanged.
    std::vector<uint8_t> feed(in.size() * sizeof(float));
    std::memcpy(feed.data(), in.data(), feed.size());
    const ModelBuilder sharedModel = Build(c, true);
    const ModelBuilder copies = Build(c, false);
    // Both nodes are compared, because a weight altered or released while "a" is set up would show
    // in the result of "b". The reference model is checked first, so a layer that fails even with
    // its own weight is not mistaken for a sharing problem.
    for (const char* node : {"a", "b"}) {
        SCOPED_TRACE(node);
        const auto want = test::RunBytes(copies, {feed}, node, 2);
        ASSERT_TRUE(want.created);
        ASSERT_EQ(want.runCode, 0);
        const auto got = test::RunBytes(sharedModel, {feed}, node, 2);
        ASSERT_TRUE(got.created) << "a node sharing its weight was refused";
        ASSERT_EQ(got.runCode, 0);
        EXPECT_EQ(got.dims, want.dims);
        // Compared exactly, without a tolerance: sharing may change who holds the weight, never
        // the arithmetic done with it.
        EXPECT_EQ(test::AsFloats(got.bytes), test::AsFloats(want.bytes));
    }
    // The reshape must still see the weight in its plain order. A kernel that packed the constant
    // in place, or dropped its data too early, would fail here even if both convolutions agree.
    if (!c.restored) {
        const auto flat = test::RunBytes(sharedModel, {feed}, "flat", 1);
        ASSERT_TRUE(flat.created);
        ASSERT_EQ(flat.runCode, 0);
        const std::vector<int32_t> wd = WeightDims(c);
        EXPECT_EQ(test::AsFloats(flat.bytes), RandomValues(static_cast<size_t>(wd[0]) * wd[1] * wd[2] * wd[3], 5));
    }
}

// The numbers are ic, oc, h, w, k, stride and pad, with a trailing true for a restored weight. In
// "general_sliding_window" a 6x6 input with k 3, stride 2 and pad 1 gives (6 + 2 - 3) / 2 + 1 = 3
// points per side. Several channel counts, such as 5 and 6, are not multiples of four.
INSTANTIATE_TEST_SUITE_P(
    Kernels, SharedWeight,
    ::testing::Values(SharedCase{"pointwise", OpT_Conv2D, 5, 6, 5, 5, 1, 1, 0},
                      SharedCase{"pointwise_strided", OpT_Conv2D, 8, 4, 6, 6, 1, 2, 0},
                      SharedCase{"general_sliding_window", OpT_Conv2D, 4, 6, 6, 6, 3, 2, 1},
                      SharedCase{"general_image_to_column", OpT_Conv2D, 16, 16, 16, 16, 3, 2, 1},
                      SharedCase{"winograd_3x3", OpT_Conv2D, 16, 16, 8, 8, 3, 1, 1},
                      SharedCase{"winograd_7x7", OpT_Conv2D, 8, 12, 19, 17, 7, 1, 3},
                      SharedCase{"depthwise_3x3", OpT_DepthwiseConv2D, 8, 8, 6, 6, 3, 1, 1},
                      SharedCase{"depthwise_strided", OpT_DepthwiseConv2D, 5, 5, 7, 7, 3, 2, 1},
                      SharedCase{"deconvolution", OpT_DeConv2D, 5, 3, 3, 3, 2, 2, 0},
                      SharedCase{"depthwise_deconvolution", OpT_DeDepthwiseConv2D, 6, 6, 4, 4, 3, 2, 1},
                      SharedCase{"restored_general", OpT_Conv2D, 4, 6, 6, 6, 3, 2, 1, true},
                      SharedCase{"restored_pointwise", OpT_Conv2D, 5, 6, 5, 5, 1, 1, 0, true},
                      SharedCase{"restored_depthwise", OpT_DepthwiseConv2D, 8, 8, 6, 6, 3, 1, 1, true}),
    [](const ::testing::TestParamInfo<SharedCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kernels_shared_weight_test
}  // namespace tessaloom::predict
