/*
 * Checks the CPU resize operator against a plain scalar model and probes the sizes it must refuse.
 * The parameterized test creates an operator, fills the packed input, runs it and compares the
 * unpacked output with Reference. The other tests feed the size through a second input, give
 * inputs, methods and sizes that creation must turn down, and change shapes after creation. For
 * such a change the order is InferShape, ReSize, output allocation, then Execute, since each step
 * relies on what the one before it set up.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "predict/elementwise/op_test_util.h"
#include "predict/src/operator/cpu/creator/resize.h"

namespace tessaloom::predict::test {
namespace elementwise_resize_test {
namespace {

// Method 0 is bilinear and 1 is nearest. With newH and newW left at zero the output size comes
// from shrink, zoom and the pads, or from a second input tensor.
struct ResizeAttrSetup {
    int method = 0;
    int newH = 0;
    int newW = 0;
    bool align = false;
    int shrink = 0;
    int zoom = 0;
    int padBegin = 0;
    int padEnd = 0;
};

AttrFn ResizeAttr(const ResizeAttrSetup& r) {
    // The setup is captured by value because the callers pass temporaries, which are gone by the
    // time the builder function runs.
    return [r](flatbuffers::FlatBufferBuilder& fbb) {
        return CreateResize(fbb, 0, static_cast<uint8_t>(r.method), r.newH, r.newW, r.align, false, r.shrink, r.zoom,
                            r.padBegin, r.padEnd)
            .Union();
    };
}

// Bilinear and nearest sampling without a half-pixel offset, neighbours clamped.
std::vector<float> Reference(const std::vector<float>& x, int64_t n, int64_t c, int64_t h, int64_t w, int64_t oh,
                             int64_t ow, int method, bool align) {
    float sh, sw;
    if (align) {
        // Aligned corners map the last output row onto the last input row: 3 rows to 7 give a step
        // of 2 / 6. A single output row would divide by zero, so its step is 0 and it samples row
        // 0.
        sh = oh > 1 ? static_cast<float>(h - 1) / static_cast<float>(oh - 1) : 0.0f;
        sw = ow > 1 ? static_cast<float>(w - 1) / static_cast<float>(ow - 1) : 0.0f;
    } else {
        // Here the step is the plain size ratio, so 4 rows to 8 give 0.5 and output row 7 lands at
        // 3.5, past the last input row.
        sh = static_cast<float>(h) / static_cast<float>(oh);
        sw = static_cast<float>(w) / static_cast<float>(ow);
    }
    std::vector<float> y(static_cast<size_t>(n * c * oh * ow));
    for (int64_t p = 0; p < n * c; ++p) {
        const float* src = x.data() + p * h * w;
        for (int64_t i = 0; i < oh; ++i) {
            for (int64_t j = 0; j < ow; ++j) {
                const float fy = sh * static_cast<float>(i), fx = sw * static_cast<float>(j);
                // The coordinate is not negative, so the cast rounds down. Nearest therefore takes
                // the lower neighbour, not the closer one: 9 rows to 4 step by 2.25 and read rows
                // 0, 2, 4 and 6.
                const int64_t y0 = std::min<int64_t>(static_cast<int64_t>(fy), h - 1);
                const int64_t x0 = std::min<int64_t>(static_cast<int64_t>(fx), w - 1);
                float v;
                if (method == 1) {
                    v = src[y0 * w + x0];
                } else {
                    // Without the clamp, coordinate 3.5 of a 4-row plane would read row 4.
                    // Clamped, both neighbours are row 3 and the weights no longer matter.
                    const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(fy) + 1, h - 1);
                    const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(fx) + 1, w - 1);
                    // The fraction is the weight of the farther neighbour: at 0.5, rows 0 and 1
                    // count half each.
                    const float ay = fy - std::trunc(fy), ax = fx - std::trunc(fx);
                    const float top = src[y0 * w + x0] * (1 - ax) + src[y0 * w + x1] * ax;
                    const float bottom = src[y1 * w + x0] * (1 - ax) + src[y1 * w + x1] * ax;
                    v = top * (1 - ay) + bottom * ay;
                }
                y[static_cast<size_t>((p * oh + i) * ow + j)] = v;
            }
        }
    }
    return y;
}

// The oh and ow fields are the expected output extents, written out by hand so that the operator's
// own size computation is tested too.
struct ResizeCase {
    std::string name;
    std::vector<int64_t> dims;
    ResizeAttrSetup attr;
    int64_t oh, ow;
    Format format;
    int threads;
};

// GoogleTest picks this overload up by argument-dependent lookup and prints the case name instead
// of the bytes of the struct.
void PrintTo(const ResizeCase& c, std::ostream* os) { *os << c.name; }

class ResizeTest : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(ResizeTest, MatchesReference) {
    const ResizeCase& c = GetParam();
    const int64_t n = c.dims[0], ch = c.dims[1], h = c.dims[2], w = c.dims[3];
    const auto x = RandomFloats(static_cast<size_t>(n * ch * h * w), -1, 1, 61);
    // The tensor starts in the format of the case and without values. Creation relabels it as
    // blocked, so the data goes in only afterwards, already packed.
    auto in = MakeFloat(c.dims, {}, c.format);
    auto out = EmptyTensor();
    OpDefSetup setup;
    setup.attr = ResizeAttr(c.attr);
    auto op = Create(OpT_Resize, setup, {in.get()}, {out.get()}, c.threads);
    ASSERT_NE(op, nullptr);
    ASSERT_EQ(out->GetDims(), (std::vector<int64_t>{n, ch, c.oh, c.ow}));
    EXPECT_EQ(out->GetFormat(), Format_NC4HW4);
    EXPECT_EQ(in->GetFormat(), Format_NC4HW4);
    Fill(in.get(), PackC4(x, c.dims));
    // The output has its dimensions only from creation on, so its buffer cannot be allocated
    // earlier.
    out->MallocData(nullptr);
    ASSERT_EQ(op->Execute({in.get()}, {out.get()}), 0);
    const auto got = UnpackC4(Values<float>(out.get()), out->GetDims());
    // The reference works on the unpacked values and scales from the input extents alone, so
    // shrink, zoom and pads affect the result only through the output size.
    const auto want = Reference(x, n, ch, h, w, c.oh, c.ow, c.attr.method, c.attr.align);
    for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_NEAR(got[i], want[i], 1e-5f) << i;
    }
}

// The channel counts include multiples of four and others, so full and partly filled blocks are
// both covered. For ShrinkWithPads, 9 + 1 + 2 = 12 and (12 - 1) / 2 + 1 = 6. For Zoom, 3 + 2 * 2 =
// 7 and 4 + 3 * 2 = 10.
const ResizeCase kResizeCases[] = {
    {"BilinearUp", {1, 3, 4, 5}, {0, 8, 10}, 8, 10, Format_NCHW, 2},
    {"BilinearDownByTwo", {1, 5, 8, 8}, {0, 4, 4}, 4, 4, Format_NC4HW4, 3},
    {"BilinearAlignCorners", {2, 6, 3, 4}, {0, 7, 9, true}, 7, 9, Format_NCHW, 4},
    {"AlignCornersHeightOne", {1, 4, 5, 5}, {0, 1, 3, true}, 1, 3, Format_NCHW, 1},
    {"NearestUp", {2, 9, 3, 3}, {1, 6, 7}, 6, 7, Format_NC4HW4, 2},
    {"NearestDown", {1, 2, 9, 7}, {1, 4, 3}, 4, 3, Format_NCHW, 3},
    {"ShrinkWithPads", {1, 2, 9, 9}, {0, 0, 0, false, 2, 0, 1, 2}, 6, 6, Format_NCHW, 2},
    {"Zoom", {1, 4, 3, 4}, {0, 0, 0, false, 0, 3}, 7, 10, Format_NCHW, 2},
};

// The case names become part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Modes, ResizeTest, ::testing::ValuesIn(kResizeCases),
                         [](const auto& info) { return info.param.name; });

TEST(ResizeSize, SecondInputGivesTheSize) {
    auto in = MakeFloat({1, 1, 4, 4});
    // The order is height, then width, and fractions are cut off, not rounded: 2.9 and 3.9 give 2
    // x 3.
    auto size = MakeFloat({2}, {2.9f, 3.9f});
    auto out = EmptyTensor();
    OpDefSetup setup;
    setup.attr = ResizeAttr({});
    ASSERT_NE(Create(OpT_Resize, setup, {in.get(), size.get()}, {out.get()}), nullptr);
    EXPECT_EQ(out->GetDims(), (std::vector<int64_t>{1, 1, 2, 3}));
    auto isize = MakeTensor<int32_t>(DataType_DT_INT32, {2}, {5, 6});
    ASSERT_NE(Create(OpT_Resize, setup, {in.get(), isize.get()}, {out.get()}), nullptr);
    EXPECT_EQ(out->GetDims(), (std::vector<int64_t>{1, 1, 5, 6}));
}

TEST(ResizeSize, RefusesWhatItCannotSample) {
    auto out = EmptyTensor();
    auto in = MakeFloat({1, 1, 4, 4});
    OpDefSetup none;
    none.withAttr = false;
    EXPECT_EQ(Create(OpT_Resize, none, {in.get()}, {out.get()}), nullptr);  // no method
    OpDefSetup setup;
    // A valid 2 x 2 size makes sure the refusals below come from the rank, the format or the data
    // type of the input.
    setup.attr = ResizeAttr({0, 2, 2});
    auto flat = MakeFloat({4, 4});
    EXPECT_EQ(Create(OpT_Resize, setup, {flat.get()}, {out.get()}), nullptr);
    auto nhwc = MakeFloat({1, 4, 4, 3}, {}, Format_NHWC);
    EXPECT_EQ(Create(OpT_Resize, setup, {nhwc.get()}, {out.get()}), nullptr);
    auto bytes = MakeTensor<uint8_t>(DataType_DT_UINT8, {1, 1, 4, 4}, {});
    EXPECT_EQ(Create(OpT_Resize, setup, {bytes.get()}, {out.get()}), nullptr);
    OpDefSetup badMethod;
    badMethod.attr = ResizeAttr({2, 2, 2});
    EXPECT_EQ(Create(OpT_Resize, badMethod, {in.get()}, {out.get()}), nullptr);
}

TEST(ResizeSize, FloatSizesOutsideTheIntRangeAreRefused) {
    // Such a size has no int value; converting it anyway is undefined and
    // may give a huge extent to allocate.
    const float nan = std::nanf("");
    // Each bad value stands once as height and once as width, so a check on only one of the two
    // would be caught.
    const std::vector<float> sizes[] = {{nan, 4}, {4, nan}, {3e9f, 4}, {4, 3e9f}, {-3e9f, 4}, {4, -3e9f}};
    OpDefSetup setup;
    setup.attr = ResizeAttr({});
    auto in = MakeFloat({1, 1, 4, 4});
    for (const auto& hw : sizes) {
        auto size = MakeFloat({2}, hw);
        auto out = EmptyTensor();
        EXPECT_EQ(Create(OpT_Resize, setup, {in.get(), size.get()}, {out.get()}), nullptr) << hw[0] << " x " << hw[1];
    }
    // A size fed later is refused on re-shaping, the output keeping its shape.
    auto size = MakeFloat({2}, {3, 5});
    auto out = EmptyTensor();
    auto op = Create(OpT_Resize, setup, {in.get(), size.get()}, {out.get()});
    ASSERT_NE(op, nullptr);
    for (const auto& hw : sizes) {
        Fill(size.get(), hw);
        EXPECT_NE(op->InferShape({in.get(), size.get()}, {out.get()}), 0) << hw[0] << " x " << hw[1];
        EXPECT_EQ(out->GetDims(), (std::vector<int64_t>{1, 1, 3, 5}));
    }
}

TEST(ResizeSize, SizesBeyondOneAllocationAreRefused) {
    // The lookup tables, the row buffer and the output each take one
    // allocation, which the runtime caps at 500 MiB; larger sizes were
    // accepted and their tables allocated (gigabytes) before anything ran.
    struct Case {
        std::vector<int64_t> dims;
        int32_t height, width;
        int method;
    };
    // The row buffer case has an output of only 160 MB, so checking the output alone would let it
    // through. In the last case 46341 is the smallest side whose square exceeds INT32_MAX.
    const Case cases[] = {
        {{1, 1, 4, 4}, INT32_MAX, 4, 0},   // height tables
        {{1, 1, 4, 4}, 4, INT32_MAX, 0},   // width tables and row buffer
        {{1, 1, 4, 4}, 4, INT32_MAX, 1},   // nearest: width table
        {{1, 1, 4, 4}, 2100000000, 1, 1},  // as large as a float size gets
        {{1, 1, 4, 4}, 1, 10000000, 0},    // row buffer only (320 MB a thread)
        {{1, 1, 4, 4}, 12000, 12000, 0},   // output: 2.3 GB in four lanes
        {{2, 5, 4, 4}, 3000, 3000, 1},     // output: 576 MB over batch and blocks
        {{1, 1, 4, 4}, 46341, 46341, 1},   // output elements past INT32_MAX
    };
    for (const Case& c : cases) {
        OpDefSetup setup;
        setup.attr = ResizeAttr({c.method});
        auto in = MakeFloat(c.dims);
        auto size = MakeTensor<int32_t>(DataType_DT_INT32, {2}, {c.height, c.width});
        auto out = EmptyTensor();
        EXPECT_EQ(Create(OpT_Resize, setup, {in.get(), size.get()}, {out.get()}), nullptr)
            << c.height << " x " << c.width;
        // Fed to an operator built for a small size: refused on re-sizing.
        Fill(size.get(), std::vector<int32_t>{3, 5});
        auto op = Create(OpT_Resize, setup, {in.get(), size.get()}, {out.get()});
        ASSERT_NE(op, nullptr);
        Fill(size.get(), std::vector<int32_t>{c.height, c.width});
        // The extents are valid ints, so shape inference accepts them. The refusal is expected
        // from ReSize, where the memory is due.
        ASSERT_EQ(op->InferShape({in.get(), size.get()}, {out.get()}), 0);
        EXPECT_NE(op->ReSize({in.get(), size.get()}, {out.get()}), 0) << c.height << " x " << c.width;
        // Nor does it run on the tables of the old size (an output of the
        // row buffer case fits one allocation and can be given).
        Fill(in.get(), std::vector<float>(16, 1.0f));
        // This allocation may itself go beyond the cap, so only the answer of Execute is judged.
        out->MallocData(nullptr);
        EXPECT_NE(op->Execute({in.get(), size.get()}, {out.get()}), 0) << c.height << " x " << c.width;
    }
    // The largest float size the conversion lets through is refused too.
    OpDefSetup setup;
    setup.attr = ResizeAttr({});
    auto in = MakeFloat({1, 1, 4, 4});
    auto size = MakeFloat({2}, {2.1e9f, 4});
    auto out = EmptyTensor();
    EXPECT_EQ(Create(OpT_Resize, setup, {in.get(), size.get()}, {out.get()}), nullptr);
    // Just within the cap: 4 x 8192 x 4000 floats are 500 MiB.
    auto fits = MakeTensor<int32_t>(DataType_DT_INT32, {2}, {8192, 4000});
    EXPECT_NE(Create(OpT_Resize, setup, {in.get(), fits.get()}, {out.get()}), nullptr);
}

TEST(ResizeSize, TablesFollowANewInputShape) {
    OpDefSetup setup;
    // A shrink factor of 2 makes the output depend on the input: 5 gives (5 - 1) / 2 + 1 = 3, and
    // later 9 x 7 gives 5 x 4.
    setup.attr = ResizeAttr({0, 0, 0, false, 2});
    auto in = MakeFloat({1, 2, 5, 5});
    auto out = EmptyTensor();
    auto op = Create(OpT_Resize, setup, {in.get()}, {out.get()}, 2);
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(out->GetDims(), (std::vector<int64_t>{1, 2, 3, 3}));
    in->SetDims({1, 2, 9, 7});
    ASSERT_EQ(op->InferShape({in.get()}, {out.get()}), 0);
    // InferShape updates the output dimensions and ReSize the tables. With tables still made for 5
    // x 5, the comparison below would fail or Execute would refuse.
    ASSERT_EQ(op->ReSize({in.get()}, {out.get()}), 0);
    ASSERT_EQ(out->GetDims(), (std::vector<int64_t>{1, 2, 5, 4}));
    // 126 is 2 * 9 * 7, the element count of the new shape before packing.
    const auto x = RandomFloats(126, -1, 1, 71);
    Fill(in.get(), PackC4(x, in->GetDims()));
    out->MallocData(nullptr);
    ASSERT_EQ(op->Execute({in.get()}, {out.get()}), 0);
    const auto got = UnpackC4(Values<float>(out.get()), out->GetDims());
    const auto want = Reference(x, 1, 2, 9, 7, 5, 4, 0, false);
    for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_NEAR(got[i], want[i], 1e-5f) << i;
    }
    // A shape changed without a re-size is refused rather than walked.
    in->SetDims({1, 2, 11, 11});
    EXPECT_NE(op->Execute({in.get()}, {out.get()}), 0);
}

}  // namespace
}  // namespace elementwise_resize_test
}  // namespace tessaloom::predict::test
