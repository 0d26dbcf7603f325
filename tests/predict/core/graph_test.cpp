/*
 * Builds models in memory, turns them into graphs and checks scheduling, tensor lifetimes, output
 * naming, resizing and the refusal of malformed models. A graph keeps the nodes, the tensors, the
 * initial ready queue and the dependency map; an executor made from it walks the nodes once, so a
 * further run needs a new executor. Tensor data is counted by consumers and released after the
 * last one, while final results are handed to the caller, who deletes the tensors. The test
 * operator adds its inputs element by element and then adds 1, which gives the expected numbers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "predict/src/graph.h"
#include "predict/src/graph_execution.h"
#include "predict/support/model_builder.h"
#include "predict/support/test_ops.h"

namespace tessaloom::predict {
namespace core_graph_test {
namespace {

using test::kTestOpType;
using test::ModelBuilder;
using test::OpSpec;
using test::TensorSpec;

// Shared setup: the test operator is registered, the process-wide run log is emptied and a
// single-threaded context is made. The context is a member, so it outlives the graphs and
// executors that tests create as locals with a raw pointer to it.
class GraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::RegisterTestOp();
        test::TestOpRunLog().clear();
        Context base;
        base.threadNum = 1;
        ctx = std::make_unique<InnerContext>(base);
    }

    // Serializes the builder and creates a graph that the caller owns, or null when the model is
    // refused. The bytes stay in the fixture after the call; the next Build replaces them, so a
    // test should be done with the earlier graph by then.
    std::unique_ptr<Graph> Build(const ModelBuilder& b) {
        buffer = b.Finish();
        return std::unique_ptr<Graph>(
            Graph::CreateFromBuf(reinterpret_cast<const char*>(buffer.data()), buffer.size(), ctx.get()));
    }

    // Runs the graph once on a float input filled with 1, 2, 3, ...
    int RunOnce(GraphExecution* exec) {
        std::vector<Tensor*> inputs = exec->GetInput();
        std::vector<std::vector<float>> data;
        for (Tensor* t : inputs) {
            // Growing the outer vector moves the inner vectors without moving their float storage,
            // so pointers already given to earlier tensors stay valid.
            data.emplace_back(static_cast<size_t>(t->GetElementSize()));
            for (size_t i = 0; i < data.back().size(); ++i) {
                data.back()[i] = static_cast<float>(i + 1);
            }
            t->SetData(data.back().data());
        }
        const int ret = exec->Run(inputs);
        for (Tensor* t : inputs) {
            // The floats belong to the local vectors, so the tensor is detached from them before
            // it is deleted. This happens on failure as well, because the result is returned only
            // after the cleanup.
            t->SetData(nullptr);
            delete t;
        }
        return ret;
    }

    std::unique_ptr<InnerContext> ctx;
    std::vector<uint8_t> buffer;
};

TEST_F(GraphTest, DiamondRunsEachNodeAfterAllItsProducers) {
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t in = b.AddInput({1, 4});
    const uint32_t ta = b.AddTensor(), tb = b.AddTensor(), tc = b.AddTensor(), td = b.AddTensor();
    // Listed out of order on purpose: D first.
    b.AddOp("D", kTestOpType, {tb, tc}, {td});
    b.AddOp("A", kTestOpType, {in}, {ta});
    b.AddOp("C", kTestOpType, {ta}, {tc});
    b.AddOp("B", kTestOpType, {ta}, {tb});
    b.MarkOutput(td);
    // Built in model order, so shapes are inferred before D's inputs have them:
    // the test operator copies whatever shape its input has.
    auto graph = Build(b);
    ASSERT_NE(graph, nullptr);
    // A reads just the graph input and can start at once. B, C and D wait for other nodes, which
    // gives the three entries in the dependency map.
    ASSERT_EQ(graph->readyQue.size(), 1u);
    EXPECT_EQ(graph->readyQue.front()->ID(), "A");
    EXPECT_EQ(graph->depends.size(), 3u);
    GraphExecution exec(graph.get(), ctx.get());
    ASSERT_EQ(RunOnce(&exec), 0);
    const auto& order = test::TestOpRunLog();
    ASSERT_EQ(order.size(), 4u);
    // Only the ends of the order are fixed. B and C do not depend on each other, so either may
    // come first.
    EXPECT_EQ(order[0], "A");
    EXPECT_EQ(order[3], "D");
    // The graph's own queue and map are left for the next executor.
    EXPECT_EQ(graph->readyQue.size(), 1u);
    EXPECT_EQ(graph->depends.size(), 3u);
    // A second walk on the same executor finds nothing ready.
    Tensor dummy(DataType_DT_FLOAT, {1, 4}, Format_NCHW, nullptr);
    EXPECT_EQ(exec.Run({&dummy}), -1);
}

TEST_F(GraphTest, ConstantsAndSeveralOutputs) {
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t in = b.AddInput({4});
    const uint32_t weight = b.AddConstant({4}, {10, 20, 30, 40});
    const uint32_t left = b.AddTensor(), right = b.AddTensor();
    b.AddOp("left", kTestOpType, {in, weight}, {left});
    b.AddOp("right", kTestOpType, {weight}, {right});
    b.MarkOutput(left);
    b.MarkOutput(right);
    auto graph = Build(b);
    ASSERT_NE(graph, nullptr);
    // Neither a graph input nor a constant counts as a dependency, so both nodes are ready from
    // the start.
    EXPECT_EQ(graph->readyQue.size(), 2u);
    EXPECT_EQ(graph->GetOutputsMap().size(), 2u);
    for (int run = 0; run < 2; ++run) {
        GraphExecution exec(graph.get(), ctx.get());
        ASSERT_EQ(RunOnce(&exec), 0);
        auto all = exec.GetAllOutput();
        ASSERT_EQ(all.size(), 2u);
        const auto* l = static_cast<const float*>(all["left"][0]->GetData());
        const auto* r = static_cast<const float*>(all["right"][0]->GetData());
        // First element on the left: 1 + 10 + 1 = 12. On the right, where the constant is the sole
        // input: 10 + 1 = 11.
        EXPECT_EQ(std::vector<float>(l, l + 4), (std::vector<float>{12, 23, 34, 45}));
        EXPECT_EQ(std::vector<float>(r, r + 4), (std::vector<float>{11, 21, 31, 41}));
        for (auto& entry : all) {
            for (Tensor* t : entry.second) {
                delete t;
            }
        }
        // The constant keeps its data across runs.
        EXPECT_NE(graph->subgraphs[0]->allTensors[weight]->GetData(), nullptr);
    }
}

TEST_F(GraphTest, IntermediateDataIsReleasedByItsLastConsumer) {
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t in = b.AddInput({2});
    const uint32_t shared = b.AddTensor();
    std::vector<uint32_t> outs;
    b.AddOp("producer", kTestOpType, {in}, {shared});
    for (int i = 0; i < 3; ++i) {
        outs.push_back(b.AddTensor());
        b.AddOp("consumer" + std::to_string(i), kTestOpType, {shared}, {outs.back()});
    }
    auto graph = Build(b);
    ASSERT_NE(graph, nullptr);
    Node* producer = graph->subgraphs[0]->nodeMap["producer"];
    ASSERT_EQ(producer->GetAllOutEdges().size(), 3u);
    Tensor* t = graph->subgraphs[0]->allTensors[shared];
    // MallocOutput is called directly, without an executor, so the reference count can be watched
    // step by step. It starts at the number of outgoing edges, here 3.
    ASSERT_EQ(producer->MallocOutput(ctx->allocator), 0);
    EXPECT_EQ(t->RefCount(), 3);
    // Running the node again adds to the existing count instead of allocating.
    void* data = t->GetData();
    ASSERT_EQ(producer->MallocOutput(ctx->allocator), 0);
    EXPECT_EQ(t->GetData(), data);
    EXPECT_EQ(t->RefCount(), 6);
    // This drops the data whatever the count is, 6 at this point. It has to reset the count too:
    // otherwise the three releases below would not bring it to zero.
    graph->FreeAllTensors();
    EXPECT_EQ(t->GetData(), nullptr);
    // Three consumers release it only with the last one.
    ASSERT_EQ(producer->MallocOutput(ctx->allocator), 0);
    // The count goes 3, 2, 1, 0. The data is checked before each release, so it must survive the
    // first two.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(t->GetData(), nullptr) << i;
        graph->subgraphs[0]->nodeMap["consumer" + std::to_string(i)]->FreeInput();
    }
    EXPECT_EQ(t->GetData(), nullptr);
}

// A consumer that lists a tensor twice counts once: its release must not
// take the data from under the other consumers.
TEST_F(GraphTest, RepeatedInputIsReleasedOnceByItsConsumer) {
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t in = b.AddInput({4});
    const uint32_t shared = b.AddTensor();
    const uint32_t twice = b.AddTensor(), once = b.AddTensor();
    b.AddOp("producer", kTestOpType, {in}, {shared});
    b.AddOp("twice", kTestOpType, {shared, shared}, {twice});
    b.AddOp("once", kTestOpType, {shared}, {once});
    b.MarkOutput(twice);
    b.MarkOutput(once);
    auto graph = Build(b);
    ASSERT_NE(graph, nullptr);
    Node* producer = graph->subgraphs[0]->nodeMap["producer"];
    // There is one edge per consuming node, not per mention: "twice" lists the tensor two times
    // but adds a single edge, so the count below is 2 and not 3.
    ASSERT_EQ(producer->GetAllOutEdges().size(), 2u);
    Tensor* t = graph->subgraphs[0]->allTensors[shared];
    ASSERT_EQ(producer->MallocOutput(ctx->allocator), 0);
    EXPECT_EQ(t->RefCount(), 2);
    graph->subgraphs[0]->nodeMap["twice"]->FreeInput();
    EXPECT_NE(t->GetData(), nullptr);
    EXPECT_EQ(t->RefCount(), 1);
    graph->subgraphs[0]->nodeMap["once"]->FreeInput();
    EXPECT_EQ(t->GetData(), nullptr);
    // Whole runs: in = 1..4, shared = in + 1, twice = 2 * shared + 1, once = shared + 1.
    for (int run = 0; run < 2; ++run) {
        GraphExecution exec(graph.get(), ctx.get());
        ASSERT_EQ(RunOnce(&exec), 0);
        auto all = exec.GetAllOutput();
        ASSERT_EQ(all.size(), 2u);
        const auto* tw = static_cast<const float*>(all["twice"][0]->GetData());
        const auto* on = static_cast<const float*>(all["once"][0]->GetData());
        // First element: the input 1 gives shared = 2, then 2 + 2 + 1 = 5 for "twice" and 2 + 1 =
        // 3 for "once".
        EXPECT_EQ(std::vector<float>(tw, tw + 4), (std::vector<float>{5, 7, 9, 11}));
        EXPECT_EQ(std::vector<float>(on, on + 4), (std::vector<float>{3, 4, 5, 6}));
        for (auto& entry : all) {
            for (Tensor* out : entry.second) {
                delete out;
            }
        }
    }
}

TEST_F(GraphTest, TerminalLayoutNodeOffersItsProducersName) {
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t in = b.AddInput({1, 3, 2, 2});
    const uint32_t mid = b.AddTensor(), out = b.AddTensor(), checked = b.AddTensor();
    b.AddOp("head", kTestOpType, {in}, {mid});
    b.AddOp("transpose", OpT_Nchw2Nhwc, {mid}, {out});
    // This node reads the same tensor as the transpose and has no consumer either, yet it adds no
    // entry to the output map, which is checked to hold one.
    b.AddOp("assert", OpT_Assert, {mid}, {checked});
    b.MarkOutput(out);
    // Assert has no kernel here: register the test operator for it.
    OpRegistry::GetInstance()->RegOp(CPU, OpT_Assert, OpRegistry::GetInstance()->GetOpCreator({CPU, kTestOpType}));
    auto graph = Build(b);
    ASSERT_NE(graph, nullptr);
    auto& outputs = graph->GetOutputsMap();
    ASSERT_EQ(outputs.size(), 1u);
    // Callers ask for the result by the name of the node that computed it, not by that of the
    // layout conversion behind it.
    EXPECT_EQ(outputs.begin()->first, "head");
    GraphExecution exec(graph.get(), ctx.get());
    ASSERT_EQ(RunOnce(&exec), 0);
    std::vector<Tensor*> result = exec.GetOutput("head");
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0]->GetDims(), (std::vector<int64_t>{1, 2, 2, 3}));
    const auto* v = static_cast<const float*>(result[0]->GetData());
    // The input 1 to 12 becomes 2 to 13 after "head". Its three channels of four values start at
    // 2, 6 and 10; in NHWC order the first pixel takes one value from each channel, and the second
    // pixel begins with 3.
    EXPECT_EQ(std::vector<float>(v, v + 4), (std::vector<float>{2, 6, 10, 3}));
    delete result[0];
    // The data moved out: a second request finds none.
    std::vector<Tensor*> again = exec.GetOutput("head");
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]->GetData(), nullptr);
    delete again[0];
    // An unknown name gives an empty list, unlike the known name above, which still gives a tensor
    // but without data.
    EXPECT_TRUE(exec.GetOutput("transpose").empty());
}

TEST_F(GraphTest, FlatOutputsHandOverTheComputedBuffer) {
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t in = b.AddInput({6});
    const uint32_t out = b.AddTensor();
    b.AddOp("only", kTestOpType, {in}, {out});
    b.MarkOutput(out);
    auto graph = Build(b);
    ASSERT_NE(graph, nullptr);
    GraphExecution exec(graph.get(), ctx.get());
    ASSERT_EQ(RunOnce(&exec), 0);
    Tensor* graphOutput = graph->GetOutputs()[0];
    // The address is noted before GetOutput is called, because that call empties the graph's
    // tensor. Finding the same address in the result shows that the buffer was moved and not
    // copied.
    void* computed = graphOutput->GetData();
    ASSERT_NE(computed, nullptr);
    std::vector<Tensor*> result = exec.GetOutput("only");
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0]->GetData(), computed);
    EXPECT_EQ(graphOutput->GetData(), nullptr);
    delete result[0];
}

TEST_F(GraphTest, TerminalNodesOutsideTheOutputListHandOverAllocatorMemory) {
    // "side" is terminal but its tensor is not a graph output: its data comes
    // from the context's allocator and must go back there when the caller
    // deletes the tensor (the sanitizer build checks the release).
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t in = b.AddInput({3});
    const uint32_t out = b.AddTensor(), side = b.AddTensor();
    b.AddOp("main", kTestOpType, {in}, {out});
    b.AddOp("side", kTestOpType, {in}, {side});
    b.MarkOutput(out);
    auto graph = Build(b);
    ASSERT_NE(graph, nullptr);
    // The first pass gives the tensor's memory away, so the second shows that the graph can
    // allocate it again.
    for (int run = 0; run < 2; ++run) {
        GraphExecution exec(graph.get(), ctx.get());
        ASSERT_EQ(RunOnce(&exec), 0);
        std::vector<Tensor*> result = exec.GetOutput("side");
        ASSERT_EQ(result.size(), 1u);
        // The third input value is 3, and the operator adds 1.
        EXPECT_EQ(static_cast<const float*>(result[0]->GetData())[2], 4.0f);
        EXPECT_EQ(result[0]->GetAllocator(), ctx->allocator);
        delete result[0];
    }
}

TEST_F(GraphTest, InputsFromTheFirstSubgraphOutputsFromTheLast) {
    ModelBuilder b;
    b.NewSubGraph("first");
    const uint32_t in = b.AddInput({2});
    const uint32_t firstOut = b.AddTensor();
    b.AddOp("head", kTestOpType, {in}, {firstOut});
    b.MarkOutput(firstOut);
    b.NewSubGraph("second");
    // The second sub-graph is fed by a constant, since the caller supplies data just for the
    // inputs of the first one. Tensor indices count from the start of their own sub-graph, so they
    // must be looked up in the matching allTensors.
    const uint32_t weight = b.AddConstant({2}, {5, 6});
    const uint32_t secondOut = b.AddTensor();
    b.AddOp("tail", kTestOpType, {weight}, {secondOut});
    b.MarkOutput(secondOut);
    auto graph = Build(b);
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(graph->subgraphs.size(), 2u);
    EXPECT_EQ(graph->subgraphs[1]->name, "second");
    EXPECT_EQ(graph->GetInputs().size(), 1u);
    EXPECT_EQ(graph->GetInputs()[0], graph->subgraphs[0]->allTensors[in]);
    EXPECT_EQ(graph->GetOutputs()[0], graph->subgraphs[1]->allTensors[secondOut]);
    ASSERT_EQ(graph->GetOutputsMap().size(), 1u);
    // "head" also ends its sub-graph, but it is not listed because the output map is made from the
    // last sub-graph.
    EXPECT_EQ(graph->GetOutputsMap().begin()->first, "tail");
    // Both sub-graphs start together: no edge joins them.
    EXPECT_EQ(graph->readyQue.size(), 2u);
    GraphExecution exec(graph.get(), ctx.get());
    ASSERT_EQ(RunOnce(&exec), 0);
    std::vector<Tensor*> result = exec.GetOutput("tail");
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(static_cast<const float*>(result[0]->GetData())[1], 7.0f);
    delete result[0];
}

TEST_F(GraphTest, NamesDifferingAfterAZeroByteAreTwoNodes) {
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t in = b.AddInput({2});
    const uint32_t mid = b.AddTensor(), out = b.AddTensor();
    b.AddOp("a", kTestOpType, {in}, {mid});
    // The explicit length keeps the bytes after the zero. Compared as a C string, this name would
    // equal "a" and the two nodes would collide.
    b.AddOp(std::string("a\0b", 3), kTestOpType, {mid}, {out});
    // Each operator gets its own node and operator: none is built twice
    // (the sanitizer build reports a lost operator as a leak).
    auto graph = Build(b);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->subgraphs[0]->nodeMap.size(), 2u);
    for (const auto& entry : graph->subgraphs[0]->nodeMap) {
        EXPECT_NE(entry.second->GetOp(), nullptr);
    }
}

TEST_F(GraphTest, FailingNodeReleasesEveryTensor) {
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t in = b.AddInput({3});
    const uint32_t mid = b.AddTensor(), out = b.AddTensor();
    b.AddOp("first", kTestOpType, {in}, {mid});
    b.AddOp("broken", kTestOpType, {mid}, {out}, 1);
    b.MarkOutput(out);
    auto graph = Build(b);
    ASSERT_NE(graph, nullptr);
    GraphExecution exec(graph.get(), ctx.get());
    // The result is 7, which sets a failed node apart from the -1 of a walk with nothing ready.
    EXPECT_EQ(RunOnce(&exec), 7);
    // "first" has already produced its tensor when "broken" fails, so the cleanup has to reach the
    // results of finished nodes as well as those of the failing one.
    for (Tensor* t : graph->subgraphs[0]->allTensors) {
        EXPECT_EQ(t->GetData(), nullptr);
    }
}

TEST_F(GraphTest, TenThousandOperatorsBuildAndOneMoreDoesNot) {
    // The limit is inclusive: 10000 operators are accepted and 10001 are refused. The nodes form
    // one long chain in which each reads the tensor of the node before, so the build is also tried
    // at the greatest depth allowed.
    for (int count : {10000, 10001}) {
        ModelBuilder b;
        b.NewSubGraph();
        uint32_t prev = b.AddInput({1});
        for (int i = 0; i < count; ++i) {
            const uint32_t next = b.AddTensor();
            b.AddOp("n" + std::to_string(i), kTestOpType, {prev}, {next});
            prev = next;
        }
        auto graph = Build(b);
        EXPECT_EQ(graph != nullptr, count == 10000) << count;
    }
}

TEST_F(GraphTest, ResizeInfersNewShapesAndRollsBackOnFailure) {
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t in = b.AddInput({1, 2, 1, 2});
    const uint32_t out = b.AddTensor();
    b.AddOp("limited", kTestOpType, {in}, {out}, 5);
    b.MarkOutput(out);
    auto graph = Build(b);
    ASSERT_NE(graph, nullptr);
    Tensor wider(DataType_DT_FLOAT, {1, 2, 2, 2}, Format_NCHW, nullptr);
    {
        // A short-lived executor is used for each resize. The new shapes are stored in the graph's
        // tensors, so they remain after it is gone.
        GraphExecution exec(graph.get(), ctx.get());
        ASSERT_EQ(exec.Resize({&wider}), 0);
    }
    EXPECT_EQ(graph->GetInputs()[0]->GetDims(), (std::vector<int64_t>{1, 2, 2, 2}));
    EXPECT_EQ(graph->GetOutputs()[0]->GetDims(), (std::vector<int64_t>{1, 2, 2, 2}));
    Tensor tooWide(DataType_DT_FLOAT, {1, 4, 2, 2}, Format_NCHW, nullptr);
    {
        GraphExecution exec(graph.get(), ctx.get());
        // The operator accepts {1, 2, 2, 2} but refuses {1, 4, 2, 2}. By then the input may
        // already carry the new shape, so the checks below make sure that input and output are
        // both back at the last good shape, not at the one from the model.
        EXPECT_EQ(exec.Resize({&tooWide}), -1);
    }
    EXPECT_EQ(graph->GetInputs()[0]->GetDims(), (std::vector<int64_t>{1, 2, 2, 2}));
    EXPECT_EQ(graph->GetOutputs()[0]->GetDims(), (std::vector<int64_t>{1, 2, 2, 2}));
    GraphExecution exec(graph.get(), ctx.get());
    ASSERT_EQ(RunOnce(&exec), 0);
    std::vector<Tensor*> result = exec.GetOutput("limited");
    ASSERT_EQ(result.size(), 1u);
    // The restored shape holds 8 elements, so the last input value is 8 and its output is 9. This
    // shows that the graph still runs after a failed resize.
    EXPECT_EQ(static_cast<const float*>(result[0]->GetData())[7], 9.0f);
    delete result[0];
    GraphExecution empty(graph.get(), ctx.get());
    // The number of tensors passed must match the graph's inputs, so an empty list is an error and
    // not a request to keep the shapes.
    EXPECT_EQ(empty.Resize({}), -1);
}

// ---- models that must not build ----------------------------------------------

struct BadModelCase {
    // Becomes the suffix of the generated test name, so it must be unique and made of characters
    // that are valid in an identifier.
    const char* label;
    // Receives a newly built valid model and damages it in one respect.
    std::function<void(ModelBuilder&)> mutate;
};

// A valid two-operator model: input -> a -> b -> output, with a constant.
ModelBuilder ValidModel() {
    ModelBuilder b;
    b.NewSubGraph();
    // The cases below address this model by number: tensors are 0 for the input, 1 for the
    // constant, 2 for the result of "a" and 3 for that of "b", and operators are 0 and 1.
    // Reordering these calls would make the cases damage something else, and they might still pass
    // because the model fails for another reason.
    const uint32_t in = b.AddInput({1, 2, 1, 2});
    const uint32_t w = b.AddConstant({1, 2, 1, 2}, {1, 2, 3, 4});
    const uint32_t mid = b.AddTensor(), out = b.AddTensor();
    b.AddOp("a", kTestOpType, {in, w}, {mid});
    b.AddOp("b", kTestOpType, {mid}, {out});
    b.MarkOutput(out);
    return b;
}

// GoogleTest finds this by argument-dependent lookup and prints the label in place of the raw
// bytes of the struct.
void PrintTo(const BadModelCase& c, std::ostream* os) { *os << c.label; }

// Joins the graph fixture, for its setup and Build, with the parameter interface that supplies one
// case per test.
class BadModelTest : public GraphTest, public ::testing::WithParamInterface<BadModelCase> {};

// The control for the cases below: since the undamaged model builds, a refusal there can be put
// down to the mutation.
TEST_F(GraphTest, TheValidModelBuilds) { EXPECT_NE(Build(ValidModel()), nullptr); }

TEST_P(BadModelTest, FailsToBuild) {
    ModelBuilder b = ValidModel();
    GetParam().mutate(b);
    EXPECT_EQ(Build(b), nullptr);
}

// Shortcut to the operators of the current sub-graph, the one added last. The list must exist, so
// it cannot be used after nodes.reset(). Adding an operator may move the elements, so references
// to them should not be kept.
std::vector<OpSpec>& Ops(ModelBuilder& b) { return *b.Current().nodes; }
std::vector<TensorSpec>& Tensors(ModelBuilder& b) { return *b.Current().tensors; }

// Each case becomes one test, named by its label. Valid tensor indices run from 0 to 3, so 4 is
// the first one out of range. In the cycle case "a" reads tensor 3 from "b" while "b" reads tensor
// 2 from "a", so neither could start. The short constant has 7 bytes where four floats need 16.
// The huge dimensions multiply to 2^48 elements, a product that would wrap to 0 in 32-bit
// arithmetic and so could slip past a narrow size check.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadModelTest,
    ::testing::Values(
        BadModelCase{"NoSubgraphVector", [](ModelBuilder& b) { b.withSubgraphs = false; }},
        BadModelCase{"NoSubgraphs", [](ModelBuilder& b) { b.subgraphs.clear(); }},
        BadModelCase{"EmptyNodes", [](ModelBuilder& b) { Ops(b).clear(); }},
        BadModelCase{"NoNodesVector", [](ModelBuilder& b) { b.Current().nodes.reset(); }},
        BadModelCase{"NoTensorsVector", [](ModelBuilder& b) { b.Current().tensors.reset(); }},
        BadModelCase{"NoInputIndex", [](ModelBuilder& b) { b.Current().inputIndex.reset(); }},
        BadModelCase{"NoOutputIndex", [](ModelBuilder& b) { b.Current().outputIndex.reset(); }},
        BadModelCase{"InputIndexOutOfRange", [](ModelBuilder& b) { b.Current().inputIndex->push_back(4); }},
        BadModelCase{"OutputIndexOutOfRange", [](ModelBuilder& b) { (*b.Current().outputIndex)[0] = 1000; }},
        BadModelCase{"OpInputOutOfRange", [](ModelBuilder& b) { (*Ops(b)[1].inputs)[0] = 4; }},
        BadModelCase{"OpOutputOutOfRange", [](ModelBuilder& b) { (*Ops(b)[1].outputs)[0] = 0xFFFFFFFF; }},
        BadModelCase{"OpWithoutName", [](ModelBuilder& b) { Ops(b)[0].name.reset(); }},
        BadModelCase{"DuplicateNames", [](ModelBuilder& b) { Ops(b)[1].name = "a"; }},
        BadModelCase{"OpWithoutInputIndex", [](ModelBuilder& b) { Ops(b)[0].inputs.reset(); }},
        BadModelCase{"OpWithoutOutputIndex", [](ModelBuilder& b) { Ops(b)[1].outputs.reset(); }},
        BadModelCase{"ReadsATensorNothingProduces",
                     [](ModelBuilder& b) { (*Ops(b)[1].inputs)[0] = b.AddTensor(); }},
        BadModelCase{"Cycle",
                     [](ModelBuilder& b) {
                         // a also reads b's output.
                         Ops(b)[0].inputs->push_back(3);
                     }},
        BadModelCase{"SelfLoop", [](ModelBuilder& b) { Ops(b)[1].inputs->push_back(3); }},
        BadModelCase{"WritesAConstant", [](ModelBuilder& b) { (*Ops(b)[1].outputs)[0] = 1; }},
        BadModelCase{"WritesTheGraphInput", [](ModelBuilder& b) { (*Ops(b)[1].outputs)[0] = 0; }},
        BadModelCase{"TwoProducers", [](ModelBuilder& b) { (*Ops(b)[1].outputs)[0] = 2; }},
        BadModelCase{"InputListedTwice", [](ModelBuilder& b) { b.Current().inputIndex->push_back(0); }},
        BadModelCase{"InputHoldsConstantData", [](ModelBuilder& b) { (*b.Current().inputIndex)[0] = 1; }},
        BadModelCase{"NoCreatorForTheType", [](ModelBuilder& b) { Ops(b)[1].type = OpT_Lstm; }},
        BadModelCase{"TypeNone", [](ModelBuilder& b) { Ops(b)[1].type = 0; Ops(b)[1].attr = nullptr; }},
        BadModelCase{"CreatorFails", [](ModelBuilder& b) { Ops(b)[1].frameworkType = 2; }},
        BadModelCase{"HugeConstantDims",
                     [](ModelBuilder& b) { Tensors(b)[1].dims = std::vector<int32_t>{65536, 65536, 65536}; }},
        BadModelCase{"NegativeConstantDim",
                     [](ModelBuilder& b) { Tensors(b)[1].dims = std::vector<int32_t>{1, -4, 1, 1}; }},
        BadModelCase{"ShortConstantData",
                     [](ModelBuilder& b) { Tensors(b)[1].data = std::vector<uint8_t>(7, 0); }},
        BadModelCase{"BadQuantBits", [](ModelBuilder& b) { Tensors(b)[1].quant = {test::QuantSpec{1.0, 0, 0}}; }},
        BadModelCase{"LayoutNodeWithoutProducer",
                     [](ModelBuilder& b) {
                         // The new node reads tensor 0, the graph input. No operator produces it,
                         // so there is no producer whose name this terminal layout node could
                         // offer.
                         const uint32_t t = b.AddTensor();
                         b.AddOp("orphan", OpT_Nchw2Nhwc, {0}, {t});
                     }},
        BadModelCase{"LaterSubgraphReadsUnboundInput",
                     [](ModelBuilder& b) {
                         // From here on the builder works on the second sub-graph, so the input
                         // added next belongs to that one. Graph inputs are taken from the first
                         // sub-graph, which leaves "late" reading a tensor that no caller can
                         // fill.
                         b.NewSubGraph("second");
                         const uint32_t in = b.AddInput({1});
                         const uint32_t out = b.AddTensor();
                         b.AddOp("late", kTestOpType, {in}, {out});
                     }}),
    [](const ::testing::TestParamInfo<BadModelCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace core_graph_test
}  // namespace tessaloom::predict
