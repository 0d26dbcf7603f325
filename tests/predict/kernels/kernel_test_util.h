/*
 * Turns a ModelBuilder into model bytes, opens a session on them, feeds the inputs, runs once and
 * copies the named node's output into a plain struct. The struct's defaults show how far a run
 * got: no session leaves `created` false, a feed that doesn't fit leaves `runCode` at -1, and an
 * unreadable output leaves the vectors empty. Fed bytes live in local vectors, so tensors are
 * detached from them before deletion. Results are copied out before the session goes away.
 */
#pragma once
// Runs one-operator models through sessions, for the kernel tests.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "predict/src/session.h"
#include "predict/support/model_builder.h"

namespace tessaloom::predict::test {

// The fixed seed makes the sequence repeatable from run to run; values fall in [lo, hi).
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
    // A model without exactly one input ends here with `created` true and `runCode` still -1. The
    // tensors from GetInput are deleted on this path too.
    if (inputs.size() != 1) {
        for (Tensor* t : inputs) {
            delete t;
        }
        return r;
    }
    // `input` must already hold as many floats as the input's shape asks, since nothing is padded
    // here as it is in RunBytes.
    std::vector<float> data = input;
    inputs[0]->SetData(data.data());
    r.runCode = session->Run(inputs);
    inputs[0]->SetData(nullptr);
    delete inputs[0];
    if (r.runCode != 0) {
        return r;
    }
    std::vector<Tensor*> outputs = session->GetOutput(node);
    // A node with several outputs, or one without data, gives run code 0 but empty dims and
    // values.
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

// Feeds raw bytes to the model's inputs (in order) and reads output
// `index` of the node named `node` as bytes, with its dims and type.
struct BytesResult {
    bool created = false;
    int runCode = -1;
    std::vector<int64_t> dims;
    int dataType = -1;
    std::vector<uint8_t> bytes;
};

inline BytesResult RunBytes(const ModelBuilder& b, const std::vector<std::vector<uint8_t>>& feeds,
                            const std::string& node, int threads, size_t index = 0) {
    BytesResult r;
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
    std::vector<std::vector<uint8_t>> data = feeds;
    // With a wrong number of feeds the run is skipped and `runCode` stays -1.
    if (inputs.size() == data.size()) {
        for (size_t i = 0; i < inputs.size(); ++i) {
            // Room for what the input's shape asks, however short the feed.
            data[i].resize(std::max(data[i].size(), inputs[i]->GetDataSize()));
            inputs[i]->SetData(data[i].data());
        }
        r.runCode = session->Run(inputs);
    }
    for (Tensor* t : inputs) {
        t->SetData(nullptr);
        delete t;
    }
    if (r.runCode != 0) {
        return r;
    }
    std::vector<Tensor*> outputs = session->GetOutput(node);
    if (index < outputs.size() && outputs[index]->GetData() != nullptr) {
        r.dims = outputs[index]->GetDims();
        r.dataType = outputs[index]->GetDataType();
        const auto* p = static_cast<const uint8_t*>(outputs[index]->GetData());
        // Length is elements times element width: a float output of {2, 3} gives 6 * 4 = 24 bytes.
        r.bytes.assign(p, p + outputs[index]->GetShapeSize() * outputs[index]->ElementByteWidth());
    }
    for (Tensor* t : outputs) {
        delete t;
    }
    return r;
}

// Bytes left over after the last whole float are dropped, so 10 bytes give 2 floats. Copying
// avoids reading floats through a byte pointer.
inline std::vector<float> AsFloats(const std::vector<uint8_t>& bytes) {
    std::vector<float> v(bytes.size() / sizeof(float));
    if (!v.empty()) {
        std::memcpy(v.data(), bytes.data(), v.size() * sizeof(float));
    }
    return v;
}

}  // namespace tessaloom::predict::test
