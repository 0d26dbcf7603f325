#pragma once
// A loaded model ready to run: the public face of the inference runtime.
// One calling thread at a time; an overlapping call is refused with -103.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "predict/common/return_code.h"
#include "predict/src/context.h"
#include "predict/src/graph_execution.h"
#include "predict/src/tensor.h"

namespace tessaloom::predict {

class Session;
std::shared_ptr<Session> CreateSession(const char* graphBuf, uint64_t size, const Context& ctx);

class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    int Init(const char* graphBuf, size_t size, const Context& ctx);
    int InitExecutor();

    // 0, -103 when busy, or the failure code of the run.
    int Run(const std::vector<Tensor*>& inputs);
    int RunWithCallback(const std::vector<Tensor*>& inputs, const NodeCallBack& before, const NodeCallBack& after);
    int Resize(const std::vector<Tensor*>& inputs);

    // New tensors the caller deletes; inputs come without data, outputs own theirs.
    std::vector<Tensor*> GetInput();
    std::vector<Tensor*> GetOutput(const std::string& nodeName);
    std::map<std::string, std::vector<Tensor*>> GetAllOutput();

    void BindThread(bool ifBind);

private:
    friend std::shared_ptr<Session> CreateSession(const char* graphBuf, uint64_t size, const Context& ctx);
    bool TakeBusy();

    InnerContext* _ctx = nullptr;
    Graph* _graph = nullptr;
    GraphExecution* _executor = nullptr;
    bool _reinitExecutor = true;
    std::atomic<bool> _busy{false};
    std::vector<char> _modelBuf;
};

// A session over a copy of the model bytes, or empty after logging why.
std::shared_ptr<Session> CreateSession(const char* graphBuf, uint64_t size, const Context& ctx);

// One-time pool configuration of the process from a context.
void ConfigEnv(const Context& ctx);

}  // namespace tessaloom::predict
