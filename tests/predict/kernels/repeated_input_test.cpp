// Operators that list one tensor twice (Concat(x, x), Add(x, x), ...),
// float and 8-bit, on planar and channel-blocked inputs, through sessions.
// The layout steps once converted such a tensor twice and released its own
// buffer on the way back (a double free under the sanitizers).
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "predict/kernels/kernel_test_util.h"

namespace tessaloom::predict {
namespace kernels_repeated_input_test {
namespace {

using test::ModelBuilder;

// How the expected output follows from the single input: its values twice in a row, each value
// doubled, or the values unchanged, as for the maximum of a value and itself.
enum class Rule { kConcat, kSum, kSame };

struct RepeatCase {
    std::string name;
    OpT type;
    DataType dataType;
    // Separate from dataType because a uint8 tensor can also go through without scale or zero
    // point, as in the uint8 maximum case.
    bool quantised;
    Format layout;
    Rule rule;
};

void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.name; }

class RepeatedInput : public ::testing::TestWithParam<RepeatCase> {};

// With these numbers the 8-bit sum is exact: 2 * 0.5 / 1.0 = 1, so byte v gives v - 10 + 20. Byte
// 30 means 10.0, the sum is 20.0 and the output byte is 40.
constexpr double kInScale = 0.5;
constexpr int kInZp = 10;
constexpr double kSumScale = 1.0;
constexpr int kSumZp = 20;

// The graph has one input x, and its only node lists x twice. The expected values are worked out
// from that one feed according to the rule.
TEST_P(RepeatedInput, EachOccurrenceReadsTheSameValues) {
    const RepeatCase c = GetParam();
    const std::vector<int32_t> dims = {1, 3, 2, 2};
    const bool bytes = c.dataType == DataType_DT_UINT8;
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t x = b.AddInput(dims, c.dataType, c.layout);
    const uint32_t y = b.AddTensor(c.dataType);
    if (c.quantised) {
        b.Current().tensors->at(x).quant = {{kInScale, kInZp, 8}};
        // Apart from the sum, the output keeps the input's scale and zero point, so bytes should
        // pass through unchanged and can be compared without tolerance.
        b.Current().tensors->at(y).quant = {c.rule == Rule::kSum ? test::QuantSpec{kSumScale, kSumZp, 8}
                                                                 : test::QuantSpec{kInScale, kInZp, 8}};
    }
    // Stays empty for Add and Maximum, which are built without an attribute table.
    test::AttrBuilder attr;
    if (c.type == OpT_Concat) {
        // Axis 1 joins the channels. Three channels do not fill a block of four, so in the blocked
        // layout the second copy has to start inside the first block and cannot simply follow it.
        attr = [](flatbuffers::FlatBufferBuilder& fbb) { return CreateConcat(fbb, 1).Union(); };
    } else if (c.type == OpT_Eltwise) {
        attr = [](flatbuffers::FlatBufferBuilder& fbb) { return CreateEltwise(fbb, 1).Union(); };
    }
    b.AddOp("op", c.type, {x, x}, {y}, 0, attr);
    b.Current().nodes->back().quantType = c.quantised ? 1 : 0;
    b.MarkOutput(y);

    std::vector<float> values(12);
    std::vector<uint8_t> feed;
    for (int i = 0; i < 12; ++i) {
        // Bytes run from 30 to 107, so the largest sum is 117 and nothing is clamped. The floats
        // are multiples of 0.5 from -2.0 to 3.5; they and their doubles are exact, which is what
        // allows a tolerance of 0.
        values[i] = bytes ? static_cast<float>(i * 7 + 30) : static_cast<float>(i) * 0.5f - 2.0f;
        if (bytes) {
            feed.push_back(static_cast<uint8_t>(values[i]));
        }
    }
    if (!bytes) {
        feed.resize(values.size() * sizeof(float));
        std::memcpy(feed.data(), values.data(), feed.size());
    }
    // The same model has to give the full result a second time, after the first run has finished
    // with its buffers.
    for (int run = 0; run < 2; ++run) {
        const auto r = test::RunBytes(b, {feed}, "op", 2);
        ASSERT_TRUE(r.created);
        ASSERT_EQ(r.runCode, 0);
        std::vector<float> got;
        if (bytes) {
            // Bytes are compared as stored and are not turned back into real values, so expected
            // holds byte values for the uint8 cases.
            got.assign(r.bytes.begin(), r.bytes.end());
        } else {
            got = test::AsFloats(r.bytes);
        }
        std::vector<float> expected;
        if (c.rule == Rule::kConcat) {
            ASSERT_EQ(r.dims, (std::vector<int64_t>{1, 6, 2, 2}));
            expected = values;
            // With a batch of 1, channels are the outermost planar dimension, so joining along
            // them is a plain append.
            expected.insert(expected.end(), values.begin(), values.end());
        } else {
            ASSERT_EQ(r.dims, (std::vector<int64_t>{1, 3, 2, 2}));
            for (float v : values) {
                if (c.rule == Rule::kSame) {
                    expected.push_back(v);
                } else if (c.quantised) {
                    expected.push_back(static_cast<float>(
                        std::round(2.0 * kInScale * (v - kInZp) / kSumScale) + kSumZp));
                } else {
                    expected.push_back(2 * v);
                }
            }
        }
        // Checked before the loop, which uses the size of got to index expected.
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            // Within one quantisation step for the 8-bit add.
            EXPECT_NEAR(got[i], expected[i], c.quantised && c.rule == Rule::kSum ? 1.0 : 0.0) << "at " << i;
        }
    }
}

// Concat and Add run as float and as 8-bit, each on blocked and planar input, which separates a
// layout problem from one in the kernel. Eltwise covers float only.
INSTANTIATE_TEST_SUITE_P(
    Ops, RepeatedInput,
    ::testing::Values(
        RepeatCase{"concat_float_blocked", OpT_Concat, DataType_DT_FLOAT, false, Format_NC4HW4, Rule::kConcat},
        RepeatCase{"concat_float_planar", OpT_Concat, DataType_DT_FLOAT, false, Format_NCHW, Rule::kConcat},
        RepeatCase{"concat_uint8_blocked", OpT_Concat, DataType_DT_UINT8, true, Format_NC4HW4, Rule::kConcat},
        RepeatCase{"concat_uint8_planar", OpT_Concat, DataType_DT_UINT8, true, Format_NCHW, Rule::kConcat},
        RepeatCase{"add_float_blocked", OpT_Add, DataType_DT_FLOAT, false, Format_NC4HW4, Rule::kSum},
        RepeatCase{"add_float_planar", OpT_Add, DataType_DT_FLOAT, false, Format_NCHW, Rule::kSum},
        RepeatCase{"add_uint8_blocked", OpT_Add, DataType_DT_UINT8, true, Format_NC4HW4, Rule::kSum},
        RepeatCase{"add_uint8_planar", OpT_Add, DataType_DT_UINT8, true, Format_NCHW, Rule::kSum},
        RepeatCase{"eltwise_float_blocked", OpT_Eltwise, DataType_DT_FLOAT, false, Format_NC4HW4, Rule::kSum},
        RepeatCase{"eltwise_float_planar", OpT_Eltwise, DataType_DT_FLOAT, false, Format_NCHW, Rule::kSum},
        RepeatCase{"maximum_float_blocked", OpT_Maximum, DataType_DT_FLOAT, false, Format_NC4HW4, Rule::kSame},
        RepeatCase{"maximum_uint8_blocked", OpT_Maximum, DataType_DT_UINT8, false, Format_NC4HW4, Rule::kSame}),
    [](const ::testing::TestParamInfo<RepeatCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kernels_repeated_input_test
}  // namespace tessaloom::predict
