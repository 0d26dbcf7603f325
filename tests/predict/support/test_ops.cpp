/*
 * Registers a summing operator with scriptable failures and gives tests control over runs that
 * have to overlap. CreateTestSum builds an operator from its definition, Execute logs its name and
 * then follows the mode, and mode 4 parks it on two process-wide flags. A test resets the flags,
 * starts the model on another thread, waits until the operator is inside, does its work and
 * releases it.
 */
#include "predict/support/test_ops.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace tessaloom::predict::test {

namespace {

std::atomic<bool> gBlockedInside{false};
std::atomic<bool> gRelease{false};

class TestSumOp : public OpNC4HW4Base {
public:
    TestSumOp(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* def,
              const InnerContext* ctx)
        : OpNC4HW4Base(inputs, outputs, def, ctx), mode_(def != nullptr ? def->framework_type() : 0) {
        name = def != nullptr && def->name() != nullptr ? def->name()->str() : "";
    }

    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (mode_ == 2) {
            return -1;
        }
        // The limit lets 8 elements pass and fails 9.
        if (mode_ == 5 && !inputs.empty() && inputs[0] != nullptr && inputs[0]->GetElementSize() > 8) {
            return -1;
        }
        return OpBase::InferShape(inputs, outputs);
    }

    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }

    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        // Logged before any check, so a run that fails still shows up.
        TestOpRunLog().push_back(name);
        if (mode_ == 1) {
            return 7;
        }
        if (mode_ == 4) {
            gBlockedInside.store(true);
            while (!gRelease.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        // Models under test may be malformed: read and write only what fits.
        if (outputs.empty() || outputs[0] == nullptr || outputs[0]->GetDataType() != DataType_DT_FLOAT) {
            return -1;
        }
        const int format = mode_ == 3 ? Format_NC4HW4 : -1;
        // Elements each buffer holds once the layout step has run: only 4-D
        // NCHW tensors get a blocked temporary.
        auto held = [this](const Tensor* t) {
            // NC4HW4 pads channels to a multiple of 4, so a 1x3x2x2 tensor takes 16 elements
            // instead of 12.
            const bool converted = mode_ == 3 && t->GetNDim() == 4 && t->GetFormat() == Format_NCHW;
            return converted ? t->GetNC4HW4ElementSize(false) : t->GetElementSize();
        };
        const int64_t count = held(outputs[0]);
        for (Tensor* in : inputs) {
            if (in == nullptr || in->GetDataType() != DataType_DT_FLOAT || in->GetData() == nullptr) {
                return -1;
            }
            if (held(in) < count) {
                return -1;
            }
        }
        if (PreExecute(inputs, outputs, format) != 0) {
            return -1;
        }
        Tensor* out = outputs[0];
        // Data pointers are fetched after PreExecute, so in mode 3 the loop sees the blocked
        // temporaries.
        auto* dst = static_cast<float*>(out->GetData());
        for (int64_t i = 0; i < count; ++i) {
            // The sum starts at 1: inputs 2 and 3 give 6, and no inputs give 1.
            float sum = 1.0f;
            for (Tensor* in : inputs) {
                sum += static_cast<const float*>(in->GetData())[i];
            }
            dst[i] = sum;
        }
        return PostExecute(inputs, outputs, format);
    }

private:
    int mode_;
};

OpBase* CreateTestSum(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                      const InnerContext* ctx, const OpDesc&) {
    auto* op = new TestSumOp(inputs, outputs, &def, ctx);
    // Modes 2 and 5 can fail here; the operator is then freed and the caller gets null, otherwise
    // the caller receives the raw pointer.
    if (op->InferShape(inputs, outputs) != 0 || op->Init(inputs, outputs) != 0) {
        delete op;
        return nullptr;
    }
    return op;
}

}  // namespace

void RegisterTestOp() {
    OpRegistry::GetInstance()->RegAllOps();
    OpRegistry::GetInstance()->RegOp(CPU, kTestOpType, CreateTestSum);
}

// Returns once a mode 4 operator has entered Execute; there is no time limit.
void WaitUntilBlockedOpRuns() {
    while (!gBlockedInside.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void ReleaseBlockedOps() { gRelease.store(true); }

// Call this when no operator is waiting: clearing gRelease too early would leave one looping.
// Without the reset, the next mode 4 operator would pass straight through.
void ResetBlockedOps() {
    gBlockedInside.store(false);
    gRelease.store(false);
}

std::vector<std::string>& TestOpRunLog() {
    static std::vector<std::string> log;
    return log;
}

}  // namespace tessaloom::predict::test
