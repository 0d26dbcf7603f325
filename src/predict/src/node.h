#pragma once
// One operator instance of a sub-graph: its tensors, its producers and
// consumers, and the operator that computes it.

#include <functional>
#include <string>
#include <vector>

#include "predict/src/op/op_registry.h"

namespace tessaloom::predict {

struct CallBackParam {
    std::string nodeType;
    std::string nodeName;
};

using NodeCallBack =
    std::function<bool(std::vector<Tensor*>* inputs, std::vector<Tensor*>* outputs, const CallBackParam& param)>;

class Node {
public:
    explicit Node(const std::string& nodeName);
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    std::string ID() const { return id_; }
    std::string Type() const { return type_; }
    void set_type(const std::string& type) { type_ = type; }
    OpT OpType() const { return opDesc_.type; }

    // Takes the node's tensors from the sub-graph's list by the operator's
    // index lists (already checked against the list by the graph builder).
    void SetTensors(const OpDef* opDef, const std::vector<Tensor*>& allTensors);
    void AddInEdge(Node* node);
    void AddOutEdge(Node* node);
    const std::vector<Node*>& GetAllInEdges() const { return inEdges_; }
    const std::vector<Node*>& GetAllOutEdges() const { return outEdges_; }
    const std::vector<Tensor*>& GetOutputTensors() const { return outTensors_; }
    const std::vector<Tensor*>& GetInputTensors() const { return inTensors_; }
    OpBase* GetOp() const { return op_; }

    virtual int InitNode(const OpDef* opDef, const InnerContext& ctx);
    virtual int InitOp(const OpDef& opDef, const InnerContext* ctx);
    virtual const OpDef* GetOpDef() { return nullptr; }
    virtual int Run(const InnerContext* ctx);
    virtual int RunWithCallback(const NodeCallBack& before, const NodeCallBack& after, const InnerContext* ctx);
    virtual int MallocOutput(const std::shared_ptr<Allocator>& allocator);
    virtual void FreeInput();
    virtual int InferShape();
    virtual int ReSize();

private:
    std::string id_;
    std::string type_;
    OpBase* op_ = nullptr;
    std::vector<Tensor*> inTensors_;
    std::vector<Tensor*> outTensors_;
    std::vector<Node*> inEdges_;
    std::vector<Node*> outEdges_;
    OpDesc opDesc_;
};

// The name of an operator type: "" above the last type.
const char* OpTypeName(int type);

}  // namespace tessaloom::predict
