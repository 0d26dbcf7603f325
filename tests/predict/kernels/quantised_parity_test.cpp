// Quantised Add, Concat and Reshape nodes are handed to the 8-bit kernels;
// the result must not depend on it. The same node, once as float and once
// as 8-bit on the same shapes, gives the same output shape and values
// within one quantisation step of the output.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "predict/kernels/kernel_test_util.h"

namespace tessaloom::predict {
namespace kernels_quantised_parity_test {
namespace {

using test::ModelBuilder;

// One data input of the node. scale and zeroPoint turn a stored byte v into the real value scale *
// (v - zeroPoint), so the defaults cover -12.8 to 12.7. layout is applied to graph inputs only;
// for a constant operand it is not read.
struct Operand {
    std::vector<int32_t> dims;
    bool constant = false;
    double scale = 0.1;
    int zeroPoint = 128;
    Format layout = Format_NCHW;
};

struct ParityCase {
    std::string name;
    OpT type;
    test::AttrBuilder attr;
    int fmk;
    std::vector<Operand> operands;
    // A shape operand (int32 constant) after the data operands; empty for none.
    std::vector<int32_t> shapeInput;
    // Used by the 8-bit graph only, and again at the end, where it sets both the clamping range
    // and the tolerance.
    double outScale;
    int outZeroPoint;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in messages instead
// of the raw bytes of the struct.
void PrintTo(const ParityCase& c, std::ostream* os) { *os << c.name; }

// An empty list gives 1, as for a scalar, and a zero extent gives 0. Extents must not be negative,
// since the cast to size_t would turn -1 into a huge count.
size_t Count(const std::vector<int32_t>& dims) {
    size_t n = 1;
    for (int32_t d : dims) {
        n *= static_cast<size_t>(d);
    }
    return n;
}

class QuantisedParity : public ::testing::TestWithParam<ParityCase> {};

// One set of random bytes per operand is the source of everything: the 8-bit graph gets the bytes,
// the float graph gets the real values they stand for. The 8-bit result is then turned back into
// real numbers and compared element by element.
TEST_P(QuantisedParity, FloatAndEightBitNodesAgree) {
    const ParityCase c = GetParam();
    std::mt19937 rng(7);
    // The distribution runs over int because the standard does not allow uint8_t as its type.
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::vector<uint8_t>> q(c.operands.size());
    for (size_t i = 0; i < c.operands.size(); ++i) {
        for (size_t k = 0; k < Count(c.operands[i].dims); ++k) {
            q[i].push_back(static_cast<uint8_t>(byte(rng)));
        }
    }
    // Builds either graph from the same q, so the two differ only in data types, quantisation
    // parameters and the node's quantType.
    auto build = [&](bool quantised) {
        ModelBuilder b;
        b.NewSubGraph();
        std::vector<uint32_t> ins;
        for (size_t i = 0; i < c.operands.size(); ++i) {
            const Operand& o = c.operands[i];
            std::vector<float> real;
            for (uint8_t v : q[i]) {
                // v is promoted to int before the subtraction, so bytes below the zero point
                // become negative: 100 with scale 0.05 and zero point 120 gives -1.0.
                real.push_back(static_cast<float>(o.scale * (v - o.zeroPoint)));
            }
            uint32_t t;
            if (o.constant && quantised) {
                t = b.AddRawConstant(o.dims, DataType_DT_UINT8, q[i], {{o.scale, o.zeroPoint, 8}});
            } else if (o.constant) {
                t = b.AddConstant(o.dims, real);
            } else {
                t = b.AddInput(o.dims, quantised ? DataType_DT_UINT8 : DataType_DT_FLOAT, o.layout);
                if (quantised) {
                    // A constant gets its quantisation in the AddRawConstant call, but an input
                    // has to have it set on the tensor afterwards.
                    b.Current().tensors->at(t).quant = {{o.scale, o.zeroPoint, 8}};
                }
            }
            ins.push_back(t);
        }
        // The shape stays int32 in both graphs. It is appended after the data operands, which
        // makes it the second input of the reshape.
        if (!c.shapeInput.empty()) {
            std::vector<uint8_t> bytes(c.shapeInput.size() * 4);
            std::memcpy(bytes.data(), c.shapeInput.data(), bytes.size());
            ins.push_back(b.AddRawConstant({static_cast<int32_t>(c.shapeInput.size())}, DataType_DT_INT32, bytes));
        }
        // Only a data type is given here and no expected shape; the shapes compared later are
        // those the two runs report.
        const uint32_t y = b.AddTensor(quantised ? DataType_DT_UINT8 : DataType_DT_FLOAT);
        if (quantised) {
            b.Current().tensors->at(y).quant = {{c.outScale, c.outZeroPoint, 8}};
        }
        b.AddOp("node", c.type, ins, {y}, c.fmk, c.attr);
        // back() is the node just added, so this has to follow AddOp directly.
        b.Current().nodes->back().quantType = quantised ? 1 : 0;
        b.MarkOutput(y);
        return b;
    };
    // Inputs are fed planar; the session converts them to a blocked graph
    // input's layout.
    std::vector<std::vector<uint8_t>> floatFeeds, byteFeeds;
    // Constants are already in the model, so the feeds hold only the other operands, in operand
    // order. The 5 by 5 add with a constant has one feed: 25 bytes for the 8-bit graph, 100 for
    // the float one.
    for (size_t i = 0; i < c.operands.size(); ++i) {
        const Operand& o = c.operands[i];
        if (o.constant) {
            continue;
        }
        std::vector<float> real;
        for (uint8_t v : q[i]) {
            real.push_back(static_cast<float>(o.scale * (v - o.zeroPoint)));
        }
        std::vector<uint8_t> fb(real.size() * sizeof(float));
        std::memcpy(fb.data(), real.data(), fb.size());
        floatFeeds.push_back(fb);
        byteFeeds.push_back(q[i]);
    }
    const auto f = test::RunBytes(build(false), floatFeeds, "node", 2);
    const auto b8 = test::RunBytes(build(true), byteFeeds, "node", 2);
    ASSERT_TRUE(f.created);
    ASSERT_EQ(f.runCode, 0);
    ASSERT_TRUE(b8.created) << "the 8-bit node was refused";
    ASSERT_EQ(b8.runCode, 0);
    ASSERT_EQ(b8.dims, f.dims);
    EXPECT_EQ(b8.dataType, DataType_DT_UINT8);
    const std::vector<float> real = test::AsFloats(f.bytes);
    // One byte per element on one side and one float on the other, so equal counts make the shared
    // index below valid.
    ASSERT_EQ(b8.bytes.size(), real.size());
    for (size_t i = 0; i < real.size(); ++i) {
        const double got = c.outScale * (b8.bytes[i] - c.outZeroPoint);
        // Results beyond the output's range are clamped by the 8-bit node.
        const double lo = c.outScale * (0 - c.outZeroPoint);
        // With scale 0.1 and zero point 128 the range is -12.8 to 12.7. The 5 by 5 add can reach
        // 0.05 * 135 + 0.04 * 155 = 12.95, which must be compared as 12.7.
        const double hi = c.outScale * (255 - c.outZeroPoint);
        const double want = std::fmin(hi, std::fmax(lo, static_cast<double>(real[i])));
        // The small excess over one step keeps floating-point error from failing a difference of
        // exactly one step.
        EXPECT_NEAR(got, want, c.outScale * 1.0001) << "at " << i;
    }
}

// axis is captured by value because the returned function runs later, when the model is being
// built.
test::AttrBuilder ConcatAxis(int axis) {
    return [axis](flatbuffers::FlatBufferBuilder& fbb) { return CreateConcat(fbb, axis).Union(); };
}

// The vector is created as an argument, so it is complete before the Reshape table is started;
// FlatBuffers does not allow one to be built inside the other. An extent of -1 is worked out from
// the rest: {-1, 6} on 12 values gives 2 by 6.
test::AttrBuilder ReshapeTo(std::vector<int64_t> shape) {
    return [shape](flatbuffers::FlatBufferBuilder& fbb) {
        return CreateReshape(fbb, 0, fbb.CreateVector(shape)).Union();
    };
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, QuantisedParity,
    ::testing::Values(
        // [5] goes to the first axis of extent 5: each row takes one value.
        ParityCase{"add_square_with_vector_constant", OpT_Add, nullptr, 0,
                   {Operand{{5, 5}, false, 0.05, 120}, Operand{{5}, true, 0.04, 100}}, {}, 0.1, 128},
        ParityCase{"add_same_shapes", OpT_Add, nullptr, 0,
                   {Operand{{2, 3, 4}, false, 0.05, 120}, Operand{{2, 3, 4}, false, 0.03, 90}}, {}, 0.08, 110},
        ParityCase{"add_broadcast_rows", OpT_Add, nullptr, 0,
                   {Operand{{3, 1, 4}, false, 0.05, 120}, Operand{{1, 2, 4}, false, 0.03, 90}}, {}, 0.08, 110},
        ParityCase{"add_per_channel_constant", OpT_Add, nullptr, 0,
                   {Operand{{1, 3, 2, 2}, false, 0.05, 120}, Operand{{3}, true, 0.04, 100}}, {}, 0.1, 128},
        ParityCase{"add_per_channel_constant_blocked", OpT_Add, nullptr, 0,
                   {Operand{{1, 5, 2, 2}, false, 0.05, 120, Format_NC4HW4}, Operand{{5}, true, 0.04, 100}}, {}, 0.1,
                   128},
        ParityCase{"add_blocked_inputs", OpT_Add, nullptr, 0,
                   {Operand{{1, 5, 2, 2}, false, 0.05, 120, Format_NC4HW4},
                    Operand{{1, 5, 2, 2}, false, 0.03, 90, Format_NC4HW4}},
                   {}, 0.08, 110},
        // Framework 4 numbers the axis as NHWC: 3 is the channel of NCHW inputs.
        ParityCase{"concat_nhwc_axis_on_nchw", OpT_Concat, ConcatAxis(3), 4,
                   {Operand{{1, 2, 2, 3}, false, 0.05, 120}, Operand{{1, 1, 2, 3}, false, 0.05, 120}}, {}, 0.05,
                   120},
        ParityCase{"concat_last_axis_rescaled", OpT_Concat, ConcatAxis(-1), 0,
                   {Operand{{2, 3}, false, 0.05, 120}, Operand{{2, 2}, false, 0.02, 60}}, {}, 0.05, 120},
        ParityCase{"concat_blocked_channels", OpT_Concat, ConcatAxis(1), 1,
                   {Operand{{1, 3, 2, 2}, false, 0.05, 120, Format_NC4HW4},
                    Operand{{1, 2, 2, 2}, false, 0.05, 120, Format_NC4HW4}},
                   {}, 0.05, 120},
        ParityCase{"reshape_by_attribute", OpT_Reshape, ReshapeTo({-1, 6}), 0,
                   {Operand{{2, 3, 2}, false, 0.05, 120}}, {}, 0.05, 120},
        // Without a shape in the table the second input gives it.
        ParityCase{"reshape_by_shape_input", OpT_Reshape, nullptr, 1, {Operand{{2, 3, 2}, false, 0.05, 120}},
                   {3, -1}, 0.05, 120}),
    [](const ::testing::TestParamInfo<ParityCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kernels_quantised_parity_test
}  // namespace tessaloom::predict
