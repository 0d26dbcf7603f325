// The x86 vector forms of the routines against the portable reference, bit
// for bit, and the fixed cases of the routine contracts.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "kernels/cpu_dispatch.h"
#include "kernels/routine_variants.h"
#include "kernels/vector_routines.h"

namespace kernels_vector_routines_test {

namespace {

// A fixed seed gives the same values on repeated calls within a run, which lets separate tests
// rebuild equal inputs. Values lie in [-1, 1).
std::vector<float> Random(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v) {
        x = dist(rng);
    }
    return v;
}

// Stricter than comparing floats: 0.0 and -0.0 differ here, and NaNs match when their bits do. The
// sizes are compared first, so memcmp never reads past the shorter vector.
bool BitEqual(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper function it
// would leave only the helper and the test would go on to run unsupported instructions. Use it
// ahead of any call into qx::avx2.
#define REQUIRE_AVX2()                                   \
    if (!qx::CpuHasAvx2Fma()) {                          \
        GTEST_SKIP() << "processor without AVX2 and FMA"; \
    }

// Sizes for one matrix product on blocks of four lanes. The source holds depth * points * 4
// floats, and each output block reads depth * 16 weights followed by gap floats that are stepped
// over. In the listed cases running is at most points, and it goes unchanged to both forms.
struct GemmCase {
    size_t depth;
    size_t outBlocks;
    size_t points;
    size_t running;
    size_t gap;
};

// Puts all five fields into the name, such as d5_o3_p14_r14_gap16, because GoogleTest needs unique
// names made of letters, digits and underscores.
std::string GemmName(const ::testing::TestParamInfo<GemmCase>& info) {
    const GemmCase& c = info.param;
    return "d" + std::to_string(c.depth) + "_o" + std::to_string(c.outBlocks) + "_p" + std::to_string(c.points) +
           "_r" + std::to_string(c.running) + "_gap" + std::to_string(c.gap);
}

// The 0 is a parameter index that GemmName does not read.
void PrintTo(const GemmCase& c, std::ostream* os) { *os << GemmName({c, 0}); }

class GemmVariants : public ::testing::TestWithParam<GemmCase> {};

TEST_P(GemmVariants, VectorFormMatchesReferenceBitForBit) {
    REQUIRE_AVX2();
    const GemmCase c = GetParam();
    // Leaves eight floats between output blocks. Both buffers start at 7, so a write into that
    // space by one form alone breaks the comparison. For {5, 3, 14, 14, 16} the step is 64 floats,
    // the source has 280, the weights 3 * (80 + 16) = 288 and the output 192.
    const size_t dstStep = c.points * 4 + 8;
    const auto src = Random(c.depth * c.points * 4, 1);
    const auto w = Random(c.outBlocks * (c.depth * 16 + c.gap), 2);
    std::vector<float> a(c.outBlocks * dstStep, 7.0f);
    std::vector<float> b = a;
    qx::portable::GemmFloat(a.data(), src.data(), w.data(), c.depth, dstStep, c.outBlocks, c.points, c.running, c.gap);
    qx::avx2::GemmFloat(b.data(), src.data(), w.data(), c.depth, dstStep, c.outBlocks, c.points, c.running, c.gap);
    EXPECT_TRUE(BitEqual(a, b));
}

// Draws the same inputs as the AVX2 test but has its own check of the processor, so a machine
// without AVX-512 still runs the narrower form. AVX2 and FMA are required here as well.
TEST_P(GemmVariants, WideVectorFormMatchesReferenceBitForBit) {
    if (!qx::CpuHasAvx512() || !qx::CpuHasAvx2Fma()) {
        GTEST_SKIP() << "processor without AVX-512";
    }
    const GemmCase c = GetParam();
    const size_t dstStep = c.points * 4 + 8;
    const auto src = Random(c.depth * c.points * 4, 1);
    const auto w = Random(c.outBlocks * (c.depth * 16 + c.gap), 2);
    std::vector<float> a(c.outBlocks * dstStep, 7.0f);
    std::vector<float> b = a;
    qx::portable::GemmFloat(a.data(), src.data(), w.data(), c.depth, dstStep, c.outBlocks, c.points, c.running, c.gap);
    qx::avx512::GemmFloat(b.data(), src.data(), w.data(), c.depth, dstStep, c.outBlocks, c.points, c.running, c.gap);
    EXPECT_TRUE(BitEqual(a, b));
}

// Points run from 1 to 31 and output blocks from 1 to 16, with both zero and non-zero gaps, so
// full vector groups as well as leftovers of several sizes are met.
INSTANTIATE_TEST_SUITE_P(Shapes, GemmVariants,
                         ::testing::Values(GemmCase{1, 1, 1, 0, 0}, GemmCase{3, 2, 14, 14, 0},
                                           GemmCase{5, 3, 14, 14, 16}, GemmCase{4, 5, 15, 12, 0},
                                           GemmCase{9, 4, 3, 0, 4}, GemmCase{2, 7, 29, 28, 0},
                                           GemmCase{16, 16, 8, 8, 0}, GemmCase{3, 8, 14, 14, 0},
                                           GemmCase{5, 9, 31, 28, 12}, GemmCase{2, 12, 17, 16, 0}),
                         GemmName);

// Checks the meaning of the product, which the comparisons between forms cannot do: two forms with
// the same mistake would still agree.
TEST(GemmRoutines, ComputeTheBlockProduct) {
    // Two depth blocks, one output block, 15 points through the common form.
    const size_t depth = 2, points = 15;
    const auto src = Random(depth * points * 4, 3);
    const auto w = Random(depth * 16, 4);
    std::vector<float> dst(points * 4);
    QXGemmFloatCommon_4(dst.data(), src.data(), w.data(), depth, points * 4, 1, points, 0);
    for (size_t p = 0; p < points; ++p) {
        for (int c = 0; c < 4; ++c) {
            double ref = 0;
            for (size_t d = 0; d < depth; ++d) {
                for (int j = 0; j < 4; ++j) {
                    // Each depth block has a 4x4 weight where j picks the input lane and c the
                    // output lane. For d = 1, j = 2, c = 3 the weight index is 16 + 8 + 3 = 27.
                    // The sum is kept in double so that its own rounding stays far below the
                    // tolerance.
                    ref += static_cast<double>(w[d * 16 + j * 4 + c]) * src[d * points * 4 + p * 4 + j];
                }
            }
            EXPECT_NEAR(dst[p * 4 + c], ref, 1e-5) << "point " << p << " lane " << c;
        }
    }
}

// With no depth the destination keeps its old 3s, so a caller cannot count on this routine to
// clear the output.
TEST(GemmRoutines, OneWithZeroDepthWritesNothing) {
    std::vector<float> dst(4, 3.0f);
    const std::vector<float> src(4, 1.0f), w(16, 1.0f);
    QXGemmFloatOne_4(dst.data(), src.data(), w.data(), 0, 4, 1, 0);
    EXPECT_EQ(dst, std::vector<float>(4, 3.0f));
}

TEST(SlideWindow, VectorFormMatchesReference) {
    REQUIRE_AVX2();
    // Two input blocks, 3x3 kernel with dilation 2, stride 2, 29 points.
    const size_t width = 29, blocks = 2, kw = 3, kh = 3, inW = 80, inH = 6;
    const size_t blockStep = inW * inH * 4;
    const auto src = Random(blocks * blockStep, 5);
    const auto w = Random(blocks * kh * kw * 16, 6);
    std::vector<float> a(width * 4), b(width * 4);
    // Steps are counted in floats: the first 8 is a stride of two points of four lanes, the second
    // 8 a dilation of two points, and 2 * inW * 4 skips two rows. The last argument rounds 29 down
    // to 28.
    qx::portable::ConvSlideWindowMiddle(a.data(), src.data(), w.data(), width, 8, blocks, blockStep, kw, kh, 8,
                                        2 * inW * 4, width & ~size_t{3});
    qx::avx2::ConvSlideWindowMiddle(b.data(), src.data(), w.data(), width, 8, blocks, blockStep, kw, kh, 8,
                                    2 * inW * 4, width & ~size_t{3});
    EXPECT_TRUE(BitEqual(a, b));
}

TEST(DepthwiseLine, VectorFormMatchesReferenceForBothStrides) {
    REQUIRE_AVX2();
    for (size_t stride : {1u, 2u}) {
        // Large enough for the wider stride: point 18 starts at column 36 and reads up to column
        // 38 of 64, and the third row starts at input row 4 and reads up to row 6 of 12.
        const size_t width = 19, rows = 3, inW = 64;
        const auto src = Random(inW * 12 * 4, 7);
        // One weight per lane and kernel position, since depthwise lanes do not mix; hence 9 * 4
        // floats rather than 9 * 16.
        const auto w = Random(9 * 4, 8);
        std::vector<float> a(rows * width * 4), b(rows * width * 4);
        qx::portable::ConvRunForLineDepthwise(a.data(), src.data(), w.data(), width, stride * 4, 3, 3, 4, inW * 4,
                                              rows, inW * 4 * stride, width * 4);
        qx::avx2::ConvRunForLineDepthwise(b.data(), src.data(), w.data(), width, stride * 4, 3, 3, 4, inW * 4, rows,
                                          inW * 4 * stride, width * 4);
        EXPECT_TRUE(BitEqual(a, b)) << "stride " << stride;
    }
}

TEST(DepthwiseF23, VectorFormMatchesReferenceForOddAndEvenWidths) {
    REQUIRE_AVX2();
    for (size_t points : {1u, 4u, 5u}) {
        // One unit of 16 floats covers two output points, so 1, 4 and 5 points need 1, 2 and 3
        // units. With an odd count the last unit may store just one point, as the output vectors
        // have no room for a second.
        const size_t units = (points + 1) / 2;
        const auto r0 = Random(units * 16, 9), r1 = Random(units * 16, 10), r2 = Random(units * 16, 11);
        const auto w = Random(48, 12);
        // The routine takes an array of non-const pointers, hence the casts; the rows are shared
        // by both calls, so the second would see any change made by the first.
        float* rows[3] = {const_cast<float*>(r0.data()), const_cast<float*>(r1.data()),
                          const_cast<float*>(r2.data())};
        std::vector<float> a(points * 4, 5.0f), b(points * 4, 5.0f);
        qx::portable::ConvDwF23MulTransUnit(rows, w.data(), a.data(), points);
        qx::avx2::ConvDwF23MulTransUnit(rows, w.data(), b.data(), points);
        EXPECT_TRUE(BitEqual(a, b)) << points << " points";
    }
}

TEST(BiasActivation, VectorFormMatchesReferenceForEveryActivation) {
    REQUIRE_AVX2();
    for (int act : {qx::kActNone, qx::kActRelu, qx::kActRelu6}) {
        auto a = Random(3 * 5 * 4, 13);
        for (float& x : a) {
            // Spreads the data over [-10, 10), so with a bias below 1 in size values can fall
            // under 0, between 0 and 6, and above 6. The copy b is taken afterwards because
            // AddBias works in place.
            x *= 10.0f;
        }
        auto b = a;
        const auto bias = Random(3 * 4, 14);
        qx::portable::AddBias(a.data(), bias.data(), 5, 3, act);
        qx::avx2::AddBias(b.data(), bias.data(), 5, 3, act);
        EXPECT_TRUE(BitEqual(a, b)) << "activation " << act;
    }
}

// With a zero bias only the clamp is visible: {-1, 3, 7, 0} becomes {0, 3, 6, 0}. It is run on one
// point and on three, so a short run and a longer one must give the same lanes.
TEST(BiasActivation, Relu6ClampsBothSides) {
    std::vector<float> data = {-1, 3, 7, 0, -1, 3, 7, 0, -1, 3, 7, 0};
    const std::vector<float> zero(4, 0.0f);
    std::vector<float> lanes = {-1, 3, 7, 0};
    QXAddBiasRelu6(lanes.data(), zero.data(), 1, 1);
    EXPECT_EQ(lanes, (std::vector<float>{0, 3, 6, 0}));
    QXAddBiasRelu6(data.data(), zero.data(), 3, 1);
    EXPECT_EQ(data, (std::vector<float>{0, 3, 6, 0, 0, 3, 6, 0, 0, 3, 6, 0}));
}

// A window without any positions is an empty sum, so the routines must store 0 over the old 9s
// instead of leaving them, unlike the zero-depth product above.
TEST(DepthwiseUnit, EmptyWindowStoresZero) {
    std::vector<float> dst(4, 9.0f);
    const std::vector<float> src(4, 1.0f), w(4, 1.0f);
    QXConvRunForUnitDepthWise(dst.data(), src.data(), w.data(), 0, 3, 12, 4, 40);
    EXPECT_EQ(dst, std::vector<float>(4, 0.0f));
    // Refilled because the first call left zeros; without this the second check would pass even if
    // the border routine wrote nothing.
    std::fill(dst.begin(), dst.end(), 9.0f);
    QXConvSlideWindowBorder(dst.data(), src.data(), w.data(), 1, 16, 3, 0, 48, 144, 4, 40);
    EXPECT_EQ(dst, std::vector<float>(4, 0.0f));
}

}  // namespace

}  // namespace kernels_vector_routines_test
