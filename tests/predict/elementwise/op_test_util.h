#pragma once
// Helpers of the operator tests: operator definitions built in memory,
// tensors that own their data, contexts with a chosen thread count, and the
// create-then-execute round of one operator.

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "flatbuffers/flatbuffers.h"
#include "predict/schema/model_generated.h"
#include "predict/src/op/op_registry.h"
#include "predict/src/tensor.h"

namespace tessaloom::predict::test {

using AttrFn = std::function<flatbuffers::Offset<void>(flatbuffers::FlatBufferBuilder&)>;

struct OpDefSetup {
    OpT type = OpT_NONE;
    AttrFn attr;           // empty: an attribute table with no field set
    bool withAttr = true;  // false: no attribute table at all
    int inputs = 1;
    int outputs = 1;
    int quantType = 0;
    int fmk = 0;
    std::string name = "node";
};

class OpDefHolder {
public:
    explicit OpDefHolder(const OpDefSetup& setup);
    const OpDef& def() const { return *flatbuffers::GetRoot<OpDef>(fbb_.GetBufferPointer()); }

private:
    flatbuffers::FlatBufferBuilder fbb_;
};

// A tensor with dims, type and layout; with values it owns a copy of them.
template <typename T>
std::unique_ptr<Tensor> MakeTensor(DataType type, const std::vector<int64_t>& dims, const std::vector<T>& values,
                                   Format format = Format_NCHW) {
    auto t = std::make_unique<Tensor>(type, dims, format, nullptr);
    if (!values.empty()) {
        t->MallocData(nullptr);
        std::memcpy(t->GetData(), values.data(), std::min(values.size() * sizeof(T), t->GetDataSize()));
    }
    return t;
}

std::unique_ptr<Tensor> MakeFloat(const std::vector<int64_t>& dims, const std::vector<float>& values = {},
                                  Format format = Format_NCHW);
std::unique_ptr<Tensor> EmptyTensor(DataType type = DataType_DT_FLOAT);

// Gives a tensor without data an owned buffer filled with values (the rest zero).
template <typename T>
void Fill(Tensor* t, const std::vector<T>& values) {
    if (t->GetData() == nullptr) {
        t->MallocData(nullptr);
    }
    std::memset(t->GetData(), 0, t->GetDataSize());
    std::memcpy(t->GetData(), values.data(), std::min(values.size() * sizeof(T), t->GetDataSize()));
}

template <typename T>
std::vector<T> Values(const Tensor* t) {
    const auto* p = static_cast<const T*>(t->GetData());
    return p == nullptr ? std::vector<T>{} : std::vector<T>(p, p + t->GetDataSize() / sizeof(T));
}

InnerContext MakeContext(int threads);

// Planar NCHW values to the blocked layout of the same dims, and back.
std::vector<float> PackC4(const std::vector<float>& nchw, const std::vector<int64_t>& dims);
std::vector<float> UnpackC4(const std::vector<float>& blocked, const std::vector<int64_t>& dims);

std::vector<float> RandomFloats(size_t n, float lo, float hi, uint32_t seed);

std::vector<Tensor*> Raw(const std::vector<std::unique_ptr<Tensor>>& tensors);

// The creator registered for the type, as the node looks it up.
OpCreator CreatorOf(OpT type);

// Creates the operator and, when it was built, runs it once after giving
// every input without data and every output a buffer (inputs from feeds,
// in order). Returns the creation result (null on failure).
std::unique_ptr<OpBase> Create(OpT type, const OpDefSetup& setup, const std::vector<Tensor*>& inputs,
                               const std::vector<Tensor*>& outputs, int threads = 2);

}  // namespace tessaloom::predict::test
