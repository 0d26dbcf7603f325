// The C4 matrix engine's strategies and the plain row-major product.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "predict/kernels/kernel_test_util.h"
#include "predict/src/operator/cpu/common/matrix.h"

namespace tessaloom::predict {
namespace kernels_matrix_test {
namespace {

using test::RandomValues;

// C[o][p] = sum over d and j of B[o][d][j][c] * A[d][p][j].
std::vector<double> Reference(const std::vector<float>& a, const std::vector<float>& b, int64_t depth, int64_t points,
                              int64_t out, int64_t aStep) {
    // Each (o, d) pair owns a 4 x 4 block of 16 floats in B, and `aStep` is the distance in floats
    // between depth slices of A. Sums are kept in double so the reference adds almost no rounding
    // of its own.
    std::vector<double> c(static_cast<size_t>(out * points * 4), 0.0);
    for (int64_t o = 0; o < out; ++o) {
        for (int64_t p = 0; p < points; ++p) {
            for (int ch = 0; ch < 4; ++ch) {
                double s = 0;
                for (int64_t d = 0; d < depth; ++d) {
                    for (int j = 0; j < 4; ++j) {
                        s += static_cast<double>(b[(o * depth + d) * 16 + j * 4 + ch]) * a[d * aStep + p * 4 + j];
                    }
                }
                c[(o * points + p) * 4 + ch] = s;
            }
        }
    }
    return c;
}

// `extraStep` is the number of unused floats after each depth slice of A; 0 means the slices are
// packed.
struct Shape {
    int64_t depth, points, out, extraStep;
};

// Test names may hold only letters, digits and underscores and must be unique within the suite;
// the last shape below becomes d6_p17_o9_strided.
std::string ShapeName(const ::testing::TestParamInfo<Shape>& info) {
    const Shape& s = info.param;
    return "d" + std::to_string(s.depth) + "_p" + std::to_string(s.points) + "_o" + std::to_string(s.out) +
           (s.extraStep != 0 ? "_strided" : "");
}

// Lets GoogleTest print a failing parameter by name instead of as raw bytes. The index 0 is a
// filler that ShapeName does not read.
void PrintTo(const Shape& s, std::ostream* os) { *os << ShapeName({s, 0}); }

class MatrixEngine : public ::testing::TestWithParam<Shape> {};

TEST_P(MatrixEngine, EveryStrategyGivesTheProduct) {
    const Shape s = GetParam();
    // For Shape{6, 17, 9, 12} the step is 17 * 4 + 12 = 80, so floats 68 to 79 of each slice are
    // gap. They hold random values too, so an engine that reads them gets a wrong product.
    const int64_t aStep = s.points * 4 + s.extraStep;
    auto a = RandomValues(static_cast<size_t>(s.depth * aStep), 1);
    auto b = RandomValues(static_cast<size_t>(s.out * s.depth * 16), 2);
    std::vector<float> c(static_cast<size_t>(s.out * s.points * 4), 0.0f);
    Tensor ta(DataType_DT_FLOAT, {s.depth, s.points, 4}, Format_NCHW, a.data());
    // The dims alone imply a step of points * 4, so the real one has to be set by hand.
    ta.SetStride(0, aStep);
    Tensor tb(DataType_DT_FLOAT, {s.out, s.depth, 16}, Format_NCHW, b.data());
    Tensor tc(DataType_DT_FLOAT, {s.out, s.points, 4}, Format_NCHW, c.data());
    MatrixMultiply engine(5);
    EXPECT_EQ(engine.doMatrixMultiplication(&ta, &tb, &tc, false), 0);
    const auto ref = Reference(a, b, s.depth, s.points, s.out, aStep);
    for (size_t i = 0; i < ref.size(); ++i) {
        ASSERT_NEAR(c[i], ref[i], 1e-4) << i;
    }
    ta.SetData(nullptr);
    tb.SetData(nullptr);
    tc.SetData(nullptr);
}

// Points range from 1 to 100, and depth and output counts include odd ones. Only the last shape
// has a gap between slices.
INSTANTIATE_TEST_SUITE_P(Strategies, MatrixEngine,
                         ::testing::Values(Shape{4, 15, 4, 0}, Shape{4, 28, 4, 0}, Shape{4, 30, 4, 0},
                                           Shape{3, 14, 5, 0}, Shape{2, 1, 3, 0}, Shape{5, 100, 2, 0},
                                           Shape{6, 17, 9, 12}),
                         ShapeName);

TEST(MatrixEngineLimits, ZeroDimensionLeavesTheResultAlone) {
    // The result starts at 5 so that any write, even clearing it to zero, would show. A's depth
    // and B's matching extent are both 0, so the operands agree and the zero itself is what gives
    // -1.
    std::vector<float> a(16, 1.0f), b(16, 1.0f), c(16, 5.0f);
    Tensor ta(DataType_DT_FLOAT, {0, 4, 4}, Format_NCHW, a.data());
    Tensor tb(DataType_DT_FLOAT, {1, 0, 16}, Format_NCHW, b.data());
    Tensor tc(DataType_DT_FLOAT, {1, 4, 4}, Format_NCHW, c.data());
    MatrixMultiply engine(5);
    EXPECT_EQ(engine.doMatrixMultiplication(&ta, &tb, &tc, false), -1);
    EXPECT_EQ(c, std::vector<float>(16, 5.0f));
    ta.SetData(nullptr);
    tb.SetData(nullptr);
    tc.SetData(nullptr);
}

TEST(PlainMatrix, ProductAndShapeErrors) {
    // First entry by hand: row {1, 2, 3, 4} times column {1, 0, 1, 2} is 1 + 0 + 3 + 8 = 12.
    std::vector<float> a = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::vector<float> b = {1, 0, 2, 0, 1, 0, 1, 1, 1, 2, 0, 0};
    std::vector<float> c(9, 0.0f);
    Tensor ta(DataType_DT_FLOAT, {3, 4}, Format_NCHW, a.data());
    Tensor tb(DataType_DT_FLOAT, {4, 3}, Format_NCHW, b.data());
    Tensor tc(DataType_DT_FLOAT, {3, 3}, Format_NCHW, c.data());
    ASSERT_EQ(Matrix::Multi(&tc, &ta, &tb), 0);
    EXPECT_EQ(c, (std::vector<float>{12, 5, 5, 28, 13, 17, 44, 21, 29}));
    // B's numbers as 3 x 4: A's 4 columns no longer meet 4 rows, which gives -1, while a null
    // output gives -2.
    Tensor bad(DataType_DT_FLOAT, {3, 4}, Format_NCHW, b.data());
    EXPECT_EQ(Matrix::Multi(&tc, &ta, &bad), -1);
    EXPECT_EQ(Matrix::Multi(nullptr, &ta, &tb), -2);
    // `tb` and `bad` share the vector `b`, so both must be detached before the destructors run.
    for (Tensor* t : {&ta, &tb, &tc, &bad}) {
        t->SetData(nullptr);
    }
}

}  // namespace
}  // namespace kernels_matrix_test
}  // namespace tessaloom::predict
