// The shipped detector models on one thread, as the detector runs them: one
// run of the detection model (320 x 320) and of the orientation model
// (128 x 128), outputs fetched by name. tools/train/export.py --time gives
// PyTorch's one-thread figures for the same models.
//
// The models are read from the resource bundle, or from ZOV_MODEL_FILES_DIR
// to measure an export before it is shipped.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "predict/src/session.h"

namespace {

using tessaloom::predict::Context;
using tessaloom::predict::CreateSession;
using tessaloom::predict::Tensor;

std::string ModelPath(const char* file) {
    if (const char* dir = std::getenv("ZOV_MODEL_FILES_DIR"); dir != nullptr && *dir != '\0')
        return std::string(dir) + "/" + file;
    return std::string(ZOV_RESOURCES_DIR) + "/QuorvelFrameWorkBundle.bundle/" + file;
}

void RunModel(benchmark::State& state, const char* file, const std::vector<std::string>& outputs) {
    std::ifstream in(ModelPath(file), std::ios::binary);
    const std::vector<char> model((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (model.empty()) {
        state.SkipWithError((std::string(file) + " not found").c_str());
        return;
    }
    Context ctx;
    ctx.threadNum = 1;
    ctx.cpuBindMode = 0;
    auto session = CreateSession(model.data(), model.size(), ctx);
    if (!session) {
        state.SkipWithError("session creation failed");
        return;
    }
    std::vector<Tensor*> inputs = session->GetInput();
    // A grey ramp: the work does not depend on the values.
    std::vector<float> data(static_cast<size_t>(inputs[0]->GetShapeSize()));
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<float>(i % 251) / 251.0f;
    inputs[0]->SetData(data.data());
    for (auto _ : state) {
        if (session->Run(inputs) != 0) {
            state.SkipWithError("run failed");
            break;
        }
        for (const std::string& name : outputs)
            for (Tensor* t : session->GetOutput(name)) {
                benchmark::DoNotOptimize(t->GetData());
                delete t;
            }
    }
    inputs[0]->SetData(nullptr);
    for (Tensor* t : inputs) delete t;
}

void BM_DetectModel(benchmark::State& state) { RunModel(state, "detect.qx", {"Squeeze", "convert_scores"}); }
BENCHMARK(BM_DetectModel)->Unit(benchmark::kMillisecond);

void BM_AngleModel(benchmark::State& state) { RunModel(state, "angle.qx", {"mobilenetv3_small/Tanh"}); }
BENCHMARK(BM_AngleModel)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
