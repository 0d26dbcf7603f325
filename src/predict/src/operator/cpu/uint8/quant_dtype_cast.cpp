/*
 * Converts a tensor between float and unsigned 8-bit with a single scale and zero point. The two
 * types come from the operator definition; InferShape checks the input against the first and marks
 * the output with the second. Execute stores the tensors, parameters and element count in members,
 * then either launches parallel quantising tasks that read them or hands dequantisation to
 * InverseQuantization. PreExecute and PostExecute bracket both directions.
 */
#include "predict/src/operator/cpu/uint8/quant_dtype_cast.h"

#include <algorithm>
#include <cmath>

#include "predict/common/log.h"
#include "predict/src/op_common/op_common.h"

namespace tessaloom::predict {

OpQuantDTypeCast::OpQuantDTypeCast(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                                   const OpDef* opDef, const InnerContext* ctx)
    : OpNC4HW4Base(inputs, outputs, opDef, ctx) {
    QXLOGD("buildin ops: OpQuantDTypeCast");
    // Without this attribute both types keep their header default of 0.
    if (opDef != nullptr && opDef->attr_type() == OpT_QuantDTypeCast && opDef->attr_as_QuantDTypeCast() != nullptr) {
        srcT = opDef->attr_as_QuantDTypeCast()->src_t();
        dstT = opDef->attr_as_QuantDTypeCast()->dst_t();
    }
    if (opDef != nullptr && opDef->name() != nullptr) {
        name = opDef->name()->str();
    }
    taskCount = ctx != nullptr && ctx->threadNum > 0 ? ctx->threadNum : 1;
}

int OpQuantDTypeCast::InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.size() != 1 || inputs[0] == nullptr) {
        QXLOGE("Op QuantDTypeCast should has %d input, int face %zu", 1, inputs.size());
        return -1;
    }
    if (outputs.size() != 1 || outputs[0] == nullptr) {
        QXLOGE("Op QuantDTypeCast should has %d output, int face %zu", 1, outputs.size());
        return -1;
    }
    if (inputs[0]->GetDataType() != srcT) {
        QXLOGE("node %s inTensor dataType(%d) is not equal to cast srcDataType(%d)", name.c_str(),
               static_cast<int>(inputs[0]->GetDataType()), srcT);
        return -1;
    }
    // Only the element type changes; shape and layout follow the input.
    outputs[0]->SetDims(inputs[0]->GetDims());
    outputs[0]->SetFormat(inputs[0]->GetFormat());
    outputs[0]->SetDataType(static_cast<DataType>(dstT));
    return 0;
}

int OpQuantDTypeCast::Float2UInt8Execute(int task) {
    // The chunk is rounded up so that the tasks cover every element. With 5 elements and 4 tasks
    // it is 2: the ranges are 0-2, 2-4 and 4-5, and the last task would begin at 6, so it returns
    // 0 as a success.
    const int64_t chunk = (count + std::max(taskCount, 1) - 1) / std::max(taskCount, 1);
    const int64_t begin = task * chunk;
    const int64_t end = std::min(count, begin + chunk);
    if (begin >= end) {
        return 0;
    }
    if (input->GetData() == nullptr || output->GetData() == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    const auto scale = static_cast<float>(quant[0].scale);
    if (scale == 0.0f) {
        QXLOGE("Scale can not be zero");
        return -1;
    }
    const auto zp = static_cast<float>(quant[0].zeroPoint);
    // These are the real values of bytes 0 and 255. With scale 0.5 and zero point 128 they are -64
    // and 63.5, so 1.0 becomes 130 and 100.0 is first cut to 63.5 and becomes 255.
    const float lo = -scale * zp;
    const float hi = scale * (255.0f - zp);
    const float inv = 1.0f / scale;
    const auto* in = static_cast<const float*>(input->GetData());
    auto* out = static_cast<uint8_t*>(output->GetData());
    for (int64_t i = begin; i < end; ++i) {
        const float x = std::clamp(in[i], lo, hi);
        // NaN clamps to nothing: send it to the zero point.
        const float v = std::isnan(x) ? zp : std::round(std::fma(x, inv, zp));
        // Rounding in the reciprocal can carry a value slightly past the byte range, and
        // converting an out-of-range float to an integer is undefined.
        out[i] = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
    }
    return 0;
}

int OpQuantDTypeCast::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    // The parallel callback receives only this object, so everything a task reads must be in
    // members before the launch. Two overlapping Execute calls on one object would overwrite each
    // other's state.
    input = inputs[0];
    output = outputs[0];
    quant = input->GetQuantParams();
    // A float input may carry no record; the quantised output then does.
    if (quant.empty()) {
        quant = output->GetQuantParams();
    }
    if (quant.empty()) {
        QXLOGE("QuantDTypeCast %s: no quantisation parameters", name.c_str());
        return -1;
    }
    const int format = input->GetFormat();
    int ret = PreExecute(inputs, outputs, format);
    if (ret != 0) {
        QXLOGE("PreExecute failed");
        return ret;
    }
    // Blocked tensors are counted with their padding, so the tasks walk the whole buffer.
    count = input->GetFormat() == Format_NC4HW4 ? input->GetElementSize() : input->GetShapeSize();
    // No more tasks than elements, but at least one even for an empty tensor.
    taskCount = static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>(taskCount, count)));
    if (srcT == DataType_DT_FLOAT && dstT == DataType_DT_UINT8) {
        ret = LiteBackendParallelLaunch(
            contextId,
            [](int t, TVMParallelGroupEnv*, void* d) { return static_cast<OpQuantDTypeCast*>(d)->Float2UInt8Execute(t); },
            this, taskCount);
        if (ret != 0) {
            QXLOGE("Quantization failed");
        }
    } else if (srcT == DataType_DT_UINT8 && dstT == DataType_DT_FLOAT) {
        // InverseQuantization is handed only the two tensors, so parameters borrowed from the
        // output are attached to the input first.
        if (input->GetQuantParams().empty()) {
            input->AddQuantParam(quant[0]);
        }
        ret = InverseQuantization(input, output);
        if (ret != 0) {
            QXLOGE("InverseQuantization failed");
        }
    } else {
        QXLOGE("Unsupported srcDataType(%d) and dstDataType(%d)", srcT, dstT);
        ret = -1;
    }
    // PostExecute runs after a failed conversion too, and the conversion's error takes precedence
    // over its own.
    const int post = PostExecute(inputs, outputs, format);
    return ret != 0 ? ret : post;
}

}  // namespace tessaloom::predict
