// Inference runtime: session creation from a model buffer, and one run of a
// small convolution-free graph (layout conversions) with output read-back.

#include <benchmark/benchmark.h>

#include <vector>

#include "predict/src/session.h"
#include "predict/support/model_builder.h"

namespace {

using tessaloom::predict::Context;
using tessaloom::predict::CreateSession;
using tessaloom::predict::OpT_Nchw2Nhwc;
using tessaloom::predict::OpT_Nhwc2Nchw;
using tessaloom::predict::Tensor;

// input (1, 3, side, side) -> NHWC -> NCHW -> NHWC, offered as "back".
std::vector<uint8_t> LayoutModel(int side) {
    tessaloom::predict::test::ModelBuilder b;
    b.NewSubGraph();
    const uint32_t in = b.AddInput({1, 3, side, side});
    const uint32_t t1 = b.AddTensor(), t2 = b.AddTensor(), t3 = b.AddTensor();
    // The three operators form a chain, each consuming the tensor that the one before it produced,
    // so none can be skipped or run in parallel with another.
    b.AddOp("toNhwc", OpT_Nchw2Nhwc, {in}, {t1});
    b.AddOp("back", OpT_Nhwc2Nchw, {t1}, {t2});
    b.AddOp("final", OpT_Nchw2Nhwc, {t2}, {t3});
    b.MarkOutput(t3);
    return b.Finish();
}

Context MakeContext(int threads) {
    Context ctx;
    ctx.threadNum = threads;
    ctx.cpuBindMode = 0;
    return ctx;
}

void BM_CreateSession(benchmark::State& state) {
    const std::vector<uint8_t> model = LayoutModel(128);
    const Context ctx = MakeContext(1);
    for (auto _ : state) {
        // The session is local to the loop body, so each iteration times its destruction as well
        // as its creation.
        auto session = CreateSession(reinterpret_cast<const char*>(model.data()), model.size(), ctx);
        benchmark::DoNotOptimize(session.get());
    }
    state.counters["model_bytes"] = static_cast<double>(model.size());
}
BENCHMARK(BM_CreateSession);

void BM_RunLayoutGraph(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    const std::vector<uint8_t> model = LayoutModel(side);
    const Context ctx = MakeContext(static_cast<int>(state.range(1)));
    auto session = CreateSession(reinterpret_cast<const char*>(model.data()), model.size(), ctx);
    if (!session) {
        state.SkipWithError("session creation failed");
        return;
    }
    std::vector<float> data(static_cast<size_t>(3 * side * side), 0.5f);
    std::vector<Tensor*> inputs = session->GetInput();
    // The tensor borrows the vector's storage, so data must stay alive and keep its size while the
    // session runs.
    inputs[0]->SetData(data.data());
    for (auto _ : state) {
        if (session->Run(inputs) != 0) {
            state.SkipWithError("run failed");
            break;
        }
        // The caller deletes the returned tensors, so fetching and freeing them is part of the
        // timed work.
        for (Tensor* t : session->GetOutput("back")) {
            benchmark::DoNotOptimize(t->GetData());
            delete t;
        }
    }
    // Detaches the borrowed storage before the delete, so the tensor cannot free memory that the
    // vector owns.
    inputs[0]->SetData(nullptr);
    delete inputs[0];
    // Counts the input once per conversion: for side 320, 307200 floats are 1228800 bytes, times 3
    // gives 3686400 bytes per iteration.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size() * sizeof(float)) * 3);
}
// The first argument is the image side, the second the thread count.
BENCHMARK(BM_RunLayoutGraph)->Args({64, 1})->Args({320, 1})->Args({320, 2})->Args({320, 4});

}  // namespace

BENCHMARK_MAIN();
