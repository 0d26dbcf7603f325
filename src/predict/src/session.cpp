/*
 * Builds an inference session from model bytes and guards its use by one caller at a time.
 * CreateSession copies the bytes and calls Init, which sets up the context, the thread pool, the
 * graph and then the executor, each step relying on the ones before. Runs, resizes and tensor
 * queries take the _busy flag through TakeBusy and give it back through BusyGuard; an overlapping
 * call is refused at once instead of waiting. Exceptions from the layers below are logged; the
 * creation and init paths turn them into a null session or an error code, while the other calls
 * throw a plain std::exception.
 */
#include "predict/src/session.h"

#include <exception>
#include <stdexcept>

#include "predict/common/log.h"
#include "predict/src/runtime/runtime_api.h"

namespace tessaloom::predict {

namespace {

Context& ConfigContext() {
    static Context ctx;
    return ctx;
}

// Set by the first ConfigEnv call and not cleared again, so later calls change nothing.
std::atomic<bool> gIsConfig{false};

// Clears the busy flag on every way out of a call that took it.
class BusyGuard {
public:
    explicit BusyGuard(std::atomic<bool>& flag) : flag_(flag) {}
    // The release store pairs with the acquire in TakeBusy, so the next caller sees everything
    // this call wrote to the session.
    ~BusyGuard() { flag_.store(false, std::memory_order_release); }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    std::atomic<bool>& flag_;
};

}  // namespace

Session::Session() = default;

Session::~Session() {
    // The executor was built from raw pointers to the graph and the context, so it goes first.
    // _modelBuf is a member and outlives this body, so the model bytes are still there while the
    // graph is destroyed.
    delete _executor;
    delete _graph;
    delete _ctx;
}

bool Session::TakeBusy() {
    bool expected = false;
    // Exactly one caller can turn false into true. A caller that gets true back must construct a
    // BusyGuard, or the session stays busy for good.
    if (!_busy.compare_exchange_strong(expected, true, std::memory_order_acquire)) {
        QXLOGE("Not support multithreading.");
        return false;
    }
    return true;
}

std::shared_ptr<Session> CreateSession(const char* graphBuf, uint64_t size, const Context& ctx) {
    if (graphBuf == nullptr) {
        QXLOGE("the graphBuf is nullptr");
        return nullptr;
    }
    // Accepts 1 up to 2^31 - 1 bytes, the range of a signed 32-bit length.
    if (size < 1 || size > 2147483647ULL) {
        QXLOGE("the size is invalid");
        return nullptr;
    }
    try {
        std::shared_ptr<Session> session(new Session());
        // Init reads from the session's own copy, so the caller may release graphBuf as soon as
        // this function returns.
        session->_modelBuf.assign(graphBuf, graphBuf + size);
        const int ret = session->Init(session->_modelBuf.data(), static_cast<size_t>(size), ctx);
        if (ret != 0) {
            QXLOGE("Init session failed.");
            // Dropping the shared_ptr here destroys the half-built session; members Init did not
            // reach are still null, and deleting those does nothing.
            return nullptr;
        }
        return session;
    } catch (const std::exception& e) {
        QXLOGE("Exception catched when create session, exception: %s !!!", e.what());
        return nullptr;
    }
}

int Session::Init(const char* graphBuf, size_t size, const Context& ctx) {
    try {
        _ctx = new InnerContext(ctx);
        // Only ids 0 to 3 are accepted, and the check comes before the id reaches
        // ConfigThreadPool.
        if (_ctx->contextId < 0 || _ctx->contextId > 3) {
            QXLOGE("contextId of context is %d, not invalid", _ctx->contextId);
            return kInvalidArgument;
        }
        ConfigThreadPool(_ctx->contextId, _ctx->cpuBindMode, _ctx->threadNum);
        // Overrides whatever device type the caller's context carried, before the graph is created
        // with it.
        _ctx->deviceCtx.type = DT_CPU;
        _graph = Graph::CreateFromBuf(graphBuf, size, _ctx);
        if (_graph == nullptr) {
            QXLOGE("Graph create from buf failed.");
            return kInvalidArgument;
        }
        const int ret = InitExecutor();
        if (ret != 0) {
            QXLOGE("Init Executor failed");
            return ret;
        }
        return 0;
    } catch (const std::exception& e) {
        QXLOGE("Exception catched when init session, exception: %s !!!", e.what());
        return kFailed;
    }
}

int Session::InitExecutor() {
    try {
        delete _executor;
        // Nulled before the new executor is built: if the constructor throws, the member must not
        // keep pointing at the deleted one, which the destructor would delete again.
        _executor = nullptr;
        if (_graph == nullptr) {
            QXLOGE("the graph is nullptr");
            return kFailed;
        }
        _executor = new GraphExecution(_graph, _ctx);
        return 0;
    } catch (const std::exception& e) {
        QXLOGE("Exception catched when init executor, exception: %s !!!", e.what());
        return kFailed;
    }
}

int Session::Run(const std::vector<Tensor*>& inputs) {
    if (!TakeBusy()) {
        return kSessionBusy;
    }
    int ret = 0;
    try {
        // The guard lives inside the try block, so the flag is cleared before the catch handler
        // runs and before the result is checked below. Early returns clear it as well.
        BusyGuard guard(_busy);
        // The flag starts out true, and while it is true each run replaces the executor, so
        // nothing may keep a pointer to the executor across runs.
        if (_reinitExecutor) {
            ret = InitExecutor();
            if (ret != 0) {
                QXLOGE("Init Executor failed");
                return ret;
            }
        }
        if (_executor == nullptr) {
            QXLOGE("_executor is null");
            return kFailed;
        }
        ret = _executor->Run(inputs);
    } catch (const std::exception& e) {
        QXLOGE("Exception catched when run session, exception: %s !!!", e.what());
        // The caller receives a bare std::exception; the original message survives only in the
        // log.
        throw std::exception();
    }
    if (ret != 0) {
        QXLOGE("Run error, ret %d", ret);
        return ret;
    }
    return 0;
}

// Follows the same steps as Run, but hands both callbacks to the executor along with the inputs.
int Session::RunWithCallback(const std::vector<Tensor*>& inputs, const NodeCallBack& before,
                             const NodeCallBack& after) {
    if (!TakeBusy()) {
        return kSessionBusy;
    }
    int ret = 0;
    try {
        BusyGuard guard(_busy);
        if (_reinitExecutor) {
            ret = InitExecutor();
            if (ret != 0) {
                QXLOGE("Init Executor failed");
                return ret;
            }
        }
        if (_executor == nullptr) {
            QXLOGE("_executor is null");
            return kFailed;
        }
        ret = _executor->Run(inputs, before, after);
    } catch (const std::exception& e) {
        QXLOGE("Exception catched when run session with callback, exception: %s !!!", e.what());
        throw std::exception();
    }
    if (ret != 0) {
        QXLOGE("Run error, ret %d", ret);
        return ret;
    }
    return 0;
}

int Session::Resize(const std::vector<Tensor*>& inputs) {
    // These checks come before TakeBusy, so a rejected call never touches the flag. An empty input
    // list is an invalid argument, not a request to keep the current shapes.
    if (_graph == nullptr || inputs.empty() || _ctx == nullptr) {
        QXLOGE("inputs is null");
        return kInvalidArgument;
    }
    if (_ctx->deviceCtx.type == DT_NPU) {
        QXLOGE("the npu device does not support resize input shape");
        return kFailed;
    }
    if (!TakeBusy()) {
        return kSessionBusy;
    }
    int ret = 0;
    try {
        BusyGuard guard(_busy);
        // Works on the session's graph through a temporary executor; _executor itself is neither
        // used nor replaced.
        GraphExecution executor(_graph, _ctx);
        ret = executor.Resize(inputs);
    } catch (const std::exception& e) {
        QXLOGE("Exception catched when do resize, exception: %s !!!", e.what());
        throw std::exception();
    }
    if (ret != 0) {
        QXLOGE("session resize error, ret %d", ret);
        return ret;
    }
    return 0;
}

// An empty list can mean no executor, a busy session or a model without inputs; the first two are
// told apart only by the log.
std::vector<Tensor*> Session::GetInput() {
    if (_executor == nullptr) {
        QXLOGE("graph's executor is nullptr.");
        return {};
    }
    if (!TakeBusy()) {
        return {};
    }
    try {
        BusyGuard guard(_busy);
        return _executor->GetInput();
    } catch (const std::exception& e) {
        QXLOGE("Exception catched when get input, exception: %s !!!", e.what());
        throw std::exception();
    }
}

std::vector<Tensor*> Session::GetOutput(const std::string& nodeName) {
    if (_executor == nullptr) {
        QXLOGE("graph's executor is nullptr.");
        return {};
    }
    if (!TakeBusy()) {
        return {};
    }
    try {
        BusyGuard guard(_busy);
        std::vector<Tensor*> outputs = _executor->GetOutput(nodeName);
        // An empty result is logged as information, not as an error, and still returned to the
        // caller.
        if (outputs.empty()) {
            QXLOGI("output is empty.");
        }
        return outputs;
    } catch (const std::exception& e) {
        QXLOGE("Exception catched when get output, exception: %s !!!", e.what());
        throw std::exception();
    }
}

// Like GetOutput, but for the whole map from name to tensors; a missing executor or a busy session
// gives an empty map.
std::map<std::string, std::vector<Tensor*>> Session::GetAllOutput() {
    if (_executor == nullptr) {
        QXLOGE("graph's executor is nullptr.");
        return {};
    }
    if (!TakeBusy()) {
        return {};
    }
    try {
        BusyGuard guard(_busy);
        auto outputs = _executor->GetAllOutput();
        if (outputs.empty()) {
            QXLOGI("outputs is empty.");
        }
        return outputs;
    } catch (const std::exception& e) {
        QXLOGE("Exception catched when get all output, exception: %s !!!", e.what());
        throw std::exception();
    }
}

void Session::BindThread(bool ifBind) {
    try {
        // A bind mode of 0 makes this a no-op, as does a session without a context. The busy flag
        // is not taken, so this call is not refused while a run is in progress.
        if (_ctx != nullptr && _ctx->cpuBindMode != 0) {
            DoAllThreadBind(_ctx->contextId, ifBind, _ctx->cpuBindMode);
        }
    } catch (const std::exception& e) {
        QXLOGE("Exception catched when bind thread, exception: %s !!!", e.what());
        throw std::exception();
    }
}

void ConfigEnv(const Context& ctx) {
    try {
        bool expected = false;
        // The exchange lets a single thread through even when several call at once; the settings
        // of the first caller win.
        if (gIsConfig.compare_exchange_strong(expected, true)) {
            Context& config = ConfigContext();
            config.cpuBindMode = ctx.cpuBindMode;
            config.threadNum = ctx.threadNum;
            ConfigThreadPool(ctx.contextId, config.cpuBindMode, config.threadNum);
        }
    } catch (const std::exception& e) {
        QXLOGE("Exception catched when config env, exception: %s !!!", e.what());
        throw std::exception();
    }
}

}  // namespace tessaloom::predict
