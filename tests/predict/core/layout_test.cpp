/*
 * Checks how tensor data moves between planar, NHWC and four-channel blocked layouts, and with it
 * the exponential kernel and the restoring of quantized weights to float. The conversions are
 * tried first as raw kernels, then on Tensor objects, then as operators that a creator function
 * builds and Execute runs. Buffers are mostly prefilled with a marker that the source data does
 * not contain, so a skipped or stray write shows up. In the operator tests the creator sets the
 * output's dims and format, so the output can be allocated only after creation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kernels/vector_routines.h"
#include "predict/src/operator/cpu/common/op_func_comm.h"
#include "predict/src/operator/cpu/creator/nchw2nhwc.h"

namespace tessaloom::predict {
namespace core_layout_test {
namespace {

// Element (c, p) of one batch item in each layout.
size_t Nc4hw4Index(size_t c, size_t p, size_t plane) { return (c / 4) * plane * 4 + p * 4 + c % 4; }

// Gives start, start + 1, and so on. With the default start of 1 no element equals the 0 used for
// padding or the -1 used as marker, so the three cannot be confused in a comparison.
std::vector<float> Iota(size_t n, float start = 1.0f) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = start + static_cast<float>(i);
    }
    return v;
}

class ChannelTest : public ::testing::TestWithParam<int> {};

TEST_P(ChannelTest, PackAndUnpackC4RoundTrip) {
    const size_t c = static_cast<size_t>(GetParam());
    const size_t plane = 3;
    const std::vector<float> src = Iota(c * plane);
    // The channel count is rounded up to whole blocks of four: c = 5 with plane 3 needs 8 * 3 = 24
    // floats for 15 source values. The -1 fill makes the later check for 0 prove that the padding
    // lanes were written.
    std::vector<float> blocked((c + 3) / 4 * 4 * plane, -1.0f);
    QXPackC4(blocked.data(), src.data(), plane, c);
    // Runs to the rounded-up count, so the padding channels are compared as well as the real ones.
    for (size_t ch = 0; ch < (c + 3) / 4 * 4; ++ch) {
        for (size_t p = 0; p < plane; ++p) {
            const float expected = ch < c ? src[ch * plane + p] : 0.0f;
            EXPECT_EQ(blocked[Nc4hw4Index(ch, p, plane)], expected) << "channel " << ch;
        }
    }
    std::vector<float> back(c * plane, 0.0f);
    QXUnpackC4(back.data(), blocked.data(), plane, c);
    EXPECT_EQ(back, src);

    std::vector<uint8_t> bytes(c * plane);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // At most 9 * 3 = 27 values, so the bytes run from 1 to 27 and meet neither the padding
        // value 0 nor the 0xEE fill.
        bytes[i] = static_cast<uint8_t>(i + 1);
    }
    std::vector<uint8_t> packed(blocked.size(), 0xEE);
    QXPackC4Uint8(packed.data(), bytes.data(), plane, c);
    std::vector<uint8_t> unpacked(bytes.size());
    QXUnpackC4Uint8(unpacked.data(), packed.data(), plane, c);
    EXPECT_EQ(unpacked, bytes);
    // With a multiple of four there is no padding lane, and for c = 4 or 8 the index would lie
    // past the buffer. For c = 5 it is block 1, lane 1: 1 * 3 * 4 + 0 + 1 = 13.
    if (c % 4 != 0) {
        EXPECT_EQ(packed[Nc4hw4Index(c, 0, plane)], 0);
    }
}

// NHWC <-> NC4HW4 split over 1..4 tasks: every task's share together gives
// the whole conversion, padding lanes zero.
TEST_P(ChannelTest, NhwcConversionsSplitOverTasks) {
    const size_t c = static_cast<size_t>(GetParam());
    // Five positions do not divide evenly among 2, 3 or 4 tasks, so the handling of leftover
    // positions is exercised too. The second batch item checks the step from one item to the next.
    const size_t plane = 5, batch = 2;
    const std::vector<float> nhwc = Iota(batch * plane * c);
    const size_t item = (c + 3) / 4 * 4 * plane;
    for (int threads = 1; threads <= 4; ++threads) {
        std::vector<float> blocked(batch * item, -1.0f);
        // The tasks run one after another on this thread. That tests how the work is divided, not
        // whether the shares can run at the same time.
        for (int t = 0; t < threads; ++t) {
            NHWCToNC4HW4(nhwc.data(), blocked.data(), plane, batch, c, t, threads);
        }
        for (size_t b = 0; b < batch; ++b) {
            for (size_t ch = 0; ch < (c + 3) / 4 * 4; ++ch) {
                for (size_t p = 0; p < plane; ++p) {
                    // In NHWC the channels of one position lie side by side, hence p * c + ch
                    // within an item of plane * c values.
                    const float expected = ch < c ? nhwc[b * plane * c + p * c + ch] : 0.0f;
                    ASSERT_EQ(blocked[b * item + Nc4hw4Index(ch, p, plane)], expected)
                        << "threads " << threads << " b " << b << " c " << ch << " p " << p;
                }
            }
        }
        std::vector<float> back(nhwc.size(), -1.0f);
        for (int t = 0; t < threads; ++t) {
            NC4HW4ToNHWC(blocked.data(), back.data(), plane, batch, c, t, threads);
        }
        EXPECT_EQ(back, nhwc) << "threads " << threads;

        std::vector<uint8_t> nhwc8(nhwc.size());
        for (size_t i = 0; i < nhwc8.size(); ++i) {
            // The product wraps at 256, but 7 shares no factor with 256 and i stays below 90, so
            // the bytes are all different and a swapped pair cannot go unnoticed.
            nhwc8[i] = static_cast<uint8_t>(i * 7 + 1);
        }
        std::vector<uint8_t> blocked8(batch * item, 0xEE);
        std::vector<uint8_t> back8(nhwc8.size(), 0);
        for (int t = 0; t < threads; ++t) {
            NHWCToNC4HW4Uint8(nhwc8.data(), blocked8.data(), plane, batch, c, t, threads);
        }
        for (int t = 0; t < threads; ++t) {
            NC4HW4ToNHWCUint8(blocked8.data(), back8.data(), plane, batch, c, t, threads);
        }
        EXPECT_EQ(back8, nhwc8);
    }
}

// Uses two batch items because a conversion that steps by the unpadded item size would still get
// the first one right. The round trip alone could hide such an error if both directions made it,
// so the start of the second item is checked directly.
TEST_P(ChannelTest, TensorConversionsKeepEveryBatchItem) {
    const int c = GetParam();
    Tensor nchw(DataType_DT_FLOAT, {2, c, 2, 3}, Format_NCHW, nullptr);
    Tensor blocked(DataType_DT_FLOAT, {2, c, 2, 3}, Format_NC4HW4, nullptr);
    Tensor back(DataType_DT_FLOAT, {2, c, 2, 3}, Format_NCHW, nullptr);
    ASSERT_EQ(nchw.MallocData(), 0);
    ASSERT_EQ(blocked.MallocData(), 0);
    ASSERT_EQ(back.MallocData(), 0);
    const std::vector<float> values = Iota(static_cast<size_t>(nchw.GetElementSize()));
    std::memcpy(nchw.GetData(), values.data(), nchw.GetDataSize());
    ASSERT_EQ(NchwToNc4hw4(&nchw, &blocked), 0);
    // The second batch item starts ceil(C/4)*4*H*W elements in.
    const size_t item = static_cast<size_t>((c + 3) / 4 * 4 * 6);
    // For c = 5 the second item starts at 8 * 6 = 48 in the blocked data and at 5 * 6 = 30 in the
    // planar data, where the value is 31.
    EXPECT_EQ(static_cast<float*>(blocked.GetData())[item], values[static_cast<size_t>(c) * 6]);
    ASSERT_EQ(Nc4hw4ToNchw(&blocked, &back), 0);
    EXPECT_EQ(std::memcmp(back.GetData(), values.data(), back.GetDataSize()), 0);
}

// Range leaves out its end, so the channel counts are 1 to 9: partial blocks, the exact blocks 4
// and 8, and two full blocks with one channel over.
INSTANTIATE_TEST_SUITE_P(Channels, ChannelTest, ::testing::Range(1, 10),
                         [](const ::testing::TestParamInfo<int>& info) { return "C" + std::to_string(info.param); });

TEST(LayoutHelperTest, TaskZeroTakesLeftoversAndThePartialBlock) {
    // C = 5, plane = 3, two tasks: task 1 writes only position 1 of block 0.
    const std::vector<float> nhwc = Iota(15);
    std::vector<float> blocked(2 * 4 * 3, -1.0f);
    // The last three arguments are channels, task and task count. Three positions over two tasks
    // give one each with one left over, and none of the leftover or of the partial block with
    // channel 4 may be written by task 1.
    NHWCToNC4HW4(nhwc.data(), blocked.data(), 3, 1, 5, 1, 2);
    for (size_t i = 0; i < blocked.size(); ++i) {
        // Position 1 of block 0 covers floats 1 * 4 to 1 * 4 + 3. Source values start at 1 and
        // padding is 0, so any float that is no longer -1 was written.
        const bool written = i >= 4 && i < 8;
        EXPECT_EQ(blocked[i] != -1.0f, written) << i;
    }
}

// Edge input is answered with -1 instead of an exception or a crash: axes outside 0 to 3, null
// tensors and an element type the conversion does not handle. Axis 3 of NHWC is the channel, which
// is axis 1 in NCHW; axis 1 is the height, which becomes axis 2.
TEST(LayoutHelperTest, ThrowsNothingAtTheEdges) {
    EXPECT_EQ(axisNhwcToNchw(3), 1);
    EXPECT_EQ(axisNhwcToNchw(1), 2);
    EXPECT_EQ(axisNhwcToNchw(4), -1);
    EXPECT_EQ(axisNhwcToNchw(-1), -1);
    EXPECT_EQ(NchwToNc4hw4(nullptr, nullptr), -1);
    Tensor ints(DataType_DT_INT32, {1, 1, 1, 1}, Format_NCHW, nullptr);
    Tensor out(DataType_DT_INT32, {1, 1, 1, 1}, Format_NC4HW4, nullptr);
    EXPECT_EQ(NchwToNc4hw4(&ints, &out), -1);
}

TEST(LayoutHelperTest, RefusesTensorsTooSmallForTheCopy) {
    // NHWC {1, 4, 1, 5}: five channels on a plane of four, 32 blocked
    // floats; relabelled blocked, its copy has room for 4 x 1 x 5 = 20.
    Tensor nhwc(DataType_DT_FLOAT, {1, 4, 1, 5}, Format_NHWC, nullptr);
    Tensor packed(nhwc, false);
    // The dims stay as they are but are now read as C = 4, H = 1, W = 5, which makes one block of
    // 4 * 5 = 20 floats. The label has to change before MallocData for the buffer to be sized by
    // it.
    packed.SetFormat(Format_NC4HW4);
    ASSERT_EQ(nhwc.MallocData(), 0);
    ASSERT_EQ(packed.MallocData(), 0);
    // Following the source's layout, the copy would write 32 floats into room for 20, so the sizes
    // have to be compared before anything is written.
    EXPECT_EQ(NchwToNc4hw4(&nhwc, &packed), -1);
}

// Found by fuzzing model files (fuzz/corpus/model/regress-layout-copy-extents):
// a blocked graph input declared {0, 50331649, 1694498818, 28792} has no
// element, yet the copy into it multiplied its extents beyond 64 bits
// (undefined behaviour). Without element there is nothing to copy; extents
// whose products do not fit 64 bits are refused.
TEST(LayoutHelperTest, ExtentsBeyondSixtyFourBitsAreNeverMultipliedOut) {
    uint8_t byte = 0;
    // The first two large extents multiply to about 8.5e16, which still fits; times 28792 the
    // product is about 2.5e21, past the int64_t limit of about 9.2e18. The single byte merely
    // supplies a non-null data pointer.
    Tensor empty(DataType_DT_UINT8, {0, 50331649, 1694498818, 28792}, Format_NCHW, &byte);
    Tensor emptyBlocked(DataType_DT_UINT8, {0, 50331649, 1694498818, 28792}, Format_NC4HW4, &byte);
    EXPECT_EQ(NchwToNc4hw4(&empty, &emptyBlocked), 0);
    EXPECT_EQ(Nc4hw4ToNchw(&emptyBlocked, &empty), 0);
    // Here no extent is zero, and 2^40 * 2^20 * 2^10 = 2^70 does not fit 64 bits, so the result is
    // -1 and not the 0 of the empty case.
    Tensor huge(DataType_DT_UINT8, {1, int64_t{1} << 40, int64_t{1} << 20, int64_t{1} << 10}, Format_NCHW, &byte);
    Tensor hugeBlocked(DataType_DT_UINT8, {1, int64_t{1} << 40, int64_t{1} << 20, int64_t{1} << 10}, Format_NC4HW4,
                       &byte);
    EXPECT_EQ(NchwToNc4hw4(&huge, &hugeBlocked), -1);
    // The byte lives on this function's stack, so the tensors must let go of its address before
    // they are destroyed. The checks above use EXPECT, which continues after a failure; an ASSERT
    // would return before this loop.
    for (Tensor* t : {&empty, &emptyBlocked, &huge, &hugeBlocked}) {
        t->SetData(nullptr);
    }
}

// QXExp computes exp(-x), not exp(x), hence the negated input in the reference values. The inputs
// beyond 87 in size sit at indices 8 to 11, so this test covers the clamping of the tail; the next
// one covers that of the vector core.
TEST(ExpTest, MatchesTheExponentialAndClamps) {
    std::vector<float> in = {0.0f, 1.0f, -1.0f, 2.5f, -3.0f, 10.0f, -20.0f, 0.5f, 87.0f, 200.0f, -87.0f, -200.0f};
    std::vector<float> out(in.size());
    QXExp(out.data(), in.data(), in.size());  // 8 from the vector core, 4 from the tail
    EXPECT_EQ(out[0], 1.0f);
    for (size_t i = 0; i < 8; ++i) {
        // A degree-5 polynomial after range reduction: about 2e-4 relative.
        EXPECT_NEAR(out[i] / std::exp(-in[i]), 1.0, 2e-4) << in[i];
    }
    // Inputs 87 and 200 must give the very same float, as must -87 and -200 below. The exact
    // comparison works because a clamped input goes through the same arithmetic as the limit
    // itself.
    EXPECT_EQ(out[9], out[8]);
    EXPECT_EQ(out[11], out[10]);
    EXPECT_NEAR(out[10] / std::exp(87.0), 1.0, 2e-4);
    // The element-wise tail evaluates the same polynomial in another order.
    std::vector<float> tail(3);
    // Three elements are fewer than the eight of a vector step, so the tail handles them alone: 1,
    // -1 and 2.5. The results are compared within a few units in the last place, since another
    // order of evaluation rounds differently.
    QXExp(tail.data(), in.data() + 1, 3);
    EXPECT_FLOAT_EQ(tail[0], out[1]);
    EXPECT_FLOAT_EQ(tail[2], out[3]);
}

TEST(ExpTest, VectorCoreClampsAndKeepsNaN) {
    const float constants[8] = {0.6931472f, 1.442695f, 1.0f, 1.0f, 0.5f, 0.16666667f, 0.041666668f, 0.008333334f};
    const float in[16] = {0.0f, 87.0f, 100.0f, -87.0f, -1000.0f, NAN, 1.0f, -1.0f,
                          0.25f, 3.0f, -3.0f, 50.0f, -50.0f, 86.9f, -86.9f, 0.0f};
    float out[16];
    // The count is in groups of eight, so 2 stands for all 16 inputs. This kernel has no tail, and
    // the caller passes in the constants.
    QXExpC8(out, in, constants, 2);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[2], out[1]);
    EXPECT_EQ(out[4], out[3]);
    // exp(-87) is about 1.6e-38, just above the smallest normal float of about 1.2e-38. A clamp
    // limit much further out would let results become denormal or zero.
    EXPECT_TRUE(std::isnormal(out[1]));
    EXPECT_NEAR(out[1] / std::exp(-87.0), 1.0, 2e-4);
    EXPECT_NEAR(out[3] / std::exp(87.0), 1.0, 2e-4);
    // A clamp built from minimum and maximum can replace NaN by one of its limits, depending on
    // operand order. The NaN has to come through, and its neighbours 6 and 7 in the same group of
    // eight must still be right.
    EXPECT_TRUE(std::isnan(out[5]));
    for (int i = 6; i < 16; ++i) {
        EXPECT_NEAR(out[i] / std::exp(-static_cast<double>(in[i])), 1.0, 2e-4) << in[i];
    }
}

TEST(PackTest, EmptyPlanesWriteNothing) {
    float dst[4] = {7, 7, 7, 7};
    const float src[4] = {1, 2, 3, 4};
    // The last two arguments are plane and channels, so this call has no positions and the next
    // one no channels. Neither may write so much as a padding zero over the sevens.
    QXPackC4(dst, src, 0, 3);
    QXPackC4(dst, src, 3, 0);
    QXUnpackC4(dst, src, 0, 3);
    EXPECT_EQ(dst[0], 7.0f);
    EXPECT_EQ(dst[3], 7.0f);
}

TEST(RestoreTest, RestoresPerChannelAndPerTensorWeightsARestoredWeightAgainIsAccepted) {
    Tensor filter(DataType_DT_UINT8, {2, 1, 1, 2}, Format_KCHW, nullptr);
    ASSERT_EQ(filter.MallocData(), 0);
    const uint8_t bytes[4] = {130, 128, 1, 3};
    std::memcpy(filter.GetData(), bytes, 4);
    // The first dimension is 2 and each channel has two bytes, so one scale and zero point go with
    // each pair: (130 - 128) * 0.5 = 1 and (128 - 128) * 0.5 = 0, then (1 - 0) * 2 = 2 and (3 - 0)
    // * 2 = 6.
    filter.AddQuantParam({0.5, 128, 8});
    filter.AddQuantParam({2.0, 0, 8});
    ASSERT_EQ(RestoreFilter(nullptr, &filter), 0);
    EXPECT_EQ(filter.GetDataType(), DataType_DT_FLOAT);
    // Fetched after the restore because the tensor then holds four floats, 16 bytes instead of 4.
    // The second comparison reads through the same pointer, so it also relies on the repeated
    // calls keeping the buffer.
    const auto* f = static_cast<const float*>(filter.GetData());
    EXPECT_EQ(std::vector<float>(f, f + 4), (std::vector<float>{1.0f, 0.0f, 2.0f, 6.0f}));
    // Restored already (a weight two operators share): left as it is.
    EXPECT_EQ(RestoreFilter(nullptr, &filter), 0);
    EXPECT_EQ(RestoreMulWeight(nullptr, &filter), 0);
    EXPECT_EQ(std::vector<float>(f, f + 4), (std::vector<float>{1.0f, 0.0f, 2.0f, 6.0f}));
    // A weight that is float in the model: refused, unchanged.
    Tensor plain(DataType_DT_FLOAT, {2, 1, 1, 2}, Format_KCHW, nullptr);
    ASSERT_EQ(plain.MallocData(), 0);
    plain.AddQuantParam({0.5, 128, 8});
    plain.AddQuantParam({2.0, 0, 8});
    // Being float is not enough to be accepted: the filter restored above is float as well and got
    // 0, while this one, which was never quantized, gets -1.
    EXPECT_EQ(RestoreFilter(nullptr, &plain), -1);
    EXPECT_EQ(plain.GetDataType(), DataType_DT_FLOAT);

    Tensor weight(DataType_DT_UINT8, {3}, Format_NCHW, nullptr);
    ASSERT_EQ(weight.MallocData(), 0);
    std::memset(weight.GetData(), 10, 3);
    // Two parameters for three elements fit neither one for the whole tensor nor one for each
    // element. That both are equal does not help.
    weight.AddQuantParam({0.5, 4, 8});
    weight.AddQuantParam({0.5, 4, 8});
    EXPECT_EQ(RestoreMulWeight(nullptr, &weight), -1);
}

// ---- the layout operators --------------------------------------------------

struct LayoutOpFixture {
    // Operators receive a pointer to ctx, so the fixture has to outlive them. The tests declare it
    // first, which means it is destroyed last.
    explicit LayoutOpFixture(int threads) : ctx(Context()) {
        ctx.threadNum = threads;
    }
    InnerContext ctx;
    flatbuffers::FlatBufferBuilder fbb;

    // The returned pointer refers to memory inside fbb and is valid while the fixture lives and
    // the builder is left alone. Call it once per fixture, since the buffer is finished here and
    // not cleared for another build.
    const OpDef* Def() {
        std::vector<uint32_t> in = {0}, out = {1};
        // FlatBuffers does not allow a string or vector to be built while a table is open. As
        // arguments they are complete before CreateOpDef starts the table.
        fbb.Finish(CreateOpDef(fbb, fbb.CreateString("layout"), 0, OpT_Nchw2Nhwc, 0, fbb.CreateVector(in),
                               fbb.CreateVector(out)));
        return flatbuffers::GetRoot<OpDef>(fbb.GetBufferPointer());
    }
};

TEST(LayoutOpTest, NchwToNhwcAndBack) {
    for (int threads : {1, 2, 4}) {
        LayoutOpFixture fixture(threads);
        const OpDef* def = fixture.Def();
        Tensor in(DataType_DT_FLOAT, {1, 3, 2, 2}, Format_NCHW, nullptr);
        Tensor mid(DataType_DT_FLOAT, {}, Format_NCHW, nullptr);
        Tensor out(DataType_DT_FLOAT, {}, Format_NCHW, nullptr);
        ASSERT_EQ(in.MallocData(), 0);
        const std::vector<float> values = Iota(12, 0.0f);
        std::memcpy(in.GetData(), values.data(), 48);
        // The creator fills in the dims and format of mid, which starts without dims, so
        // MallocData has to wait until after this call.
        std::unique_ptr<OpBase> toNhwc(Nchw2NhwcFloat32Creat({&in}, {&mid}, *def, &fixture.ctx, OpDesc{}));
        ASSERT_NE(toNhwc, nullptr);
        EXPECT_EQ(mid.GetDims(), (std::vector<int64_t>{1, 2, 2, 3}));
        EXPECT_EQ(mid.GetFormat(), Format_NHWC);
        ASSERT_EQ(mid.MallocData(), 0);
        ASSERT_EQ(toNhwc->Execute({&in}, {&mid}), 0);
        const auto* m = static_cast<const float*>(mid.GetData());
        // The planes hold 0 to 3, 4 to 7 and 8 to 11. Position 0 therefore gathers 0, 4, 8, and
        // the fourth float is channel 0 of position 1.
        EXPECT_EQ(std::vector<float>(m, m + 4), (std::vector<float>{0, 4, 8, 1}));
        // The same def serves the way back although its type is OpT_Nchw2Nhwc; the creator that is
        // called decides the direction.
        std::unique_ptr<OpBase> toNchw(Nhwc2NchwFloat32Create({&mid}, {&out}, *def, &fixture.ctx, OpDesc{}));
        ASSERT_NE(toNchw, nullptr);
        ASSERT_EQ(out.MallocData(), 0);
        ASSERT_EQ(toNchw->Execute({&mid}, {&out}), 0);
        EXPECT_EQ(std::memcmp(out.GetData(), values.data(), 48), 0) << "threads " << threads;
    }
}

TEST(LayoutOpTest, BlockedUint8ToNhwcDropsThePadding) {
    LayoutOpFixture fixture(2);
    const OpDef* def = fixture.Def();
    Tensor in(DataType_DT_UINT8, {1, 5, 1, 2}, Format_NC4HW4, nullptr);
    Tensor out(DataType_DT_UINT8, {}, Format_NCHW, nullptr);
    ASSERT_EQ(in.MallocData(), 0);
    std::vector<uint8_t> planar = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Each channel has two positions, so the planar pairs are (1, 2), (3, 4) and so on. Blocked
    // they take 8 * 2 = 16 bytes; the output gathers the odd numbers for position 0 and the even
    // ones for position 1, without the six padding bytes.
    QXPackC4Uint8(static_cast<uint8_t*>(in.GetData()), planar.data(), 2, 5);
    std::unique_ptr<OpBase> op(Nchw2NhwcFloat32Creat({&in}, {&out}, *def, &fixture.ctx, OpDesc{}));
    ASSERT_NE(op, nullptr);
    ASSERT_EQ(out.MallocData(), 0);
    ASSERT_EQ(op->Execute({&in}, {&out}), 0);
    const auto* o = static_cast<const uint8_t*>(out.GetData());
    EXPECT_EQ(std::vector<uint8_t>(o, o + 10), (std::vector<uint8_t>{1, 3, 5, 7, 9, 2, 4, 6, 8, 10}));
}

TEST(LayoutOpTest, EmptyTensorsWithLargeDimsFinishAtOnce) {
    // No element, but walking every batch and position would take hours.
    LayoutOpFixture fixture(2);
    const OpDef* def = fixture.Def();
    // Batch times plane is 7995393 * 512 * 512, about 2.1e12 steps, although zero channels leave
    // nothing to copy. The conversion has to notice this before it enters its loops.
    Tensor in(DataType_DT_FLOAT, {7995393, 0, 512, 512}, Format_NC4HW4, nullptr);
    Tensor out(DataType_DT_FLOAT, {}, Format_NCHW, nullptr);
    ASSERT_EQ(in.MallocData(), 0);
    std::unique_ptr<OpBase> op(Nchw2NhwcFloat32Creat({&in}, {&out}, *def, &fixture.ctx, OpDesc{}));
    ASSERT_NE(op, nullptr);
    ASSERT_EQ(out.MallocData(), 0);
    EXPECT_EQ(op->Execute({&in}, {&out}), 0);
    std::vector<float> none;
    // The kernel must return early on its own too: 2^30 items of 2^30 positions with zero
    // channels. The vector is empty, so its pointer may not be read or written.
    NHWCToNC4HW4(none.data(), none.data(), 1u << 30, 1u << 30, 0, 0, 1);
    // Dims whose product does not fit are refused.
    Tensor huge(DataType_DT_FLOAT, {1LL << 40, 1LL << 40, 1LL << 40, 2}, Format_NCHW, nullptr);
    // The product is 2^121. The refusal comes from the creator, as a null pointer, before an
    // operator exists.
    EXPECT_EQ(Nchw2NhwcFloat32Creat({&huge}, {&out}, *def, &fixture.ctx, OpDesc{}), nullptr);
}

// The two refusals come at different stages. An unsupported element type passes creation and fails
// in Execute with -1, while a tensor of rank 1 already gets a null operator from the creator.
TEST(LayoutOpTest, RefusesOtherElementTypesAndRanks) {
    LayoutOpFixture fixture(2);
    const OpDef* def = fixture.Def();
    Tensor ints(DataType_DT_INT32, {1, 3, 1, 1}, Format_NCHW, nullptr);
    Tensor out(DataType_DT_INT32, {}, Format_NCHW, nullptr);
    ASSERT_EQ(ints.MallocData(), 0);
    std::unique_ptr<OpBase> op(Nchw2NhwcFloat32Creat({&ints}, {&out}, *def, &fixture.ctx, OpDesc{}));
    ASSERT_NE(op, nullptr);
    ASSERT_EQ(out.MallocData(), 0);
    EXPECT_EQ(op->Execute({&ints}, {&out}), -1);
    Tensor flat(DataType_DT_FLOAT, {3}, Format_NCHW, nullptr);
    EXPECT_EQ(Nhwc2NchwFloat32Create({&flat}, {&out}, *def, &fixture.ctx, OpDesc{}), nullptr);
}

}  // namespace
}  // namespace core_layout_test
}  // namespace tessaloom::predict
