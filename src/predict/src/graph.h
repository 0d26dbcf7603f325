#pragma once
// A verified model buffer built into sub-graphs of operator nodes, with the
// dependency map and the initial ready queue of the executor.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "predict/src/node.h"

namespace tessaloom::predict {

// The buffer check that runs before any accessor reads a model: the
// FlatBuffers verifier (depth 64, 1,000,000 tables, alignment) plus the
// operator types, which the verifier lets through above the last one.
bool VerifyModelBuffer(const uint8_t* buf, size_t size);

template <typename NodeT>
class OpGraph {
public:
    OpGraph() { nodeMap.max_load_factor(1.0f); }
    virtual ~OpGraph() {
        for (auto& entry : nodeMap) {
            delete entry.second;
        }
        nodeMap.clear();
    }
    OpGraph(const OpGraph&) = delete;
    OpGraph& operator=(const OpGraph&) = delete;

    // One node per operator, then the producer-to-consumer edges.
    int Build(const SubGraphDef* subGraphDef);
    NodeT* AddNode(const std::string& name);
    int AddEdge(const std::string& srcName, const std::string& dstName);
    std::unordered_map<std::string, NodeT*> nodeMap;
    // The nodes in model order.
    std::vector<NodeT*> nodeOrder;
};

class SubGraph : public OpGraph<Node> {
public:
    SubGraph() = default;
    ~SubGraph() override;

    static SubGraph* CreateSubGraph(const SubGraphDef* subGraphDef, const InnerContext* ctx, bool first = true);
    int Build(const SubGraphDef* subGraphDef, const InnerContext* ctx, bool first = true);
    int ConverterAllTensor(const flatbuffers::Vector<flatbuffers::Offset<TensorDef>>* srcTensors);
    int ConverterNodes(const flatbuffers::Vector<flatbuffers::Offset<OpDef>>* opDefs, const InnerContext* ctx);
    int InitOutputsMap();
    // Every node with its producers, in model order.
    std::vector<std::pair<Node*, std::vector<Node*>>> GetDepends() const;

    std::string name;
    std::vector<uint32_t> inputIndex;
    std::vector<uint32_t> outputIndex;
    std::vector<Tensor*> allTensors;
    std::map<std::string, std::vector<Tensor*>> outputsMap;

private:
    // Index lists, producers and consumers that a run can rely on.
    int CheckTensorUse(const SubGraphDef* subGraphDef, bool first) const;
};

class Graph {
public:
    Graph() { depends.max_load_factor(1.0f); }
    ~Graph();
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    static Graph* CreateFromBuf(const char* buf, size_t size, const InnerContext* ctx);
    int Build(const GraphDef* graphDef, const InnerContext* ctx);
    int RunPass(const GraphDef* graphDef, const InnerContext* ctx);
    void RebuildDepends();
    std::vector<Tensor*> GetInputs() const;
    std::vector<Tensor*> GetOutputs() const;
    std::map<std::string, std::vector<Tensor*>>& GetOutputsMap();
    void FreeAllTensors();

    std::vector<SubGraph*> subgraphs;
    std::unordered_map<Node*, std::vector<Node*>> depends;
    std::deque<Node*> readyQue;

private:
    void SeedReadyQueue(const std::vector<std::pair<Node*, std::vector<Node*>>>& all);
};

// The graph passes of the NPU device; none exist.
class GraphPass {
public:
    virtual ~GraphPass() = default;
    virtual int Run(SubGraph* subGraph, const SubGraphDef* subGraphDef, const InnerContext* ctx) = 0;
};

class PassManager {
public:
    virtual ~PassManager();
    int Run(SubGraph* subGraph, const SubGraphDef* subGraphDef, const InnerContext* ctx);
    std::vector<GraphPass*> passes;
};

// Upper bound on the operators of one sub-graph.
constexpr uint32_t kMaxOpCount = 10000;

}  // namespace tessaloom::predict
