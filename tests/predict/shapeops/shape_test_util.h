#pragma once
// Helpers of the shape operator tests: operator definitions built in
// memory, tensors owned by the test, the registered creator, one execution,
// and the channel-blocked packing done the slow way.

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

// An operator definition of a type; attr empty gives no attribute table
// (the type is still set, as the node looks the creator up by it).
class Def {
public:
    Def(OpT type, const AttrFn& attr, int fmk = 0, int quantType = 0, const std::string& name = "node");
    const OpDef& get() const { return *flatbuffers::GetRoot<OpDef>(fbb_.GetBufferPointer()); }

private:
    flatbuffers::FlatBufferBuilder fbb_;
};

// Tensors the test owns; data is copied in.
class Pool {
public:
    template <typename T>
    Tensor* Make(DataType type, const std::vector<int64_t>& dims, const std::vector<T>& values,
                 Format format = Format_NCHW) {
        auto t = std::make_unique<Tensor>(type, dims, format, nullptr);
        if (!values.empty()) {
            t->MallocData(nullptr, 0);
            std::memset(t->GetData(), 0, t->GetDataSize());
            std::memcpy(t->GetData(), values.data(), std::min(values.size() * sizeof(T), t->GetDataSize()));
        }
        tensors_.push_back(std::move(t));
        return tensors_.back().get();
    }
    Tensor* F(const std::vector<int64_t>& dims, const std::vector<float>& values = {}, Format format = Format_NCHW) {
        return Make<float>(DataType_DT_FLOAT, dims, values, format);
    }
    Tensor* I(const std::vector<int64_t>& dims, const std::vector<int32_t>& values = {}) {
        return Make<int32_t>(DataType_DT_INT32, dims, values);
    }
    // An output placeholder of a type.
    Tensor* Out(DataType type = DataType_DT_FLOAT, Format format = Format_NCHW) {
        return Make<float>(type, {}, {}, format);
    }

private:
    std::vector<std::unique_ptr<Tensor>> tensors_;
};

const InnerContext* TestContext(int threads = 2);

// The creator the registry holds for type (null when none).
OpCreator CreatorFor(OpT type);

// Creates through the registered creator.
std::unique_ptr<OpBase> Create(const Def& def, const std::vector<Tensor*>& inputs,
                               const std::vector<Tensor*>& outputs, int threads = 2);

// Gives outputs without data a buffer by their current shape and executes.
int Run(OpBase* op, const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs);

template <typename T>
std::vector<T> Values(const Tensor* t) {
    const auto* p = static_cast<const T*>(t->GetData());
    const auto n = static_cast<size_t>(t->GetShapeSize());
    return p == nullptr ? std::vector<T>{} : std::vector<T>(p, p + n);
}
inline std::vector<float> Floats(const Tensor* t) { return Values<float>(t); }

std::vector<float> Iota(size_t n, float start = 0.0f);
std::vector<float> PackC4(const std::vector<float>& nchw, const std::vector<int64_t>& dims);
std::vector<float> UnpackC4(const std::vector<float>& blocked, const std::vector<int64_t>& dims);

// Naive references.
std::vector<float> RefTranspose(const std::vector<float>& in, const std::vector<int64_t>& dims,
                                const std::vector<int64_t>& perm);
std::vector<float> RefConcat(const std::vector<std::vector<float>>& ins, const std::vector<std::vector<int64_t>>& dims,
                             int axis);

}  // namespace tessaloom::predict::test
