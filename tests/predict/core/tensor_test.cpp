/*
 * Checks how a tensor computes its sizes, roles and strides from shape and layout, when it frees
 * its memory, and how it is built from a table in a model file. The size tests run one shape
 * through several layouts and channel counts. For the model tables, a DefSpec describes the
 * fields, BuildTensorDef writes them as a FlatBuffer, and FromDef hands that to
 * Tensor::CopyFromTensorDef, which returns null when it refuses the table. Bit-packed data is
 * tested first on the unpacker alone and then through such a table, with the same bytes and
 * results.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <queue>
#include <string>
#include <vector>

#include "flatbuffers/flatbuffers.h"
#include "predict/common/general_bitpacking.h"
#include "predict/schema/model_generated.h"
#include "predict/src/tensor.h"

namespace tessaloom::predict {
namespace core_tensor_test {
namespace {

TEST(TensorTest, RankZeroHasOneElement) {
    Tensor t(DataType_DT_INT16, {}, Format_NCHW, nullptr);
    // The product over no dims is 1, so a scalar takes one int16, which is two bytes.
    EXPECT_EQ(t.GetShapeSize(), 1);
    EXPECT_EQ(t.GetElementSize(), 1);
    EXPECT_EQ(t.GetDataSize(), 2u);
    EXPECT_TRUE(t.GetDims().empty());
}

struct SizeCase {
    int channels;
    Format format;
};

// Used by GoogleTest in failure messages; the test names come from the generator passed to
// INSTANTIATE_TEST_SUITE_P.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.channels << " channels, format " << static_cast<int>(c.format); }

class TensorSizeTest : public ::testing::TestWithParam<SizeCase> {};

// Shape (2, C, 3, 5): NC4HW4 rounds the channel dim up to a multiple of 4,
// the other layouts count the plain product.
TEST_P(TensorSizeTest, CountsElementsAndBytesByLayout) {
    const int c = GetParam().channels;
    Tensor t(DataType_DT_FLOAT, {2, c, 3, 5}, GetParam().format, nullptr);
    const int64_t plain = 2 * c * 3 * 5;
    // Integer division rounds the channels up: for c = 5, (5 + 3) / 4 * 4 = 8, so the blocked
    // count is 2 * 8 * 3 * 5 = 240 against a plain 150.
    const int64_t blocked = 2 * ((c + 3) / 4 * 4) * 3 * 5;
    EXPECT_EQ(t.GetShapeSize(), plain);
    const int64_t expected = GetParam().format == Format_NC4HW4 ? blocked : plain;
    EXPECT_EQ(t.GetElementSize(), expected);
    EXPECT_EQ(t.GetDataSize(), static_cast<size_t>(expected) * 4);
    // This gives the blocked count whatever the tensor's own format is. With false, the dim at
    // index 1 is the one rounded up, even for an NHWC tensor.
    EXPECT_EQ(t.GetNC4HW4ElementSize(false), blocked);
    // With no allocator given, the tensor has to get the memory by itself.
    ASSERT_EQ(t.MallocData(nullptr, 0), 0);
    EXPECT_NE(t.GetData(), nullptr);
}

std::vector<SizeCase> AllSizeCases() {
    std::vector<SizeCase> cases;
    for (Format f : {Format_NCHW, Format_NHWC, Format_NC4HW4}) {
        // One to nine covers the counts just below, at and just above the multiples 4 and 8, where
        // the rounding changes.
        for (int c = 1; c <= 9; ++c) {
            cases.push_back({c, f});
        }
    }
    return cases;
}

// Any format other than the first two is named NC4HW4, so a layout added to AllSizeCases needs a
// branch here, or two cases would share a name.
std::string FormatName(Format f) {
    return f == Format_NCHW ? "NCHW" : f == Format_NHWC ? "NHWC" : "NC4HW4";
}

INSTANTIATE_TEST_SUITE_P(Layouts, TensorSizeTest, ::testing::ValuesIn(AllSizeCases()),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                             // Gives names such as NHWC_C5; GoogleTest requires them to be unique
                             // within the suite.
                             return FormatName(info.param.format) + "_C" + std::to_string(info.param.channels);
                         });

TEST(TensorTest, SizesOfTheDocumentedShapes) {
    Tensor blocked(DataType_DT_FLOAT, {1, 3, 2, 2}, Format_NC4HW4, nullptr);
    // GetShapeSize ignores the layout and gives 1 * 3 * 2 * 2 = 12. The element count includes the
    // padding to four channels, 1 * 4 * 2 * 2 = 16, or 64 bytes.
    EXPECT_EQ(blocked.GetShapeSize(), 12);
    EXPECT_EQ(blocked.GetElementSize(), 16);
    EXPECT_EQ(blocked.GetDataSize(), 64u);
    Tensor nhwc(DataType_DT_FLOAT, {1, 2, 2, 5}, Format_NHWC, nullptr);
    // The flag picks the dim that is rounded: true takes the last one, 1 * 2 * 2 * 8 = 32, and
    // false the one at index 1, 1 * 4 * 2 * 5 = 40.
    EXPECT_EQ(nhwc.GetNC4HW4ElementSize(true), 32);
    EXPECT_EQ(nhwc.GetNC4HW4ElementSize(false), 40);
}

TEST(TensorTest, RolesFollowTheFormat) {
    struct Case {
        Format format;
        int64_t n, c, h, w;
    };
    // The shape is always 1, 2, 3, 4, so an expected number is also the position it is read from,
    // counted from one. HWKC has the batch 3 and the channel 4, taken from its third and fourth
    // dims.
    const std::vector<Case> cases = {{Format_NCHW, 1, 2, 3, 4}, {Format_NHWC, 1, 4, 2, 3}, {Format_HWKC, 3, 4, 1, 2},
                                     {Format_HWCK, 4, 3, 1, 2}, {Format_KCHW, 1, 2, 3, 4}, {Format_CKHW, 2, 1, 3, 4},
                                     {Format_NC4HW4, 1, 2, 3, 4}};
    for (const Case& c : cases) {
        Tensor t(DataType_DT_FLOAT, {1, 2, 3, 4}, c.format, nullptr);
        EXPECT_EQ(t.Batch(), c.n) << c.format;
        EXPECT_EQ(t.Channel(), c.c) << c.format;
        EXPECT_EQ(t.Height(), c.h) << c.format;
        EXPECT_EQ(t.Width(), c.w) << c.format;
    }
    // A layout for which no roles are defined gives -1, the same answer as a rank that is too low.
    Tensor unsupported(DataType_DT_FLOAT, {1, 2, 3, 4}, Format_KHWC, nullptr);
    EXPECT_EQ(unsupported.Batch(), -1);
    // A tensor of lower rank answers -1 instead of reading past its shape.
    Tensor flat(DataType_DT_FLOAT, {5}, Format_NCHW, nullptr);
    EXPECT_EQ(flat.Width(), -1);
}

TEST(TensorTest, DataTypesRoundTripExceptInt64) {
    const std::vector<DataType> types = {DataType_DT_FLOAT, DataType_DT_FLOAT16, DataType_DT_INT8, DataType_DT_INT32,
                                         DataType_DT_UINT8, DataType_DT_INT16, DataType_DT_UINT32};
    for (DataType type : types) {
        Tensor t(type, {1}, Format_NCHW, nullptr);
        EXPECT_EQ(t.GetDataType(), type);
    }
    Tensor wide(DataType_DT_INT64, {1}, Format_NCHW, nullptr);
    // The 64-bit width is kept in the dtype, but there is no way back from it to a DataType, so
    // callers get undefined.
    EXPECT_EQ(wide.GetTensorDtype().code, 0);
    EXPECT_EQ(wide.GetTensorDtype().bits, 64);
    EXPECT_EQ(wide.GetDataType(), DataType_DT_UNDEFINED);
    Tensor unknown(static_cast<DataType>(6), {1}, Format_NCHW, nullptr);
    EXPECT_EQ(unknown.GetDataType(), DataType_DT_UNDEFINED);
}

TEST(TensorTest, ReferenceCountDecidesRelease) {
    Tensor t(DataType_DT_FLOAT, {4}, Format_NCHW, nullptr);
    // The second argument is the starting reference count: two calls of FreeData are needed before
    // the memory goes.
    ASSERT_EQ(t.MallocData(nullptr, 2), 0);
    void* first = t.GetData();
    // A second allocation changes nothing, not even the count.
    ASSERT_EQ(t.MallocData(nullptr, 5), 0);
    EXPECT_EQ(t.GetData(), first);
    EXPECT_EQ(t.RefCount(), 2);
    // The first call only lowers the count from 2 to 1 and keeps the memory. The second brings it
    // to 0 and releases it.
    t.FreeData();
    EXPECT_EQ(t.GetData(), first);
    EXPECT_EQ(t.RefCount(), 1);
    t.FreeData();
    EXPECT_EQ(t.GetData(), nullptr);
    EXPECT_EQ(t.RefCount(), 0);
}

TEST(TensorTest, CopyWithDataOwnsHeapMemory) {
    auto allocator = Allocator::Create();
    Tensor source(DataType_DT_FLOAT, {3}, Format_NCHW, nullptr);
    ASSERT_EQ(source.MallocData(allocator, 1), 0);
    const float values[3] = {1, 2, 3};
    std::memcpy(source.GetData(), values, sizeof values);
    // The flag asks for the data as well, and the copy must have a buffer of its own even though
    // the source's came from an allocator.
    auto copy = std::make_unique<Tensor>(source, true);
    ASSERT_NE(copy->GetData(), nullptr);
    EXPECT_NE(copy->GetData(), source.GetData());
    EXPECT_EQ(std::memcmp(copy->GetData(), values, sizeof values), 0);
    // The copy's heap memory is released by the copy itself (the leak
    // checker of the sanitizer build sees any mistake here).
    EXPECT_EQ(copy->GetAllocator(), nullptr);
    // Destroyed while the source still exists, so releasing the copy must not touch the source's
    // memory.
    copy.reset();
    // Without the flag only the description is copied, so there are dims but no data.
    Tensor described(source, false);
    EXPECT_EQ(described.GetData(), nullptr);
    EXPECT_EQ(described.GetDims(), (std::vector<int64_t>{3}));
}

TEST(TensorTest, ComparesShapes) {
    Tensor a(DataType_DT_FLOAT, {1, 3}, Format_NCHW, nullptr);
    Tensor b(DataType_DT_FLOAT, {1, 3}, Format_NCHW, nullptr);
    Tensor c(DataType_DT_FLOAT, {1, 4}, Format_NCHW, nullptr);
    Tensor scalar1(DataType_DT_FLOAT, {}, Format_NCHW, nullptr);
    Tensor scalar2(DataType_DT_FLOAT, {}, Format_NCHW, nullptr);
    EXPECT_TRUE(a.CompareShape(b));
    EXPECT_FALSE(a.CompareShape(c));
    EXPECT_FALSE(a.CompareShape(scalar1));
    EXPECT_TRUE(scalar1.CompareShape(scalar2));
    EXPECT_TRUE(a.CompareShape(std::vector<int64_t>{1, 3}));
    // The two overloads treat rank zero differently: two scalar tensors compare equal, but an
    // empty vector does not match even a scalar.
    EXPECT_FALSE(scalar1.CompareShape(std::vector<int64_t>{}));
}

TEST(TensorTest, StridesFollowTheCurrentRank) {
    Tensor t(DataType_DT_FLOAT, {2, 3, 4}, Format_NCHW, nullptr);
    // The constructor has already set the strides: the stride of a dim is the product of the dims
    // after it, 3 * 4 = 12.
    EXPECT_EQ(t.Stride(0), 12);
    t.SetStride();
    EXPECT_EQ(t.Stride(1), 4);
    // Overrides one stride without checking it against the shape, and the value stays until the
    // strides are set again.
    t.SetStride(2, 7);
    EXPECT_EQ(t.Stride(2), 7);
    t.SetStride(5, 1);  // beyond the rank: ignored
    // A larger rank after SetDims gets a new strides array.
    t.SetDims({1, 2, 3, 4, 5});
    t.SetStride(4, 9);
    EXPECT_EQ(t.Stride(4), 9);
    // SetDims has computed the strides for the new shape, 2 * 3 * 4 * 5 = 120, and setting the one
    // at index 4 left this one alone.
    EXPECT_EQ(t.Stride(0), 120);
}

// ---- bit unpacking and tensors from model tables ---------------------------

TEST(BitPackTest, UnpacksMostSignificantFirstAcrossBytes) {
    std::queue<bool> bits;
    std::vector<uint8_t> values;
    uint8_t b0 = 0x21, b1 = 0x43;
    // The bits of a byte enter the queue lowest first, and the first bit taken out becomes the
    // highest of the value. 0x21 is queued as 1000 0100 and gives 8 and 4; 0x43 is queued as 1100
    // 0010 and gives 12 and 2.
    BitPack::UnPack(4, b0, values, bits);
    BitPack::UnPack(4, b1, values, bits);
    EXPECT_EQ(values, (std::vector<uint8_t>{8, 4, 12, 2}));
    EXPECT_TRUE(bits.empty());

    std::queue<bool> bits3;
    std::vector<uint8_t> values3;
    uint8_t c0 = 0xFF, c1 = 0x00;
    // Bits left in the queue carry over to the next call. The first byte gives two values and
    // leaves two bits; with the next eight there are ten, enough for three more.
    BitPack::UnPack(3, c0, values3, bits3);
    BitPack::UnPack(3, c1, values3, bits3);
    // 16 bits give five 3-bit values; one bit is left over.
    EXPECT_EQ(values3.size(), 5u);
    EXPECT_EQ(bits3.size(), 1u);
}

// Describes one tensor table. The tests fill it by position, so the order of the members matters.
// The two flags separate a field that is absent from one that is present but empty.
struct DefSpec {
    int32_t dataType = 0;
    std::vector<int32_t> dims;
    bool hasDims = true;
    int32_t refCount = 999;
    std::vector<uint8_t> data;
    bool hasData = true;
    std::vector<int32_t> bits;  // one QuantParam per entry
};

std::vector<uint8_t> BuildTensorDef(const DefSpec& spec) {
    flatbuffers::FlatBufferBuilder fbb;
    // Vectors have to be finished before the table that refers to them is started, since
    // FlatBuffers does not allow nesting. A zero offset leaves the field out.
    auto dims = spec.hasDims ? fbb.CreateVector(spec.dims) : 0;
    auto data = spec.hasData ? fbb.CreateVector(spec.data) : 0;
    flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<QuantParam>>> quant = 0;
    if (!spec.bits.empty()) {
        std::vector<flatbuffers::Offset<QuantParam>> params;
        for (int32_t b : spec.bits) {
            // Only the bit count is set, so scale and zero point are read back as schema defaults.
            // Each table is finished before the next is begun.
            QuantParamBuilder qb(fbb);
            qb.add_num_bits(b);
            params.push_back(qb.Finish());
        }
        quant = fbb.CreateVector(params);
    }
    fbb.Finish(CreateTensorDef(fbb, spec.dataType, dims, 0, spec.refCount, 0, data, quant));
    return std::vector<uint8_t>(fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize());
}

// The buffer dies when this returns, so a tensor that only pointed into it would fail in the tests
// that read its data.
std::unique_ptr<Tensor> FromDef(const DefSpec& spec) {
    std::vector<uint8_t> buf = BuildTensorDef(spec);
    return std::unique_ptr<Tensor>(Tensor::CopyFromTensorDef(flatbuffers::GetRoot<TensorDef>(buf.data())));
}

TEST(TensorDefTest, ConstantDimsAndData) {
    // A reference count of 999 makes the tensor take its dims from the table. Without data a -1 is
    // read as 1, so {-1, 3} becomes {1, 3}.
    DefSpec noData{0, {-1, 3}, true, 999, {}, false, {}};
    auto shaped = FromDef(noData);
    ASSERT_NE(shaped, nullptr);
    EXPECT_EQ(shaped->GetDims(), (std::vector<int64_t>{1, 3}));
    EXPECT_EQ(shaped->GetData(), nullptr);
    EXPECT_EQ(shaped->RefCount(), 999);

    // With data the -1 stays, and such a tensor cannot be allocated.
    DefSpec negative{0, {-1, 3}, true, 999, std::vector<uint8_t>(12, 0), true, {}};
    EXPECT_EQ(FromDef(negative), nullptr);

    // Data without dims is taken as a single element, here one byte of type 4.
    DefSpec noDims{4, {}, false, 999, {7}, true, {}};
    auto scalar = FromDef(noDims);
    ASSERT_NE(scalar, nullptr);
    EXPECT_EQ(scalar->GetDims(), (std::vector<int64_t>{1}));
    EXPECT_EQ(*static_cast<uint8_t*>(scalar->GetData()), 7);

    // A computed tensor takes no dims from the file.
    DefSpec computed{0, {2, 2}, true, 0, {}, false, {}};
    auto runtime = FromDef(computed);
    ASSERT_NE(runtime, nullptr);
    EXPECT_TRUE(runtime->GetDims().empty());
}

TEST(TensorDefTest, QuantParamDefaultsAndPackedData) {
    // Three bytes are 24 bits, which make the six 4-bit values that the dims ask for. The third
    // byte, 0x65, is queued as 1010 0110 and gives 10 and 6.
    DefSpec packed{4, {6}, true, 999, {0x21, 0x43, 0x65}, true, {4}};
    auto t = FromDef(packed);
    ASSERT_NE(t, nullptr);
    const auto quant = t->GetQuantParams();
    ASSERT_EQ(quant.size(), 1u);
    EXPECT_EQ(quant[0].scale, 1.0);
    EXPECT_EQ(quant[0].zeroPoint, 0);
    EXPECT_EQ(quant[0].numBits, 4);
    const auto* values = static_cast<const uint8_t*>(t->GetData());
    EXPECT_EQ(std::vector<uint8_t>(values, values + 6), (std::vector<uint8_t>{8, 4, 12, 2, 10, 6}));
}

struct BadDefCase {
    const char* label;
    DefSpec spec;
};

void PrintTo(const BadDefCase& c, std::ostream* os) { *os << c.label; }

class BadTensorDefTest : public ::testing::TestWithParam<BadDefCase> {};

// Sizes and counts from a model file are checked before anything is copied.
TEST_P(BadTensorDefTest, IsRefused) { EXPECT_EQ(FromDef(GetParam().spec), nullptr); }

// Each case breaks one rule. NegativeDim carries 24 bytes, right for 2 * 3 floats, so only the
// sign is wrong. 65536 to the fourth power is 2^64, which wraps to 0 in 64 bits. 1024 cubed is
// 2^30 floats, or 4 GiB. Four floats need 16 bytes where 8 are given, and 24 bits hold six 4-bit
// values where seven are wanted. The last three give bit counts outside 1 to 32.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadTensorDefTest,
    ::testing::Values(
        BadDefCase{"NegativeDim", {0, {-2, 3}, true, 999, std::vector<uint8_t>(24, 0), true, {}}},
        BadDefCase{"NegativeDimWithoutData", {0, {-2, 3}, true, 999, {}, false, {}}},
        BadDefCase{"OverflowingDimsWithoutData", {0, {65536, 65536, 65536, 65536}, true, 999, {}, false, {}}},
        BadDefCase{"OverflowingProduct", {0, {65536, 65536, 65536, 65536}, true, 999, {1, 2, 3, 4}, true, {}}},
        BadDefCase{"AboveTheAllocationLimit", {0, {1024, 1024, 1024}, true, 999, {1, 2, 3, 4}, true, {}}},
        BadDefCase{"DataShorterThanDims", {0, {4}, true, 999, std::vector<uint8_t>(8, 0), true, {}}},
        BadDefCase{"TooFewPackedValues", {4, {7}, true, 999, {0x21, 0x43, 0x65}, true, {4}}},
        BadDefCase{"ZeroBits", {4, {2}, true, 999, {1, 2}, true, {0}}},
        BadDefCase{"BitCountAbove32", {4, {2}, true, 999, {1, 2}, true, {33}}},
        BadDefCase{"NegativeBitCount", {4, {2}, true, 999, {1, 2}, true, {-8}}}),
    [](const ::testing::TestParamInfo<BadDefCase>& info) { return std::string(info.param.label); });

TEST(TensorDefTest, LongerDataIsCutToTheTensorSize) {
    // Four bytes are given for two elements. No bit count is set, so the bytes are taken as they
    // are and the first two are kept.
    DefSpec longer{4, {2}, true, 999, {5, 6, 7, 8}, true, {}};
    auto t = FromDef(longer);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetDataSize(), 2u);
    EXPECT_EQ(static_cast<uint8_t*>(t->GetData())[1], 6);
}

}  // namespace
}  // namespace core_tensor_test
}  // namespace tessaloom::predict
