// The kernel class the Conv2D and DepthwiseConv2D creators build for each
// kind of operator.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "flatbuffers/flatbuffers.h"
#include "predict/src/op/op_registry.h"
#include "predict/src/operator/cpu/common/winograd_utils.h"
#include "predict/src/operator/cpu/fp32/convolution_1x1.h"
#include "predict/src/operator/cpu/fp32/convolution_common.h"
#include "predict/src/operator/cpu/fp32/convolution_depthwise_fp32.h"
#include "predict/src/operator/cpu/fp32/convolution_winograd.h"

namespace tessaloom::predict {
namespace kernels_creator_choice_test {
namespace {

// Checks which kernel class a registered creator returns for a convolution or depthwise operator,
// without running the kernel. Each parameter row becomes a serialized operator definition plus
// matching tensors; the creator found in the registry turns these into an object whose dynamic
// type, and where needed its mode or unit, is compared with the expected kind. A separate test
// calls the Winograd helpers directly on tensors that carry shapes but no data.
enum class Kind { k1x1, kCommonGemm, kCommonWindow, kDw3x3, kDwGeneral, kConv3x3, kWinograd6, kWinograd4, kWinograd3 };

struct ChoiceCase {
    std::string name;
    bool depthwise;
    // ic is also used as the output channel count, and size and k each stand for both height and
    // width. Padding has no field because the test derives it from k.
    int ic, size, k, stride, dilation;
    Kind expected;
};

// GoogleTest picks up this overload and prints the case name in its messages instead of the raw
// bytes of the struct.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class CreatorChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(CreatorChoice, BuildsTheExpectedKernel) {
    const ChoiceCase c = GetParam();
    flatbuffers::FlatBufferBuilder fbb;
    // An odd k at stride 1 and dilation 1 keeps the size: k 5 gives pad 2, and 32 + 4 - 5 + 1 =
    // 32. An even k grows it by one: k 2 gives pad 1, and 20 + 2 - 2 + 1 = 21.
    const int pad = c.k / 2;
    // Union() erases the table type, so both branches yield the same offset type. The attribute
    // table must be finished before CreateOpDef starts, because FlatBuffers does not allow one
    // table to be built inside another.
    const auto attr = c.depthwise ? CreateDepthwiseConv2D(fbb, 0, c.ic, 1, c.k, c.k, c.stride, c.stride, 0, pad, pad,
                                                          pad, pad, c.dilation, c.dilation, false, 0)
                                        .Union()
                                  : CreateConv2D(fbb, 0, 1, c.ic, c.ic, c.k, c.k, c.stride, c.stride, 0, pad, pad,
                                                 pad, pad, c.dilation, c.dilation, false, 0)
                                        .Union();
    const OpT type = c.depthwise ? OpT_DepthwiseConv2D : OpT_Conv2D;
    const std::vector<uint32_t> in = {0, 1};
    const std::vector<uint32_t> out = {2};
    fbb.Finish(CreateOpDef(fbb, fbb.CreateString("conv"), 0, type, attr, fbb.CreateVector(in), fbb.CreateVector(out), 0));
    // def points into the builder's own buffer, so fbb has to stay alive and unchanged for as long
    // as the definition is read.
    const auto* def = flatbuffers::GetRoot<OpDef>(fbb.GetBufferPointer());

    Tensor input(DataType_DT_FLOAT, {1, c.ic, c.size, c.size}, Format_NC4HW4, nullptr);
    auto* weight = new Tensor(DataType_DT_FLOAT,
                              c.depthwise ? std::vector<int64_t>{1, c.ic, c.k, c.k}
                                          : std::vector<int64_t>{c.ic, c.ic, c.k, c.k},
                              Format_NCHW, nullptr);
    // Storage is allocated but the test writes no values into it, since the checks look at the
    // kernel's type and not at computed results.
    ASSERT_EQ(weight->MallocData(), 0);
    weight->SetRefCount(kConstRefCount);
    std::unique_ptr<Tensor> weightOwner(weight);
    // The output has an empty shape, so the creator cannot read a size from it. Cases that differ
    // only in size, such as three_by_three_small and three_by_three_large, have to be told apart
    // through the input shape and the attributes.
    Tensor output(DataType_DT_FLOAT, {}, Format_NC4HW4, nullptr);
    const std::vector<Tensor*> inputs = {&input, weight};
    const std::vector<Tensor*> outputs = {&output};
    Context base;
    base.threadNum = 1;
    InnerContext ctx(base);
    OpRegistry::GetInstance()->RegAllOps();
    OpCreator creator = OpRegistry::GetInstance()->GetOpCreator({CPU, type});
    ASSERT_NE(creator, nullptr);
    // Declared last, the kernel is destroyed first, while the tensors, the context and the
    // definition given to the creator still exist. Locals that a kernel may refer to belong above
    // this line.
    std::unique_ptr<OpBase> op(creator(inputs, outputs, *def, &ctx, {CPU, type}));
    ASSERT_NE(op, nullptr);
    switch (c.expected) {
        case Kind::k1x1:
            EXPECT_NE(dynamic_cast<Convolution1x1*>(op.get()), nullptr);
            break;
        case Kind::kCommonGemm:
        case Kind::kCommonWindow: {
            auto* common = dynamic_cast<ConvolutionCommon*>(op.get());
            ASSERT_NE(common, nullptr);
            // Both general kinds are the same class, so the cast cannot separate them and the mode
            // flag has to.
            EXPECT_EQ(common->UsesSlidingWindow(), c.expected == Kind::kCommonWindow);
            break;
        }
        case Kind::kConv3x3:
            EXPECT_NE(dynamic_cast<Convolution3x3*>(op.get()), nullptr);
            break;
        case Kind::kWinograd6:
        case Kind::kWinograd4:
        case Kind::kWinograd3: {
            auto* w = dynamic_cast<ConvolutionWinograd*>(op.get());
            ASSERT_NE(w, nullptr);
            const int unit = c.expected == Kind::kWinograd6 ? 6 : c.expected == Kind::kWinograd4 ? 4 : 3;
            EXPECT_EQ(w->OutputUnit(), unit);
            break;
        }
        case Kind::kDw3x3:
            EXPECT_NE(dynamic_cast<ConvolutionDepthwise3x3*>(op.get()), nullptr);
            break;
        case Kind::kDwGeneral:
            EXPECT_NE(dynamic_cast<ConvolutionDepthwise*>(op.get()), nullptr);
            // The first cast would also succeed for a 3x3 kernel if that class derives from the
            // general one, so the specialised type is ruled out explicitly.
            EXPECT_EQ(dynamic_cast<ConvolutionDepthwise3x3*>(op.get()), nullptr);
            break;
    }
}

// Several rows form pairs that change one factor. At stride 2 with a 3x3 kernel, size 13 gives (13
// + 2 - 3) / 2 + 1 = 7 and expects the sliding window, while size 32 gives 16 and expects the
// other mode; cutting the channels from 16 to 3 at size 32 brings the window back. The names
// become test name suffixes, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Choice, CreatorChoice,
    ::testing::Values(ChoiceCase{"pointwise", false, 16, 8, 1, 1, 1, Kind::k1x1},
                      ChoiceCase{"pointwise_strided", false, 16, 8, 1, 2, 1, Kind::k1x1},
                      ChoiceCase{"general_small_output", false, 16, 13, 3, 2, 1, Kind::kCommonWindow},
                      ChoiceCase{"general_few_channels", false, 3, 32, 3, 2, 1, Kind::kCommonWindow},
                      ChoiceCase{"general_gemm", false, 16, 32, 3, 2, 1, Kind::kCommonGemm},
                      ChoiceCase{"dilated_3x3", false, 16, 32, 3, 1, 2, Kind::kCommonGemm},
                      ChoiceCase{"five_by_five", false, 16, 32, 5, 1, 1, Kind::kWinograd4},
                      ChoiceCase{"three_by_three_small", false, 16, 4, 3, 1, 1, Kind::kConv3x3},
                      ChoiceCase{"three_by_three_large", false, 16, 30, 3, 1, 1, Kind::kWinograd6},
                      ChoiceCase{"two_by_two", false, 32, 20, 2, 1, 1, Kind::kWinograd3},
                      ChoiceCase{"five_by_five_tiny", false, 16, 2, 5, 1, 1, Kind::kCommonWindow},
                      ChoiceCase{"depthwise_3x3", true, 16, 16, 3, 1, 1, Kind::kDw3x3},
                      ChoiceCase{"depthwise_3x3_stride2", true, 16, 16, 3, 2, 1, Kind::kDwGeneral},
                      ChoiceCase{"depthwise_5x5", true, 16, 16, 5, 1, 1, Kind::kDwGeneral}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

TEST(WinogradCostModel, PicksTheUnitOfTheLargestGain) {
    // 32 -> 32 channels, 3x3: a 56x56 output on 2 threads prefers unit 6,
    // a 4x4 output only has unit 2.
    flatbuffers::FlatBufferBuilder fbb;
    const auto attr = CreateConv2D(fbb, 0, 1, 32, 32, 3, 3, 1, 1, 0, 1, 1, 1, 1, 1, 1, false, 0).Union();
    const std::vector<uint32_t> io = {0};
    fbb.Finish(CreateOpDef(fbb, fbb.CreateString("c"), 0, OpT_Conv2D, attr, fbb.CreateVector(io), fbb.CreateVector(io), 0));
    const auto* def = flatbuffers::GetRoot<OpDef>(fbb.GetBufferPointer());
    ASSERT_TRUE(WinogradUtils::IfUseWinograd(def->attr_as_Conv2D()));
    Tensor in(DataType_DT_FLOAT, {1, 32, 56, 56}, Format_NC4HW4, nullptr);
    Tensor big(DataType_DT_FLOAT, {1, 32, 56, 56}, Format_NC4HW4, nullptr);
    Tensor small(DataType_DT_FLOAT, {1, 32, 4, 4}, Format_NC4HW4, nullptr);
    // This call and the next differ only in the output tensor, so the move from 6 to 2 comes from
    // the output size alone.
    EXPECT_EQ(WinogradUtils::ChooseWinogradUnit(def, {&in}, {&big}, 2), 6);
    EXPECT_EQ(WinogradUtils::ChooseWinogradUnit(def, {&in}, {&small}, 2), 2);
    // With an empty input list the expected answer is -1, which is not a usable unit, so callers
    // have to check for it.
    EXPECT_EQ(WinogradUtils::ChooseWinogradUnit(def, {}, {&small}, 2), -1);
}

}  // namespace
}  // namespace kernels_creator_choice_test
}  // namespace tessaloom::predict
