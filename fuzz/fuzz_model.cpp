// Model files into the inference runtime: session creation from any bytes,
// then one run on zero-filled inputs, a resize of the inputs to shapes
// taken from the input, and another run. Any outcome but a crash, a hang,
// a leak or undefined behaviour is fine: a bad model is an error code.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "predict/src/context.h"
#include "predict/src/session.h"
#include "predict/src/tensor.h"

using tessaloom::predict::Context;
using tessaloom::predict::CreateSession;
using tessaloom::predict::Session;
using tessaloom::predict::Tensor;

namespace {

// Runs once on zero inputs (none above 1 MB) and frees every output.
void runOnce(Session& session) {
    std::vector<Tensor*> inputs = session.GetInput();
    std::vector<std::unique_ptr<char[]>> buffers;
    bool runnable = !inputs.empty();
    for (Tensor* t : inputs) {
        const std::size_t size = t->GetDataSize();
        if (size > (std::size_t{1} << 20)) {
            runnable = false;
            continue;
        }
        buffers.emplace_back(new char[size + 1]());
        t->SetData(buffers.back().get());
    }
    if (runnable) {
        session.Run(inputs);
        for (auto& entry : session.GetAllOutput())
            for (Tensor* t : entry.second) delete t;
    }
    for (Tensor* t : inputs) {
        t->SetData(nullptr);
        delete t;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The runtime reports refusals on standard output.
    static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    // The last 8 bytes choose the new input shapes; the rest is the model.
    if (size < 8) return 0;
    FuzzedDataProvider shapes(data + size - 8, 8);
    // As the code-region detector makes its sessions: one thread, no binding.
    Context ctx;
    ctx.threadNum = 1;
    ctx.cpuBindMode = 0;
    std::shared_ptr<Session> session = CreateSession(reinterpret_cast<const char*>(data), size - 8, ctx);
    if (!session) return 0;
    runOnce(*session);
    std::vector<Tensor*> resized = session->GetInput();
    for (Tensor* t : resized) {
        std::vector<int64_t> dims = t->GetDims();
        if (!dims.empty()) dims[shapes.ConsumeIntegralInRange<std::size_t>(0, dims.size() - 1)] =
            shapes.ConsumeIntegralInRange<int64_t>(0, 8);
        t->SetDims(dims);
    }
    if (!resized.empty() && session->Resize(resized) == 0) runOnce(*session);
    for (Tensor* t : resized) delete t;
    return 0;
}
