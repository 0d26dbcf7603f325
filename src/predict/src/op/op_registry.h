#pragma once
// Operators are made by creator functions registered under {architecture,
// operator type}. The registry is filled once, at the first graph build:
// registerOps registers the runtime's own operators and then runs every
// operator set that an operator library added (TESSALOOM_PREDICT_OP_SET).

#include <cstdint>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "predict/src/op/op_base.h"

namespace tessaloom::predict {

enum OP_ARCH : int32_t {
    CPU = 0,
    NPU = 2,
};

struct OpDesc {
    OP_ARCH arch = CPU;
    OpT type = OpT_NONE;

    bool operator<(const OpDesc& other) const {
        return arch != other.arch ? arch < other.arch : type < other.type;
    }
    bool operator==(const OpDesc& other) const { return arch == other.arch && type == other.type; }
};

struct OpDescHash {
    size_t operator()(const OpDesc& desc) const {
        return (static_cast<size_t>(desc.arch) << 8) ^ static_cast<size_t>(desc.type);
    }
};

// Constructs the operator, runs InferShape and Init; null on failure (after
// logging which step failed). The caller owns the result.
using OpCreator = OpBase* (*)(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                               const OpDef& opDef, const InnerContext* ctx, const OpDesc& desc);

class OpRegistry {
public:
    static OpRegistry* GetInstance();

    virtual ~OpRegistry();
    virtual OpCreator GetOpCreator(const OpDesc& desc);

    void RegOp(OpDesc desc, OpCreator creator);
    void RegOp(OP_ARCH arch, OpT type, OpCreator creator);
    const std::map<OpDesc, OpCreator>& GetOpCreators() const { return creators_; }
    int Merge(const std::unordered_map<OpDesc, OpCreator, OpDescHash>& newCreators);
    // Runs registerOps once per process.
    void RegAllOps();

    // An operator library's registration function, run by registerOps.
    using OpSetRegistrar = void (*)();
    static bool AddOpSet(OpSetRegistrar registrar);
    static std::vector<OpSetRegistrar>& OpSets();

private:
    OpRegistry() = default;

    std::map<OpDesc, OpCreator> creators_;
    std::once_flag once_;
};

// Registers every operator the linked libraries provide.
void registerOps();

class OpFactory {
public:
    static OpFactory* GetInstance();
    virtual ~OpFactory() = default;

    // The creator's operator, or null when no creator is registered or it failed.
    OpBase* GetOp(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                  const InnerContext* ctx, const OpDesc& desc);
};

// The runtime's own operators.
void _kCPUOpT_Nchw2Nhwc();
void _kCPUOpT_Nhwc2Nchw();

}  // namespace tessaloom::predict

// An operator library declares its registration function with this macro in
// one of its sources, e.g. TESSALOOM_PREDICT_OP_SET(ShapeOps, RegisterShapeOps),
// and links with "-u TessaloomPredictOpSet_ShapeOps" (cmake:
// zov_predict_op_set) so that the static library keeps that object.
#define TESSALOOM_PREDICT_OP_SET(tag, registrar)                                                   \
    extern "C" int TessaloomPredictOpSet_##tag;                                                  \
    int TessaloomPredictOpSet_##tag = ::tessaloom::predict::OpRegistry::AddOpSet(&(registrar)) ? 1 : 0
