/*
 * Collects plain descriptions of sub-graphs, tensors and operators and turns them into one
 * serialized FlatBuffers model. The Add helpers append to the last sub-graph, so NewSubGraph has
 * to run before them, and the index they return for a tensor is what AddOp and MarkOutput take.
 * Nothing is serialized until Finish, so a test can still edit or drop fields in the specs up to
 * that point, and attribute callbacks run there as well.
 */
#include "predict/support/model_builder.h"

#include <cstring>

namespace tessaloom::predict::test {

ModelBuilder::ModelBuilder() = default;

// The reference points into the subgraphs vector, so adding another sub-graph may reallocate it
// and leave the reference dangling.
SubGraphSpec& ModelBuilder::NewSubGraph(const std::string& name) {
    SubGraphSpec spec;
    spec.name = name;
    subgraphs.push_back(spec);
    return subgraphs.back();
}

uint32_t ModelBuilder::AddInput(const std::vector<int32_t>& dims, int32_t dataType, int32_t format) {
    TensorSpec t;
    t.dataType = dataType;
    t.dims = dims;
    t.format = format;
    t.refCount = 999;
    Current().tensors->push_back(t);
    // Inputs, constants and computed tensors share one numbering, the position in the tensor list:
    // the first tensor added gets 0.
    const auto index = static_cast<uint32_t>(Current().tensors->size() - 1);
    Current().inputIndex->push_back(index);
    return index;
}

// dims stays unset, so the serialized tensor has no shape field, and refCount keeps 0 where inputs
// and constants get 999.
uint32_t ModelBuilder::AddTensor(int32_t dataType, int32_t format) {
    TensorSpec t;
    t.dataType = dataType;
    t.format = format;
    Current().tensors->push_back(t);
    return static_cast<uint32_t>(Current().tensors->size() - 1);
}

// values is not checked against dims, so a test can store too few or too many bytes for the shape;
// dataType keeps its default 0.
uint32_t ModelBuilder::AddConstant(const std::vector<int32_t>& dims, const std::vector<float>& values,
                                   int32_t format) {
    TensorSpec t;
    t.dims = dims;
    t.format = format;
    t.refCount = 999;
    t.data = FloatBytes(values);
    Current().tensors->push_back(t);
    return static_cast<uint32_t>(Current().tensors->size() - 1);
}

uint32_t ModelBuilder::AddRawConstant(const std::vector<int32_t>& dims, int32_t dataType,
                                      const std::vector<uint8_t>& bytes, const std::vector<QuantSpec>& quant) {
    TensorSpec t;
    t.dims = dims;
    t.dataType = dataType;
    t.refCount = 999;
    t.data = bytes;
    t.quant = quant;
    Current().tensors->push_back(t);
    return static_cast<uint32_t>(Current().tensors->size() - 1);
}

void ModelBuilder::AddOp(const std::string& name, uint8_t type, const std::vector<uint32_t>& inputs,
                         const std::vector<uint32_t>& outputs, int32_t frameworkType, AttrBuilder attr) {
    OpSpec op;
    op.name = name;
    op.type = type;
    op.inputs = inputs;
    op.outputs = outputs;
    op.frameworkType = frameworkType;
    // Passing no attr gives a default table; to serialize an operator without one, clear attr in
    // the stored node before Finish.
    op.attr = attr ? attr : EmptyAttr(type);
    Current().nodes->push_back(op);
}

void ModelBuilder::MarkOutput(uint32_t tensor) { Current().outputIndex->push_back(tensor); }

namespace {

template <typename T>
flatbuffers::Offset<flatbuffers::Vector<T>> OptionalVector(flatbuffers::FlatBufferBuilder& fbb,
                                                           const std::optional<std::vector<T>>& values) {
    // Offset 0 makes FlatBuffers leave the field out, which a reader can tell from a present but
    // empty vector.
    if (!values) {
        return 0;
    }
    return fbb.CreateVector(*values);
}

flatbuffers::Offset<TensorDef> BuildTensor(flatbuffers::FlatBufferBuilder& fbb, const TensorSpec& spec) {
    // FlatBuffers cannot nest objects under construction, so vectors and child tables are finished
    // before CreateTensorDef opens its own table.
    auto dims = OptionalVector(fbb, spec.dims);
    auto data = OptionalVector(fbb, spec.data);
    flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<QuantParam>>> quant = 0;
    if (!spec.quant.empty()) {
        std::vector<flatbuffers::Offset<QuantParam>> params;
        for (const QuantSpec& q : spec.quant) {
            params.push_back(CreateQuantParam(fbb, false, q.scale, q.zeroPoint, 0.0, 0.0, false, q.numBits));
        }
        quant = fbb.CreateVector(params);
    }
    return CreateTensorDef(fbb, spec.dataType, dims, spec.format, spec.refCount, 0, data, quant);
}

flatbuffers::Offset<OpDef> BuildOp(flatbuffers::FlatBufferBuilder& fbb, const OpSpec& spec) {
    auto name = spec.name ? fbb.CreateString(*spec.name) : 0;
    auto inputs = OptionalVector(fbb, spec.inputs);
    auto outputs = OptionalVector(fbb, spec.outputs);
    flatbuffers::Offset<void> attr = spec.attr ? spec.attr(fbb) : 0;
    return CreateOpDef(fbb, name, spec.frameworkType, static_cast<OpT>(spec.type), attr, inputs, outputs,
                       spec.quantType);
}

}  // namespace

std::vector<uint8_t> ModelBuilder::Finish() const {
    flatbuffers::FlatBufferBuilder fbb;
    std::vector<flatbuffers::Offset<SubGraphDef>> subs;
    for (const SubGraphSpec& sub : subgraphs) {
        flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<OpDef>>> nodes = 0;
        if (sub.nodes) {
            std::vector<flatbuffers::Offset<OpDef>> ops;
            for (const OpSpec& op : *sub.nodes) {
                ops.push_back(BuildOp(fbb, op));
            }
            nodes = fbb.CreateVector(ops);
        }
        flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<TensorDef>>> tensors = 0;
        if (sub.tensors) {
            std::vector<flatbuffers::Offset<TensorDef>> defs;
            for (const TensorSpec& t : *sub.tensors) {
                defs.push_back(BuildTensor(fbb, t));
            }
            tensors = fbb.CreateVector(defs);
        }
        auto name = sub.name ? fbb.CreateString(*sub.name) : 0;
        auto inputIndex = OptionalVector(fbb, sub.inputIndex);
        auto outputIndex = OptionalVector(fbb, sub.outputIndex);
        subs.push_back(CreateSubGraphDef(fbb, name, inputIndex, outputIndex, 0, nodes, tensors));
    }
    // With withSubgraphs false the field is missing altogether, while an empty subgraphs list
    // gives an empty vector.
    auto subVector = withSubgraphs ? fbb.CreateVector(subs) : 0;
    auto graphName = fbb.CreateString("model");
    fbb.Finish(CreateGraphDef(fbb, graphName, 0, subVector));
    // The buffer belongs to the local builder, so the bytes are copied out before it is destroyed.
    return std::vector<uint8_t>(fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize());
}

AttrBuilder EmptyAttr(uint8_t type) {
    // type is captured by value because the callback runs later, in Finish; type 0 is the NONE tag
    // of a FlatBuffers union and has no table.
    return [type](flatbuffers::FlatBufferBuilder& fbb) -> flatbuffers::Offset<void> {
        if (type == 0) {
            return 0;
        }
        // Every attribute table verifies with no field set.
        const auto start = fbb.StartTable();
        return flatbuffers::Offset<void>(fbb.EndTable(start));
    };
}

std::vector<uint8_t> FloatBytes(const std::vector<float>& values) {
    std::vector<uint8_t> bytes(values.size() * sizeof(float));
    // data() of an empty vector may be null, which memcpy must not be given even for zero bytes.
    if (!values.empty()) {
        std::memcpy(bytes.data(), values.data(), bytes.size());
    }
    return bytes;
}

}  // namespace tessaloom::predict::test
