// 8-bit Add, Concat, Reshape, Activation and SoftMax nodes through sessions.
// Their operators hand quantised nodes to the compute kernels' creators; this
// program links the whole engine and names none of those creators itself,
// as an application does, so a node that is not handed over fails to build.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "predict/src/session.h"
#include "predict/support/model_builder.h"

namespace tessaloom::predict {
namespace shapeops_quantised_nodes_test {
namespace {

using test::ModelBuilder;
using test::QuantSpec;

// The defaults describe a model that never ran. A caller checks created, then runCode, before it
// trusts the rest, since dims and values are filled only after a successful run.
struct ByteResult {
    bool created = false;
    int runCode = -1;
    std::vector<int64_t> dims;
    std::vector<uint8_t> values;
};

// An 8-bit graph input.
uint32_t ByteInput(ModelBuilder& b, const std::vector<int32_t>& dims, QuantSpec q) {
    // The returned index addresses the tensor list of the current subgraph, so the quantisation
    // has to be set before another subgraph is started.
    const uint32_t t = b.AddInput(dims, DataType_DT_UINT8);
    b.Current().tensors->at(t).quant = {q};
    return t;
}

// Takes no dimensions: the operator's shape inference has to supply them, and the tests check the
// result through ByteResult.
uint32_t ByteTensor(ModelBuilder& b, QuantSpec q) {
    const uint32_t t = b.AddTensor(DataType_DT_UINT8);
    b.Current().tensors->at(t).quant = {q};
    return t;
}

// Adds the node "q" marked as a quantised 8-bit node, its output the graph's.
void AddQuantNode(ModelBuilder& b, OpT type, const std::vector<uint32_t>& inputs, uint32_t output,
                  test::AttrBuilder attr) {
    // RunModel fetches the output by the node name "q", so the two must agree.
    b.AddOp("q", type, inputs, {output}, 0, std::move(attr));
    // The mark goes to the last node in the list, so it has to follow AddOp directly.
    b.Current().nodes->back().quantType = 1;
    b.MarkOutput(output);
}

// Builds a session, feeds the single input and copies the output out, so the result outlives both
// session and tensors. Each early return leaves the fields at their defaults from that point on.
ByteResult RunModel(const ModelBuilder& b, std::vector<uint8_t> input) {
    ByteResult r;
    const std::vector<uint8_t> model = b.Finish();
    Context ctx;
    ctx.threadNum = 1;
    ctx.cpuBindMode = 0;
    auto session = CreateSession(reinterpret_cast<const char*>(model.data()), model.size(), ctx);
    if (session == nullptr) {
        return r;
    }
    r.created = true;
    std::vector<Tensor*> inputs = session->GetInput();
    // A mismatch returns with created set but runCode still -1, so the caller's check of the run
    // code fails. The tensors from GetInput are deleted on this path too.
    if (inputs.size() != 1 || inputs[0]->GetDataSize() != input.size()) {
        for (Tensor* t : inputs) {
            delete t;
        }
        return r;
    }
    // The tensor points into the local copy of the input, so it lets go of that buffer before it
    // is deleted.
    inputs[0]->SetData(input.data());
    r.runCode = session->Run(inputs);
    inputs[0]->SetData(nullptr);
    delete inputs[0];
    if (r.runCode != 0) {
        return r;
    }
    std::vector<Tensor*> outputs = session->GetOutput("q");
    if (outputs.size() == 1 && outputs[0]->GetData() != nullptr &&
        outputs[0]->GetDataType() == DataType_DT_UINT8) {
        r.dims = outputs[0]->GetDims();
        const auto* v = static_cast<const uint8_t*>(outputs[0]->GetData());
        // The bytes are copied before the loop below deletes the tensors that hold them.
        r.values.assign(v, v + outputs[0]->GetShapeSize());
    }
    for (Tensor* t : outputs) {
        delete t;
    }
    return r;
}

TEST(QuantisedNodes, AddOfAnInputAndAConstant) {
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t x = ByteInput(b, {1, 2, 2, 2}, {0.5, 10, 8});
    std::vector<uint8_t> c = {0, 4, 8, 12, 16, 20, 24, 28};
    const uint32_t k = b.AddRawConstant({1, 2, 2, 2}, DataType_DT_UINT8, c, {{0.25, 0, 8}});
    const uint32_t y = ByteTensor(b, {0.5, 10, 8});
    AddQuantNode(b, OpT_Add, {x, k}, y, [](flatbuffers::FlatBufferBuilder& f) { return CreateAdd(f).Union(); });
    const std::vector<uint8_t> in = {10, 20, 30, 40, 50, 60, 70, 80};
    const ByteResult r = RunModel(b, in);
    ASSERT_TRUE(r.created);
    ASSERT_EQ(r.runCode, 0);
    ASSERT_EQ(r.dims, (std::vector<int64_t>{1, 2, 2, 2}));
    ASSERT_EQ(r.values.size(), in.size());
    // 0.5 (a - 10) + 0.25 c = 0.5 (q - 10): q = a + c / 2.
    for (size_t i = 0; i < in.size(); ++i) {
        // For element 1, 0.5 * (20 - 10) + 0.25 * 4 = 6, stored as 6 / 0.5 + 10 = 22, which is
        // also 20 + 4 / 2. A difference of one step is allowed for rounding.
        EXPECT_NEAR(r.values[i], in[i] + c[i] / 2, 1.0) << i;
    }
}

TEST(QuantisedNodes, ConcatRescalesTheConstant) {
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t x = ByteInput(b, {2, 2}, {0.5, 0, 8});
    // The constant has another scale and zero point than the output, so its bytes become (c - 10)
    // / 2: 10 gives 0, 20 gives 5 and 60 gives 25. The input shares the output's quantisation and
    // passes unchanged.
    const uint32_t k = b.AddRawConstant({2, 3}, DataType_DT_UINT8, {10, 20, 30, 40, 50, 60}, {{0.25, 10, 8}});
    const uint32_t y = ByteTensor(b, {0.5, 0, 8});
    AddQuantNode(b, OpT_Concat, {x, k}, y,
                 [](flatbuffers::FlatBufferBuilder& f) { return CreateConcat(f, 1, 2).Union(); });
    const ByteResult r = RunModel(b, {1, 2, 3, 4});
    ASSERT_TRUE(r.created);
    ASSERT_EQ(r.runCode, 0);
    ASSERT_EQ(r.dims, (std::vector<int64_t>{2, 5}));
    EXPECT_EQ(r.values, (std::vector<uint8_t>{1, 2, 0, 5, 10, 3, 4, 15, 20, 25}));
}

// Input and output have equal quantisation, so the bytes must not change; the -1 resolves to 6 / 3
// = 2.
TEST(QuantisedNodes, ReshapeCopiesTheBytes) {
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t x = ByteInput(b, {1, 6}, {1.0, 0, 8});
    const uint32_t y = ByteTensor(b, {1.0, 0, 8});
    AddQuantNode(b, OpT_Reshape, {x}, y, [](flatbuffers::FlatBufferBuilder& f) {
        return CreateReshape(f, 0, f.CreateVector(std::vector<int64_t>{3, -1})).Union();
    });
    const ByteResult r = RunModel(b, {1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(r.created);
    ASSERT_EQ(r.runCode, 0);
    ASSERT_EQ(r.dims, (std::vector<int64_t>{3, 2}));
    EXPECT_EQ(r.values, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

// One activation kind with its quantisation on both sides. The expected bytes pair up with the
// input bytes by position, and the name becomes the test's suffix.
struct ActivationCase {
    std::string name;
    uint8_t type;
    QuantSpec in, out;
    std::vector<uint8_t> values, expected;
};

// GoogleTest finds this overload through the namespace of its argument, so it must stay beside the
// struct. Failures then show the name and not a dump of the object's bytes.
void PrintTo(const ActivationCase& c, std::ostream* os) { *os << c.name; }

class QuantisedActivation : public ::testing::TestWithParam<ActivationCase> {};

TEST_P(QuantisedActivation, BuildsAndRuns) {
    const ActivationCase& c = GetParam();
    const int32_t n = static_cast<int32_t>(c.values.size());
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t x = ByteInput(b, {1, n}, c.in);
    const uint32_t y = ByteTensor(b, c.out);
    // A local copy, because a lambda can't capture a struct member by its name.
    const uint8_t type = c.type;
    AddQuantNode(b, OpT_Activation, {x}, y,
                 [type](flatbuffers::FlatBufferBuilder& f) { return CreateActivation(f, type).Union(); });
    const ByteResult r = RunModel(b, c.values);
    ASSERT_TRUE(r.created);
    ASSERT_EQ(r.runCode, 0);
    EXPECT_EQ(r.values, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, QuantisedActivation,
    ::testing::Values(ActivationCase{"sigmoid", 2, {0.1, 128, 8}, {1.0 / 256, 0, 8}, {128, 28, 88, 118, 138, 168, 228},
                                     {128, 0, 5, 69, 187, 251, 255}},
                      ActivationCase{"hswish", 12, {0.05, 128, 8}, {0.05, 20, 8}, {0, 128, 150, 188, 200, 255},
                                     {20, 20, 35, 80, 92, 147}},
                      ActivationCase{"hsigmoid", 13, {0.05, 128, 8}, {1.0 / 256, 0, 8}, {0, 128, 150, 188},
                                     {0, 128, 175, 255}}),
    [](const ::testing::TestParamInfo<ActivationCase>& info) { return info.param.name; });

// Each row is normalised on its own. Four equal bytes give 0.25 * 256 = 64 each. In the second row
// the real inputs are 10, 5, 2.5 and 0; the shares are about 0.993, 0.007, 0.0005 and 0.00005,
// which round to 254, 2, 0 and 0.
TEST(QuantisedNodes, SoftMaxAlongTheLastAxis) {
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t x = ByteInput(b, {2, 4}, {0.05, 0, 8});
    const uint32_t y = ByteTensor(b, {1.0 / 256, 0, 8});
    AddQuantNode(b, OpT_SoftMax, {x}, y, [](flatbuffers::FlatBufferBuilder& f) { return CreateSoftMax(f, 1).Union(); });
    const ByteResult r = RunModel(b, {7, 7, 7, 7, 200, 100, 50, 0});
    ASSERT_TRUE(r.created);
    ASSERT_EQ(r.runCode, 0);
    ASSERT_EQ(r.dims, (std::vector<int64_t>{2, 4}));
    EXPECT_EQ(r.values, (std::vector<uint8_t>{64, 64, 64, 64, 254, 2, 0, 0}));
}

}  // namespace
}  // namespace shapeops_quantised_nodes_test
}  // namespace tessaloom::predict
