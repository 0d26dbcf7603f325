#include <gtest/gtest.h>

#include "predict/src/operator/cpu/common/compute_strides.h"
#include "predict/src/operator/cpu/common/op_common.h"

namespace tessaloom::predict {
namespace {

TEST(ComputeStrides, RowMajorInElements) {
    EXPECT_EQ(ComputeStrides({2, 3, 4}), (std::vector<uint64_t>{12, 4, 1}));
    EXPECT_EQ(ComputeStrides({5}), (std::vector<uint64_t>{1}));
    EXPECT_TRUE(ComputeStrides({}).empty());
}

struct SplitCase {
    int64_t count;
    int threads;
    int32_t taskNum;
    int64_t stride;
    std::vector<int64_t> lengths;
};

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
            EXPECT_EQ(start, t * split.stride);
        }
        EXPECT_EQ(lengths, c.lengths) << c.count;
    }
}

TEST(QuantHandOver, MissingKernelLibraryGivesNull) {
    flatbuffers::FlatBufferBuilder fbb;
    fbb.Finish(CreateOpDef(fbb, fbb.CreateString("q"), 0, OpT_NONE, 0, 0, 0, 1));
    const OpDef* def = flatbuffers::GetRoot<OpDef>(fbb.GetBufferPointer());
    EXPECT_TRUE(IsQuantNode(*def));
    const std::vector<Tensor*> none;
    const Creator absent = nullptr;
    EXPECT_EQ(CallQuantCreator(absent, "CreateQuantAdd", none, none, *def, nullptr, OpDesc{}), nullptr);
}

}  // namespace
}  // namespace tessaloom::predict
