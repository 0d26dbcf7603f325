#pragma once
// One inference over a built graph: binds or converts the caller's inputs,
// runs the nodes in dependency order and hands the outputs over in NCHW.

#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "predict/src/graph.h"

namespace tessaloom::predict {

class GraphExecution {
public:
    GraphExecution(Graph* graph, const InnerContext* ctx);
    virtual ~GraphExecution();
    GraphExecution(const GraphExecution&) = delete;
    GraphExecution& operator=(const GraphExecution&) = delete;

    // New tensors describing the graph inputs (NCHW, no data); the caller owns them.
    virtual std::vector<Tensor*> GetInput();
    virtual int SetInputTensors(const std::vector<Tensor*>& inputs);
    virtual int Run(const std::vector<Tensor*>& inputs, const NodeCallBack& before = nullptr,
                    const NodeCallBack& after = nullptr);
    // New shapes for the graph inputs; shapes are inferred again, and on
    // failure the previous ones are restored.
    virtual int Resize(const std::vector<Tensor*>& inputs);
    virtual std::map<std::string, std::vector<Tensor*>> GetAllOutput();
    virtual std::vector<Tensor*> GetOutput(const std::string& nodeName);

private:
    int ResizeInputTensors(const std::vector<Tensor*>& inputs);
    int ResizeGraph(const std::vector<Tensor*>& inputs);
    int MallocOutput();
    void ReleaseInputs();
    int CopyOutputTensors(const std::vector<Tensor*>& src, std::vector<Tensor*>* dst);
    void FreeOutputMap(std::map<std::string, std::vector<Tensor*>>* map);
    // Takes a node off the queue's consumers' wait lists; -1 on a missing entry.
    int ReleaseConsumers(Node* node);

    Graph* graph_;
    const InnerContext* ctx_;
    std::vector<Tensor*> inputTensors_;
    std::vector<bool> convertedInputs_;
    std::vector<Tensor*> outputTensors_;
    std::unordered_map<Node*, std::vector<Node*>> depends_;
    std::deque<Node*> readyQue_;
};

}  // namespace tessaloom::predict
