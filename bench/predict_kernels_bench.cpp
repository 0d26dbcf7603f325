// Inference compute kernels at detector sizes, single-threaded and with 4
// threads: each operator runs on NC4HW4 tensors as a session node would,
// without the layout conversions at the graph's edges. Counters give
// GFLOP/s (2 per multiply-add) and the fraction of the measured peak of one
// core (FMA throughput of 256-bit and 512-bit registers, measured at start).
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "flatbuffers/flatbuffers.h"
#include "predict/src/context.h"
#include "predict/src/op/op_registry.h"
#include "predict/src/runtime/runtime_api.h"

namespace {

using namespace tessaloom::predict;

// Peak FLOP/s of one core: independent FMA chains, enough to cover latency.
template <int Bits>
__attribute__((target("avx512f,avx2,fma"))) double MeasurePeak() {
    // Enough independent chains to cover the FMA latency, few enough to
    // stay in registers (16 vector registers without AVX-512).
    constexpr int kChains = Bits == 256 ? 12 : 16;
    const auto start = std::chrono::steady_clock::now();
    const long iterations = 3000000;
    double flops;
    if constexpr (Bits == 256) {
        __m256 acc[kChains];
        for (auto& a : acc) a = _mm256_set1_ps(1.0f);
        // The update x = x * m + c moves from 1.0 towards c / (1 - m), about 0.1. The values
        // therefore neither overflow nor shrink into denormals, which could slow the arithmetic
        // and lower the measured peak.
        const __m256 m = _mm256_set1_ps(0.999999f), c = _mm256_set1_ps(1e-7f);
        for (long i = 0; i < iterations; ++i) {
#pragma GCC unroll 16
            // Each chain depends only on its own previous value, so the FMAs of different chains
            // can overlap. The 12 accumulators plus m and c take 14 of the 16 registers; unrolling
            // removes the inner loop's overhead.
            for (int k = 0; k < kChains; ++k) acc[k] = _mm256_fmadd_ps(acc[k], m, c);
        }
        // Feeding one lane of every chain to DoNotOptimize keeps the compiler from removing the
        // loop as dead code. One lane is enough, because all lanes of a register hold the same
        // value.
        float sink = 0;
        for (auto& a : acc) sink += _mm256_cvtss_f32(a);
        benchmark::DoNotOptimize(sink);
        // Two operations per lane and FMA: 2 * 8 lanes * 12 chains * 3000000 iterations = 576
        // million.
        flops = 2.0 * 8 * kChains * iterations;
    } else {
        __m512 acc[kChains];
        for (auto& a : acc) a = _mm512_set1_ps(1.0f);
        const __m512 m = _mm512_set1_ps(0.999999f), c = _mm512_set1_ps(1e-7f);
        for (long i = 0; i < iterations; ++i) {
#pragma GCC unroll 16
            for (int k = 0; k < kChains; ++k) acc[k] = _mm512_fmadd_ps(acc[k], m, c);
        }
        float sink = 0;
        for (auto& a : acc) {
            alignas(64) float lanes[16];
            _mm512_store_ps(lanes, a);
            sink += lanes[0];
        }
        benchmark::DoNotOptimize(sink);
        // The same count with 16 lanes and 16 chains: 2 * 16 * 16 * 3000000 = 1536 million.
        flops = 2.0 * 16 * kChains * iterations;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return flops / s;
}

// The best of several short runs: other load on the machine only lowers a run.
template <int Bits>
double BestPeak() {
    double best = 0;
    for (int i = 0; i < 7; ++i) {
        best = std::max(best, MeasurePeak<Bits>());
    }
    return best;
}

// The measurement runs on the first call and is cached in the static, so later calls cost almost
// nothing. A CPU without AVX2 or FMA skips it and yields 0, which Report checks before dividing.
double Peak256() {
    static const double p = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? BestPeak<256>() : 0;
    return p;
}

// Works like Peak256, with 0 meaning that the CPU has no AVX-512F.
double Peak512() {
    static const double p = __builtin_cpu_supports("avx512f") ? BestPeak<512>() : 0;
    return p;
}

// Reseeds on every call, so the contents depend only on n, and a shorter vector is a prefix of a
// longer one. Values lie in [-1, 1).
std::vector<float> Random(size_t n) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v) x = dist(rng);
    return v;
}

// Returns an owning raw pointer; callers put it in an OpRun, whose destructor deletes it. A
// constant is marked through its reference count, after the data is in place and before the
// operator is created.
Tensor* NewTensor(const std::vector<int64_t>& dims, Format format, bool constant) {
    auto* t = new Tensor(DataType_DT_FLOAT, dims, format, nullptr);
    t->MallocData();
    const auto v = Random(t->GetDataSize() / sizeof(float));
    std::memcpy(t->GetData(), v.data(), t->GetDataSize());
    if (constant) {
        t->SetRefCount(kConstRefCount);
    }
    return t;
}

// One operator, built by its registered creator over tensors of its own.
struct OpRun {
    // Holds its own copy of the finished OpDef. The callers' builder is declared after the OpRun
    // and so is destroyed first, but the definition passed to the creator stays valid.
    std::vector<uint8_t> buffer;
    std::vector<Tensor*> inputs;
    std::vector<Tensor*> outputs;
    std::unique_ptr<InnerContext> ctx;
    OpBase* op = nullptr;

    // The operator is deleted before the tensors it was created over; ctx and buffer follow, since
    // members are destroyed after this body. The unique_ptr member also rules out copying, so each
    // raw pointer is freed once.
    ~OpRun() {
        delete op;
        for (Tensor* t : inputs) delete t;
        for (Tensor* t : outputs) delete t;
    }

    // The tensors must be pushed before this call, because the input and output indexes come from
    // inputs.size(), and attr must have been created in the same fbb. Returns false if the type
    // has no creator or the creator gives null; the destructor still frees the tensors then.
    bool Build(OpT type, flatbuffers::FlatBufferBuilder& fbb, flatbuffers::Offset<void> attr, int threads,
               int quantType = 0) {
        std::vector<uint32_t> in(inputs.size());
        for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint32_t>(i);
        // Three inputs give in = {0, 1, 2} and out = {3}.
        std::vector<uint32_t> out = {static_cast<uint32_t>(in.size())};
        // The string and vectors are arguments, so they are complete before CreateOpDef opens its
        // table, as FlatBuffers requires.
        fbb.Finish(CreateOpDef(fbb, fbb.CreateString("op"), 0, type, attr, fbb.CreateVector(in), fbb.CreateVector(out),
                               quantType));
        buffer.assign(fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize());
        Context base;
        base.threadNum = threads;
        base.cpuBindMode = 0;
        ctx = std::make_unique<InnerContext>(base);
        ConfigThreadPool(0, 0, threads);
        SetMaxWokerNum(0, threads);
        OpRegistry::GetInstance()->RegAllOps();
        OpCreator creator = OpRegistry::GetInstance()->GetOpCreator({CPU, type});
        const auto* def = flatbuffers::GetRoot<OpDef>(buffer.data());
        op = creator != nullptr ? creator(inputs, outputs, *def, ctx.get(), {CPU, type}) : nullptr;
        if (op == nullptr) return false;
        // Comes after creation because the callers pass outputs with empty dimensions and rely on
        // the creator to set the shape.
        for (Tensor* t : outputs) t->MallocData();
        return true;
    }
};

// Despite its name, rate is the total over all iterations; kIsRate makes the library divide by
// elapsed time. For 2048000 operations per run, 1000 iterations in 0.1 s give 20.48 GFLOP/s, or
// 0.2048 of a 100 GFLOP/s peak. The peak is that of one core, so a run with 4 threads can exceed
// 1.
void Report(benchmark::State& state, double flopsPerRun) {
    const double rate = flopsPerRun * static_cast<double>(state.iterations());
    state.counters["GFLOP/s"] = benchmark::Counter(rate / 1e9, benchmark::Counter::kIsRate);
    state.counters["peak256_frac"] =
        benchmark::Counter(Peak256() > 0 ? rate / Peak256() : 0, benchmark::Counter::kIsRate);
    state.counters["peak512_frac"] =
        benchmark::Counter(Peak512() > 0 ? rate / Peak512() : 0, benchmark::Counter::kIsRate);
}

// Builds a convolution with bias over random data and times Execute. A depthwise call needs ic
// equal to oc, since it has one k by k filter per channel.
void RunConv(benchmark::State& state, int ic, int oc, int size, int k, int stride, bool depthwise) {
    const int threads = static_cast<int>(state.range(0));
    OpRun run;
    run.inputs.push_back(NewTensor({1, ic, size, size}, Format_NC4HW4, false));
    run.inputs.push_back(depthwise ? NewTensor({1, oc, k, k}, Format_NCHW, true)
                                   : NewTensor({oc, ic, k, k}, Format_NCHW, true));
    run.inputs.push_back(NewTensor({oc}, Format_NCHW, true));
    run.outputs.push_back(new Tensor(DataType_DT_FLOAT, {}, Format_NC4HW4, nullptr));
    flatbuffers::FlatBufferBuilder fbb;
    // Keeps the size at stride 1 for odd k: with k = 3, (160 + 2 - 3) / 1 + 1 = 160. At stride 2
    // the same padding gives 159 / 2 + 1 = 80 in integer division.
    const int pad = k / 2;
    flatbuffers::Offset<void> attr =
        depthwise ? CreateDepthwiseConv2D(fbb, 0, ic, 1, k, k, stride, stride, 0, pad, pad, pad, pad, 1, 1, true, 1).Union()
                  : CreateConv2D(fbb, 0, 1, ic, oc, k, k, stride, stride, 0, pad, pad, pad, pad, 1, 1, true, 1).Union();
    if (!run.Build(depthwise ? OpT_DepthwiseConv2D : OpT_Conv2D, fbb, attr, threads)) {
        state.SkipWithError("operator creation failed");
        return;
    }
    const Tensor* out = run.outputs[0];
    // Read after Build, because the output has no height or width until the operator is created.
    // The 1x1 case gives 80 * 80 * 64 * 32 = 13107200 multiply-adds; a depthwise output reads one
    // input channel, so the ic factor drops out. Bias additions are not counted.
    const double macs = static_cast<double>(out->Height()) * out->Width() * oc * k * k * (depthwise ? 1 : ic);
    for (auto _ : state) {
        if (run.op->Execute(run.inputs, run.outputs) != 0) {
            state.SkipWithError("execute failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    Report(state, 2.0 * macs);
}

void BM_Conv1x1_80x80_32to64(benchmark::State& s) { RunConv(s, 32, 64, 80, 1, 1, false); }
void BM_Conv3x3_160x160_16to32_s1(benchmark::State& s) { RunConv(s, 16, 32, 160, 3, 1, false); }
void BM_Conv3x3_160x160_16to32_s2(benchmark::State& s) { RunConv(s, 16, 32, 160, 3, 2, false); }
void BM_DepthwiseConv3x3_80x80x64(benchmark::State& s) { RunConv(s, 64, 64, 80, 3, 1, true); }

void BM_FullConnection_1024to1000(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    OpRun run;
    run.inputs.push_back(NewTensor({1, 1024}, Format_NCHW, false));
    run.inputs.push_back(NewTensor({1000, 1024}, Format_NCHW, true));
    run.inputs.push_back(NewTensor({1000}, Format_NCHW, true));
    run.outputs.push_back(new Tensor(DataType_DT_FLOAT, {}, Format_NCHW, nullptr));
    flatbuffers::FlatBufferBuilder fbb;
    if (!run.Build(OpT_FullConnection, fbb, CreateFullConnection(fbb, true, 1).Union(), threads)) {
        state.SkipWithError("operator creation failed");
        return;
    }
    for (auto _ : state) {
        run.op->Execute(run.inputs, run.outputs);
        benchmark::ClobberMemory();
    }
    // One multiply-add per weight: 1024 * 1000, doubled to 2048000 operations per run.
    Report(state, 2.0 * 1024 * 1000);
}

// Fills the storage byte by byte from a fixed seed, except that INT32 tensors become all zeros, so
// a bias made here adds nothing to the sums. The caller owns the result, as with NewTensor.
Tensor* NewByteTensor(const std::vector<int64_t>& dims, Format format, bool constant, double scale, int zeroPoint,
                      DataType type = DataType_DT_UINT8) {
    auto* t = new Tensor(type, dims, format, nullptr);
    t->MallocData();
    std::mt19937 rng(11);
    auto* bytes = static_cast<uint8_t*>(t->GetData());
    for (size_t i = 0; i < t->GetDataSize(); ++i) {
        bytes[i] = type == DataType_DT_INT32 ? 0 : static_cast<uint8_t>(rng());
    }
    t->AddQuantParam({scale, zeroPoint, 8});
    if (constant) {
        t->SetRefCount(kConstRefCount);
    }
    return t;
}

void BM_Conv1x1Uint8_80x80_32to64(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    OpRun run;
    run.inputs.push_back(NewByteTensor({1, 32, 80, 80}, Format_NC4HW4, false, 0.05, 120));
    run.inputs.push_back(NewByteTensor({64, 32, 1, 1}, Format_NCHW, true, 0.02, 128));
    // The bias scale is the product of the input and weight scales, 0.05 * 0.02 = 0.001, with zero
    // point 0, so it adds directly to the integer sums.
    run.inputs.push_back(NewByteTensor({64}, Format_NCHW, true, 0.001, 0, DataType_DT_INT32));
    auto* out = new Tensor(DataType_DT_UINT8, {}, Format_NC4HW4, nullptr);
    // Attached before Build so that the creator can read it. Rescaling a sum to the output takes
    // the factor 0.001 / 0.1 = 0.01.
    out->AddQuantParam({0.1, 100, 8});
    run.outputs.push_back(out);
    flatbuffers::FlatBufferBuilder fbb;
    const auto attr = CreateConv2D(fbb, 0, 1, 32, 64, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1, true, 1).Union();
    if (!run.Build(OpT_Conv2D, fbb, attr, threads, 1)) {
        state.SkipWithError("operator creation failed");
        return;
    }
    for (auto _ : state) {
        if (run.op->Execute(run.inputs, run.outputs) != 0) {
            state.SkipWithError("execute failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    // Integer multiply-adds, counted as two operations each.
    Report(state, 2.0 * 80 * 80 * 32 * 64);
}

void BM_PeakFlops(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(Peak256());
    }
    // A plain value rather than a rate, because the peak is already per second.
    state.counters["peak256_GFLOP/s"] = Peak256() / 1e9;
    state.counters["peak512_GFLOP/s"] = Peak512() / 1e9;
}

// Registered first, so in a full run the peaks are measured here and the later benchmarks read the
// cached values. One iteration is enough, since repeated calls would only time the cache.
BENCHMARK(BM_PeakFlops)->Iterations(1);
// Wall-clock time is used because the main thread's CPU time would leave out work done by pool
// threads.
BENCHMARK(BM_Conv1x1Uint8_80x80_32to64)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Conv1x1_80x80_32to64)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Conv3x3_160x160_16to32_s1)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Conv3x3_160x160_16to32_s2)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DepthwiseConv3x3_80x80x64)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullConnection_1024to1000)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
