/*
 * Converts a tensor element by element for four pairs of source and destination types. The pair
 * comes from the node's attribute, not from the input tensor. InferShape copies the input's shape
 * and format and gives the output the destination type; Execute relies on that type being set,
 * checks the pair, the widths and the element count, and then runs the loop for the pair.
 */
#include "predict/src/operator/cpu/creator/cast.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/creator/elementwise_registry.h"

namespace tessaloom::predict {

namespace {

// Casting NaN or an out-of-range float to an integer is undefined in C++, so those cases are
// settled before the cast. Other values are cut towards zero: -2.7 becomes -2, and 3e9 becomes
// 2147483647.
int32_t FloatToInt32(float x) {
    if (std::isnan(x)) {
        return 0;
    }
    // The bound is 2^31 because float cannot represent 2147483647. The next float below it,
    // 2147483520, still fits in an int32.
    if (x >= 2147483648.0f) {
        return std::numeric_limits<int32_t>::max();
    }
    if (x <= -2147483648.0f) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(x);
}

// Execute picks its loop on the strength of this list; its last two branches assume an int32
// source. A pair added here needs its own branch there.
bool Supported(int32_t src, int32_t dst) {
    return (src == DataType_DT_FLOAT && dst == DataType_DT_INT32) ||
           (src == DataType_DT_UINT8 && dst == DataType_DT_FLOAT) ||
           (src == DataType_DT_INT32 && dst == DataType_DT_INT32) ||
           (src == DataType_DT_INT32 && dst == DataType_DT_FLOAT);
}

}  // namespace

OpCast::OpCast(const std::vector<Tensor*>&, const std::vector<Tensor*>&, const OpDef& def, const InnerContext*,
               const OpDesc&) {
    QXLOGD("buildin ops: OpCast");
    name = OpNodeName(&def);
    // When the attribute is absent both types stay undefined, and Execute refuses the node.
    if (def.attr_type() == OpT_Cast && def.attr_as_Cast() != nullptr) {
        srcDType = def.attr_as_Cast()->src_t();
        dstDType = def.attr_as_Cast()->dst_t();
    }
}

int OpCast::InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.size() != 1) {
        QXLOGE("Op Cast should has %d input, int face %zu", 1, inputs.size());
        return -1;
    }
    if (outputs.size() != 1) {
        QXLOGE("Op Cast should has %d output, int face %zu", 1, outputs.size());
        return -1;
    }
    if (inputs[0] == nullptr || outputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    outputs[0]->SetDims(inputs[0]->GetDims());
    outputs[0]->SetFormat(inputs[0]->GetFormat());
    outputs[0]->SetDataType(static_cast<DataType>(dstDType));
    return 0;
}

int OpCast::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    // An unsupported pair fails rather than leaving the output unwritten.
    if (!Supported(srcDType, dstDType)) {
        QXLOGE("srcDType: %d , dstDType: %d need support.", srcDType, dstDType);
        return -1;
    }
    const void* src = inputs[0]->GetData();
    void* dst = outputs[0]->GetData();
    if (src == nullptr) {
        QXLOGE("srcData is nullptr.");
        return -2;
    }
    if (dst == nullptr) {
        return -2;
    }
    // The output sets the count, and the input may hold more elements than are read.
    const int64_t n = outputs[0]->GetElementSize();
    // The input is read as the source type whatever type it declares (an
    // int32 tensor may hold the float source, say): its elements must have
    // the source's width, and it must hold n of them.
    const size_t srcWidth = srcDType == DataType_DT_UINT8 ? 1 : 4;
    if (inputs[0]->ElementByteWidth() != srcWidth || outputs[0]->GetDataType() != dstDType ||
        inputs[0]->GetElementSize() < n) {
        QXLOGE("RunCast failed, srcDType: %d , dstDType: %d", srcDType, dstDType);
        return -1;
    }
    if (srcDType == DataType_DT_FLOAT) {
        const auto* s = static_cast<const float*>(src);
        auto* d = static_cast<int32_t*>(dst);
        for (int64_t i = 0; i < n; ++i) {
            d[i] = FloatToInt32(s[i]);
        }
    } else if (srcDType == DataType_DT_UINT8) {
        const auto* s = static_cast<const uint8_t*>(src);
        auto* d = static_cast<float*>(dst);
        for (int64_t i = 0; i < n; ++i) {
            d[i] = static_cast<float>(s[i]);
        }
    } else if (dstDType == DataType_DT_INT32) {
        // memmove remains correct if input and output share a buffer, which memcpy would not
        // allow.
        std::memmove(dst, src, static_cast<size_t>(n) * sizeof(int32_t));
    } else {
        const auto* s = static_cast<const int32_t*>(src);
        auto* d = static_cast<float*>(dst);
        for (int64_t i = 0; i < n; ++i) {
            // Float has 24 bits of precision, so large integers are rounded: 16777217 becomes
            // 16777216.
            d[i] = static_cast<float>(s[i]);
        }
    }
    return 0;
}

OpBase* CastCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                   const InnerContext* ctx, const OpDesc& desc) {
    return FinishCreate(new OpCast(inputs, outputs, def, ctx, desc), inputs, outputs, "OpCast InferShape Failed",
                        "OpCast Init Failed");
}

void _kCPUOpT_Cast() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Cast, CastCreate); }

}  // namespace tessaloom::predict
