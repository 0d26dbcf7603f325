/*
 * Builds activation, leaky ReLU, PReLU and softmax nodes through Create and compares their output
 * with scalar formulas or hand-worked values. A computing test creates its input, creates the
 * operator, which gives the empty output its shape, and only then allocates the output and
 * executes. Blocked layouts are packed on the way in and unpacked on the way out, so that the
 * comparison works on plain element order. The other tests check which types, attributes and
 * shapes are refused at creation or on re-sizing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "predict/elementwise/op_test_util.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/creator/activation.h"

namespace tessaloom::predict::test {
namespace elementwise_activation_test {
namespace {

// The type is captured by value because the returned function runs after this call has ended and
// its parameter is gone.
AttrFn ActivationAttr(int type) {
    return [type](flatbuffers::FlatBufferBuilder& fbb) {
        return CreateActivation(fbb, static_cast<uint8_t>(type)).Union();
    };
}

// One activation under test: type is the raw number stored in the node's attribute, f the scalar
// reference. A tolerance of 0 demands the exact float, which the purely clamping functions can
// meet.
struct ActCase {
    std::string name;
    int type;
    std::function<float(float)> f;
    float tolerance;
};

// GoogleTest finds this overload by argument lookup and prints the name in failures instead of the
// raw bytes of the struct.
void PrintTo(const ActCase& c, std::ostream* os) { *os << c.name; }

const ActCase kActCases[] = {
    {"Relu", 1, [](float x) { return x > 0 ? x : 0.0f; }, 0.0f},
    {"Sigmoid", 2, [](float x) { return 1.0f / (1.0f + std::exp(-x)); }, 1e-6f},
    {"Relu6", 3, [](float x) { return std::min(std::max(x, 0.0f), 6.0f); }, 0.0f},
    {"Tanh", 10, [](float x) { return std::tanh(x); }, 2e-6f},
    {"Hswish", 12, [](float x) { return x * std::min(std::max(x + 3, 0.0f), 6.0f) / 6.0f; }, 1e-6f},
    {"Hsigmoid", 13, [](float x) { return std::min(std::max(0.5f * x + 0.5f, 0.0f), 1.0f); }, 0.0f},
};

struct LayoutCase {
    std::string name;
    std::vector<int64_t> dims;
    Format format;
    int threads;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

// Tiny has fewer elements than threads, so some tasks may have nothing to do. Blocked has 6
// channels, so its second block of four is only half used and padding lanes come into play.
const LayoutCase kLayouts[] = {
    {"Tiny", {3}, Format_NCHW, 4},
    {"Nchw", {1, 3, 5, 7}, Format_NCHW, 3},
    {"Nhwc", {1, 5, 7, 3}, Format_NHWC, 2},
    {"Blocked", {1, 6, 5, 5}, Format_NC4HW4, 4},
    {"Rank2", {7, 9}, Format_NCHW, 1},
};

// Combining six activations with five layouts gives 30 tests.
class ActivationTest : public ::testing::TestWithParam<std::tuple<ActCase, LayoutCase>> {};

TEST_P(ActivationTest, MatchesReference) {
    const auto& [act, layout] = GetParam();
    int64_t n = 1;
    for (int64_t d : layout.dims) {
        n *= d;
    }
    auto values = RandomFloats(static_cast<size_t>(n), -8.0f, 8.0f, 11);
    // The input gets its shape but no data here, so the operator is created for a variable input;
    // the values follow after creation.
    auto in = MakeFloat(layout.dims, {}, layout.format);
    auto out = EmptyTensor();
    OpDefSetup setup;
    setup.attr = ActivationAttr(act.type);
    auto op = Create(OpT_Activation, setup, {in.get()}, {out.get()}, layout.threads);
    ASSERT_NE(op, nullptr);
    const bool blocked = layout.format == Format_NC4HW4;
    Fill(in.get(), blocked ? PackC4(values, layout.dims) : values);
    // The output starts empty and can be allocated only now, after Create has worked out its
    // shape.
    out->MallocData(nullptr);
    ASSERT_EQ(op->Execute({in.get()}, {out.get()}), 0);
    auto got = Values<float>(out.get());
    if (blocked) {
        // Unpacking drops the padding lanes, so the size matches again: 6 channels of 25 values
        // give 150, although the blocks have room for 8 channels.
        got = UnpackC4(got, layout.dims);
    }
    ASSERT_EQ(got.size(), values.size());
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_NEAR(got[i], act.f(values[i]), act.tolerance) << i << " x=" << values[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ActivationTest, ::testing::Combine(::testing::ValuesIn(kActCases),
                                                                     ::testing::ValuesIn(kLayouts)),
                         [](const auto& info) {
                             // The generated name must be unique and made of letters, digits and
                             // underscores, for example Relu6_Blocked.
                             return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
                         });

// Runs one activation over x as a one-dimensional tensor and returns the output. A refused
// creation gives an empty vector.
std::vector<float> RunActivation(int type, const std::vector<float>& x, int threads = 2) {
    auto in = MakeFloat({static_cast<int64_t>(x.size())});
    auto out = EmptyTensor();
    OpDefSetup setup;
    setup.attr = ActivationAttr(type);
    auto op = Create(OpT_Activation, setup, {in.get()}, {out.get()}, threads);
    if (op == nullptr) {
        return {};
    }
    Fill(in.get(), x);
    out->MallocData(nullptr);
    EXPECT_EQ(op->Execute({in.get()}, {out.get()}), 0);
    return Values<float>(out.get());
}

TEST(ActivationEdges, ExtremesSignsAndNaN) {
    const float nan = std::nanf("");
    // The result for -2 is negative zero: it compares equal to 0 but has its sign bit set. NaN
    // passes through this kernel.
    const auto relu = RunActivation(1, {-2.0f, nan, 3.0f});
    EXPECT_TRUE(std::signbit(relu[0]));
    EXPECT_EQ(relu[0], 0.0f);
    EXPECT_TRUE(std::isnan(relu[1]));
    EXPECT_EQ(relu[2], 3.0f);
    // The sigmoid input is held at -87 from below: -1000 gives 1 / (1 + e^87), about 1.6e-38, and
    // not zero. At 87 and above the result is exactly 1 in float.
    const auto sig = RunActivation(2, {87.0f, 100.0f, -87.0f, -1000.0f});
    EXPECT_EQ(sig[0], 1.0f);
    EXPECT_EQ(sig[1], 1.0f);
    EXPECT_GT(sig[2], 0.0f);
    EXPECT_NEAR(sig[3], 1.0f / (1.0f + std::exp(87.0f)), 1e-39f);
    EXPECT_GT(sig[3], 0.0f);
    // From 10 outwards tanh must be exactly 1 or -1, with no tolerance.
    const auto th = RunActivation(10, {10.0f, 50.0f, -10.0f, -50.0f});
    EXPECT_EQ(th, (std::vector<float>{1, 1, -1, -1}));
    // Unlike Relu above, Relu6 turns NaN into its upper bound.
    EXPECT_EQ(RunActivation(3, {nan})[0], 6.0f);
    // More tasks than elements: every element still written once.
    EXPECT_EQ(RunActivation(3, {-1.0f, 7.0f}, 4), (std::vector<float>{0.0f, 6.0f}));
}

TEST(ActivationCreation, RefusesWhatItCannotCompute) {
    auto in = MakeFloat({4});
    auto out = EmptyTensor();
    // None of these numbers is among the types in kActCases, so no kernel may be built for them.
    for (int type : {0, 4, 11}) {
        OpDefSetup setup;
        setup.attr = ActivationAttr(type);
        EXPECT_EQ(Create(OpT_Activation, setup, {in.get()}, {out.get()}), nullptr) << type;
    }
    OpDefSetup none;
    // Without an attribute the node does not say which activation it is, so creation has to fail.
    none.withAttr = false;
    EXPECT_EQ(Create(OpT_Activation, none, {in.get()}, {out.get()}), nullptr);
    auto bytes = MakeTensor<uint8_t>(DataType_DT_UINT8, {4}, {});
    OpDefSetup relu6;
    relu6.attr = ActivationAttr(3);
    EXPECT_EQ(Create(OpT_Activation, relu6, {bytes.get()}, {out.get()}), nullptr);
    // A quantised ReLU6 node with float data is the float kernel.
    relu6.quantType = 1;
    EXPECT_NE(Create(OpT_Activation, relu6, {in.get()}, {out.get()}), nullptr);
    // Byte data is refused for ReLU6 whether quantType is 1 or left at its default.
    EXPECT_EQ(Create(OpT_Activation, relu6, {bytes.get()}, {out.get()}), nullptr);
    OpDefSetup two;
    two.attr = ActivationAttr(2);
    two.inputs = 2;
    // An activation takes one input; a second one is refused even when the node declares two.
    EXPECT_EQ(Create(OpT_Activation, two, {in.get(), in.get()}, {out.get()}), nullptr);
}

TEST(LeakyRelu, SlopeForNegativesAndTail) {
    OpDefSetup setup;
    setup.attr = [](flatbuffers::FlatBufferBuilder& fbb) { return CreateLeakyReLU(fbb, 0.25f).Union(); };
    // Eleven elements divide evenly by neither 3 nor 8, so the tasks get uneven shares.
    for (int threads : {1, 3, 8}) {
        auto in = MakeFloat({11});
        auto out = EmptyTensor();
        auto op = Create(OpT_LeakyReLU, setup, {in.get()}, {out.get()}, threads);
        ASSERT_NE(op, nullptr);
        std::vector<float> x(11);
        for (int i = 0; i < 11; ++i) {
            x[i] = static_cast<float>(i - 5);
        }
        Fill(in.get(), x);
        out->MallocData(nullptr);
        ASSERT_EQ(op->Execute({in.get()}, {out.get()}), 0);
        const auto got = Values<float>(out.get());
        for (int i = 0; i < 11; ++i) {
            // Inputs run from -5 to 5, and quarters of whole numbers are exact in float, so
            // equality holds: -5 becomes -1.25.
            EXPECT_EQ(got[i], x[i] > 0 ? x[i] : 0.25f * x[i]) << threads << " " << i;
        }
    }
    auto ints = MakeTensor<int32_t>(DataType_DT_INT32, {4}, {});
    auto out = EmptyTensor();
    EXPECT_EQ(Create(OpT_LeakyReLU, setup, {ints.get()}, {out.get()}), nullptr);
}

TEST(PRelu, PerChannelSlopesInEveryLayout) {
    // channelAxis is an index into dims. For NC4HW4 the dims are still listed as batch, channels,
    // height, width, so it is 1 there as for NCHW.
    struct Case {
        std::vector<int64_t> dims;
        Format format;
        int channelAxis;
    };
    const Case cases[] = {
        {{1, 6, 3, 3}, Format_NC4HW4, 1},
        {{2, 5, 2, 3}, Format_NCHW, 1},
        {{1, 2, 3, 5}, Format_NHWC, 3},
        {{4, 7}, Format_NCHW, 1},
    };
    for (const Case& c : cases) {
        const int64_t channels = c.dims[static_cast<size_t>(c.channelAxis)];
        std::vector<float> slopes(static_cast<size_t>(channels));
        for (size_t i = 0; i < slopes.size(); ++i) {
            // Each channel gets a different slope, 0.1, 0.2 and so on, so that using the wrong
            // channel shows up.
            slopes[i] = 0.1f * static_cast<float>(i + 1);
        }
        int64_t n = 1;
        for (int64_t d : c.dims) {
            n *= d;
        }
        auto in = MakeFloat(c.dims, {}, c.format);
        // The slopes carry their data from the start, so they are constant when the operator is
        // created.
        auto s = MakeFloat({channels}, slopes);
        auto out = EmptyTensor();
        auto op = Create(OpT_CaffePReLU, {}, {in.get(), s.get()}, {out.get()}, 3);
        ASSERT_NE(op, nullptr);
        const auto x = RandomFloats(static_cast<size_t>(n), -1, 1, 9);
        const bool blocked = c.format == Format_NC4HW4;
        Fill(in.get(), blocked ? PackC4(x, c.dims) : x);
        out->MallocData(nullptr);
        ASSERT_EQ(op->Execute({in.get(), s.get()}, {out.get()}), 0);
        auto got = Values<float>(out.get());
        if (blocked) {
            got = UnpackC4(got, c.dims);
        }
        // inner is the number of elements between two steps of the channel axis. For {2, 5, 2, 3}
        // it is 6, so element 37 has channel (37 / 6) % 5 = 1 and slope 0.2.
        int64_t inner = 1;
        for (size_t k = static_cast<size_t>(c.channelAxis) + 1; k < c.dims.size(); ++k) {
            inner *= c.dims[k];
        }
        for (size_t i = 0; i < x.size(); ++i) {
            const float slope = slopes[static_cast<size_t>((static_cast<int64_t>(i) / inner) % channels)];
            ASSERT_FLOAT_EQ(got[i], x[i] > 0 ? x[i] : slope * x[i]) << i;
        }
    }
    // Fewer slopes than channels would be read past their end.
    auto in = MakeFloat({1, 6, 2, 2});
    auto s = MakeFloat({3}, {1, 2, 3});
    auto out = EmptyTensor();
    EXPECT_EQ(Create(OpT_CaffePReLU, {}, {in.get(), s.get()}, {out.get()}), nullptr);
}

}  // namespace
}  // namespace elementwise_activation_test
}  // namespace tessaloom::predict::test

namespace tessaloom::predict::test {
namespace elementwise_activation_test {
namespace {

// Quantised nodes go to the 8-bit kernels; without them linked there is
// nothing to build, and the float kernels are not used instead.
TEST(QuantisedHandOver, SoftmaxAndActivationsWithoutEightBitKernels) {
    auto in = MakeTensor<uint8_t>(DataType_DT_UINT8, {1, 4}, {});
    auto out = EmptyTensor(DataType_DT_UINT8);
    OpDefSetup softmax;
    softmax.quantType = 3;
    softmax.attr = [](flatbuffers::FlatBufferBuilder& fbb) { return CreateSoftMax(fbb, 1).Union(); };
    // The address is null when no definition of the function was linked in. With the 8-bit kernels
    // present, this expectation is skipped.
    if (&CreateQuantSoftMax == nullptr) {
        EXPECT_EQ(Create(OpT_SoftMax, softmax, {in.get()}, {out.get()}), nullptr);
    }
    for (int type : {2, 12, 13}) {
        OpDefSetup act;
        act.quantType = 1;
        act.attr = ActivationAttr(type);
        // All three creators must be absent, since the loop covers the activations of each of
        // them.
        if (&CreateQuantSigmoid == nullptr && &CreateQuantHswish == nullptr && &CreateQuantHsigmoid == nullptr) {
            EXPECT_EQ(Create(OpT_Activation, act, {in.get()}, {out.get()}), nullptr) << type;
        }
    }
    // Quantisation type 2 is a float node: the float softmax is built.
    auto f = MakeFloat({1, 4});
    // Only the quantisation type changes; the attribute with axis 1 stays in place from above.
    softmax.quantType = 2;
    EXPECT_NE(Create(OpT_SoftMax, softmax, {f.get()}, {out.get()}), nullptr);
}

}  // namespace
}  // namespace elementwise_activation_test
}  // namespace tessaloom::predict::test

namespace tessaloom::predict::test {
namespace elementwise_activation_test {
namespace {

TEST(ActivationReSize, AShapeTheOperatorRefusesIsReported) {
    // Re-sizing used to drop the operator's refusal and report success; the
    // next run then read slopes or an axis that were never set up.
    auto in = MakeFloat({1, 3, 2, 2});
    auto s = MakeFloat({3}, {0.5f, 0.25f, 0.125f});
    auto out = EmptyTensor();
    auto prelu = Create(OpT_CaffePReLU, {}, {in.get(), s.get()}, {out.get()});
    ASSERT_NE(prelu, nullptr);
    in->SetDims({1, 6, 2, 2});  // more channels than slopes
    EXPECT_NE(prelu->ReSize({in.get(), s.get()}, {out.get()}), 0);
    in->SetDims({1, 3, 1, 1});
    // InferShape has to come first, as it updates the output's shape that ReSize then works with.
    // This also shows that the earlier refusal does not spoil the operator.
    ASSERT_EQ(prelu->InferShape({in.get(), s.get()}, {out.get()}), 0);
    ASSERT_EQ(prelu->ReSize({in.get(), s.get()}, {out.get()}), 0);
    Fill(in.get(), std::vector<float>{-2, -4, 8});
    out->MallocData(nullptr);
    ASSERT_EQ(prelu->Execute({in.get(), s.get()}, {out.get()}), 0);
    // One element per channel: -2 * 0.5 and -4 * 0.25 are both -1, and the positive 8 passes
    // unchanged.
    EXPECT_EQ(Values<float>(out.get()), (std::vector<float>{-1, -1, 8}));

    auto x = MakeFloat({2, 4});
    auto y = EmptyTensor();
    OpDefSetup last;
    last.attr = [](flatbuffers::FlatBufferBuilder& fbb) { return CreateSoftMax(fbb, 1).Union(); };
    auto softmax = Create(OpT_SoftMax, last, {x.get()}, {y.get()});
    ASSERT_NE(softmax, nullptr);
    x->SetDims({8});  // axis 1 no longer exists
    // ReSize is called without InferShape, so it must detect by itself that the axis is out of
    // range.
    EXPECT_NE(softmax->ReSize({x.get()}, {y.get()}), 0);
}

}  // namespace
}  // namespace elementwise_activation_test
}  // namespace tessaloom::predict::test
