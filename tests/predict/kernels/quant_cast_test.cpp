// Quantisation and dequantisation casts through a session.
#include <gtest/gtest.h>

#include <cmath>

#include "predict/kernels/kernel_test_util.h"

namespace tessaloom::predict {
namespace kernels_quant_cast_test {
namespace {

using test::ModelBuilder;

// Scale 0.5 with zero point 10 can represent -5.0 to 122.5, so -100 and 1000 come back as those
// two limits. The other inputs fall on, between and exactly halfway between steps.
TEST(QuantDTypeCast, FloatToBytesAndBackRoundsAndClamps) {
    const double scale = 0.5;
    const int zp = 10;
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t x = b.AddInput({1, 2, 2, 2});
    b.Current().tensors->at(x).quant = {{scale, zp, 8}};
    const uint32_t q = b.AddTensor(DataType_DT_UINT8);
    b.Current().tensors->at(q).quant = {{scale, zp, 8}};
    const uint32_t y = b.AddTensor();
    b.AddOp("quant", OpT_QuantDTypeCast, {x}, {q}, 0,
            [](flatbuffers::FlatBufferBuilder& fbb) { return CreateQuantDTypeCast(fbb, 0, 4).Union(); });
    b.AddOp("dequant", OpT_QuantDTypeCast, {q}, {y}, 0,
            [](flatbuffers::FlatBufferBuilder& fbb) { return CreateQuantDTypeCast(fbb, 4, 0).Union(); });
    b.MarkOutput(y);
    const std::vector<float> in = {0.0f, 0.25f, -0.25f, 1.3f, -100.0f, 1000.0f, 3.7f, -4.9f};
    const auto r = test::RunSingleInput(b, in, "dequant", 2);
    ASSERT_TRUE(r.created);
    ASSERT_EQ(r.runCode, 0);
    ASSERT_EQ(r.values.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        const float clamped = std::fmin(std::fmax(in[i], static_cast<float>(-scale * zp)),
                                        static_cast<float>(scale * (255 - zp)));
        // 1.3 gives 12.6, stored as 13 and read back as 1.5. The halves go up: 0.25 gives 10.5,
        // then 11 and 0.5, while -0.25 gives 9.5, then 10 and 0.
        const float q8 = std::round(clamped / static_cast<float>(scale) + zp);
        EXPECT_FLOAT_EQ(r.values[i], static_cast<float>(scale * (q8 - zp))) << "value " << in[i];
    }
}

TEST(QuantDTypeCast, InputTypeOtherThanTheTableIsRefused) {
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t x = b.AddInput({1, 4});
    const uint32_t y = b.AddTensor();
    b.AddOp("dequant", OpT_QuantDTypeCast, {x}, {y}, 0,
            [](flatbuffers::FlatBufferBuilder& fbb) { return CreateQuantDTypeCast(fbb, 4, 0).Union(); });
    b.MarkOutput(y);
    // `created` is the field to check: the mismatch between the float input and the cast's source
    // type is caught while the session is made, before any run.
    EXPECT_FALSE(test::RunSingleInput(b, std::vector<float>(4, 1.0f), "dequant", 1).created);
}

}  // namespace
}  // namespace kernels_quant_cast_test
}  // namespace tessaloom::predict
