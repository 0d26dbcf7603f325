/*
 * Runs a built graph, or recomputes its shapes, by walking nodes from a ready queue. The object
 * takes its own copies of the graph's waiting map and ready queue and uses them up: each finished
 * node is struck from its consumers' lists, and a consumer with none left joins the queue. A
 * completed walk leaves the queue empty, so a further Run or Resize on the same object returns
 * kFailed. The tensors are not copied; they belong to the graph, and concurrent executions of one
 * graph would share them.
 */
#include "predict/src/graph_execution.h"

#include <algorithm>
#include <memory>

#include "predict/common/log.h"
#include "predict/common/return_code.h"
#include "predict/src/operator/cpu/common/op_func_comm.h"
#include "predict/src/runtime/runtime_api.h"

namespace tessaloom::predict {

// A null graph leaves the queue empty, which makes Run and Resize return before they touch the
// graph or the context.
GraphExecution::GraphExecution(Graph* graph, const InnerContext* ctx) : graph_(graph), ctx_(ctx) {
    if (graph_ != nullptr) {
        depends_ = graph_->depends;
        readyQue_ = graph_->readyQue;
        outputTensors_ = graph_->GetOutputs();
        inputTensors_ = graph_->GetInputs();
    }
}

GraphExecution::~GraphExecution() = default;

// Describes the expected inputs in new tensors that the caller must delete. They are marked NCHW
// whatever layout the graph uses, as SetInputTensors converts when needed.
std::vector<Tensor*> GraphExecution::GetInput() {
    std::vector<Tensor*> inputs;
    for (Tensor* t : inputTensors_) {
        inputs.push_back(new Tensor(t->GetDataType(), t->GetDims(), Format_NCHW, nullptr));
    }
    return inputs;
}

// Binds the caller's tensors to the graph inputs by position. A failure can leave earlier inputs
// bound, so Run calls ReleaseInputs on every error from here.
int GraphExecution::SetInputTensors(const std::vector<Tensor*>& inputs) {
    if (inputs.size() != inputTensors_.size()) {
        QXLOGE("input num %zu != model input num %zu", inputs.size(), inputTensors_.size());
        return kInputMismatch;
    }
    convertedInputs_.assign(inputTensors_.size(), false);
    for (size_t i = 0; i < inputs.size(); ++i) {
        Tensor* c = inputs[i];
        Tensor* g = inputTensors_[i];
        if (c == nullptr) {
            QXLOGE("input tensor is null!");
            return kInputMismatch;
        }
        if (c->GetData() == nullptr) {
            QXLOGE("input tensor data is null!");
            return kInputMismatch;
        }
        if (!c->CompareShape(*g)) {
            QXLOGE("tensor shape in graph and executor are different!");
            return kInputMismatch;
        }
        if (c->GetDataType() != g->GetDataType()) {
            QXLOGE("tensor datatype in graph and executor are different!");
            return kInputMismatch;
        }
        if (c->GetFormat() != Format_NCHW && c->GetFormat() != Format_NC4HW4) {
            QXLOGE("tensor format not support.");
            return kInputMismatch;
        }
        if (c->GetFormat() == g->GetFormat()) {
            // The caller's buffer: no consumer and no clean-up may release it.
            g->SetRefCount(kConstRefCount);
            g->SetData(c->GetData());
            continue;
        }
        // The formats differ here and the caller's is NCHW or NC4HW4, so an NC4HW4 graph input
        // implies NCHW data to convert. The opposite case, NC4HW4 data for an NCHW input, ends
        // with kFailed.
        if (g->GetFormat() != Format_NC4HW4) {
            QXLOGE("graphDef inputTensors format is invalid: %d", static_cast<int>(g->GetFormat()));
            return kFailed;
        }
        // The constant mark keeps consumers from releasing the converted copy during the walk;
        // ReleaseInputs frees it by force afterwards.
        if (g->GetData() == nullptr && g->MallocData(nullptr, kConstRefCount) != 0) {
            return kFailed;
        }
        // Set before the conversion, so that a copy whose conversion fails is still freed.
        convertedInputs_[i] = true;
        const int ret = NchwToNc4hw4(c, g);
        if (ret != 0) {
            QXLOGE("NchwToNc4hw4 failed");
            return ret;
        }
    }
    return 0;
}

int GraphExecution::MallocOutput() {
    for (Tensor* t : outputTensors_) {
        if (t->MallocData(nullptr, 0) != 0) {
            QXLOGE("malloc output data failed");
            return kFailed;
        }
    }
    return 0;
}

void GraphExecution::ReleaseInputs() {
    // The flag list may be shorter than the inputs: a wrong input count returns from
    // SetInputTensors before the list is sized, and the clean-up still runs.
    for (size_t i = 0; i < inputTensors_.size(); ++i) {
        Tensor* t = inputTensors_[i];
        // Only converted copies are ours; a bound input is the caller's
        // buffer, whatever its layout.
        if (i < convertedInputs_.size() && convertedInputs_[i]) {
            t->ForceFreeData();
        }
        // Clearing the pointer matters for bound inputs too, or the graph would keep the address
        // of a buffer that the caller may free after the run.
        t->SetData(nullptr);
    }
    convertedInputs_.assign(inputTensors_.size(), false);
}

// Strikes a finished node from the lists of its consumers. If C waits for A and B, finishing A
// leaves B in the list; finishing B empties it, and C moves from the waiting map to the queue. Run
// and ResizeGraph both advance through this step.
int GraphExecution::ReleaseConsumers(Node* node) {
    for (Node* consumer : node->GetAllOutEdges()) {
        auto it = depends_.find(consumer);
        if (it == depends_.end()) {
            QXLOGE("nodeDepend is not in depends");
            return kFailed;
        }
        auto& producers = it->second;
        const auto before = producers.size();
        producers.erase(std::remove(producers.begin(), producers.end(), node), producers.end());
        if (producers.size() != before) {
            QXLOGD("node : %s is not in nodeDepend", node->ID().c_str());
        }
        if (producers.empty()) {
            depends_.erase(it);
            readyQue_.push_back(consumer);
        }
    }
    return 0;
}

// Binds the inputs, allocates the outputs, then runs nodes until the queue is empty. The first
// failing node ends the run, and its code is returned.
int GraphExecution::Run(const std::vector<Tensor*>& inputs, const NodeCallBack& before, const NodeCallBack& after) {
    if (inputs.empty()) {
        QXLOGE("input is empty");
        return kFailed;
    }
    if (readyQue_.empty()) {
        QXLOGE("readyQue is empty");
        return kFailed;
    }
    SetMaxWokerNum(ctx_->contextId, ctx_->threadNum);
    int ret = SetInputTensors(inputs);
    if (ret != 0) {
        QXLOGE("SetInputTensors failed: %d", ret);
        ReleaseInputs();
        return ret;
    }
    ret = MallocOutput();
    if (ret != 0) {
        QXLOGE("MallocOutput failed: %d", ret);
        ReleaseInputs();
        return ret;
    }
    while (!readyQue_.empty()) {
        Node* node = readyQue_.front();
        readyQue_.pop_front();
        // Callbacks are used only as a pair; if just one is given, the node runs without either.
        if (before && after) {
            ret = node->RunWithCallback(before, after, ctx_);
            if (ret != 0) {
                QXLOGE("node (%s) failed to run op (%s) with callback. error code:%d", node->ID().c_str(),
                       node->Type().c_str(), ret);
            }
        } else {
            ret = node->Run(ctx_);
            if (ret != 0) {
                QXLOGE("node (%s) failed to run op (%s). error code:%d", node->ID().c_str(), node->Type().c_str(),
                       ret);
            }
        }
        if (ret == 0) {
            ret = ReleaseConsumers(node);
        }
        if (ret != 0) {
            // The inputs go first, while convertedInputs_ still tells copies from the caller's
            // buffers; FreeAllTensors then drops the intermediate results of the partial run.
            ReleaseInputs();
            graph_->FreeAllTensors();
            return ret;
        }
    }
    // Output data stays in the graph for GetOutput and GetAllOutput to collect.
    ReleaseInputs();
    return 0;
}

// Fills dst with new tensors that the caller owns. Four-dimensional NC4HW4 data is converted to
// NCHW, and everything else is moved in its present format. On failure the tensors already in dst
// are deleted, while their sources have already given up the data.
int GraphExecution::CopyOutputTensors(const std::vector<Tensor*>& src, std::vector<Tensor*>* dst) {
    auto discard = [dst]() {
        for (Tensor* t : *dst) {
            delete t;
        }
        dst->clear();
    };
    for (Tensor* s : src) {
        auto out = std::make_unique<Tensor>(s->GetDataType(), s->GetDims(), s->GetFormat(), nullptr);
        for (const QuantArg& arg : s->GetQuantParams()) {
            out->AddQuantParam(arg);
        }
        if (s->GetNDim() == 4 && s->GetFormat() == Format_NC4HW4) {
            out->SetFormat(Format_NCHW);
            int ret = out->MallocData(nullptr, 0);
            if (ret != 0) {
                QXLOGE("malloc data failed.");
                discard();
                return ret;
            }
            ret = Nc4hw4ToNchw(s, out.get());
            if (ret != 0) {
                QXLOGE("Nc4hw4ToNchw failed");
                discard();
                return ret;
            }
            s->FreeData();
        } else {
            // The data moves to the caller together with the allocator that
            // must take it back.
            out->TakeDataFrom(s);
        }
        dst->push_back(out.release());
    }
    return 0;
}

// Looks up the names chosen by SubGraph::InitOutputsMap. An unknown name and a failed copy both
// give an empty list.
std::vector<Tensor*> GraphExecution::GetOutput(const std::string& nodeName) {
    std::vector<Tensor*> result;
    if (graph_ == nullptr) {
        return result;
    }
    auto& outputsMap = graph_->GetOutputsMap();
    auto it = outputsMap.find(nodeName);
    if (it == outputsMap.end()) {
        QXLOGE("node name is not in output.");
        return result;
    }
    if (CopyOutputTensors(it->second, &result) != 0) {
        QXLOGE("copy output failed.");
        result.clear();
    }
    return result;
}

void GraphExecution::FreeOutputMap(std::map<std::string, std::vector<Tensor*>>* map) {
    for (auto& entry : *map) {
        for (Tensor* t : entry.second) {
            delete t;
        }
    }
    map->clear();
}

std::map<std::string, std::vector<Tensor*>> GraphExecution::GetAllOutput() {
    std::map<std::string, std::vector<Tensor*>> result;
    if (graph_ == nullptr) {
        return result;
    }
    for (auto& entry : graph_->GetOutputsMap()) {
        std::vector<Tensor*> copies;
        if (CopyOutputTensors(entry.second, &copies) != 0) {
            QXLOGE("copy output failed.");
            // The result is all or nothing: one failed copy discards the outputs collected before
            // it.
            FreeOutputMap(&result);
            return result;
        }
        result.emplace(entry.first, std::move(copies));
    }
    return result;
}

int GraphExecution::ResizeInputTensors(const std::vector<Tensor*>& inputs) {
    if (inputs.size() != inputTensors_.size()) {
        QXLOGE("input num %zu != model input num %zu", inputs.size(), inputTensors_.size());
        return kInputMismatch;
    }
    // Null entries are looked for before any shape changes, so this error leaves the graph as it
    // was.
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (inputs[i] == nullptr) {
            QXLOGE("input tensor is null!");
            return kInputMismatch;
        }
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
        inputTensors_[i]->SetDims(inputs[i]->GetDims());
        // The size depends on the new dimensions, so the test can only follow SetDims. If it fails
        // for input 1, inputs 0 and 1 already have new shapes, which Resize then puts back.
        if (!inputTensors_[i]->FitsAllocation()) {
            QXLOGE("input %zu of %zu bytes is above the allocation limit", i, inputTensors_[i]->GetDataSize());
            return kInvalidArgument;
        }
    }
    return 0;
}

// Walks the graph in the same order as Run, so a node infers its shape after its producers have
// theirs, and ReSize follows with the new shapes known.
int GraphExecution::ResizeGraph(const std::vector<Tensor*>& inputs) {
    int ret = ResizeInputTensors(inputs);
    if (ret != 0) {
        return ret;
    }
    for (Tensor* t : outputTensors_) {
        t->FreeData();
    }
    // Data sized for the old shapes must not survive into a run with the new
    // ones (outputs of terminal nodes keep theirs between runs).
    graph_->FreeAllTensors();
    while (!readyQue_.empty()) {
        Node* node = readyQue_.front();
        readyQue_.pop_front();
        ret = node->InferShape();
        if (ret != 0) {
            QXLOGE("node (%s) InferShape failed. ret:%d", node->ID().c_str(), ret);
            return ret;
        }
        ret = node->ReSize();
        if (ret != 0) {
            QXLOGE("node (%s) ReSize failed. ret:%d", node->ID().c_str(), ret);
            return ret;
        }
        ret = ReleaseConsumers(node);
        if (ret != 0) {
            return ret;
        }
    }
    return 0;
}

// Applies new input shapes and tries to restore the old ones when a step fails.
int GraphExecution::Resize(const std::vector<Tensor*>& inputs) {
    if (inputs.empty()) {
        QXLOGE("input is empty");
        return kFailed;
    }
    if (readyQue_.empty()) {
        QXLOGE("readyQue is empty");
        return kFailed;
    }
    std::vector<std::unique_ptr<Tensor>> kept;
    std::vector<Tensor*> keptPtrs;
    for (Tensor* t : inputTensors_) {
        // Holds only type, shape and format, which is enough to serve as input for the second
        // ResizeGraph call.
        kept.push_back(std::make_unique<Tensor>(t->GetDataType(), t->GetDims(), t->GetFormat(), nullptr));
        keptPtrs.push_back(kept.back().get());
    }
    // Copied before the walk, because ResizeGraph uses up the members.
    const std::deque<Node*> queue = readyQue_;
    const auto waiting = depends_;
    const int ret = ResizeGraph(inputs);
    if (ret != 0) {
        // Back to the previous shapes, walking the graph again from the start.
        readyQue_ = queue;
        depends_ = waiting;
        // The caller gets the error of the first attempt; the result of this second walk is not
        // reported.
        ResizeGraph(keptPtrs);
    }
    return ret;
}

}  // namespace tessaloom::predict
