// Split: cuts a float tensor along an axis by sizes or into equal parts.

#include <cstring>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/common/shape_op_util.h"

namespace tessaloom::predict {

class OpSplit : public OpNC4HW4Base {
public:
    OpSplit(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
            const InnerContext* ctx)
        : OpNC4HW4Base(inputs, outputs, &opDef, ctx) {
        QXLOGD("buildin ops: OpSplit");
        name = OpNodeName(&opDef);
        const Split* attr = opDef.attr_as_Split();
        if (attr != nullptr) {
            splitCount = attr->number_split();
            splitAxis = attr->split_dim();
            if (attr->size_splits() != nullptr) {
                sizes.assign(attr->size_splits()->begin(), attr->size_splits()->end());
            }
        }
    }

    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.empty() || inputs[0] == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        const std::vector<int64_t> dims = inputs[0]->GetDims();
        // Every output gets a part, the axis names a dimension, and the parts
        // fit inside it.
        if (splitCount < 1 || static_cast<size_t>(splitCount) != outputs.size() || splitAxis < 0 ||
            splitAxis >= static_cast<int>(dims.size()) ||
            (!sizes.empty() && sizes.size() != static_cast<size_t>(splitCount))) {
            QXLOGE("Split of %d parts along axis %d does not fit %zu outputs and %zu dims, node : %s", splitCount,
                   splitAxis, outputs.size(), dims.size(), name.c_str());
            return -1;
        }
        int64_t sum = 0;
        for (int32_t s : sizes) {
            if (s < 0) {
                QXLOGE("Split sizes must not be negative, node : %s", name.c_str());
                return -1;
            }
            sum += s;
        }
        if (sum > dims[splitAxis]) {
            QXLOGE("Split sizes add up to %lld, more than the axis extent %lld, node : %s",
                   static_cast<long long>(sum), static_cast<long long>(dims[splitAxis]), name.c_str());
            return -1;
        }
        for (int i = 0; i < splitCount; ++i) {
            if (outputs[i] == nullptr) {
                QXLOGE("null pointer dereferencing.");
                return -2;
            }
            std::vector<int64_t> d = dims;
            d[splitAxis] = sizes.empty() ? dims[splitAxis] / splitCount : sizes[i];
            outputs[i]->SetDims(d);
            outputs[i]->SetFormat(inputs[0]->GetFormat());
        }
        return 0;
    }

protected:
    int32_t splitCount = 0;
    std::vector<int32_t> sizes;
    int32_t splitAxis = 0;
};

class SplitFp32 : public OpSplit {
public:
    using OpSplit::OpSplit;

    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }

    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.empty() || inputs[0] == nullptr || !AllHoldData(outputs)) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        int ret = PreExecute(inputs, outputs, Format_NCHW);
        if (ret != 0) {
            QXLOGE("PreExecute failed: %d", ret);
            return ret;
        }
        const int copied = tfSplit(inputs[0], outputs);
        ret = PostExecute(inputs, outputs, Format_NCHW);
        if (ret != 0) {
            QXLOGE("PostExecute failed: %d", ret);
        }
        return copied != 0 ? copied : ret;
    }

    int tfSplit(const Tensor* input, std::vector<Tensor*> outputs) {
        const std::vector<int64_t> dims = input->GetDims();
        if (outputs.empty() || splitAxis < 0 || splitAxis >= static_cast<int>(dims.size())) {
            return 0;
        }
        const int64_t outer = DimProduct(dims, 0, splitAxis);
        const int64_t inner = DimProduct(dims, splitAxis + 1, dims.size());
        const int64_t extent = dims[splitAxis];
        if (outer < 1 || !HoldsBytes(input, static_cast<size_t>(outer * inner * extent) * sizeof(float))) {
            return outer < 1 ? 0 : -2;
        }
        const auto* src = static_cast<const float*>(input->GetData());
        int64_t offset = 0;
        for (Tensor* out : outputs) {
            const std::vector<int64_t> od = out->GetDims();
            if (od.size() != dims.size()) {
                return -1;
            }
            const int64_t e = od[splitAxis];
            if (e < 0 || offset + e > extent ||
                !HoldsBytes(out, static_cast<size_t>(outer * inner * e) * sizeof(float))) {
                return -1;
            }
            auto* dst = static_cast<float*>(out->GetData());
            for (int64_t k = 0; k < outer; ++k) {
                std::memcpy(dst + k * inner * e, src + (k * extent + offset) * inner,
                            static_cast<size_t>(inner * e) * sizeof(float));
            }
            offset += e;
        }
        return 0;
    }
};

OpBase* CreateFp32Split(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                        const InnerContext* ctx, const OpDesc&) {
    return FinishCreate(new SplitFp32(inputs, outputs, opDef, ctx), inputs, outputs,
                        "float32 split InferShape Failed", "float32 split Init Failed");
}

OpBase* SplitCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                    const InnerContext* ctx, const OpDesc& desc) {
    if (inputs.empty() || inputs[0] == nullptr || inputs[0]->GetDataType() != DataType_DT_FLOAT) {
        return nullptr;
    }
    QXLOGD("create fp32 split op.");
    return CreateFp32Split(inputs, outputs, opDef, ctx, desc);
}

void _kCPUOpT_Split() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Split, SplitCreate); }

}  // namespace tessaloom::predict
