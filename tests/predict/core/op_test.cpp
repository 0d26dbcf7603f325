/*
 * Tests operator lookup and the layout conversion that operators wrap around a kernel. The
 * registry is one shared object, so a test that replaces an entry has to put it back. For the
 * layout steps, PreExecute swaps in converted data for tensors whose layout differs from the one
 * the kernel works in, the test plays the kernel, and PostExecute converts outputs back and
 * returns each tensor to its own buffer. The checks compare data pointers as well as values,
 * because a mix-up of buffers would end in a leak or a double free.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "predict/src/op/op_registry.h"
#include "predict/src/operator/cpu/creator/nchw2nhwc.h"

namespace tessaloom::predict {
namespace core_op_test {
namespace {

TEST(OpRegistryTest, LooksUpByArchitectureAndType) {
    OpRegistry* registry = OpRegistry::GetInstance();
    registry->RegAllOps();
    // Creators are plain function pointers, so comparing addresses proves which one was stored.
    EXPECT_EQ(registry->GetOpCreator({CPU, OpT_Nchw2Nhwc}), &Nchw2NhwcFloat32Creat);
    EXPECT_EQ(registry->GetOpCreator({CPU, OpT_Nhwc2Nchw}), &Nhwc2NchwFloat32Create);
    // Both parts of the key count: a known type on another architecture finds nothing, and neither
    // does an unregistered type on the CPU.
    EXPECT_EQ(registry->GetOpCreator({NPU, OpT_Nchw2Nhwc}), nullptr);
    EXPECT_EQ(registry->GetOpCreator({CPU, OpT_Lstm}), nullptr);
}

TEST(OpRegistryTest, OperatorSetsOfLinkedLibrariesAreRegistered) {
    // Declared in the test support library, which nothing references.
    OpRegistry::GetInstance()->RegAllOps();
    EXPECT_NE(OpRegistry::GetInstance()->GetOpCreator({CPU, OpT_ZerosLike}), nullptr);
}

TEST(OpRegistryTest, RegistersOnceAndReplacesByKey) {
    OpRegistry* registry = OpRegistry::GetInstance();
    registry->RegAllOps();
    // Registering an existing key replaces its creator. The wrong converter is chosen on purpose,
    // so that a repeated registration would show.
    registry->RegOp(CPU, OpT_Nchw2Nhwc, &Nhwc2NchwFloat32Create);
    // A second RegAllOps does not run the registrations again.
    registry->RegAllOps();
    EXPECT_EQ(registry->GetOpCreator({CPU, OpT_Nchw2Nhwc}), &Nhwc2NchwFloat32Create);
    // Puts the proper creator back for tests that run later in this process, and covers the
    // overload that takes an OpDesc.
    registry->RegOp(OpDesc{CPU, OpT_Nchw2Nhwc}, &Nchw2NhwcFloat32Creat);
    EXPECT_EQ(registry->GetOpCreator({CPU, OpT_Nchw2Nhwc}), &Nchw2NhwcFloat32Creat);
}

// Exposes the layout steps of the operator base.
class StepOp : public OpNC4HW4Base {
public:
    using OpNC4HW4Base::OpNC4HW4Base;
    // The tests expect null in every slot after PostExecute, meaning that no buffer is still
    // waiting to be restored.
    const std::vector<void*>& Saved() const { return savedData; }
};

class LayoutStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        Context base;
        ctx = std::make_unique<InnerContext>(base);
        std::vector<uint32_t> in = {0, 1}, out = {2};
        // The definition lists two inputs and one output, yet the tests pass other numbers of
        // tensors: the steps work on the lists handed to them.
        fbb.Finish(CreateOpDef(fbb, fbb.CreateString("step"), 0, OpT_NONE, 0, fbb.CreateVector(in),
                               fbb.CreateVector(out)));
        // Points into the memory of fbb, which as a fixture member lives as long as the test.
        def = flatbuffers::GetRoot<OpDef>(fbb.GetBufferPointer());
    }

    std::unique_ptr<InnerContext> ctx;
    flatbuffers::FlatBufferBuilder fbb;
    const OpDef* def = nullptr;
};

TEST_F(LayoutStepTest, BaseDefaultsAndShapeCopy) {
    StepOp op({}, {}, def, ctx.get());
    // Without tensors the base refuses everything except ReSize, which has nothing to do and
    // succeeds.
    EXPECT_EQ(op.Execute({}, {}), -1);
    EXPECT_EQ(op.Init({}, {}), -1);
    EXPECT_EQ(op.InferShape({}, {}), -1);
    EXPECT_EQ(op.ReSize({}, {}), 0);
    Tensor in(DataType_DT_UINT8, {2, 3}, Format_NHWC, nullptr);
    Tensor out(DataType_DT_FLOAT, {}, Format_NCHW, nullptr);
    // The output starts as an empty float NCHW tensor and takes dimensions, format and type from
    // the input.
    ASSERT_EQ(op.InferShape({&in}, {&out}), 0);
    EXPECT_EQ(out.GetDims(), in.GetDims());
    EXPECT_EQ(out.GetFormat(), Format_NHWC);
    EXPECT_EQ(out.GetDataType(), DataType_DT_UINT8);
}

TEST_F(LayoutStepTest, PacksFourDimensionalNchwTensorsAroundTheKernel) {
    Tensor in(DataType_DT_FLOAT, {2, 3, 1, 2}, Format_NCHW, nullptr);
    Tensor flat(DataType_DT_FLOAT, {3, 2, 2}, Format_NCHW, nullptr);
    Tensor out(DataType_DT_FLOAT, {2, 3, 1, 2}, Format_NCHW, nullptr);
    ASSERT_EQ(in.MallocData(), 0);
    ASSERT_EQ(flat.MallocData(), 0);
    ASSERT_EQ(out.MallocData(), 0);
    for (int i = 0; i < 12; ++i) {
        static_cast<float*>(in.GetData())[i] = static_cast<float>(i + 1);
    }
    // The original pointers are kept to tell a swapped buffer from a restored one.
    void* ownIn = in.GetData();
    void* ownFlat = flat.GetData();
    void* ownOut = out.GetData();
    StepOp op({&in, &flat}, {&out}, def, ctx.get());
    ASSERT_EQ(op.PreExecute({&in, &flat}, {&out}, Format_NC4HW4), 0);
    EXPECT_NE(in.GetData(), ownIn);
    EXPECT_EQ(flat.GetData(), ownFlat);  // rank 3: untouched
    // Just the data is swapped. The format field still says NCHW, so a kernel must go by the
    // layout it asked for and not by GetFormat.
    EXPECT_EQ(in.GetFormat(), Format_NCHW);
    const auto* packed = static_cast<const float*>(in.GetData());
    // Batch 1 starts 4 * H * W = 8 floats in; lane 3 of every block is zero.
    EXPECT_EQ(std::vector<float>(packed, packed + 16),
              (std::vector<float>{1, 3, 5, 0, 2, 4, 6, 0, 7, 9, 11, 0, 8, 10, 12, 0}));
    // The kernel writes the blocked output; the post step unpacks it.
    auto* blockedOut = static_cast<float*>(out.GetData());
    // Covers 16 floats, padding included, because the swapped output buffer is blocked too and
    // larger than the 12 planar values.
    for (int i = 0; i < 16; ++i) {
        blockedOut[i] = packed[i] * 10;
    }
    // Gets the same tensors and the same layout as PreExecute, since it has to undo exactly that
    // step.
    ASSERT_EQ(op.PostExecute({&in, &flat}, {&out}, Format_NC4HW4), 0);
    EXPECT_EQ(in.GetData(), ownIn);
    EXPECT_EQ(out.GetData(), ownOut);
    const auto* result = static_cast<const float*>(out.GetData());
    EXPECT_EQ(std::vector<float>(result, result + 12),
              (std::vector<float>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}));
    for (void* slot : op.Saved()) {
        EXPECT_EQ(slot, nullptr);
    }
}

// An operator that lists one tensor twice (Concat(x, x), Add(x, x)) or
// writes one of its inputs: each tensor is converted once and gets its own
// data back once, in both directions and for both element types.
TEST_F(LayoutStepTest, RepeatedInputIsConvertedOnceAndRestoredOnce) {
    struct Case {
        int working;
        DataType type;
    };
    for (const Case c : {Case{Format_NC4HW4, DataType_DT_FLOAT}, Case{Format_NC4HW4, DataType_DT_UINT8},
                         Case{Format_NCHW, DataType_DT_FLOAT}, Case{Format_NCHW, DataType_DT_UINT8}}) {
        SCOPED_TRACE(std::to_string(c.working) + " type " + std::to_string(c.type));
        // The tensors get the opposite of the layout the kernel works in, so a conversion is
        // needed in all four cases.
        const Format layout = c.working == Format_NC4HW4 ? Format_NCHW : Format_NC4HW4;
        const size_t width = c.type == DataType_DT_FLOAT ? 4 : 1;
        // Three channels: the planar form holds 6 elements, the blocked one 8.
        Tensor x(c.type, {1, 3, 1, 2}, layout, nullptr);
        Tensor out(c.type, {1, 3, 1, 2}, layout, nullptr);
        ASSERT_EQ(x.MallocData(), 0);
        ASSERT_EQ(out.MallocData(), 0);
        const std::vector<float> planar = {1, 2, 3, 4, 5, 6};
        const std::vector<float> blocked = {1, 3, 5, 0, 2, 4, 6, 0};
        // own is what the tensor holds outside the kernel, working is what the kernel should see;
        // the two swap roles with the direction.
        const std::vector<float>& own = layout == Format_NCHW ? planar : blocked;
        const std::vector<float>& working = layout == Format_NCHW ? blocked : planar;
        auto write = [&](void* dst, const std::vector<float>& v) {
            for (size_t i = 0; i < v.size(); ++i) {
                if (width == 4) {
                    static_cast<float*>(dst)[i] = v[i];
                } else {
                    static_cast<uint8_t*>(dst)[i] = static_cast<uint8_t>(v[i]);
                }
            }
        };
        auto read = [&](const void* src, size_t n) {
            std::vector<float> v(n);
            for (size_t i = 0; i < n; ++i) {
                v[i] = width == 4 ? static_cast<const float*>(src)[i] : static_cast<const uint8_t*>(src)[i];
            }
            return v;
        };
        write(x.GetData(), own);
        void* ownX = x.GetData();
        void* ownOut = out.GetData();
        StepOp op({&x, &x}, {&out}, def, ctx.get());
        // Treating the second x as a new tensor would convert data that is already converted, and
        // would save the temporary buffer as if it were the tensor's own.
        ASSERT_EQ(op.PreExecute({&x, &x}, {&out}, c.working), 0);
        EXPECT_NE(x.GetData(), ownX);
        // Converted once, from the tensor's own data.
        EXPECT_EQ(read(x.GetData(), working.size()), working);
        // Plays the kernel by writing the output in the working layout; it must come back in the
        // tensor's own layout.
        write(out.GetData(), working);
        ASSERT_EQ(op.PostExecute({&x, &x}, {&out}, c.working), 0);
        EXPECT_EQ(x.GetData(), ownX);
        EXPECT_EQ(out.GetData(), ownOut);
        EXPECT_EQ(read(x.GetData(), own.size()), own);
        EXPECT_EQ(read(out.GetData(), own.size()), own);
        for (void* slot : op.Saved()) {
            EXPECT_EQ(slot, nullptr);
        }

        // Written in place: converted as an input, written back as the output.
        StepOp inPlace({&x}, {&x}, def, ctx.get());
        // x is listed on both sides, so the input pass has already converted it when the output
        // pass meets it.
        ASSERT_EQ(inPlace.PreExecute({&x}, {&x}, c.working), 0);
        // Doubling leaves padding zeros at zero, so the expected result is simply the tensor's own
        // data doubled in either layout. The largest value, 12, fits a byte.
        std::vector<float> doubled = working;
        for (float& v : doubled) {
            v *= 2;
        }
        write(x.GetData(), doubled);
        // x must get its own buffer back with the new values in it; restoring it merely as an
        // input would lose what the kernel wrote.
        ASSERT_EQ(inPlace.PostExecute({&x}, {&x}, c.working), 0);
        EXPECT_EQ(x.GetData(), ownX);
        std::vector<float> expected = own;
        for (float& v : expected) {
            v *= 2;
        }
        EXPECT_EQ(read(x.GetData(), expected.size()), expected);
    }
}

// A kernel that goes on after a failed PreExecute and calls PostExecute
// anyway must not have the tensors' own data released.
TEST_F(LayoutStepTest, PostExecuteAfterAFailedPreExecuteReleasesNothing) {
    Tensor in(DataType_DT_FLOAT, {1, 3, 1, 1}, Format_NCHW, nullptr);
    Tensor ints(DataType_DT_INT32, {1, 3, 1, 1}, Format_NCHW, nullptr);
    ASSERT_EQ(in.MallocData(), 0);
    ASSERT_EQ(ints.MallocData(), 0);
    void* own = in.GetData();
    StepOp op({&in, &ints}, {}, def, ctx.get());
    // The float input is converted before the int32 one is refused, so there is something to undo
    // by the time the call fails.
    EXPECT_EQ(op.PreExecute({&in, &ints}, {}, Format_NC4HW4), -1);
    // Nothing is saved any more, so there is nothing to restore and the call succeeds without
    // touching a tensor.
    EXPECT_EQ(op.PostExecute({&in, &ints}, {}, Format_NC4HW4), 0);
    EXPECT_EQ(in.GetData(), own);
    EXPECT_EQ(ints.GetData() != nullptr, true);
}

TEST_F(LayoutStepTest, UnpacksBlockedTensorsForNchwKernels) {
    Tensor in(DataType_DT_UINT8, {1, 5, 1, 1}, Format_NC4HW4, nullptr);
    Tensor out(DataType_DT_UINT8, {1, 5, 1, 1}, Format_NC4HW4, nullptr);
    ASSERT_EQ(in.MallocData(), 0);
    ASSERT_EQ(out.MallocData(), 0);
    // Five channels take two blocks of four lanes; the second holds the value 5 and three padding
    // zeros.
    const uint8_t blocked[8] = {1, 2, 3, 4, 5, 0, 0, 0};
    std::memcpy(in.GetData(), blocked, 8);
    StepOp op({&in}, {&out}, def, ctx.get());
    ASSERT_EQ(op.PreExecute({&in}, {&out}, Format_NCHW), 0);
    const auto* planar = static_cast<const uint8_t*>(in.GetData());
    EXPECT_EQ(std::vector<uint8_t>(planar, planar + 5), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    // Plays a kernel that copies its input. Five bytes are enough because both buffers are planar
    // at this point.
    std::memcpy(out.GetData(), planar, 5);
    ASSERT_EQ(op.PostExecute({&in}, {&out}, Format_NCHW), 0);
    const auto* result = static_cast<const uint8_t*>(out.GetData());
    // Packing again fills the three spare lanes with zeros.
    EXPECT_EQ(std::vector<uint8_t>(result, result + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 0, 0}));
    EXPECT_EQ(in.GetFormat(), Format_NC4HW4);
}

// Kernels free their weights once packed at creation; the layout steps pass
// such inputs by in both directions, whatever their element type.
TEST_F(LayoutStepTest, InputsWithoutDataAreLeftAlone) {
    struct Case {
        int working;
        Format layout;
    };
    for (const Case c : {Case{Format_NC4HW4, Format_NCHW}, Case{Format_NCHW, Format_NC4HW4}}) {
        SCOPED_TRACE(c.working);
        Tensor in(DataType_DT_FLOAT, {1, 4, 2, 2}, c.layout, nullptr);
        Tensor weight(DataType_DT_FLOAT, {4, 4, 3, 3}, c.layout, nullptr);
        // Never gets data. An int32 tensor with data makes PreExecute fail, as other tests here
        // show, so the missing data has to be noticed before the type is judged.
        Tensor ints(DataType_DT_INT32, {4, 1, 1, 1}, c.layout, nullptr);
        Tensor out(DataType_DT_FLOAT, {1, 4, 2, 2}, c.layout, nullptr);
        ASSERT_EQ(in.MallocData(), 0);
        ASSERT_EQ(weight.MallocData(), 0);
        ASSERT_EQ(out.MallocData(), 0);
        // Leaves the tensor with its shape and no data, like a weight that a kernel has already
        // packed.
        weight.ForceFreeData();
        ASSERT_EQ(weight.GetData(), nullptr);
        for (int i = 0; i < 16; ++i) {
            static_cast<float*>(in.GetData())[i] = static_cast<float>(i);
        }
        void* ownIn = in.GetData();
        void* ownOut = out.GetData();
        StepOp op({&in, &weight, &ints}, {&out}, def, ctx.get());
        ASSERT_EQ(op.PreExecute({&in, &weight, &ints}, {&out}, c.working), 0);
        // The input that does have data is converted as usual, although its neighbours are passed
        // by.
        EXPECT_NE(in.GetData(), ownIn);
        EXPECT_EQ(weight.GetData(), nullptr);
        EXPECT_EQ(ints.GetData(), nullptr);
        // Four channels: the blocked and planar forms have the same size.
        std::memcpy(out.GetData(), in.GetData(), 16 * sizeof(float));
        // The empty inputs must be skipped here too, as no saved buffer exists for them.
        ASSERT_EQ(op.PostExecute({&in, &weight, &ints}, {&out}, c.working), 0);
        EXPECT_EQ(in.GetData(), ownIn);
        EXPECT_EQ(out.GetData(), ownOut);
        EXPECT_EQ(weight.GetData(), nullptr);
        const auto* result = static_cast<const float*>(out.GetData());
        for (int i = 0; i < 16; ++i) {
            // Converting to the working layout and back gives the values 0 to 15 in their first
            // order.
            EXPECT_EQ(result[i], static_cast<float>(i));
        }
        for (void* slot : op.Saved()) {
            EXPECT_EQ(slot, nullptr);
        }
    }
}

TEST_F(LayoutStepTest, OtherFormatsDoNothingAndBadTensorsFailCleanly) {
    Tensor in(DataType_DT_FLOAT, {1, 3, 1, 1}, Format_NCHW, nullptr);
    Tensor ints(DataType_DT_INT32, {1, 3, 1, 1}, Format_NCHW, nullptr);
    ASSERT_EQ(in.MallocData(), 0);
    ASSERT_EQ(ints.MallocData(), 0);
    void* own = in.GetData();
    StepOp op({&in, &ints}, {}, def, ctx.get());
    // Neither packing nor unpacking is asked for, so the call succeeds even with the int32 tensor
    // in the list.
    EXPECT_EQ(op.PreExecute({&in, &ints}, {}, Format_NHWC), 0);
    EXPECT_EQ(in.GetData(), own);
    // The float input is converted first; the int32 one fails, and the float
    // input gets its own data back.
    EXPECT_EQ(op.PreExecute({&in, &ints}, {}, Format_NC4HW4), -1);
    EXPECT_EQ(in.GetData(), own);
    // A null tensor has its own code, -2, and the float input converted before it is restored just
    // the same.
    EXPECT_EQ(op.PreExecute({&in, nullptr}, {}, Format_NC4HW4), -2);
    EXPECT_EQ(in.GetData(), own);
}

}  // namespace
}  // namespace core_op_test
}  // namespace tessaloom::predict
