/*
 * Carries one operator from setup to execution: it collects tensors and edges, gets a kernel from
 * the factory and runs it with output memory counted by consumer. The tensors and the type name
 * must be set before InitOp, because the factory receives the tensor lists and the choice of
 * device reads the type. At run time the number of outgoing edges becomes the outputs' reference
 * count, and a consumer gives back one count after its turn, so the edges must be complete before
 * the first run.
 */
#include "predict/src/node.h"

#include <algorithm>

#include "predict/common/log.h"

namespace tessaloom::predict {

const char* OpTypeName(int type) {
    if (type < OpT_MIN || type > OpT_MAX) {
        return "";
    }
    return EnumNamesOpT()[type];
}

Node::Node(const std::string& nodeName) : id_(nodeName) {}

// The node owns only its operator; tensors and neighbouring nodes are left alone.
Node::~Node() { delete op_; }

void Node::SetTensors(const OpDef* opDef, const std::vector<Tensor*>& allTensors) {
    if (opDef == nullptr) {
        QXLOGE("nodeDef is null");
        return;
    }
    auto take = [&allTensors](const flatbuffers::Vector<uint32_t>* indices, std::vector<Tensor*>& out) {
        out.clear();
        for (uint32_t index : *indices) {
            // An index past the list becomes a null entry instead of being dropped, so later
            // tensors keep their position: with five tensors, {0, 7, 2} gives tensor 0, null,
            // tensor 2.
            out.push_back(index < allTensors.size() ? allTensors[index] : nullptr);
        }
    };
    if (opDef->input_index() != nullptr) {
        take(opDef->input_index(), inTensors_);
    }
    if (opDef->output_index() != nullptr) {
        take(opDef->output_index(), outTensors_);
    }
}

void Node::AddInEdge(Node* node) {
    if (node == nullptr) {
        QXLOGE("node is null");
        return;
    }
    if (std::find(inEdges_.begin(), inEdges_.end(), node) == inEdges_.end()) {
        inEdges_.push_back(node);
    }
}

void Node::AddOutEdge(Node* node) {
    if (node == nullptr) {
        QXLOGE("node is null");
        return;
    }
    // Duplicates must stay out because MallocOutput takes the size of this list as the reference
    // count, while a consumer releases a shared tensor just once in FreeInput.
    if (std::find(outEdges_.begin(), outEdges_.end(), node) == outEdges_.end()) {
        outEdges_.push_back(node);
    }
}

int Node::InitNode(const OpDef* opDef, const InnerContext&) {
    if (opDef == nullptr) {
        return 0;
    }
    type_ = OpTypeName(opDef->attr_type());
    return 0;
}

int Node::InitOp(const OpDef& opDef, const InnerContext* ctx) {
    delete op_;
    op_ = nullptr;
    opDesc_.type = opDef.attr_type();
    OpFactory* factory = OpFactory::GetInstance();
    // The two layout conversions go straight to the CPU; other types fall back to it when the
    // factory has no NPU kernel.
    if (ctx != nullptr && ctx->deviceCtx.type == DT_NPU && type_ != "Nchw2Nhwc" && type_ != "Nhwc2Nchw") {
        opDesc_.arch = NPU;
        op_ = factory->GetOp(inTensors_, outTensors_, opDef, ctx, opDesc_);
        if (op_ != nullptr) {
            QXLOGD("npu opName: %s, type: %s ", id_.c_str(), type_.c_str());
            return 0;
        }
    }
    opDesc_.arch = CPU;
    op_ = factory->GetOp(inTensors_, outTensors_, opDef, ctx, opDesc_);
    if (op_ != nullptr) {
        QXLOGD("cpu opName: %s, type: %s ", id_.c_str(), type_.c_str());
        return 0;
    }
    QXLOGE("Can't find opName: %s, type: %s ", id_.c_str(), type_.c_str());
    return -1;
}

int Node::MallocOutput(const std::shared_ptr<Allocator>& allocator) {
    const auto consumers = static_cast<int>(outEdges_.size());
    for (Tensor* tensor : outTensors_) {
        if (tensor == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        // Memory that is already there is kept, and this node's consumers are added to its count.
        if (tensor->GetData() != nullptr) {
            tensor->AddRefCount(consumers);
            continue;
        }
        const int ret = tensor->MallocData(allocator, consumers);
        if (ret != 0) {
            QXLOGE("MallocData failed: %d", ret);
            return ret;
        }
    }
    return 0;
}

void Node::FreeInput() {
    // The producer counted this node once, however often it lists a tensor.
    for (size_t i = 0; i < inTensors_.size(); ++i) {
        Tensor* tensor = inTensors_[i];
        // For inputs {a, b, a} the search at i = 2 finds a at 0, so a is released once; tensors
        // with the constant count are skipped.
        if (tensor == nullptr || tensor->RefCount() == kConstRefCount ||
            std::find(inTensors_.begin(), inTensors_.begin() + static_cast<std::ptrdiff_t>(i), tensor) !=
                inTensors_.begin() + static_cast<std::ptrdiff_t>(i)) {
            continue;
        }
        tensor->FreeData();
    }
}

int Node::Run(const InnerContext* ctx) {
    QXLOGD("%s run start", id_.c_str());
    const int ret = MallocOutput(ctx != nullptr ? ctx->allocator : nullptr);
    if (ret != 0) {
        QXLOGE("MallocOutput failed: %d", ret);
        return ret;
    }
    if (op_ == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    const int result = op_->Execute(inTensors_, outTensors_);
    // Inputs are released only after success; on an error they keep their count.
    if (result == 0) {
        FreeInput();
    }
    return result;
}

int Node::RunWithCallback(const NodeCallBack& before, const NodeCallBack& after, const InnerContext* ctx) {
    const int ret = MallocOutput(ctx != nullptr ? ctx->allocator : nullptr);
    if (ret != 0) {
        QXLOGE("MallocOutput failed: %d", ret);
        return ret;
    }
    if (op_ == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    CallBackParam param{type_, id_};
    int result = 0;
    // Both functions must be set, since calling an empty std::function throws. A false from before
    // skips the operator and leaves result 0; a false from after is only logged.
    if (before(&inTensors_, &outTensors_, param)) {
        result = op_->Execute(inTensors_, outTensors_);
    } else {
        QXLOGW("======> before callback return false,skip the node %30s", id_.c_str());
    }
    if (!after(&inTensors_, &outTensors_, param)) {
        QXLOGW("======> after callback return false");
    }
    FreeInput();
    return result;
}

int Node::InferShape() {
    if (op_ == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    return InferShapeWithinLimit(op_, inTensors_, outTensors_);
}

int Node::ReSize() {
    if (op_ == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    return op_->ReSize(inTensors_, outTensors_);
}

}  // namespace tessaloom::predict
