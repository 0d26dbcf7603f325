/*
 * Exercises operators that move whole elements between the channel, batch and spatial axes, and
 * operators that generate or ignore data: Fill, Range and Assert. The rearranging ones are checked
 * against hand-made values or an index formula, and outputs of DepthToSpace and SpaceToBatch are
 * fed to their inverses to recover the input. Tensors come from a Pool; creation infers the output
 * shape or gives nullptr for unfit arguments, and the run afterwards writes the values. The layout
 * matters throughout, since the same shape means different axes in channel-last, channel-first and
 * blocked tensors.
 */
#include <gtest/gtest.h>

#include <string>

#include "predict/shapeops/shape_test_util.h"

namespace tessaloom::predict {
namespace shapeops_rearrange_fill_test {
namespace {

using test::Def;
using test::Pool;

// The last argument stays 0 for both layouts tested, so the tensors' own format is what tells the
// two apart.
test::AttrFn D2S(int bs) {
    return [bs](flatbuffers::FlatBufferBuilder& b) { return CreateDepthToSpace(b, bs, 0).Union(); };
}
// Unlike D2S, this passes the layout on as an attribute, and the tests keep it in step with the
// tensors.
test::AttrFn S2D(int bs, int format) {
    return [bs, format](flatbuffers::FlatBufferBuilder& b) { return CreateSpaceToDepth(b, bs, format).Union(); };
}

TEST(DepthToSpace, SpreadsChannelGroupsOverBlocks) {
    Pool pool;
    // Eight channels at one pixel form four groups of two, one for each pixel of the 2x2 block.
    // Channel-last memory already has them in that order, so the values don't move.
    Tensor* in = pool.F({1, 1, 1, 8}, test::Iota(8), Format_NHWC);
    Tensor* out = pool.Out(DataType_DT_FLOAT, Format_NHWC);
    auto op = test::Create(Def(OpT_DepthToSpace, D2S(2)), {in}, {out});
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(out->GetDims(), (std::vector<int64_t>{1, 2, 2, 2}));
    ASSERT_EQ(test::Run(op.get(), {in}, {out}), 0);
    EXPECT_EQ(test::Floats(out), test::Iota(8));
    // Channel-first data: output (c, y*2+r, x*2+s) takes input ((r*2+s)*C' + c, y, x).
    Tensor* nchw = pool.F({1, 8, 1, 1}, test::Iota(8));
    Tensor* out2 = pool.Out();
    auto op2 = test::Create(Def(OpT_DepthToSpace, D2S(2)), {nchw}, {out2});
    ASSERT_NE(op2, nullptr);
    EXPECT_EQ(out2->GetDims(), (std::vector<int64_t>{1, 2, 2, 2}));
    ASSERT_EQ(test::Run(op2.get(), {nchw}, {out2}), 0);
    // Here C' is 2, so output channel 0 collects input channels 0, 2, 4, 6 and output channel 1
    // collects 1, 3, 5, 7.
    EXPECT_EQ(test::Floats(out2), (std::vector<float>{0, 2, 4, 6, 1, 3, 5, 7}));
    // The channel count must be a multiple of the squared block size: 6 doesn't divide by 4.
    // Blocked data is refused even though its 8 channels would fit.
    EXPECT_EQ(test::Create(Def(OpT_DepthToSpace, D2S(2)), {pool.F({1, 6, 1, 1})}, {pool.Out()}), nullptr);
    EXPECT_EQ(test::Create(Def(OpT_DepthToSpace, D2S(2)), {pool.F({1, 8, 1, 1}, {}, Format_NC4HW4)}, {pool.Out()}),
              nullptr);
}

TEST(SpaceToDepth, GathersBlocksIntoChannels) {
    Pool pool;
    // Four pixels of two channels become one pixel of eight, pixel after pixel, so channel-last
    // memory keeps its order.
    Tensor* in = pool.F({1, 2, 2, 2}, {10, 11, 20, 21, 30, 31, 40, 41}, Format_NHWC);
    Tensor* out = pool.Out(DataType_DT_FLOAT, Format_NHWC);
    auto op = test::Create(Def(OpT_SpaceToDepth, S2D(2, Format_NHWC)), {in}, {out});
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(out->GetDims(), (std::vector<int64_t>{1, 1, 1, 8}));
    ASSERT_EQ(test::Run(op.get(), {in}, {out}), 0);
    EXPECT_EQ(test::Floats(out), (std::vector<float>{10, 11, 20, 21, 30, 31, 40, 41}));
    // Channel-first: the inverse of the DepthToSpace case above.
    Tensor* nchw = pool.F({1, 2, 2, 2}, {0, 2, 4, 6, 1, 3, 5, 7});
    Tensor* out2 = pool.Out();
    auto op2 = test::Create(Def(OpT_SpaceToDepth, S2D(2, Format_NCHW)), {nchw}, {out2});
    ASSERT_NE(op2, nullptr);
    EXPECT_EQ(out2->GetDims(), (std::vector<int64_t>{1, 8, 1, 1}));
    ASSERT_EQ(test::Run(op2.get(), {nchw}, {out2}), 0);
    EXPECT_EQ(test::Floats(out2), test::Iota(8));
    // The blocked layout is refused here through the attribute.
    EXPECT_EQ(test::Create(Def(OpT_SpaceToDepth, S2D(2, Format_NC4HW4)), {pool.F({1, 2, 2, 2})}, {pool.Out()}),
              nullptr);
}

// Element index of (n, a, b, c) in a row-major 4-D shape.
size_t At(const std::vector<int64_t>& d, int64_t n, int64_t a, int64_t b, int64_t c) {
    // Each step multiplies by the next axis size before adding its index. In {2, 4, 6, 2} the last
    // element (1, 3, 5, 1) is ((1 * 4 + 3) * 6 + 5) * 2 + 1 = 95, one less than the 96 elements.
    return static_cast<size_t>(((n * d[1] + a) * d[2] + b) * d[3] + c);
}

// Several batch items, block rows and block columns, channel groups and
// block sizes, in both layouts: each element lands where the formula says,
// and SpaceToDepth undoes DepthToSpace.
TEST(DepthToSpace, EveryBlockOfEveryItemInBothDirections) {
    for (int bs : {2, 3}) {
        for (Format layout : {Format_NHWC, Format_NCHW}) {
            SCOPED_TRACE("block " + std::to_string(bs) + (layout == Format_NHWC ? " NHWC" : " NCHW"));
            // Height and width differ so that swapped spatial axes show up. The channel count
            // follows the block size: 8 for blocks of 2, 18 for blocks of 3.
            const int64_t n = 2, h = 2, w = 3, cOut = 2, c = cOut * bs * bs;
            const std::vector<int64_t> inDims =
                layout == Format_NHWC ? std::vector<int64_t>{n, h, w, c} : std::vector<int64_t>{n, c, h, w};
            const std::vector<int64_t> outDims = layout == Format_NHWC
                                                     ? std::vector<int64_t>{n, h * bs, w * bs, cOut}
                                                     : std::vector<int64_t>{n, cOut, h * bs, w * bs};
            Pool pool;
            const std::vector<float> values = test::Iota(static_cast<size_t>(n * h * w * c));
            Tensor* in = pool.F(inDims, values, layout);
            Tensor* out = pool.Out(DataType_DT_FLOAT, layout);
            auto op = test::Create(Def(OpT_DepthToSpace, D2S(bs)), {in}, {out});
            ASSERT_NE(op, nullptr);
            ASSERT_EQ(out->GetDims(), outDims);
            ASSERT_EQ(test::Run(op.get(), {in}, {out}), 0);
            const std::vector<float> got = test::Floats(out);
            // The -1 occurs nowhere in the input, so an output element the loops missed would fail
            // the comparison.
            std::vector<float> expected(got.size(), -1.0f);
            for (int64_t b = 0; b < n; ++b) {
                for (int64_t y = 0; y < h; ++y) {
                    for (int64_t x = 0; x < w; ++x) {
                        for (int64_t r = 0; r < bs; ++r) {
                            for (int64_t s = 0; s < bs; ++s) {
                                for (int64_t k = 0; k < cOut; ++k) {
                                    // The source channel is the block cell, counted row by row,
                                    // times the group size plus the channel within the group. With
                                    // blocks of 3, cell (2, 1) and channel 1 give (2 * 3 + 1) * 2
                                    // + 1 = 15.
                                    const int64_t from = (r * bs + s) * cOut + k;
                                    if (layout == Format_NHWC) {
                                        expected[At(outDims, b, y * bs + r, x * bs + s, k)] =
                                            values[At(inDims, b, y, x, from)];
                                    } else {
                                        expected[At(outDims, b, k, y * bs + r, x * bs + s)] =
                                            values[At(inDims, b, from, y, x)];
                                    }
                                }
                            }
                        }
                    }
                }
            }
            EXPECT_EQ(got, expected);
            // And back.
            Tensor* back = pool.Out(DataType_DT_FLOAT, layout);
            // The inverse reads the first operator's output and is compared with the original
            // values, not with the reference built above.
            auto inverse = test::Create(Def(OpT_SpaceToDepth, S2D(bs, layout)), {out}, {back});
            ASSERT_NE(inverse, nullptr);
            ASSERT_EQ(back->GetDims(), inDims);
            ASSERT_EQ(test::Run(inverse.get(), {out}, {back}), 0);
            EXPECT_EQ(test::Floats(back), values);
        }
    }
}

// Padding is listed as before and after for the rows, then for the columns. The vectors are
// captured by value because the builder runs after this helper returns.
test::AttrFn S2B(std::vector<int32_t> block, std::vector<int32_t> pads) {
    return [block, pads](flatbuffers::FlatBufferBuilder& b) {
        return CreateSpaceToBatch(b, b.CreateVector(block), b.CreateVector(pads)).Union();
    };
}
// The crops use the same order as the padding: {1, 0, 0, 0} drops the first row.
test::AttrFn B2S(std::vector<int32_t> block, std::vector<int32_t> crops) {
    return [block, crops](flatbuffers::FlatBufferBuilder& b) {
        return CreateBatchToSpace(b, b.CreateVector(block), b.CreateVector(crops)).Union();
    };
}

TEST(SpaceToBatch, BlockedRoundTrip) {
    Pool pool;
    const std::vector<int64_t> dims = {1, 4, 4, 4};
    const std::vector<float> values = test::Iota(64, 1);
    // With exactly four channels the blocked form needs no filler channels, so packed and planar
    // data have the same number of values.
    Tensor* in = pool.F(dims, test::PackC4(values, dims), Format_NC4HW4);
    Tensor* batched = pool.Out(DataType_DT_FLOAT, Format_NC4HW4);
    auto op = test::Create(Def(OpT_SpaceToBatch, S2B({2, 2}, {0, 0, 0, 0})), {in}, {batched});
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(batched->GetDims(), (std::vector<int64_t>{4, 4, 2, 2}));
    ASSERT_EQ(test::Run(op.get(), {in}, {batched}), 0);
    const std::vector<float> planar = test::UnpackC4(
        std::vector<float>(static_cast<const float*>(batched->GetData()),
                           static_cast<const float*>(batched->GetData()) + batched->GetElementSize()),
        {4, 4, 2, 2});
    // Batch item 1: even rows, odd columns; item 2: odd rows, even columns.
    for (int c = 0; c < 4; ++c) {
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 2; ++x) {
                // For c = 1, y = 1, x = 0 this compares batched element ((4 + 1) * 2 + 1) * 2 = 22
                // with input element (4 + 2) * 4 + 1 = 25: channel 1, row 2, column 1.
                EXPECT_EQ(planar[((1 * 4 + c) * 2 + y) * 2 + x], values[(c * 4 + 2 * y) * 4 + 2 * x + 1]);
                EXPECT_EQ(planar[((2 * 4 + c) * 2 + y) * 2 + x], values[(c * 4 + 2 * y + 1) * 4 + 2 * x]);
            }
        }
    }
    Tensor* back = pool.Out(DataType_DT_FLOAT, Format_NC4HW4);
    // Four batch items for a 2x2 block fold back into one image of twice the height and width.
    auto inverse = test::Create(Def(OpT_BatchToSpace, B2S({2, 2}, {0, 0, 0, 0})), {batched}, {back});
    ASSERT_NE(inverse, nullptr);
    ASSERT_EQ(test::Run(inverse.get(), {batched}, {back}), 0);
    EXPECT_EQ(back->GetDims(), dims);
    EXPECT_EQ(test::UnpackC4(std::vector<float>(static_cast<const float*>(back->GetData()),
                                                static_cast<const float*>(back->GetData()) + back->GetElementSize()),
                             dims),
              values);
}

TEST(SpaceToBatch, PaddingIsZeroAndCropsDropRows) {
    Pool pool;
    Tensor* in = pool.F({1, 1, 2, 2}, {1, 2, 3, 4});
    Tensor* batched = pool.Out();
    // One row or column of padding on each side makes the image 4x4, and a 2x2 block splits that
    // into four items of 2x2. Item 0 takes even rows and columns, so of the input it holds only
    // the 4, in its last place.
    auto op = test::Create(Def(OpT_SpaceToBatch, S2B({2, 2}, {1, 1, 1, 1})), {in}, {batched});
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(batched->GetDims(), (std::vector<int64_t>{4, 1, 2, 2}));
    ASSERT_EQ(test::Run(op.get(), {in}, {batched}), 0);
    // Padded 4x4 image: the input sits at rows and columns 1-2.
    EXPECT_EQ(test::Floats(batched), (std::vector<float>{0, 0, 0, 4, 0, 0, 3, 0, 0, 2, 0, 0, 1, 0, 0, 0}));
    Tensor* cropped = pool.Out();
    // Uncropped, the result would be the padded 4x4 image. Dropping its first row leaves three
    // rows, beginning with 0, 1, 2, 0.
    auto crop = test::Create(Def(OpT_BatchToSpace, B2S({2, 2}, {1, 0, 0, 0})), {batched}, {cropped});
    ASSERT_NE(crop, nullptr);
    EXPECT_EQ(cropped->GetDims(), (std::vector<int64_t>{1, 1, 3, 4}));
    ASSERT_EQ(test::Run(crop.get(), {batched}, {cropped}), 0);
    EXPECT_EQ(test::Floats(cropped), (std::vector<float>{0, 1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 0}));
    // A block with a single size is refused, and so is a batch of 3, which can't be split among
    // the four cells of a 2x2 block.
    EXPECT_EQ(test::Create(Def(OpT_SpaceToBatch, S2B({2}, {0, 0})), {pool.F({1, 1, 2, 2})}, {pool.Out()}), nullptr);
    EXPECT_EQ(test::Create(Def(OpT_BatchToSpace, B2S({2, 2}, {0, 0, 0, 0})), {pool.F({3, 1, 2, 2})}, {pool.Out()}),
              nullptr);
}

// An empty list of dims leaves the output shape to the input tensor.
test::AttrFn FillAttr(std::vector<int32_t> dims, int value) {
    return [dims, value](flatbuffers::FlatBufferBuilder& b) {
        return CreateFill(b, b.CreateVector(dims), value).Union();
    };
}

TEST(Fill, ValueFromTheInputOrTheAttribute) {
    Pool pool;
    {
        // The attribute is empty, so the first input's values give the shape {2, 3} and the second
        // input gives the fill value -7.
        Tensor* shape = pool.I({2}, {2, 3});
        Tensor* value = pool.I({1}, {-7});
        Tensor* out = pool.Out(DataType_DT_INT32);
        auto op = test::Create(Def(OpT_Fill, FillAttr({}, 0), 0), {shape, value}, {out});
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(out->GetDims(), (std::vector<int64_t>{2, 3}));
        ASSERT_EQ(test::Run(op.get(), {shape, value}, {out}), 0);
        EXPECT_EQ(test::Values<int32_t>(out), std::vector<int32_t>(6, -7));
    }
    {
        // An 8-bit first input is accepted here, where the attribute carries both the size 4 and
        // the value 7. The same kind of tensor with an empty attribute is refused below.
        Tensor* shape = pool.Make<uint8_t>(DataType_DT_UINT8, {1}, {4});
        Tensor* out = pool.Out(DataType_DT_UINT8);
        auto op = test::Create(Def(OpT_Fill, FillAttr({4}, 7), 2), {shape}, {out});
        ASSERT_NE(op, nullptr);
        ASSERT_EQ(test::Run(op.get(), {shape}, {out}), 0);
        EXPECT_EQ(test::Values<uint8_t>(out), std::vector<uint8_t>(4, 7));
    }
    {
        // The shape can be inferred from the one input, so creation succeeds; without a second
        // input to supply the value the run returns -1.
        Tensor* shape = pool.I({1}, {2});
        Tensor* out = pool.Out(DataType_DT_INT32);
        auto op = test::Create(Def(OpT_Fill, FillAttr({}, 0), 1), {shape}, {out});
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(test::Run(op.get(), {shape}, {out}), -1);
    }
    // Without sizes in the attribute the shape must come from the input: 8-bit and 64-bit tensors
    // are refused, and so is an int32 tensor without data.
    EXPECT_EQ(test::Create(Def(OpT_Fill, FillAttr({}, 0)), {pool.Make<uint8_t>(DataType_DT_UINT8, {1}, {4})},
                           {pool.Out()}),
              nullptr);
    EXPECT_EQ(test::Create(Def(OpT_Fill, FillAttr({}, 0)), {pool.Make<int64_t>(DataType_DT_INT64, {1}, {4})},
                           {pool.Out()}),
              nullptr);
    EXPECT_EQ(test::Create(Def(OpT_Fill, FillAttr({}, 0)), {pool.I({1})}, {pool.Out()}), nullptr);
}

// The type is the number of the output's data type; the test below casts the same number to make
// the output tensor.
test::AttrFn RangeAttr(int type, int start, int limit, int delta) {
    return [=](flatbuffers::FlatBufferBuilder& b) { return CreateRange(b, type, start, limit, delta).Union(); };
}

TEST(Range, WritesTheSequence) {
    struct Case {
        int type, start, limit, delta;
        std::vector<float> expected;
    };
    // The limit is left out and the count rounds up: 0 to 10 by 3 gives four values, 5 to 0 by -2
    // gives three. A start beyond the limit with a positive step gives an empty output, and
    // creation and run still succeed.
    for (const Case& c : {Case{3, 0, 10, 3, {0, 3, 6, 9}}, Case{3, 5, 0, -2, {5, 3, 1}},
                          Case{0, -3, 3, 2, {-3, -1, 1}}, Case{0, 4, 0, 1, {}}}) {
        Pool pool;
        Tensor* out = pool.Out(static_cast<DataType>(c.type));
        auto op = test::Create(Def(OpT_Range, RangeAttr(c.type, c.start, c.limit, c.delta)), {}, {out});
        ASSERT_NE(op, nullptr);
        ASSERT_EQ(test::Run(op.get(), {}, {out}), 0);
        std::vector<float> got;
        for (int64_t i = 0; i < out->GetShapeSize(); ++i) {
            // Integers are turned into floats so that one list of expected values serves both
            // output types.
            got.push_back(c.type == 0 ? static_cast<const float*>(out->GetData())[i]
                                      : static_cast<float>(static_cast<const int32_t*>(out->GetData())[i]));
        }
        EXPECT_EQ(got, c.expected);
    }
    Pool pool;
    Tensor* out = pool.Out();
    // The start of -1 in the attribute gives way to the input tensor: 2.7 is cut to 2, and the
    // sequence runs to 4, below the limit 5. The run gets no inputs, so the value has to be read
    // at creation.
    auto op = test::Create(Def(OpT_Range, RangeAttr(0, -1, 5, 1)), {pool.F({1}, {2.7f})}, {out});
    ASSERT_NE(op, nullptr);
    ASSERT_EQ(test::Run(op.get(), {}, {out}), 0);
    EXPECT_EQ(test::Floats(out), (std::vector<float>{2, 3, 4}));
    // Without an input tensor a start of -1 is refused when the type is 0, and a step of 0 is
    // refused because it would never reach the limit.
    EXPECT_EQ(test::Create(Def(OpT_Range, RangeAttr(0, -1, 5, 1)), {}, {pool.Out()}), nullptr);
    EXPECT_EQ(test::Create(Def(OpT_Range, RangeAttr(0, 0, 5, 0)), {}, {pool.Out()}), nullptr);
}

TEST(Assert, DoesNothing) {
    Pool pool;
    Tensor* in = pool.F({2}, {1, 2});
    auto op = test::Create(Def(OpT_Assert, nullptr), {in}, {});
    ASSERT_NE(op, nullptr);
    // The operator has no outputs, so the checks are the return code of a direct call and the
    // unchanged input.
    EXPECT_EQ(op->Execute({in}, {}), 0);
    EXPECT_EQ(test::Floats(in), (std::vector<float>{1, 2}));
}

}  // namespace
}  // namespace shapeops_rearrange_fill_test
}  // namespace tessaloom::predict
