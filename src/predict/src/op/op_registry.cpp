/*
 * Keeps the table from architecture and operator type to creator function, and builds operators
 * through it. Registrars are collected first by AddOpSet; RegAllOps then runs them once through
 * registerOps, so a set added after that run is not called. GetOp answers null for a key that has
 * no creator.
 */
#include "predict/src/op/op_registry.h"

#include "predict/common/log.h"

namespace tessaloom::predict {

OpRegistry* OpRegistry::GetInstance() {
    static OpRegistry registry;
    return &registry;
}

OpRegistry::~OpRegistry() = default;

OpCreator OpRegistry::GetOpCreator(const OpDesc& desc) {
    auto it = creators_.find(desc);
    return it == creators_.end() ? nullptr : it->second;
}

// A second registration under the same key replaces the first.
void OpRegistry::RegOp(OpDesc desc, OpCreator creator) { creators_[desc] = creator; }

void OpRegistry::RegOp(OP_ARCH arch, OpT type, OpCreator creator) { RegOp(OpDesc{arch, type}, creator); }

int OpRegistry::Merge(const std::unordered_map<OpDesc, OpCreator, OpDescHash>&) { return 0; }

void OpRegistry::RegAllOps() { std::call_once(once_, registerOps); }

std::vector<OpRegistry::OpSetRegistrar>& OpRegistry::OpSets() {
    // A function-local static exists from its first use, so AddOpSet works during static
    // initialization in whatever order the sources are initialized.
    static std::vector<OpSetRegistrar> sets;
    return sets;
}

bool OpRegistry::AddOpSet(OpSetRegistrar registrar) {
    if (registrar == nullptr) {
        return false;
    }
    OpSets().push_back(registrar);
    return true;
}

void registerOps() {
    _kCPUOpT_Nchw2Nhwc();
    _kCPUOpT_Nhwc2Nchw();
    for (OpRegistry::OpSetRegistrar registrar : OpRegistry::OpSets()) {
        registrar();
    }
}

OpFactory* OpFactory::GetInstance() {
    static OpFactory factory;
    return &factory;
}

OpBase* OpFactory::GetOp(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                         const OpDef& opDef, const InnerContext* ctx, const OpDesc& desc) {
    OpCreator creator = OpRegistry::GetInstance()->GetOpCreator(desc);
    if (creator == nullptr) {
        return nullptr;
    }
    return creator(inputs, outputs, opDef, ctx, desc);
}

}  // namespace tessaloom::predict
