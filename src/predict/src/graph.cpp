/*
 * Turns a serialized model into linked operator nodes and works out which of them can run first.
 * Graph::CreateFromBuf drives it: the buffer is verified, each sub-graph builds its nodes, edges
 * and tensors, and the combined producer lists are split into a ready queue and a map of waiting
 * nodes, which the executor copies. Verification has to come first, because the later steps follow
 * offsets in the buffer without checking them. Sub-graphs own their nodes and tensors; the ready
 * queue and the waiting map only borrow pointers. Build failures travel upwards as negative codes
 * until CreateFromBuf turns them into a null pointer.
 */
#include "predict/src/graph.h"

#include <cstdint>
#include <unordered_set>

#include "flatbuffers/flatbuffers.h"
#include "predict/common/log.h"

namespace tessaloom::predict {

namespace {

using OpDefs = flatbuffers::Vector<flatbuffers::Offset<OpDef>>;

// Gives log messages a printable text: a missing operator or name becomes an empty string, since a
// null pointer must not reach %s.
const char* NameOf(const OpDef* def) {
    return def != nullptr && def->name() != nullptr ? def->name()->c_str() : "";
}

}  // namespace

// Each stage runs only if the one before it passed, because it relies on what that one proved: the
// size allows reading the root offset, the offset allows starting the verifier, and the verifier
// allows walking the sub-graphs.
bool VerifyModelBuffer(const uint8_t* buf, size_t size) {
    if (buf == nullptr) {
        QXLOGE("the input buffer is nullptr");
        return false;
    }
    // The verifier asserts on buffers of 2 GiB - 1 and more.
    bool valid = size >= 5 && size < FLATBUFFERS_MAX_BUFFER_SIZE;
    if (valid) {
        // The root offset fills the first four bytes, so the size test must precede this read. The
        // offset has to be positive as a signed number and point inside the buffer: with 100
        // bytes, 1 to 99 pass, while 0, 100 and 0x80000000 are refused.
        const uint32_t rootOffset = flatbuffers::ReadScalar<uint32_t>(buf);
        const auto signedOffset = static_cast<int32_t>(rootOffset);
        valid = signedOffset >= 1 && static_cast<uint64_t>(rootOffset) <= size - 1;
    }
    if (valid) {
        // The null identifier passed to VerifyBuffer means that no file identifier is compared.
        flatbuffers::Verifier verifier(buf, size, 64, 1000000, true);
        valid = verifier.VerifyBuffer<GraphDef>(nullptr);
    }
    if (valid) {
        // The generated union verifier accepts unknown types; the format has
        // none above the last operator type.
        const GraphDef* graph = flatbuffers::GetRoot<GraphDef>(buf);
        if (graph->subgraphs() != nullptr) {
            for (const SubGraphDef* sub : *graph->subgraphs()) {
                if (sub->nodes() == nullptr) {
                    continue;
                }
                for (const OpDef* op : *sub->nodes()) {
                    if (op->attr_type() > OpT_MAX) {
                        valid = false;
                        // Leaves only the inner loop; later sub-graphs are still scanned, but
                        // valid is not set back to true.
                        break;
                    }
                }
            }
        }
    }
    if (!valid) {
        QXLOGE("the buffer is invalid and fail to create graph");
    }
    return valid;
}

// ---- OpGraph ---------------------------------------------------------------

template <typename NodeT>
NodeT* OpGraph<NodeT>::AddNode(const std::string& name) {
    // A known name returns the existing node, so an edge may name a consumer before its own turn
    // comes. Such a consumer enters nodeOrder at that moment: with operators A, B, C and an edge
    // from A to C, the order becomes A, C, B.
    auto it = nodeMap.find(name);
    if (it != nodeMap.end()) {
        return it->second;
    }
    auto* node = new NodeT(name);
    nodeMap.emplace(name, node);
    nodeOrder.push_back(node);
    return node;
}

// Records the edge at both ends. The producer side tells a finished node whom to release, and the
// consumer side supplies the list of producers to wait for. Endpoints that do not exist yet are
// created.
template <typename NodeT>
int OpGraph<NodeT>::AddEdge(const std::string& srcName, const std::string& dstName) {
    NodeT* src = AddNode(srcName);
    if (src == nullptr) {
        QXLOGE("add srcNode failed");
        return -1;
    }
    NodeT* dst = AddNode(dstName);
    if (dst == nullptr) {
        QXLOGE("add dstNode failed");
        return -1;
    }
    src->AddOutEdge(dst);
    dst->AddInEdge(src);
    return 0;
}

// Works in three passes: check every operator, collect the consumers of each tensor, then create
// nodes and edges. The consumers are collected beforehand because an operator may be listed ahead
// of the one that produces its input. Returns -2 when the node list or an input list is missing
// and -1 for the other failures.
template <typename NodeT>
int OpGraph<NodeT>::Build(const SubGraphDef* subGraphDef) {
    if (subGraphDef == nullptr) {
        QXLOGE("subGraphDef is nullptr");
        return -1;
    }
    const OpDefs* nodes = subGraphDef->nodes();
    if (nodes == nullptr) {
        return -2;
    }
    if (nodes->size() > kMaxOpCount) {
        QXLOGE("opCount(%u) bigger than maxOpCount(%u)", nodes->size(), kMaxOpCount);
        return -1;
    }
    // Every operator needs a unique name and both index lists: names key the
    // nodes and the edges.
    std::unordered_set<std::string> names;
    for (const OpDef* def : *nodes) {
        if (def->name() == nullptr) {
            QXLOGE("an operator has no name");
            return -1;
        }
        // Both lists are proved present here; the passes below and CheckTensorUse dereference them
        // without asking again.
        if (def->input_index() == nullptr) {
            QXLOGE("inputIndex is nullptr.");
            return -2;
        }
        if (def->output_index() == nullptr) {
            QXLOGE("operator %s has no output index list", def->name()->c_str());
            return -1;
        }
        // AddNode would hand both operators the same node, merging their edges, so a repeated name
        // has to be refused before any node exists.
        if (!names.insert(def->name()->str()).second) {
            QXLOGE("operator name %s is used twice", def->name()->c_str());
            return -1;
        }
    }
    // Consumers of each tensor in model order, each operator once.
    std::unordered_map<uint32_t, std::vector<const OpDef*>> consumers;
    for (const OpDef* def : *nodes) {
        std::unordered_set<uint32_t> seen;
        for (uint32_t t : *def->input_index()) {
            // An operator such as x * x lists one tensor twice but needs a single entry, otherwise
            // its producer would add the same edge twice.
            if (seen.insert(t).second) {
                consumers[t].push_back(def);
            }
        }
    }
    for (const OpDef* def : *nodes) {
        if (AddNode(def->name()->str()) == nullptr) {
            QXLOGE("add srcNode failed,name %s", NameOf(def));
            return -1;
        }
        for (uint32_t t : *def->output_index()) {
            // A tensor without consumers adds no edge; an operator whose outputs all end this way
            // stays terminal and is offered by InitOutputsMap. An operator reading its own output
            // gets an edge to itself, which the cycle check in Graph::Build rejects.
            auto it = consumers.find(t);
            if (it == consumers.end()) {
                continue;
            }
            for (const OpDef* dst : it->second) {
                const int ret = AddEdge(def->name()->str(), dst->name()->str());
                if (ret != 0) {
                    QXLOGE("%s add edge failed. ret:%d", NameOf(def), ret);
                    return -1;
                }
            }
        }
    }
    return 0;
}

// The member bodies are in this source file, so the instantiation for Node has to be emitted here
// for other sources to link against.
template class OpGraph<Node>;

// ---- SubGraph --------------------------------------------------------------

SubGraph::~SubGraph() {
    for (auto& entry : nodeMap) {
        delete entry.second;
    }
    // The base destructor runs next and deletes whatever nodeMap still holds; emptying the map
    // keeps the nodes from being deleted twice.
    nodeMap.clear();
    nodeOrder.clear();
    for (Tensor* tensor : allTensors) {
        delete tensor;
    }
    allTensors.clear();
}

// Returns a sub-graph that the caller must delete, or null when any build step fails; a half-built
// one is destroyed here with the nodes and tensors it had collected. The flag first marks the
// sub-graph whose inputs the caller binds.
SubGraph* SubGraph::CreateSubGraph(const SubGraphDef* subGraphDef, const InnerContext* ctx, bool first) {
    auto* subGraph = new SubGraph();
    const int ret = subGraph->Build(subGraphDef, ctx, first);
    if (ret != 0) {
        QXLOGE("subGraph Build fail: %d", ret);
        delete subGraph;
        return nullptr;
    }
    return subGraph;
}

// The order of the steps matters. Tensors must exist before their use is checked, indices must be
// checked before nodes receive tensors through them, and the outputs map needs the edges from the
// base build as well as the type names set by ConverterNodes. The first failing step ends the
// build and its code is returned.
int SubGraph::Build(const SubGraphDef* subGraphDef, const InnerContext* ctx, bool first) {
    if (subGraphDef == nullptr) {
        QXLOGE("subGraph is null");
        return -2;
    }
    int ret = OpGraph<Node>::Build(subGraphDef);
    if (ret != 0) {
        QXLOGE("OpGraph Build fail: %d", ret);
        return ret;
    }
    if (subGraphDef->input_index() == nullptr) {
        QXLOGE("param is null");
        QXLOGE("ConverterInputIndex fail: %d", -1);
        return -1;
    }
    inputIndex.assign(subGraphDef->input_index()->begin(), subGraphDef->input_index()->end());
    QXLOGD("converter inputIndex succ");
    if (subGraphDef->output_index() == nullptr) {
        QXLOGE("param is null");
        QXLOGE("ConverterOutputIndex fail: %d", -1);
        return -1;
    }
    outputIndex.assign(subGraphDef->output_index()->begin(), subGraphDef->output_index()->end());
    QXLOGD("converter outputIndex succ");
    ret = ConverterAllTensor(subGraphDef->all_tensors());
    if (ret != 0) {
        QXLOGE("ConverterAllTensor fail: %d", ret);
        return ret;
    }
    QXLOGD("converter AllTensor succ");
    ret = CheckTensorUse(subGraphDef, first);
    if (ret != 0) {
        return ret;
    }
    ret = ConverterNodes(subGraphDef->nodes(), ctx);
    if (ret != 0) {
        QXLOGE("ConverterNodes fail: %d", ret);
        return ret;
    }
    QXLOGD("converter nodes succ");
    ret = InitOutputsMap();
    if (ret != 0) {
        QXLOGE("InitOutputsMap fail: %d", ret);
        return ret;
    }
    QXLOGD("init outputs map succ");
    if (subGraphDef->name() != nullptr) {
        name = subGraphDef->name()->str();
    }
    QXLOGD("build graph succ %s", name.c_str());
    return 0;
}

// Gathers every possible source of data first and checks the readers last. Index lists are
// compared with the tensor count before they are used as subscripts, which lets GetInputs and
// GetOutputs index allTensors directly.
int SubGraph::CheckTensorUse(const SubGraphDef* subGraphDef, bool first) const {
    const size_t count = allTensors.size();
    for (uint32_t index : inputIndex) {
        if (index >= count) {
            QXLOGE("input index %u out of %zu tensors", index, count);
            return -1;
        }
    }
    for (uint32_t index : outputIndex) {
        if (index >= count) {
            QXLOGE("output index %u out of %zu tensors", index, count);
            return -1;
        }
    }
    // A tensor holds data at run time when it is a constant with data, an
    // input the caller binds (first sub-graph only), or the output of exactly
    // one operator. Nothing else may be read, and no operator may write a
    // tensor whose memory it does not own.
    std::vector<uint8_t> available(count, 0);
    std::vector<uint8_t> boundInput(count, 0);
    for (size_t i = 0; i < count; ++i) {
        const Tensor* t = allTensors[i];
        // A constant that arrived without data is not marked, so an operator reading it is refused
        // further down.
        if (t->RefCount() == kConstRefCount && t->GetData() != nullptr) {
            available[i] = 1;
        }
    }
    for (uint32_t index : inputIndex) {
        // Inputs of later sub-graphs are not bound by the caller. A tensor listed there must hold
        // constant data or be written by an operator of the same sub-graph before anything may
        // read it.
        if (!first) {
            continue;
        }
        if (boundInput[index] != 0) {
            // Two bindings of one tensor would lose one of the caller's buffers.
            QXLOGE("graph input tensor %u is listed twice", index);
            return -1;
        }
        if (allTensors[index]->GetData() != nullptr) {
            // Binding the caller's buffer would drop the constant data.
            QXLOGE("graph input tensor %u holds constant data", index);
            return -1;
        }
        available[index] = 1;
        boundInput[index] = 1;
    }
    // All writes are collected before any read is judged, because the model may list a reader
    // ahead of its producer. Whether such an order can run is left to the cycle check.
    std::vector<uint8_t> produced(count, 0);
    for (const OpDef* def : *subGraphDef->nodes()) {
        for (uint32_t index : *def->output_index()) {
            if (index >= count) {
                QXLOGE("operator %s writes tensor %u of %zu", NameOf(def), index, count);
                return -1;
            }
            // If two operators both write tensor 5, the first sets produced[5] and the second is
            // refused. A bound input is refused as well, since the operator would write into the
            // caller's buffer, and so is a constant.
            if (produced[index] != 0 || boundInput[index] != 0 || allTensors[index]->RefCount() == kConstRefCount) {
                QXLOGE("operator %s writes tensor %u, which has another source", NameOf(def), index);
                return -1;
            }
            produced[index] = 1;
        }
    }
    for (const OpDef* def : *subGraphDef->nodes()) {
        for (uint32_t index : *def->input_index()) {
            if (index >= count) {
                QXLOGE("operator %s reads tensor %u of %zu", NameOf(def), index, count);
                return -1;
            }
            if (available[index] == 0 && produced[index] == 0) {
                QXLOGE("operator %s reads tensor %u, which nothing produces", NameOf(def), index);
                return -1;
            }
        }
    }
    return 0;
}

// Keeps the model's order, so that a tensor index in the model is also the position in allTensors.
// When one conversion fails, those already stored stay in the list and are freed with the
// sub-graph.
int SubGraph::ConverterAllTensor(const flatbuffers::Vector<flatbuffers::Offset<TensorDef>>* srcTensors) {
    if (srcTensors == nullptr) {
        QXLOGE("param is null");
        return -1;
    }
    allTensors.clear();
    allTensors.reserve(srcTensors->size());
    for (const TensorDef* def : *srcTensors) {
        Tensor* tensor = Tensor::CopyFromTensorDef(def);
        if (tensor == nullptr) {
            return -1;
        }
        allTensors.push_back(tensor);
    }
    return 0;
}

// Completes the nodes that the base build created by name: each gets its type, its tensors and its
// operator. The reader counts have to be set on the constants before the first InitOp, because a
// kernel may already release a weight there.
int SubGraph::ConverterNodes(const OpDefs* opDefs, const InnerContext* ctx) {
    if (opDefs == nullptr) {
        QXLOGE("param is null");
        return -1;
    }
    if (opDefs->size() > kMaxOpCount) {
        QXLOGE("opCount(%u) bigger than maxOpCount(%u)", opDefs->size(), kMaxOpCount);
        return -1;
    }
    OpRegistry* registry = OpRegistry::GetInstance();
    registry->RegAllOps();
    // Kernels that keep their own form of a constant weight release its data
    // with the last operator reading it, however many share it.
    std::vector<int32_t> readers(allTensors.size(), 0);
    // The last operator (by position) counted for each tensor: one listing
    // a tensor twice reads it once.
    std::vector<uint32_t> countedBy(allTensors.size(), UINT32_MAX);
    for (uint32_t op = 0; op < opDefs->size(); ++op) {
        const auto* indices = opDefs->Get(op)->input_index();
        if (indices == nullptr) {
            continue;
        }
        for (uint32_t index : *indices) {
            // If operator 3 lists tensor 7 twice, the first pass stores 3 in countedBy[7] and
            // raises the count to 1, and the second finds the 3 and skips. The starting value
            // UINT32_MAX cannot equal a position, as the list is capped at kMaxOpCount.
            if (index < readers.size() && countedBy[index] != op) {
                countedBy[index] = op;
                ++readers[index];
            }
        }
    }
    for (size_t i = 0; i < allTensors.size(); ++i) {
        // Only constants carry a reader count; one that no operator reads gets 0.
        if (allTensors[i]->RefCount() == kConstRefCount) {
            allTensors[i]->SetConstantReaders(readers[i]);
        }
    }
    for (const OpDef* def : *opDefs) {
        // NONE stands for an operator with neither a type nor attributes. The name is stored on
        // the node, where InitOutputsMap later compares it to recognise layout conversions.
        const char* typeName = def->attr_type() == OpT_NONE && def->attr() == nullptr
                                   ? "NONE"
                                   : OpTypeName(def->attr_type());
        // The whole name, zero bytes included: the key the node was made under.
        auto it = def->name() != nullptr ? nodeMap.find(def->name()->str()) : nodeMap.end();
        if (it == nodeMap.end()) {
            QXLOGE("get node failed,name %s,type %s", NameOf(def), typeName);
            return -2;
        }
        Node* node = it->second;
        node->set_type(typeName);
        node->SetTensors(def, allTensors);
        const int ret = node->InitOp(*def, ctx);
        if (ret != 0) {
            QXLOGE("node (%s) InitOP failed. ret:%d", node->ID().c_str(), ret);
            return ret;
        }
        QXLOGD("add node succ, id:%s", node->ID().c_str());
    }
    return 0;
}

// Each entry holds its own list of producer pointers, so a caller may shrink the list while
// walking without changing the edges. The nodes themselves still belong to the sub-graph.
std::vector<std::pair<Node*, std::vector<Node*>>> SubGraph::GetDepends() const {
    std::vector<std::pair<Node*, std::vector<Node*>>> result;
    result.reserve(nodeOrder.size());
    for (Node* node : nodeOrder) {
        result.emplace_back(node, node->GetAllInEdges());
    }
    return result;
}

// Collects the outputs of terminal nodes, those without consumers, under the names by which
// callers ask for them. Assert nodes are left out even when they are terminal.
int SubGraph::InitOutputsMap() {
    if (nodeMap.empty()) {
        QXLOGE("nodes are empty");
        return -1;
    }
    for (Node* node : nodeOrder) {
        if (node->OpType() == OpT_Assert || !node->GetAllOutEdges().empty()) {
            continue;
        }
        std::string key = node->ID();
        if (node->Type() == "Nhwc2Nchw" || node->Type() == "Nchw2Nhwc") {
            // A final layout conversion offers its data under the producer's name.
            if (node->GetAllInEdges().empty()) {
                QXLOGE("layout node %s has no producer", node->ID().c_str());
                return -1;
            }
            // If a node conv feeds a final Nhwc2Nchw node, the converted tensors are stored under
            // the ID of conv, and the conversion's own ID does not become a key.
            key = node->GetAllInEdges().front()->ID();
        }
        // An existing key is left alone by emplace: when two terminal nodes share one, the earlier
        // in nodeOrder keeps it.
        outputsMap.emplace(key, node->GetOutputTensors());
    }
    return 0;
}

// ---- Graph -----------------------------------------------------------------

Graph::~Graph() {
    // Deleting the sub-graphs destroys the nodes; the pointers left in the queue and the map are
    // dropped without being followed.
    for (SubGraph* subGraph : subgraphs) {
        delete subGraph;
    }
    subgraphs.clear();
    readyQue.clear();
    depends.clear();
}

// Returns a graph owned by the caller, or null. Passes run only on a graph that was built
// completely, and on either failure the partial graph is deleted together with the sub-graphs it
// already took over.
Graph* Graph::CreateFromBuf(const char* buf, size_t size, const InnerContext* ctx) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(buf);
    if (!VerifyModelBuffer(bytes, size)) {
        return nullptr;
    }
    const GraphDef* graphDef = flatbuffers::GetRoot<GraphDef>(bytes);
    auto* graph = new Graph();
    if (graph->Build(graphDef, ctx) != 0) {
        QXLOGE("build graph fail");
        delete graph;
        return nullptr;
    }
    if (graph->RunPass(graphDef, ctx) != 0) {
        QXLOGE("run pass fail");
        delete graph;
        return nullptr;
    }
    return graph;
}

// A node without producers can run at once and gets no entry in depends; any other node waits
// there with its list. A node is therefore in exactly one of the two containers.
void Graph::SeedReadyQueue(const std::vector<std::pair<Node*, std::vector<Node*>>>& all) {
    for (const auto& entry : all) {
        if (entry.second.empty()) {
            readyQue.push_back(entry.first);
        } else {
            depends.emplace(entry.first, entry.second);
        }
    }
}

// Joins the nodes of all sub-graphs into one ready queue and one waiting map, then proves that a
// walk can reach each of them. Edges are created inside a sub-graph only, so no node waits for a
// node of another one.
int Graph::Build(const GraphDef* graphDef, const InnerContext* ctx) {
    if (graphDef == nullptr) {
        QXLOGE("graphDef is null");
        return -2;
    }
    if (graphDef->subgraphs() == nullptr) {
        return -2;
    }
    if (graphDef->subgraphs()->size() == 0) {
        // Nothing to take inputs from or to offer outputs.
        QXLOGE("graph has no sub-graph");
        return -1;
    }
    std::vector<std::pair<Node*, std::vector<Node*>>> all;
    bool first = true;
    for (const SubGraphDef* subDef : *graphDef->subgraphs()) {
        SubGraph* subGraph = SubGraph::CreateSubGraph(subDef, ctx, first);
        first = false;
        if (subGraph == nullptr) {
            QXLOGE("converter subgraph failed");
            return -1;
        }
        // From here on the destructor frees the sub-graph, even when a later one fails to build.
        subgraphs.push_back(subGraph);
        auto subDepends = subGraph->GetDepends();
        all.insert(all.end(), subDepends.begin(), subDepends.end());
    }
    SeedReadyQueue(all);
    // Every node must become ready; a cycle would leave nodes unrun.
    std::unordered_map<Node*, size_t> waiting;
    // The trial walk counts down separate numbers, because depends must stay intact for the
    // executors that copy it.
    for (const auto& entry : depends) {
        waiting[entry.first] = entry.second.size();
    }
    std::deque<Node*> queue(readyQue.begin(), readyQue.end());
    size_t visited = 0;
    while (!queue.empty()) {
        Node* node = queue.front();
        queue.pop_front();
        ++visited;
        // For edges A to B, A to C, B to D and C to D the counts start at B 1, C 1, D 2. Visiting
        // A queues B and C, B lowers D to 1, and C lowers it to 0 and queues it, so four nodes are
        // visited.
        for (Node* consumer : node->GetAllOutEdges()) {
            auto it = waiting.find(consumer);
            if (it != waiting.end() && --it->second == 0) {
                queue.push_back(consumer);
            }
        }
    }
    // Nodes on a cycle, and those behind it, never reach zero. With A standing alone and B and C
    // feeding each other, only A is visited, and 1 of 3 fails the build.
    if (visited != all.size()) {
        QXLOGE("graph has a cycle: %zu of %zu nodes can run", visited, all.size());
        return -1;
    }
    return 0;
}

// Does nothing without a context or for a device other than the NPU; the dependencies from Build
// then stay in force.
int Graph::RunPass(const GraphDef* graphDef, const InnerContext* ctx) {
    if (ctx == nullptr || ctx->deviceCtx.type != DT_NPU) {
        return 0;
    }
    PassManager manager;
    if (graphDef->subgraphs() == nullptr) {
        return -2;
    }
    // Sub-graph i was built from definition i, so the same index pairs them.
    for (size_t i = 0; i < subgraphs.size() && i < graphDef->subgraphs()->size(); ++i) {
        const int ret = manager.Run(subgraphs[i], graphDef->subgraphs()->Get(static_cast<uint32_t>(i)), ctx);
        if (ret != 0) {
            QXLOGE("run npu pass failed");
            return ret;
        }
    }
    // A pass may change nodes and edges, which would leave the stored dependencies stale. Nodes
    // are found through nodeOrder, so a pass that adds or removes one must keep that list in step.
    RebuildDepends();
    return 0;
}

void Graph::RebuildDepends() {
    // Both containers are emptied first: seeding appends to the queue, and emplace would keep old
    // entries of the map.
    depends.clear();
    readyQue.clear();
    std::vector<std::pair<Node*, std::vector<Node*>>> all;
    for (SubGraph* subGraph : subgraphs) {
        auto subDepends = subGraph->GetDepends();
        all.insert(all.end(), subDepends.begin(), subDepends.end());
    }
    SeedReadyQueue(all);
}

// Follows the order of the first sub-graph's input list, which is the order in which the executor
// matches the caller's tensors. The pointers remain owned by the sub-graph.
std::vector<Tensor*> Graph::GetInputs() const {
    std::vector<Tensor*> inputs;
    if (subgraphs.empty()) {
        return inputs;
    }
    const SubGraph* sub = subgraphs.front();
    for (uint32_t index : sub->inputIndex) {
        inputs.push_back(sub->allTensors[index]);
    }
    return inputs;
}

// Model outputs come from the last sub-graph, whereas inputs come from the first; with a single
// sub-graph both are the same one.
std::vector<Tensor*> Graph::GetOutputs() const {
    std::vector<Tensor*> outputs;
    if (subgraphs.empty()) {
        return outputs;
    }
    const SubGraph* sub = subgraphs.back();
    for (uint32_t index : sub->outputIndex) {
        outputs.push_back(sub->allTensors[index]);
    }
    return outputs;
}

std::map<std::string, std::vector<Tensor*>>& Graph::GetOutputsMap() {
    static std::map<std::string, std::vector<Tensor*>> empty;
    if (subgraphs.empty()) {
        // The static map is handed out as a mutable reference, so anything a caller put into it is
        // removed before it is lent again.
        empty.clear();
        return empty;
    }
    return subgraphs.back()->outputsMap;
}

// Releases the data of ordinary tensors but leaves the tensor objects in place. Tensors marked
// constant are skipped: weights are needed by the next run, and an input bound to the caller's
// buffer carries the same mark.
void Graph::FreeAllTensors() {
    for (SubGraph* subGraph : subgraphs) {
        for (Tensor* tensor : subGraph->allTensors) {
            if (tensor == nullptr || tensor->RefCount() == kConstRefCount) {
                continue;
            }
            tensor->SetRefCount(0);
            tensor->FreeData();
        }
    }
}

PassManager::~PassManager() {
    for (GraphPass* pass : passes) {
        // Passes placed in the list belong to the manager and must have been allocated with new.
        delete pass;
    }
}

int PassManager::Run(SubGraph* subGraph, const SubGraphDef* subGraphDef, const InnerContext* ctx) {
    for (GraphPass* pass : passes) {
        const int ret = pass->Run(subGraph, subGraphDef, ctx);
        // The code -4 does not stop the sequence; any other nonzero code ends it and goes to the
        // caller. An empty list succeeds.
        if (ret != 0 && ret != -4) {
            QXLOGE("Run GraphPass failed");
            return ret;
        }
    }
    return 0;
}

}  // namespace tessaloom::predict
