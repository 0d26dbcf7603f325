// 8-bit add, concat and reshape through their creators.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "flatbuffers/flatbuffers.h"
#include "predict/src/operator/cpu/uint8/quant_elementwise.h"

namespace tessaloom::predict {
namespace kernels_quant_elementwise_test {
namespace {

// Serialises one operator of the given type with its attributes, so a creator can be called
// directly. Def() refers into `buffer` and must not outlive the fixture.
struct Fixture {
    std::vector<uint8_t> buffer;
    std::unique_ptr<InnerContext> ctx;

    template <typename AttrFn>
    Fixture(OpT type, AttrFn attr) {
        flatbuffers::FlatBufferBuilder fbb;
        // FlatBuffers cannot nest tables under construction, so the attribute table is finished
        // before the operator's own table is begun.
        const auto a = attr(fbb);
        const std::vector<uint32_t> io = {0};
        fbb.Finish(CreateOpDef(fbb, fbb.CreateString("q"), 0, type, a, fbb.CreateVector(io), fbb.CreateVector(io), 1));
        buffer.assign(fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize());
        Context base;
        base.threadNum = 1;
        ctx = std::make_unique<InnerContext>(base);
    }
    const OpDef& Def() const { return *flatbuffers::GetRoot<OpDef>(buffer.data()); }
};

// The tensor points at the caller's vector and does not copy it, so Detach has to run before the
// tensor is destroyed. A null `data` makes a tensor without storage, as used for outputs whose
// shape is still unknown.
std::unique_ptr<Tensor> Bytes(const std::vector<int64_t>& dims, double scale, int zp, std::vector<uint8_t>* data) {
    auto t = std::make_unique<Tensor>(DataType_DT_UINT8, dims, Format_NCHW, data != nullptr ? data->data() : nullptr);
    t->AddQuantParam({scale, zp, 8});
    return t;
}

void Detach(std::initializer_list<Tensor*> tensors) {
    for (Tensor* t : tensors) {
        t->SetData(nullptr);
    }
}

TEST(QuantAdd, SumIsWithinOneStepOfTheRealSum) {
    Fixture f(OpT_Add, [](flatbuffers::FlatBufferBuilder& fbb) { return CreateAdd(fbb).Union(); });
    std::mt19937 rng(3);
    std::vector<uint8_t> a(2 * 3 * 4 * 5), b(a.size()), out(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = static_cast<uint8_t>(rng());
        b[i] = static_cast<uint8_t>(rng());
    }
    auto ta = Bytes({2, 3, 4, 5}, 0.04, 100, &a);
    auto tb = Bytes({2, 3, 4, 5}, 0.07, 30, &b);
    // Starts without dims; the creator infers them, and only then is the output buffer attached.
    auto to = Bytes({}, 0.1, 120, nullptr);
    std::unique_ptr<OpBase> op(CreateQuantAdd({ta.get(), tb.get()}, {to.get()}, f.Def(), f.ctx.get(), {CPU, OpT_Add}));
    ASSERT_NE(op, nullptr);
    ASSERT_EQ(to->GetDims(), ta->GetDims());
    to->SetData(out.data());
    ASSERT_EQ(op->Execute({ta.get(), tb.get()}, {to.get()}), 0);
    for (size_t i = 0; i < a.size(); ++i) {
        const double real = 0.04 * (a[i] - 100) + 0.07 * (b[i] - 30);
        // The exact result before rounding, clamped to the byte range. With both inputs at 255 the
        // sum is 0.04 * 155 + 0.07 * 225 = 21.95, which maps to 339.5 and is clamped to 255. A
        // difference of one step is allowed for the kernel's own rounding.
        const double q = std::fmin(255.0, std::fmax(0.0, real / 0.1 + 120));
        EXPECT_NEAR(out[i], q, 1.0) << i;
    }
    Detach({ta.get(), tb.get(), to.get()});
}

TEST(QuantAdd, BroadcastsASingleChannelRow) {
    Fixture f(OpT_Add, [](flatbuffers::FlatBufferBuilder& fbb) { return CreateAdd(fbb).Union(); });
    // Scale 1 and zero point 0 throughout make this plain byte addition. The three values of `b`
    // are reused for each row, so the second row starts with 40 + 5 = 45.
    std::vector<uint8_t> a = {10, 20, 30, 40, 50, 60}, b = {5, 6, 7}, out(6);
    auto ta = Bytes({2, 3}, 1.0, 0, &a);
    auto tb = Bytes({3}, 1.0, 0, &b);
    auto to = Bytes({}, 1.0, 0, nullptr);
    std::unique_ptr<OpBase> op(CreateQuantAdd({ta.get(), tb.get()}, {to.get()}, f.Def(), f.ctx.get(), {CPU, OpT_Add}));
    ASSERT_NE(op, nullptr);
    ASSERT_EQ(to->GetDims(), (std::vector<int64_t>{2, 3}));
    to->SetData(out.data());
    ASSERT_EQ(op->Execute({ta.get(), tb.get()}, {to.get()}), 0);
    EXPECT_EQ(out, (std::vector<uint8_t>{15, 26, 37, 45, 56, 67}));
    Detach({ta.get(), tb.get(), to.get()});
}

TEST(QuantConcat, CopiesMatchingInputsAndRescalesOthers) {
    Fixture f(OpT_Concat, [](flatbuffers::FlatBufferBuilder& fbb) { return CreateConcat(fbb, 1, 2).Union(); });
    std::vector<uint8_t> a = {1, 2, 3, 4}, b = {10, 20, 30, 40, 50, 60}, out(10);
    // `a` has the output's scale and zero point, so its bytes must arrive unchanged. `b` differs
    // in both, so 60 becomes 0.5 * 50 = 25. Joining on axis 1 interleaves them: each output row is
    // two values of `a`, then three of `b`.
    auto ta = Bytes({2, 2}, 0.5, 0, &a);
    auto tb = Bytes({2, 3}, 0.25, 10, &b);
    auto to = Bytes({}, 0.5, 0, nullptr);
    std::unique_ptr<OpBase> op(CreateQuantConcat({ta.get(), tb.get()}, {to.get()}, f.Def(), f.ctx.get(),
                                                 {CPU, OpT_Concat}));
    ASSERT_NE(op, nullptr);
    ASSERT_EQ(to->GetDims(), (std::vector<int64_t>{2, 5}));
    to->SetData(out.data());
    ASSERT_EQ(op->Execute({ta.get(), tb.get()}, {to.get()}), 0);
    // b rescaled: round(0.5 * (x - 10)), halves away from zero.
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 0, 5, 10, 3, 4, 15, 20, 25}));
    Detach({ta.get(), tb.get(), to.get()});
}

// Found by fuzzing model files (fuzz/corpus/model/regress-concat-unusable-scale):
// an 8-bit concat whose output scale (7e-304) is 0 as a float rescaled its
// input by an infinite factor to NaN and converted that to a byte
// (undefined behaviour). Scales without a finite
// rescaling factor and zero points outside the byte range are refused when
// the operator is made, for the 8-bit add as well (which saturates a
// factor beyond a float).
TEST(QuantConcat, ScalesWithoutARescalingFactorAreRefused) {
    struct Case {
        const char* what;
        double inScale;
        int inZp;
        double outScale;
        int outZp;
        // The add saturates a factor beyond a float instead.
        bool addRefuses = true;
    };
    // Scale 1e-40 is still nonzero as a float, but 0.5 / 1e-40 = 5e39 exceeds the largest float,
    // about 3.4e38. In the 1e30 case both scales are ordinary floats and only their quotient,
    // 1e60, is too large; it is the one row the add accepts. The lowest int is written as a
    // subtraction because 2147483648 does not fit an int.
    const Case cases[] = {{"NaN input scale", std::nan(""), 0, 0.5, 0},
                          {"infinite input scale", INFINITY, 0, 0.5, 0},
                          {"NaN output scale", 0.5, 0, std::nan(""), 0},
                          {"denormal output scale", 0.5, 0, 1e-40, 0},
                          {"output scale below a float", 0.5, 0, 7.29e-304, 10},
                          {"zero input scale", 0.0, 0, 0.5, 0},
                          {"factor beyond a float", 1e30, 0, 1e-30, 0, false},
                          {"zero point below the bytes", 0.5, -2147483647 - 1, 0.5, 0},
                          {"zero point above the bytes", 0.5, 0, 0.5, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture concat(OpT_Concat, [](flatbuffers::FlatBufferBuilder& fbb) { return CreateConcat(fbb, 1, 2).Union(); });
        std::vector<uint8_t> a = {1, 2, 3, 4}, b = {10, 20, 30, 40};
        // The first input is always usable, so a refusal comes from the second input or the
        // output.
        auto ta = Bytes({2, 2}, 0.5, 0, &a);
        auto tb = Bytes({2, 2}, c.inScale, c.inZp, &b);
        auto to = Bytes({}, c.outScale, c.outZp, nullptr);
        // Run-time inputs: nothing is folded while the shape is inferred.
        ta->SetData(nullptr);
        tb->SetData(nullptr);
        std::unique_ptr<OpBase> op(
            CreateQuantConcat({ta.get(), tb.get()}, {to.get()}, concat.Def(), concat.ctx.get(), {CPU, OpT_Concat}));
        EXPECT_EQ(op, nullptr);
        Fixture add(OpT_Add, [](flatbuffers::FlatBufferBuilder& fbb) { return CreateAdd(fbb).Union(); });
        // The add gets an output tensor of its own, so nothing the concat creator did to `to` can
        // affect it.
        auto sum = Bytes({}, c.outScale, c.outZp, nullptr);
        std::unique_ptr<OpBase> adder(
            CreateQuantAdd({ta.get(), tb.get()}, {sum.get()}, add.Def(), add.ctx.get(), {CPU, OpT_Add}));
        EXPECT_EQ(adder == nullptr, c.addRefuses);
    }
}

// Found by fuzzing model files (fuzz/corpus/model/regress-concat-empty-extent):
// inputs {50331649, 0, 2, 2} gave an empty output, and the copy loop still
// walked the 5e7 outer steps, each reading the shapes anew (38 s under the
// sanitizers). Nothing is walked for an empty output, at 2^40 steps either.
TEST(QuantConcat, EmptyInputsWithHugeExtentsFinishAtOnce) {
    Fixture f(OpT_Concat, [](flatbuffers::FlatBufferBuilder& fbb) { return CreateConcat(fbb, 1, 2).Union(); });
    const std::vector<int64_t> dims = {int64_t{1} << 40, 0, 2, 2};
    auto ta = Bytes(dims, 0.5, 10, nullptr);
    // Its scale differs from the output's while the first input's matches, so both the copied and
    // the rescaled kind of input are present.
    auto tb = Bytes(dims, 0.25, 10, nullptr);
    auto to = Bytes({}, 0.5, 10, nullptr);
    std::unique_ptr<OpBase> op(
        CreateQuantConcat({ta.get(), tb.get()}, {to.get()}, f.Def(), f.ctx.get(), {CPU, OpT_Concat}));
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(to->GetDims(), dims);
    // With a zero extent there are no elements, so single bytes are enough to give the tensors
    // non-null data.
    uint8_t one = 0, two = 0, three = 0;
    ta->SetData(&one);
    tb->SetData(&two);
    to->SetData(&three);
    EXPECT_EQ(op->Execute({ta.get(), tb.get()}, {to.get()}), 0);
    Detach({ta.get(), tb.get(), to.get()});
}

TEST(QuantReshape, CopiesBytesUnderTheInferredShape) {
    Fixture f(OpT_Reshape, [](flatbuffers::FlatBufferBuilder& fbb) {
        // -1 stands for the extent left over: 6 elements over 3 rows give 2 columns. Input and
        // output share one quantisation, so the bytes must come through unchanged.
        const std::vector<int64_t> shape = {3, -1};
        return CreateReshape(fbb, 0, fbb.CreateVector(shape)).Union();
    });
    std::vector<uint8_t> a = {1, 2, 3, 4, 5, 6}, out(6);
    auto ta = Bytes({1, 6}, 1.0, 0, &a);
    auto to = Bytes({}, 1.0, 0, nullptr);
    std::unique_ptr<OpBase> op(CreateQuantReshape({ta.get()}, {to.get()}, f.Def(), f.ctx.get(), {CPU, OpT_Reshape}));
    ASSERT_NE(op, nullptr);
    ASSERT_EQ(to->GetDims(), (std::vector<int64_t>{3, 2}));
    to->SetData(out.data());
    ASSERT_EQ(op->Execute({ta.get()}, {to.get()}), 0);
    EXPECT_EQ(out, a);
    Detach({ta.get(), to.get()});
}

}  // namespace
}  // namespace kernels_quant_elementwise_test
}  // namespace tessaloom::predict
