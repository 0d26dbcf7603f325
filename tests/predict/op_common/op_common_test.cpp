/*
 * Checks the helpers that CPU operators share: element strides, tiling of raw bytes, splitting a
 * count into tasks, and the hand-over to a quantized creator. Tiling is compared with a slow
 * reference that finds the source of one output element at a time, while the other helpers are
 * held against fixed results. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "predict/src/operator/cpu/common/compute_strides.h"
#include "predict/src/operator/cpu/common/op_common.h"

namespace tessaloom::predict {
namespace op_common_test {
namespace {

// A stride is the product of the extents behind its axis, so {2, 3, 4} gives 3 * 4 = 12, then 4,
// then 1. The first extent has no influence, and a shape without axes gives no strides.
TEST(ComputeStrides, RowMajorInElements) {
    EXPECT_EQ(ComputeStrides({2, 3, 4}), (std::vector<uint64_t>{12, 4, 1}));
    EXPECT_EQ(ComputeStrides({5}), (std::vector<uint64_t>{1}));
    EXPECT_TRUE(ComputeStrides({}).empty());
}

// Element i of the repeated tensor, one output coordinate at a time.
std::vector<uint16_t> TiledReference(const std::vector<uint16_t>& in, const std::vector<int64_t>& shape,
                                     const std::vector<int64_t>& multiples) {
    std::vector<int64_t> out(shape.size());
    int64_t total = 1;
    for (size_t i = 0; i < shape.size(); ++i) {
        out[i] = shape[i] * multiples[i];
        total *= out[i];
    }
    std::vector<uint16_t> result(static_cast<size_t>(total));
    for (int64_t o = 0; o < total; ++o) {
        // Peels coordinates off the output index from the last axis forward and wraps each into
        // the input extent. With shape {3, 1} and multiples {1, 4}, output 6 has last coordinate 6
        // % 4 = 2, which wraps to 0, and first coordinate 1, so it reads input element 1.
        int64_t rest = o, from = 0, stride = 1;
        for (size_t i = shape.size(); i-- > 0;) {
            from += (rest % out[i]) % shape[i] * stride;
            rest /= out[i];
            stride *= shape[i];
        }
        result[static_cast<size_t>(o)] = in[static_cast<size_t>(from)];
    }
    return result;
}

TEST(TileBytes, RepeatsAlongEveryAxis) {
    struct Case {
        std::vector<int64_t> shape, multiples;
    };
    const Case cases[] = {
        {{1}, {7}},                    // one element: a fill
        {{1, 1, 1}, {3, 5, 2}},        // one element over several axes
        {{3}, {4}},                    // a row repeated
        {{2, 3}, {1, 1}},              // no repetition: a copy
        {{1, 3, 2, 2}, {5, 1, 1, 1}},  // a small block repeated along the first axis
        {{3, 1}, {1, 4}},              // a column repeated along the last axis
        {{2, 1, 3}, {2, 5, 1}},        // repetition on outer and middle axes
        {{2, 3, 1, 2}, {3, 1, 4, 2}},  // every kind at once
    };
    for (const Case& c : cases) {
        int64_t count = 1;
        int64_t outCount = 1;
        for (size_t i = 0; i < c.shape.size(); ++i) {
            count *= c.shape[i];
            outCount *= c.shape[i] * c.multiples[i];
        }
        std::vector<uint16_t> in(static_cast<size_t>(count));
        for (size_t i = 0; i < in.size(); ++i) {
            // Values from 100 up are distinct and never equal the 0xffff filler, so a misplaced
            // element and an unwritten one both show.
            in[i] = static_cast<uint16_t>(100 + i);
        }
        // One element longer than the output. The extra one must still hold 0xffff after the call,
        // and is then removed so the sizes match for the comparison.
        std::vector<uint16_t> got(static_cast<size_t>(outCount) + 1, 0xffff);
        ASSERT_TRUE(TileBytes(reinterpret_cast<const uint8_t*>(in.data()), reinterpret_cast<uint8_t*>(got.data()),
                              c.shape, c.multiples, sizeof(uint16_t)));
        EXPECT_EQ(got.back(), 0xffff) << "written past the output";
        got.pop_back();
        EXPECT_EQ(got, TiledReference(in, c.shape, c.multiples)) << ::testing::PrintToString(c.shape);
    }
}

TEST(TileBytes, EmptyOutputsWriteNothingAndBadArgumentsAreRefused) {
    const uint8_t in[4] = {1, 2, 3, 4};
    uint8_t out[4] = {0, 0, 0, 0};
    // An empty extent or multiple: nothing written, whatever the other extents.
    EXPECT_TRUE(TileBytes(in, out, {0, int64_t{1} << 40}, {1, int64_t{1} << 30}, 1));
    // The non-zero factors alone would come to 2^71, beyond 64 bits, yet the zero multiple makes
    // the output empty and the call must succeed.
    EXPECT_TRUE(TileBytes(in, out, {int64_t{1} << 40, 2}, {1 << 30, 0}, 1));
    // Refused in turn: fewer multiples than axes, a negative extent, a negative multiple. The
    // final check covers these calls too, so a refusal must come before any write.
    EXPECT_FALSE(TileBytes(in, out, {2, 2}, {1}, 1));
    EXPECT_FALSE(TileBytes(in, out, {2, -1}, {1, 1}, 1));
    EXPECT_FALSE(TileBytes(in, out, {2, 2}, {-1, 1}, 1));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(4, 0));
}

// A count and thread limit with the expected split; lengths holds one entry per task, in order.
struct SplitCase {
    int64_t count;
    int threads;
    int32_t taskNum;
    int64_t stride;
    std::vector<int64_t> lengths;
};

// The stride is the count divided by the tasks, rounded up. Ten items on 4 threads give slices 3,
// 3, 3, 1; nine items give 3, 3, 3, 0, so a task must cope with an empty slice. Three items on 8
// threads make 3 tasks, and no items make none.
TEST(TaskSplit, SlicesCoverEveryItemOnce) {
    const SplitCase cases[] = {
        {10, 4, 4, 3, {3, 3, 3, 1}},
        {9, 4, 4, 3, {3, 3, 3, 0}},
        {3, 8, 3, 1, {1, 1, 1}},
        {0, 4, 0, 0, {}},
        {40, 4, 4, 10, {10, 10, 10, 10}},
    };
    for (const SplitCase& c : cases) {
        const TaskSplit split = TaskSplit::Make(c.count, c.threads);
        EXPECT_EQ(split.taskNum, c.taskNum) << c.count;
        EXPECT_EQ(split.stride, c.stride) << c.count;
        std::vector<int64_t> lengths;
        for (int t = 0; t < split.taskNum; ++t) {
            int64_t start = 0;
            lengths.push_back(split.Slice(t, &start));
            // Holds for an empty slice as well: with nine items task 3 starts at 9, one past the
            // last item.
            EXPECT_EQ(start, t * split.stride);
        }
        EXPECT_EQ(lengths, c.lengths) << c.count;
    }
}

TEST(QuantHandOver, MissingKernelLibraryGivesNull) {
    flatbuffers::FlatBufferBuilder fbb;
    fbb.Finish(CreateOpDef(fbb, fbb.CreateString("q"), 0, OpT_NONE, 0, 0, 0, 1));
    // Points into the builder's buffer, so fbb has to stay alive and unchanged while def is in
    // use.
    const OpDef* def = flatbuffers::GetRoot<OpDef>(fbb.GetBufferPointer());
    EXPECT_TRUE(IsQuantNode(*def));
    const std::vector<Tensor*> none;
    const Creator absent = nullptr;
    // A null creator must lead to a null operator and not to a call through the null pointer.
    EXPECT_EQ(CallQuantCreator(absent, "CreateQuantAdd", none, none, *def, nullptr, OpDesc{}), nullptr);
}

}  // namespace
}  // namespace op_common_test
}  // namespace tessaloom::predict
