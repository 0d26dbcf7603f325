#pragma once
// Builds model buffers in memory through the generated FlatBuffers API, for
// the runtime's tests and the operator tests. Every table can be left out or
// malformed on purpose through the plain fields of the specs.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "flatbuffers/flatbuffers.h"
#include "predict/schema/model_generated.h"

namespace tessaloom::predict::test {

struct QuantSpec {
    double scale = 1.0;
    int32_t zeroPoint = 0;
    int32_t numBits = 8;
};

struct TensorSpec {
    int32_t dataType = 0;
    std::optional<std::vector<int32_t>> dims;
    int32_t format = 0;
    int32_t refCount = 0;
    std::optional<std::vector<uint8_t>> data;
    std::vector<QuantSpec> quant;
};

using AttrBuilder = std::function<flatbuffers::Offset<void>(flatbuffers::FlatBufferBuilder&)>;

struct OpSpec {
    std::optional<std::string> name;
    uint8_t type = 0;
    AttrBuilder attr;  // empty: no attribute table
    std::optional<std::vector<uint32_t>> inputs = std::vector<uint32_t>{};
    std::optional<std::vector<uint32_t>> outputs = std::vector<uint32_t>{};
    int32_t quantType = 0;
    int32_t frameworkType = 0;
};

struct SubGraphSpec {
    std::optional<std::string> name;
    std::optional<std::vector<uint32_t>> inputIndex = std::vector<uint32_t>{};
    std::optional<std::vector<uint32_t>> outputIndex = std::vector<uint32_t>{};
    std::optional<std::vector<OpSpec>> nodes = std::vector<OpSpec>{};
    std::optional<std::vector<TensorSpec>> tensors = std::vector<TensorSpec>{};
};

class ModelBuilder {
public:
    ModelBuilder();

    // The sub-graph that the helpers below add to (a new one each call).
    SubGraphSpec& NewSubGraph(const std::string& name = "main");
    SubGraphSpec& Current() { return subgraphs.back(); }

    // A graph input: constant-marked description with dims and no data.
    uint32_t AddInput(const std::vector<int32_t>& dims, int32_t dataType = 0, int32_t format = 0);
    // A tensor computed at run time.
    uint32_t AddTensor(int32_t dataType = 0, int32_t format = 0);
    uint32_t AddConstant(const std::vector<int32_t>& dims, const std::vector<float>& values, int32_t format = 0);
    uint32_t AddRawConstant(const std::vector<int32_t>& dims, int32_t dataType, const std::vector<uint8_t>& bytes,
                            const std::vector<QuantSpec>& quant = {});
    void AddOp(const std::string& name, uint8_t type, const std::vector<uint32_t>& inputs,
               const std::vector<uint32_t>& outputs, int32_t frameworkType = 0, AttrBuilder attr = nullptr);
    void MarkOutput(uint32_t tensor);

    std::vector<uint8_t> Finish() const;

    std::vector<SubGraphSpec> subgraphs;
    bool withSubgraphs = true;
};

// A default attribute table of the given operator type.
AttrBuilder EmptyAttr(uint8_t type);

std::vector<uint8_t> FloatBytes(const std::vector<float>& values);

}  // namespace tessaloom::predict::test
