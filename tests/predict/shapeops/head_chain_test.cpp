// A detector head as a model: two feature maps turned channel-last,
// flattened to rows of four, joined and squeezed, through a session.

#include <gtest/gtest.h>

#include "predict/shapeops/shape_test_util.h"
#include "predict/src/session.h"
#include "predict/support/model_builder.h"

namespace tessaloom::predict {
namespace shapeops_head_chain_test {
namespace {

using test::ModelBuilder;

// Permutation 0, 2, 3, 1 moves the channel to the end: {1, 8, 2, 3} becomes {1, 2, 3, 8}.
flatbuffers::Offset<void> ChannelLast(flatbuffers::FlatBufferBuilder& b) {
    return CreateTranspose(b, b.CreateVector(std::vector<int32_t>{0, 2, 3, 1}), false).Union();
}

// The -1 takes whatever the other two sizes leave, so one builder serves both inputs: 48 values
// give 12 rows and 36 give 9.
flatbuffers::Offset<void> RowsOfFour(flatbuffers::FlatBufferBuilder& b) {
    return CreateReshape(b, 0, b.CreateVector(std::vector<int64_t>{1, -1, 4})).Union();
}

// The parameter is the framework code given to the concat node alone; the other nodes keep theirs
// in both runs.
class HeadChain : public ::testing::TestWithParam<int> {};

TEST_P(HeadChain, MatchesTheReference) {
    const int concatFmk = GetParam();
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t inA = b.AddInput({1, 8, 2, 3});
    const uint32_t inB = b.AddInput({1, 6, 2, 3});
    const uint32_t tA = b.AddTensor(), tB = b.AddTensor(), rA = b.AddTensor(), rB = b.AddTensor();
    const uint32_t joined = b.AddTensor(), out = b.AddTensor();
    b.AddOp("ta", OpT_Transpose, {inA}, {tA}, 0, ChannelLast);
    b.AddOp("tb", OpT_Transpose, {inB}, {tB}, 0, ChannelLast);
    b.AddOp("ra", OpT_Reshape, {tA}, {rA}, 2, RowsOfFour);
    b.AddOp("rb", OpT_Reshape, {tB}, {rB}, 2, RowsOfFour);
    // Axis 1 is the row axis: {1, 12, 4} and {1, 9, 4} join into {1, 21, 4}.
    b.AddOp("concat", OpT_Concat, {rA, rB}, {joined}, concatFmk,
            [](flatbuffers::FlatBufferBuilder& f) { return CreateConcat(f, 1).Union(); });
    // Dropping axis 0 leaves {21, 4}. The node's name is also the key by which the output is
    // fetched after the run.
    b.AddOp("Squeeze", OpT_Squeeze, {joined}, {out}, 0, [](flatbuffers::FlatBufferBuilder& f) {
        return CreateSqueeze(f, f.CreateVector(std::vector<int32_t>{0})).Union();
    });
    b.MarkOutput(out);
    const std::vector<uint8_t> model = b.Finish();
    Context ctx;
    ctx.threadNum = 1;
    ctx.cpuBindMode = 0;
    auto session = CreateSession(reinterpret_cast<const char*>(model.data()), model.size(), ctx);
    ASSERT_NE(session, nullptr);
    std::vector<float> a = test::Iota(48), bData = test::Iota(36, 1000);
    std::vector<Tensor*> inputs = session->GetInput();
    ASSERT_EQ(inputs.size(), 2u);
    inputs[0]->SetData(a.data());
    inputs[1]->SetData(bData.data());
    ASSERT_EQ(session->Run(inputs), 0);
    // The data belongs to the local vectors, so each tensor gives up its pointer before it is
    // deleted.
    for (Tensor* t : inputs) {
        t->SetData(nullptr);
        delete t;
    }
    std::vector<Tensor*> outputs = session->GetOutput("Squeeze");
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0]->GetDims(), (std::vector<int64_t>{21, 4}));
    // Reshape and Squeeze move no values, and the joined axis has only a size of 1 in front of it,
    // so the reference is all of A channel-last followed by all of B.
    std::vector<float> expected = test::RefTranspose(a, {1, 8, 2, 3}, {0, 2, 3, 1});
    const std::vector<float> tailB = test::RefTranspose(bData, {1, 6, 2, 3}, {0, 2, 3, 1});
    expected.insert(expected.end(), tailB.begin(), tailB.end());
    EXPECT_EQ(test::Floats(outputs[0]), expected);
    for (Tensor* t : outputs) {
        delete t;
    }
}

// Framework codes 0 (plain) and 1 (rank-3 inputs marked blocked).
INSTANTIATE_TEST_SUITE_P(Frameworks, HeadChain, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) { return "Fmk" + std::to_string(info.param); });

}  // namespace
}  // namespace shapeops_head_chain_test
}  // namespace tessaloom::predict
