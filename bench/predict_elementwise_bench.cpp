// Speed of the elementwise operators a code-region detector runs: Add with
// a broadcast per-channel operand and with a same-shape operand, sigmoid,
// ReLU6 and hard-swish on feature maps, and softmax over 6 classes of 2034
// anchors. The argument is the thread count.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "flatbuffers/flatbuffers.h"
#include "predict/schema/model_generated.h"
#include "predict/src/op/op_registry.h"
#include "predict/src/runtime/runtime_api.h"
#include "predict/src/tensor.h"

namespace {

using namespace tessaloom::predict;

// Builds one operator at a time through the registry's creator, fills its inputs with seeded
// random values and times repeated Execute calls on the same tensors. Each benchmark passes
// shapes, constant flags, a format and a thread count to Build, which returns a ready OpRun, or
// null when no operator could be made; RunOp turns null into a skipped benchmark. The registry and
// thread pool are shared by all benchmarks, so Build sets the pool's thread count again on every
// call. Members of OpRun are destroyed in reverse order, so the operator goes before the tensors,
// context and flatbuffer it was created from.
struct OpRun {
    flatbuffers::FlatBufferBuilder fbb;
    std::unique_ptr<InnerContext> ctx;
    std::vector<std::unique_ptr<Tensor>> inputs;
    std::unique_ptr<Tensor> output;
    std::unique_ptr<OpBase> op;

    std::vector<Tensor*> In() const {
        std::vector<Tensor*> v;
        for (const auto& t : inputs) {
            v.push_back(t.get());
        }
        return v;
    }
};

// With withData false the tensor gets only its shape and format, and no storage is requested. The
// generator restarts from the same seed on every call, so runs are repeatable and two tensors of
// equal size hold the same values, in [-4, 4).
std::unique_ptr<Tensor> RandomTensor(const std::vector<int64_t>& dims, Format format, bool withData) {
    auto t = std::make_unique<Tensor>(DataType_DT_FLOAT, dims, format, nullptr);
    if (withData) {
        t->MallocData(nullptr);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> dist(-4.0f, 4.0f);
        auto* p = static_cast<float*>(t->GetData());
        for (size_t i = 0; i < t->GetDataSize() / sizeof(float); ++i) {
            p[i] = dist(rng);
        }
    }
    return t;
}

// Builds the operator with variable inputs (constants where asked), then
// gives every input data.
std::unique_ptr<OpRun> Build(OpT type, flatbuffers::Offset<void> (*attr)(flatbuffers::FlatBufferBuilder&),
                             const std::vector<std::vector<int64_t>>& shapes, const std::vector<bool>& constant,
                             Format format, int threads) {
    // Runs once per process, on the first Build, because it initialises a function-local static.
    // Operators must be registered before GetOpCreator is asked for one. The 4 equals the largest
    // thread count the benchmarks pass.
    static const bool configured = [] {
        ConfigThreadPool(0, 0, 4);
        OpRegistry::GetInstance()->RegAllOps();
        return true;
    }();
    (void)configured;
    auto run = std::make_unique<OpRun>();
    // The attribute table, the name and the index vectors are all finished before CreateOpDef
    // starts its own table, since FlatBuffers does not allow one object to be built inside
    // another.
    const auto attrOffset = attr(run->fbb);
    // The output index follows the inputs: two inputs give in = {0, 1} and out = {2}.
    std::vector<uint32_t> in, out = {static_cast<uint32_t>(shapes.size())};
    for (size_t i = 0; i < shapes.size(); ++i) {
        in.push_back(static_cast<uint32_t>(i));
    }
    const auto name = run->fbb.CreateString("bench");
    const auto inIdx = run->fbb.CreateVector(in);
    const auto outIdx = run->fbb.CreateVector(out);
    run->fbb.Finish(CreateOpDef(run->fbb, name, 0, type, attrOffset, inIdx, outIdx, 0));
    // Points into the buffer owned by run->fbb, so it stays valid for as long as the OpRun lives
    // and its builder is left alone.
    const OpDef* def = flatbuffers::GetRoot<OpDef>(run->fbb.GetBufferPointer());
    Context c;
    c.threadNum = threads;
    SetMaxWokerNum(0, threads);
    ConfigThreadPool(0, 0, threads);
    c.cpuBindMode = 0;
    run->ctx = std::make_unique<InnerContext>(c);
    for (size_t i = 0; i < shapes.size(); ++i) {
        // Only 4-D shapes take the requested format; a {32} bias or a {1, 2034, 6} input stays
        // NCHW. Constants carry data from here on, so the creator can read them, while variable
        // inputs reach it without data.
        run->inputs.push_back(RandomTensor(shapes[i], shapes[i].size() == 4 ? format : Format_NCHW, constant[i]));
    }
    // Starts without dimensions, and this function never sets them. The MallocData call at the end
    // therefore relies on the creator having inferred the output shape.
    run->output = std::make_unique<Tensor>(DataType_DT_FLOAT, std::vector<int64_t>{}, Format_NCHW, nullptr);
    OpCreator creator = OpRegistry::GetInstance()->GetOpCreator(OpDesc{CPU, type});
    if (creator == nullptr) {
        return nullptr;
    }
    run->op.reset(creator(run->In(), {run->output.get()}, *def, run->ctx.get(), OpDesc{CPU, type}));
    if (run->op == nullptr) {
        return nullptr;
    }
    // Variable inputs get their storage only now, after creation. The values are drawn in an NCHW
    // tensor and copied as raw bytes with no layout conversion, which is enough for timing; the
    // smaller of the two sizes bounds the copy.
    for (size_t i = 0; i < shapes.size(); ++i) {
        if (!constant[i]) {
            auto filled = RandomTensor(shapes[i], Format_NCHW, true);
            run->inputs[i]->MallocData(nullptr);
            std::memcpy(run->inputs[i]->GetData(), filled->GetData(),
                        std::min(filled->GetDataSize(), run->inputs[i]->GetDataSize()));
        }
    }
    run->output->MallocData(nullptr);
    return run;
}

// Ends a table with no fields, so the operator definition has an attribute present whose fields
// all read as their schema defaults.
flatbuffers::Offset<void> NoAttr(flatbuffers::FlatBufferBuilder& fbb) {
    const auto start = fbb.StartTable();
    return flatbuffers::Offset<void>(fbb.EndTable(start));
}
flatbuffers::Offset<void> Sigmoid(flatbuffers::FlatBufferBuilder& fbb) { return CreateActivation(fbb, 2).Union(); }
flatbuffers::Offset<void> Relu6(flatbuffers::FlatBufferBuilder& fbb) { return CreateActivation(fbb, 3).Union(); }
flatbuffers::Offset<void> Hswish(flatbuffers::FlatBufferBuilder& fbb) { return CreateActivation(fbb, 12).Union(); }
flatbuffers::Offset<void> SoftmaxLast(flatbuffers::FlatBufferBuilder& fbb) { return CreateSoftMax(fbb, -1).Union(); }

void RunOp(benchmark::State& state, OpRun* run) {
    if (run == nullptr) {
        state.SkipWithError("operator not created");
        return;
    }
    // Built once outside the loop, so collecting the input pointers is not timed.
    const auto in = run->In();
    for (auto _ : state) {
        if (run->op->Execute(in, {run->output.get()}) != 0) {
            state.SkipWithError("execute failed");
            break;
        }
        // Makes the compiler treat memory as observed here, so the stores to the output cannot be
        // dropped or moved out of the iteration.
        benchmark::ClobberMemory();
    }
    // Items are output elements: a result shaped like kMap counts 1 * 32 * 40 * 40 = 51200 per
    // iteration.
    state.SetItemsProcessed(state.iterations() * run->output->GetShapeSize());
}

// 32 channels split evenly into 8 groups of four, so the blocked format needs no channel padding
// for this map.
const std::vector<int64_t> kMap = {1, 32, 40, 40};

// The second operand holds one value per channel, each applied to 40 * 40 = 1600 positions. It is
// variable, so the creator gets no data for it.
void BM_AddBroadcastChannel(benchmark::State& state) {
    auto run = Build(OpT_Add, NoAttr, {kMap, {1, 32, 1, 1}}, {false, false}, Format_NCHW,
                     static_cast<int>(state.range(0)));
    RunOp(state, run.get());
}

// Same shapes as BM_AddBroadcastChannel, but the per-channel operand already has its data when the
// operator is created.
void BM_AddBroadcastConstChannel(benchmark::State& state) {
    auto run = Build(OpT_Add, NoAttr, {kMap, {1, 32, 1, 1}}, {false, true}, Format_NCHW,
                     static_cast<int>(state.range(0)));
    RunOp(state, run.get());
}

// The 1-D bias stays NCHW while the map is NC4HW4, so this covers operands of different formats.
void BM_AddConstBiasBlocked(benchmark::State& state) {
    auto run = Build(OpT_Add, NoAttr, {kMap, {32}}, {false, true}, Format_NC4HW4, static_cast<int>(state.range(0)));
    RunOp(state, run.get());
}

void BM_RealDivSameShape(benchmark::State& state) {
    auto run = Build(OpT_RealDiv, NoAttr, {kMap, kMap}, {false, false}, Format_NCHW, static_cast<int>(state.range(0)));
    RunOp(state, run.get());
}

void BM_AddSameShapeBlocked(benchmark::State& state) {
    auto run = Build(OpT_Add, NoAttr, {kMap, kMap}, {false, false}, Format_NC4HW4, static_cast<int>(state.range(0)));
    RunOp(state, run.get());
}

void BM_SigmoidBlocked(benchmark::State& state) {
    auto run = Build(OpT_Activation, Sigmoid, {kMap}, {false}, Format_NC4HW4, static_cast<int>(state.range(0)));
    RunOp(state, run.get());
}

void BM_Relu6Blocked(benchmark::State& state) {
    auto run = Build(OpT_Activation, Relu6, {kMap}, {false}, Format_NC4HW4, static_cast<int>(state.range(0)));
    RunOp(state, run.get());
}

void BM_HswishBlocked(benchmark::State& state) {
    auto run = Build(OpT_Activation, Hswish, {kMap}, {false}, Format_NC4HW4, static_cast<int>(state.range(0)));
    RunOp(state, run.get());
}

// The axis is the last one, so the 6 values of each softmax lie next to each other in memory, and
// 2034 groups are normalised per run.
void BM_SoftmaxAnchors(benchmark::State& state) {
    auto run = Build(OpT_SoftMax, SoftmaxLast, {{1, 2034, 6}}, {false}, Format_NCHW, static_cast<int>(state.range(0)));
    RunOp(state, run.get());
}

flatbuffers::Offset<void> FusedBn(flatbuffers::FlatBufferBuilder& fbb) {
    return CreateFusedBatchNorm(fbb, 1e-5f).Union();
}
// The 80 by 80 target doubles kMap's 40 by 40, so one run yields 32 * 80 * 80 = 204800 output
// elements.
flatbuffers::Offset<void> ResizeUp2(flatbuffers::FlatBufferBuilder& fbb) {
    return CreateResize(fbb, 0, 0, 80, 80).Union();
}

// The map is the only variable input; the four constants each hold one value per channel.
void BM_FusedBatchNormBlocked(benchmark::State& state) {
    auto run = Build(OpT_FusedBatchNorm, FusedBn, {kMap, {32}, {32}, {32}, {32}}, {false, true, true, true, true},
                     Format_NC4HW4, static_cast<int>(state.range(0)));
    RunOp(state, run.get());
}

void BM_ScaleNchw(benchmark::State& state) {
    auto run = Build(OpT_Scale, NoAttr, {kMap, {32}, {32}}, {false, true, true}, Format_NCHW,
                     static_cast<int>(state.range(0)));
    RunOp(state, run.get());
}

void BM_ResizeBilinearUp2(benchmark::State& state) {
    auto run = Build(OpT_Resize, ResizeUp2, {kMap}, {false}, Format_NC4HW4, static_cast<int>(state.range(0)));
    RunOp(state, run.get());
}

BENCHMARK(BM_FusedBatchNormBlocked)->Arg(1);
BENCHMARK(BM_ScaleNchw)->Arg(1);
BENCHMARK(BM_ResizeBilinearUp2)->Arg(1)->Arg(2)->Arg(4);
flatbuffers::Offset<void> SoftmaxAxis1(flatbuffers::FlatBufferBuilder& fbb) { return CreateSoftMax(fbb, 1).Union(); }

// The class axis before the anchors: the three-pass path.
void BM_SoftmaxClassesFirst(benchmark::State& state) {
    // With the classes on axis 1, the 6 values of one softmax lie 2034 floats apart, unlike the
    // adjacent values in BM_SoftmaxAnchors.
    auto run = Build(OpT_SoftMax, SoftmaxAxis1, {{1, 6, 2034}}, {false}, Format_NCHW, static_cast<int>(state.range(0)));
    RunOp(state, run.get());
}

BENCHMARK(BM_SoftmaxClassesFirst)->Arg(1)->Arg(2)->Arg(4);
// Each Arg registers a separate run, and its value reaches Build as the thread count through
// state.range(0).
BENCHMARK(BM_AddBroadcastChannel)->Arg(1)->Arg(2)->Arg(4);
BENCHMARK(BM_AddBroadcastConstChannel)->Arg(1)->Arg(2)->Arg(4);
BENCHMARK(BM_AddConstBiasBlocked)->Arg(1)->Arg(2)->Arg(4);
BENCHMARK(BM_RealDivSameShape)->Arg(1);
BENCHMARK(BM_AddSameShapeBlocked)->Arg(1)->Arg(2)->Arg(4);
BENCHMARK(BM_SigmoidBlocked)->Arg(1)->Arg(2)->Arg(4);
BENCHMARK(BM_Relu6Blocked)->Arg(1)->Arg(2)->Arg(4);
BENCHMARK(BM_HswishBlocked)->Arg(1)->Arg(2)->Arg(4);
BENCHMARK(BM_SoftmaxAnchors)->Arg(1)->Arg(2)->Arg(4);

}  // namespace

BENCHMARK_MAIN();
