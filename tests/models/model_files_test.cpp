// The shipped detector models, run by our runtime on a fixed input and
// compared with what the training framework computed for the same input
// when the models were exported (tools/train/export.py writes both).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "predict/src/session.h"

namespace tessaloom::predict {
namespace models_model_files_test {
namespace {

// A set but empty variable counts as unset, so only a real path replaces the bundle beneath
// ZOV_RESOURCES_DIR.
std::string ModelDir() {
    // Exports can be checked before they are copied into the bundle.
    if (const char* dir = std::getenv("ZOV_MODEL_FILES_DIR"); dir != nullptr && *dir != '\0') return dir;
    return std::string(ZOV_RESOURCES_DIR) + "/QuorvelFrameWorkBundle.bundle";
}

std::optional<std::vector<char>> ReadFile(const std::string& path) {
    // Binary mode keeps every byte as stored. Newline translation on some platforms would change
    // the size and the hash that tie a model to its golden data.
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives nullopt, while an empty one gives an empty vector, so
    // callers can tell the two apart.
    if (!in) return std::nullopt;
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// 64-bit FNV-1a: each byte is xored in before the multiply, and the product wraps modulo 2^64.
// Swapping the two steps gives a different hash. Empty input returns the start value.
uint64_t Fnv1a64(const std::vector<char>& bytes) {
    uint64_t h = 0xCBF29CE484222325ULL;
    for (char c : bytes) {
        // char may be signed. Without the cast a byte such as 0x80 would be sign-extended and flip
        // the upper 56 bits of the hash as well.
        h ^= static_cast<uint8_t>(c);
        h *= 0x100000001B3ULL;
    }
    return h;
}

// The seeded test picture of the exporter, integer for integer.
class XorShift32 {
public:
    // Zero is a fixed point of the xor and shift steps, so a zero seed would return zero for ever;
    // it is replaced by 1.
    explicit XorShift32(uint32_t seed) : s_(seed != 0 ? seed : 1) {}
    uint32_t Next() {
        // The shifts and their order define the sequence, and bits shifted past 32 are dropped.
        // Seed 1 becomes 8193 after the first step, stays so after the second, and returns 270369.
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return s_;
    }

private:
    uint32_t s_;
};

// All parts of the picture draw from one generator, so the order of the draws is part of the
// format: background row by row, then the bars, then the cells. One draw more or less changes
// everything after it. The cell block stays inside the picture for n of 23 or more.
std::vector<int> GoldenImage(int n, uint32_t seed) {
    XorShift32 r(seed);
    std::vector<int> img(static_cast<size_t>(n) * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) img[y * n + x] = 70 + (y * 100) / n + (x * 50) / n + static_cast<int>(r.Next() % 24);
    // The bar block, in the upper right: for n = 320 it covers rows 40 to 119 and columns 160 to
    // 279.
    const int y0 = n / 8, y1 = n / 8 + n / 4, x0 = n / 2, x1 = n / 2 + (3 * n) / 8;
    bool dark = true;
    for (int x = x0; x < x1;) {
        const int w = 1 + static_cast<int>(r.Next() % 4);
        // The last bar is clipped at x1, though x still advances by its full width. Noise is drawn
        // down each column, not along the rows as in the background.
        for (int xx = x; xx < std::min(x + w, x1); ++xx)
            for (int yy = y0; yy < y1; ++yy)
                img[yy * n + xx] = dark ? 25 + static_cast<int>(r.Next() % 16) : 225 + static_cast<int>(r.Next() % 16);
        x += w;
        dark = !dark;
    }
    // A block of 12 by 12 square cells with side m. For n = 320, m is 10 and the block covers rows
    // 160 to 279 and columns 40 to 159. The lower bound keeps a cell visible when n is below 32.
    const int m = std::max(1, n / 32), gy = n / 2, gx = n / 8;
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) {
            // One draw colours a whole cell, so the number of draws here does not depend on n.
            const int v = (r.Next() & 1) != 0 ? 20 : 235;
            for (int yy = gy + i * m; yy < gy + (i + 1) * m; ++yy)
                for (int xx = gx + j * m; xx < gx + (j + 1) * m; ++xx) img[yy * n + xx] = v;
        }
    return img;
}

// Golden data of one model: the input it was made from and, per output,
// every row_stride-th row plus the column sums over all rows.
struct GoldenOutput {
    std::string name;
    uint32_t rows = 0, cols = 0, rowStride = 1;
    // Row-major, holding the rows 0, rowStride, 2 * rowStride and so on. The two vectors below
    // have one entry per column.
    std::vector<float> sampled;
    std::vector<double> sums, absSums;
};

struct Golden {
    // Size and hash name the exact model file these results belong to.
    uint64_t modelSize = 0, modelHash = 0;
    // An inputKind of 1 means grey values scaled around zero; other values feed the grey values
    // unchanged.
    uint32_t seed = 0, inputKind = 0;
    std::vector<int64_t> inputDims;
    std::vector<GoldenOutput> outputs;
};

// Reads forward through a buffer it does not own, which must outlive it. A failed read sets a flag
// that is never cleared, so a parser can read several fields and check once at the end.
class Reader {
public:
    explicit Reader(const std::vector<char>& bytes) : b_(bytes) {}
    bool Read(void* dst, size_t n) {
        // Comparing with the remaining bytes avoids a sum that could wrap for a huge n. pos_ never
        // passes the end, so the subtraction cannot underflow. A failed read moves nothing.
        if (n > b_.size() - pos_) return ok_ = false;
        std::memcpy(dst, b_.data() + pos_, n);
        pos_ += n;
        return true;
    }
    template <typename T>
    T Get() {
        // Zeroed first, so a failed read returns 0 instead of an indeterminate value. Bytes are
        // taken in the host's order.
        T v{};
        Read(&v, sizeof v);
        return v;
    }
    bool ok() const { return ok_; }
    bool AtEnd() const { return pos_ == b_.size(); }

private:
    const std::vector<char>& b_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Counts and lengths are checked against limits before they size a loop or a buffer, so a damaged
// file gives nullopt and not a huge allocation.
std::optional<Golden> ParseGolden(const std::vector<char>& bytes) {
    Reader r(bytes);
    char magic[8];
    if (!r.Read(magic, 8) || std::memcmp(magic, "ZOVGOLD1", 8) != 0) return std::nullopt;
    Golden g;
    g.modelSize = r.Get<uint64_t>();
    g.modelHash = r.Get<uint64_t>();
    g.seed = r.Get<uint32_t>();
    const auto rank = r.Get<uint32_t>();
    if (rank > 8) return std::nullopt;
    for (uint32_t i = 0; i < rank; ++i) g.inputDims.push_back(r.Get<uint32_t>());
    g.inputKind = r.Get<uint32_t>();
    const auto count = r.Get<uint32_t>();
    if (count > 8) return std::nullopt;
    for (uint32_t k = 0; k < count && r.ok(); ++k) {
        GoldenOutput o;
        const auto len = r.Get<uint32_t>();
        if (len > 256) return std::nullopt;
        o.name.resize(len);
        r.Read(o.name.data(), len);
        o.rows = r.Get<uint32_t>();
        o.cols = r.Get<uint32_t>();
        o.rowStride = r.Get<uint32_t>();
        // A zero stride would divide by zero below. Fields read past the end come back as 0, so a
        // file cut off here is also refused.
        if (o.rowStride == 0 || o.cols == 0 || o.cols > 64 || o.rows > (1u << 20)) return std::nullopt;
        // Rounded up, because row 0 is always sampled: 10 rows at stride 4 give (10 + 3) / 4 = 3
        // sampled rows, namely 0, 4 and 8.
        o.sampled.resize(static_cast<size_t>((o.rows + o.rowStride - 1) / o.rowStride) * o.cols);
        o.sums.resize(o.cols);
        o.absSums.resize(o.cols);
        r.Read(o.sampled.data(), o.sampled.size() * sizeof(float));
        r.Read(o.sums.data(), o.sums.size() * sizeof(double));
        r.Read(o.absSums.data(), o.absSums.size() * sizeof(double));
        g.outputs.push_back(std::move(o));
    }
    // Catches any earlier short read, and also trailing bytes, which would mean the layout differs
    // from the one read here.
    if (!r.ok() || !r.AtEnd()) return std::nullopt;
    return g;
}

// Results agree to about 1e-4 of their size; the floor keeps values near
// zero from demanding more than float arithmetic in another order gives.
bool Close(double got, double want, double floor) {
    // With a floor of 0.5, a wanted 2.0 may be off by 2e-4 and a wanted 0.001 by 5e-5. A NaN makes
    // the comparison false and so counts as a mismatch.
    return std::fabs(got - want) <= 1e-4 * std::max(std::fabs(want), floor);
}

struct ModelCase {
    const char* file;
    const char* golden;
};

void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.file; }

class ModelFilesTest : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ModelFilesTest, RuntimeMatchesTheExportedReference) {
    const ModelCase& c = GetParam();
    const auto model = ReadFile(ModelDir() + "/" + c.file);
    // A missing model only skips the test, but once the model is there, missing golden data is a
    // failure.
    if (!model) GTEST_SKIP() << c.file << " is not in " << ModelDir();
    const auto goldenBytes = ReadFile(std::string(ZOV_GOLDEN_DIR) + "/" + c.golden);
    ASSERT_TRUE(goldenBytes.has_value()) << "no golden data " << c.golden;
    const auto golden = ParseGolden(*goldenBytes);
    ASSERT_TRUE(golden.has_value()) << c.golden << " is malformed";
    ASSERT_EQ(golden->modelSize, model->size()) << c.golden << " belongs to another " << c.file
                                                << ": export the models and the golden data together";
    ASSERT_EQ(golden->modelHash, Fnv1a64(*model)) << c.golden << " belongs to another " << c.file
                                                  << ": export the models and the golden data together";

    Context ctx;
    ctx.threadNum = 1;
    ctx.cpuBindMode = 0;
    auto session = CreateSession(model->data(), model->size(), ctx);
    ASSERT_NE(session, nullptr) << c.file << " does not load";

    std::vector<Tensor*> inputs = session->GetInput();
    ASSERT_EQ(inputs.size(), 1u);
    ASSERT_EQ(inputs[0]->GetDims(), golden->inputDims);
    // Must come before the indexing below. The line above has shown that the tensor has the same
    // dimensions.
    ASSERT_EQ(golden->inputDims.size(), 4u);
    const int n = static_cast<int>(golden->inputDims[3]);
    ASSERT_EQ(golden->inputDims[2], n);
    const std::vector<int> grey = GoldenImage(n, golden->seed);
    std::vector<float> input(grey.size());
    // Kind 1 maps 128 to 0, 20 to -0.84375 and 235 to about 0.836.
    for (size_t i = 0; i < grey.size(); ++i)
        input[i] = golden->inputKind == 1 ? (static_cast<float>(grey[i]) - 128.0f) / 128.0f : static_cast<float>(grey[i]);
    inputs[0]->SetData(input.data());
    const int rc = session->Run(inputs);
    // The tensor was lent the vector's memory, so it is detached before the tensor is deleted. The
    // return code is checked only afterwards, because a failing ASSERT leaves the test at once and
    // would skip the clean-up.
    inputs[0]->SetData(nullptr);
    delete inputs[0];
    ASSERT_EQ(rc, 0);

    for (const GoldenOutput& want : golden->outputs) {
        SCOPED_TRACE(want.name);
        std::vector<Tensor*> outs = session->GetOutput(want.name);
        ASSERT_EQ(outs.size(), 1u);
        std::unique_ptr<Tensor> out(outs[0]);
        const std::vector<int64_t> dims = out->GetDims();
        ASSERT_GE(dims.size(), 2u);
        ASSERT_EQ(dims.back(), want.cols);
        // Leading dimensions are flattened into rows: a shape of 1, 100, 4 counts as 100 rows of 4
        // columns.
        ASSERT_EQ(out->GetShapeSize(), static_cast<int64_t>(want.rows) * want.cols);
        const auto* got = static_cast<const float*>(out->GetData());
        ASSERT_NE(got, nullptr);

        double colScale = 0;
        // The largest mean magnitude of the columns sets the floor for the whole output. An
        // absolute sum of 200 over 100 rows gives 2, so values near zero may differ by 2e-4.
        for (double s : want.absSums) colScale = std::max(colScale, s / want.rows);
        const double floor = std::max(colScale, 1e-3);
        int mismatches = 0;
        // row indexes the full output and k the sampled rows: at stride 4, row 8 is compared with
        // sample 2.
        for (uint32_t row = 0, k = 0; row < want.rows; row += want.rowStride, ++k)
            for (uint32_t col = 0; col < want.cols; ++col) {
                const double g = got[static_cast<size_t>(row) * want.cols + col];
                const double w = want.sampled[static_cast<size_t>(k) * want.cols + col];
                // The counter rises only for values that are not close. Five are printed, the rest
                // are only counted.
                if (!Close(g, w, floor) && ++mismatches <= 5)
                    ADD_FAILURE() << "row " << row << " column " << col << ": " << g << ", expected " << w;
            }
        EXPECT_EQ(mismatches, 0);
        // The sums also cover the rows the stride skipped. The tolerance follows the absolute sum,
        // since positive and negative values can cancel to a sum near zero.
        for (uint32_t col = 0; col < want.cols; ++col) {
            double sum = 0;
            for (uint32_t row = 0; row < want.rows; ++row) sum += got[static_cast<size_t>(row) * want.cols + col];
            EXPECT_LE(std::fabs(sum - want.sums[col]), 1e-4 * std::max(want.absSums[col], 1e-3))
                << "sum of column " << col << ": " << sum << ", expected " << want.sums[col];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, ModelFilesTest,
                         ::testing::Values(ModelCase{"detect.qx", "detect.golden"}, ModelCase{"angle.qx", "angle.golden"}),
                         [](const ::testing::TestParamInfo<ModelCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // the extension goes: detect.qx becomes detect.
                             return std::string(info.param.file).substr(0, std::string(info.param.file).find('.'));
                         });

// The detector reads one anchor (centre y, centre x, height, width) per row
// of the detection outputs; a count that differs finds no boxes at all.
TEST(ModelFilesAnchorsTest, OneAnchorPerDetectionRow) {
    const auto model = ReadFile(ModelDir() + "/detect.qx");
    const auto anchors = ReadFile(ModelDir() + "/anchors.bin");
    if (!model || !anchors) GTEST_SKIP() << "detect.qx or anchors.bin is not in " << ModelDir();
    // An anchor is four 4-byte floats, so 160 bytes hold 10 anchors.
    ASSERT_EQ(anchors->size() % 16, 0u);
    const size_t count = anchors->size() / 16;

    Context ctx;
    ctx.threadNum = 1;
    ctx.cpuBindMode = 0;
    auto session = CreateSession(model->data(), model->size(), ctx);
    ASSERT_NE(session, nullptr);
    std::vector<Tensor*> inputs = session->GetInput();
    ASSERT_EQ(inputs.size(), 1u);
    // Zeros are enough, as only the output shapes are checked.
    std::vector<float> input(static_cast<size_t>(inputs[0]->GetShapeSize()), 0.0f);
    inputs[0]->SetData(input.data());
    const int rc = session->Run(inputs);
    inputs[0]->SetData(nullptr);
    delete inputs[0];
    ASSERT_EQ(rc, 0);
    for (const auto& [name, width] : {std::pair<std::string, int64_t>{"Squeeze", 4}, {"convert_scores", 6}}) {
        std::vector<Tensor*> outs = session->GetOutput(name);
        ASSERT_EQ(outs.size(), 1u) << name;
        std::unique_ptr<Tensor> out(outs[0]);
        EXPECT_EQ(out->GetDims(), (std::vector<int64_t>{1, static_cast<int64_t>(count), width})) << name;
    }

    std::vector<float> values(anchors->size() / 4);
    std::memcpy(values.data(), anchors->data(), anchors->size());
    for (size_t k = 0; k < count; ++k) {
        const float cy = values[4 * k], cx = values[4 * k + 1], h = values[4 * k + 2], w = values[4 * k + 3];
        // Centres lie strictly inside the unit range, while a height or width may reach 2. A NaN
        // fails too, because its comparisons are false.
        ASSERT_TRUE(cy > 0 && cy < 1 && cx > 0 && cx < 1 && h > 0 && h <= 2 && w > 0 && w <= 2) << "anchor " << k;
    }
}

}  // namespace
}  // namespace models_model_files_test
}  // namespace tessaloom::predict
