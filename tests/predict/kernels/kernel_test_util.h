#pragma once
// Runs one-operator models through sessions, for the kernel tests.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "predict/src/session.h"
#include "predict/support/model_builder.h"

namespace tessaloom::predict::test {

inline std::vector<float> RandomValues(size_t n, uint32_t seed, float lo = -1.0f, float hi = 1.0f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(lo, hi);
    std::vector<float> v(n);
    for (float& x : v) {
        x = dist(rng);
    }
    return v;
}

struct RunResult {
    bool created = false;
    int runCode = -1;
    std::vector<int64_t> dims;
    std::vector<float> values;
};

// Builds the model, feeds `input` to its single input and reads the output
// of the node named `node`.
inline RunResult RunSingleInput(const ModelBuilder& b, const std::vector<float>& input, const std::string& node,
                                int threads) {
    RunResult r;
    const std::vector<uint8_t> model = b.Finish();
    Context ctx;
    ctx.threadNum = threads;
    ctx.cpuBindMode = 0;
    auto session = CreateSession(reinterpret_cast<const char*>(model.data()), model.size(), ctx);
    if (session == nullptr) {
        return r;
    }
    r.created = true;
    std::vector<Tensor*> inputs = session->GetInput();
    if (inputs.size() != 1) {
        for (Tensor* t : inputs) {
            delete t;
        }
        return r;
    }
    std::vector<float> data = input;
    inputs[0]->SetData(data.data());
    r.runCode = session->Run(inputs);
    inputs[0]->SetData(nullptr);
    delete inputs[0];
    if (r.runCode != 0) {
        return r;
    }
    std::vector<Tensor*> outputs = session->GetOutput(node);
    if (outputs.size() == 1 && outputs[0]->GetData() != nullptr) {
        r.dims = outputs[0]->GetDims();
        const auto* v = static_cast<const float*>(outputs[0]->GetData());
        r.values.assign(v, v + outputs[0]->GetShapeSize());
    }
    for (Tensor* t : outputs) {
        delete t;
    }
    return r;
}

}  // namespace tessaloom::predict::test
