/*
 * Pins the layout that the generated tables expect of a model file: which field id each accessor
 * reads, what it answers when the field is absent, and which numbers and names the operator types
 * have. RawTable writes one value by id without any generated builder, Root views those bytes as a
 * table, and a FieldCase wraps both with the comparison so that one parameterised test can run
 * them. The defaults test goes the other way and reads a table that has no fields. No session or
 * tensor is involved.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "flatbuffers/flatbuffers.h"
#include "predict/schema/model_generated.h"

namespace tessaloom::predict {
namespace core_schema_test {
namespace {

// A table with one scalar field written at a raw field id, as a model
// writer that knows only ids and widths would store it.
template <typename T>
std::vector<uint8_t> RawTable(int fieldId, T value) {
    flatbuffers::FlatBufferBuilder fbb;
    // Without this, AddElement leaves out a value equal to the default it is given, here T(0). A
    // zero would then be absent instead of stored, and the accessor would answer with its schema
    // default.
    fbb.ForceDefaults(true);
    const auto start = fbb.StartTable();
    // The id is turned into a position in the vtable, which starts with two 16-bit sizes: id 2
    // becomes 4 + 2 * 2 = 8.
    fbb.AddElement<T>(flatbuffers::FieldIndexToOffset(static_cast<flatbuffers::voffset_t>(fieldId)), value, T(0));
    fbb.Finish(flatbuffers::Offset<flatbuffers::Table>(fbb.EndTable(start)));
    // The builder frees its buffer when it goes out of scope, so the finished bytes are copied
    // out.
    return std::vector<uint8_t>(fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize());
}

// The result points into buf and holds no memory of its own, so buf has to outlive it. Nothing is
// verified here; the bytes must already hold a finished table.
template <typename Table>
const Table* Root(const std::vector<uint8_t>& buf) {
    return flatbuffers::GetRoot<Table>(buf.data());
}

// The table, accessor and value types differ from case to case, so the whole check is hidden
// behind a function that takes nothing and returns a bool.
struct FieldCase {
    const char* label;
    std::function<bool()> check;
};

// GoogleTest finds this overload by argument lookup and shows the label in its messages instead of
// a dump of the object's bytes.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.label; }

class FieldIdTest : public ::testing::TestWithParam<FieldCase> {};

// The check gives only true or false, so a failure is identified by the label and not by the value
// that was read.
TEST_P(FieldIdTest, ReadsTheFieldAtItsId) { EXPECT_TRUE(GetParam().check()); }

// The lambda captures nothing, so the arguments have to be constants. The temporary vector from
// RawTable lives to the end of the full expression, long enough for the accessor to read through
// the pointer. Type sets the width that is written and has to match the field's width in the
// schema.
#define QX_FIELD(label, Table, id, Type, value, accessor) \
    FieldCase{label, [] { return Root<Table>(RawTable<Type>(id, value))->accessor() == (value); }}

// Labels become part of the test names, so they must be unique and made of letters, digits or
// underscores. The same accessor can sit at different ids: kernel_w is 4 in Conv2D but 3 in
// DepthwiseConv2D, so an id must not be carried over from a similar table.
INSTANTIATE_TEST_SUITE_P(
    Tables, FieldIdTest,
    ::testing::Values(
        QX_FIELD("ConvChannelIn", Conv2D, 2, int32_t, 7, channel_in),
        QX_FIELD("ConvChannelOut", Conv2D, 3, int32_t, 9, channel_out),
        QX_FIELD("ConvKernelW", Conv2D, 4, int32_t, 3, kernel_w),
        QX_FIELD("ConvStrideH", Conv2D, 7, int32_t, 2, stride_h),
        QX_FIELD("ConvPadMode", Conv2D, 8, uint8_t, 1, pad_mode),
        QX_FIELD("ConvPadUp", Conv2D, 9, int32_t, 1, pad_up),
        QX_FIELD("ConvPadLeft", Conv2D, 11, int32_t, 2, pad_left),
        QX_FIELD("ConvDilateH", Conv2D, 14, int32_t, 2, dilate_h),
        QX_FIELD("ConvActivation", Conv2D, 16, uint8_t, 3, activation_type),
        QX_FIELD("DeConvActivation", DeConv2D, 16, uint8_t, 1, activation_type),
        QX_FIELD("DepthwiseKernelW", DepthwiseConv2D, 3, int32_t, 3, kernel_w),
        QX_FIELD("DepthwisePadMode", DepthwiseConv2D, 7, uint8_t, 2, pad_mode),
        QX_FIELD("DepthwisePadLeft", DepthwiseConv2D, 10, int32_t, 1, pad_left),
        QX_FIELD("DepthwiseDilateW", DepthwiseConv2D, 12, int32_t, 2, dilate_w),
        QX_FIELD("DepthwiseActivation", DepthwiseConv2D, 15, uint8_t, 3, activation_type),
        QX_FIELD("DeDepthwiseActivation", DeDepthwiseConv2D, 15, uint8_t, 1, activation_type),
        QX_FIELD("PoolingMode", Pooling, 1, uint8_t, 1, pooling_mode),
        QX_FIELD("PoolingGlobal", Pooling, 2, uint8_t, 1, global),
        QX_FIELD("PoolingPadRight", Pooling, 11, int32_t, 1, pad_right),
        QX_FIELD("PoolingRoundMode", Pooling, 12, uint8_t, 1, round_mode),
        QX_FIELD("ResizeMethod", Resize, 1, uint8_t, 1, method),
        QX_FIELD("ResizeAlignCorners", Resize, 4, uint8_t, 1, align_corners),
        QX_FIELD("ResizePadEnd", Resize, 9, int32_t, 2, pad_end),
        QX_FIELD("DetectionHScale", DetectionPostProcess, 2, float, 10.5f, h_scale),
        QX_FIELD("DetectionMaxDetections", DetectionPostProcess, 8, int64_t, 100, max_detections),
        QX_FIELD("DetectionNumClasses", DetectionPostProcess, 11, int64_t, 6, num_classes),
        QX_FIELD("DetectionRegularNms", DetectionPostProcess, 12, uint8_t, 1, use_regular_nms),
        QX_FIELD("FullConnectionAxis", FullConnection, 1, int32_t, 2, axis),
        QX_FIELD("EltwiseMode", Eltwise, 0, uint8_t, 1, mode),
        QX_FIELD("StridedSliceShrink", StridedSlice, 4, int32_t, 5, shrink_axis_mask),
        QX_FIELD("PowerShift", Power, 2, float, 0.5f, shift),
        QX_FIELD("ArgMaxAxisType", ArgMax, 4, int32_t, 1, axis_type),
        QX_FIELD("CaffeCropAxis", CaffeCrop, 0, int64_t, 2, axis),
        QX_FIELD("RangeDelta", Range, 3, int32_t, 2, delta),
        QX_FIELD("QuantCastDst", QuantDTypeCast, 1, int32_t, 4, dst_t),
        QX_FIELD("SplitDim", Split, 2, int32_t, 1, split_dim),
        QX_FIELD("TransposeConjugate", Transpose, 1, uint8_t, 1, conjugate),
        QX_FIELD("TopKSorted", TopK, 1, uint8_t, 1, sorted),
        QX_FIELD("SpaceToDepthFormat", SpaceToDepth, 1, int32_t, 1, format),
        QX_FIELD("ReverseSequenceBatchAxis", ReverseSequence, 1, int32_t, 2, batch_axis),
        QX_FIELD("GatherBatchDims", Gather, 1, int32_t, 0, batch_dims),
        QX_FIELD("FillValue", Fill, 1, int32_t, 5, value),
        QX_FIELD("LrnBeta", LocalResponseNormalization, 3, float, 0.75f, beta),
        QX_FIELD("ReduceMode", Reduce, 2, uint8_t, 4, mode),
        QX_FIELD("UnstackAxis", Unstack, 1, int32_t, 1, axis),
        QX_FIELD("BatchMatMulTransposeB", BatchMatMul, 1, uint8_t, 1, transpose_b),
        QX_FIELD("QuantParamScale", QuantParam, 1, double, 0.25, scale),
        QX_FIELD("QuantParamZeroPoint", QuantParam, 2, int32_t, 128, zero_point),
        QX_FIELD("QuantParamBits", QuantParam, 6, int32_t, 4, num_bits),
        QX_FIELD("TensorRefCount", TensorDef, 3, int32_t, 999, ref_count),
        QX_FIELD("TensorFormat", TensorDef, 2, int32_t, 100, format),
        QX_FIELD("OpFramework", OpDef, 1, int32_t, 4, framework_type),
        QX_FIELD("OpQuantType", OpDef, 6, int32_t, 2, quant_type)),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.label); });

#undef QX_FIELD

// A FlatBuffers table stores no type name, so one empty table can be read as each of these types
// in turn. The accessor finds no vtable entry for its field and returns the default compiled into
// the generated code.
TEST(SchemaTest, DefaultsOfAbsentFields) {
    flatbuffers::FlatBufferBuilder fbb;
    const auto start = fbb.StartTable();
    fbb.Finish(flatbuffers::Offset<flatbuffers::Table>(fbb.EndTable(start)));
    // This points into the builder's own buffer, so fbb must stay alive and unchanged for the
    // reads below.
    const uint8_t* empty = fbb.GetBufferPointer();
    EXPECT_TRUE(flatbuffers::GetRoot<TopK>(empty)->sorted());
    EXPECT_EQ(flatbuffers::GetRoot<OneHot>(empty)->axis(), -1);
    EXPECT_EQ(flatbuffers::GetRoot<Range>(empty)->start(), -1);
    EXPECT_EQ(flatbuffers::GetRoot<Range>(empty)->limit(), -1);
    EXPECT_EQ(flatbuffers::GetRoot<Range>(empty)->delta(), -1);
    EXPECT_EQ(flatbuffers::GetRoot<ArgMax>(empty)->top_k(), 1);
    EXPECT_EQ(flatbuffers::GetRoot<ArgMin>(empty)->top_k(), 1);
    EXPECT_FLOAT_EQ(flatbuffers::GetRoot<FusedBatchNorm>(empty)->epsilon(), 1e-5f);
    // Defaults belong to the table and not to the field name: epsilon is 1e-5 in FusedBatchNorm
    // and 0 here.
    EXPECT_EQ(flatbuffers::GetRoot<CaffeBatchNorm>(empty)->epsilon(), 0.0f);
    EXPECT_EQ(flatbuffers::GetRoot<QuantParam>(empty)->scale(), 1.0);
    EXPECT_EQ(flatbuffers::GetRoot<QuantParam>(empty)->num_bits(), 8);
    EXPECT_EQ(flatbuffers::GetRoot<Eltwise>(empty)->mode(), 0);
    // A stored false is kept.
    const auto stored = RawTable<uint8_t>(1, 0);
    // The default of sorted is true, so false can only come from the zero byte that RawTable wrote
    // at id 1.
    EXPECT_FALSE(Root<TopK>(stored)->sorted());
}

// Operator types are stored in models as numbers, so inserting a value in the middle of the enum
// would shift the later ones and change the meaning of existing files. The numbers at 95, 114 and
// the maximum would show such a shift.
TEST(SchemaTest, OperatorTypeNames) {
    EXPECT_EQ(static_cast<int>(OpT_MAX), 120);
    EXPECT_STREQ(EnumNameOpT(OpT_Conv2D), "Conv2D");
    EXPECT_STREQ(EnumNameOpT(OpT_Nchw2Nhwc), "Nchw2Nhwc");
    EXPECT_STREQ(EnumNameOpT(OpT_BatchMatMul), "BatchMatMul");
    EXPECT_STREQ(EnumNameOpT(OpT_Flatten), "Flatten");
    EXPECT_EQ(static_cast<int>(OpT_LocalResponseNormalization), 95);
    EXPECT_EQ(static_cast<int>(OpT_SquaredDifference), 114);
}

}  // namespace
}  // namespace core_schema_test
}  // namespace tessaloom::predict
