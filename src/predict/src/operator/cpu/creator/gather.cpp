// Gather: whole slices along one axis, one per index value.

#include <cstring>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/common/shape_op_util.h"

namespace tessaloom::predict {

// InferShape checks the attributes and builds the output shape, and may already have the result
// computed when the input data is present. Execute obtains the output buffer and leaves the index
// checks and the copying to DoGather.
class OpGather : public OpBase {
public:
    OpGather(const std::vector<Tensor*>&, const std::vector<Tensor*>&, const OpDef& opDef, const InnerContext* context)
        : ctx(context) {
        QXLOGD("buildin ops: OpGather");
        name = OpNodeName(&opDef);
        const Gather* attr = opDef.attr_as_Gather();
        if (attr != nullptr) {
            axis = attr->axis();
            batchDims = attr->batch_dims();
        }
    }

    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }

    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.size() != 2) {
            QXLOGE("Op Gather should have %zd input, not %d", static_cast<ssize_t>(2), static_cast<int>(inputs.size()));
            return -1;
        }
        if (inputs[0] == nullptr || inputs[1] == nullptr || outputs.empty() || outputs[0] == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        const int rank = inputs[0]->GetNDim();
        // A negative axis is not counted from the end: it is refused.
        if (axis >= rank || axis < 0) {
            QXLOGE("inputs[0]'s rank is less than axis + 1, inputs[0]'s rank is: %d, axis is: %d", rank, axis);
            return -1;
        }
        // Past this test batchDims is 0, so the later terms with it add nothing. The rank test
        // below then refuses a scalar index tensor.
        if (batchDims != 0) {
            QXLOGE("batchDim %d != 0, which is not support", batchDims);
            return -1;
        }
        if (inputs[1]->GetNDim() <= batchDims) {
            QXLOGE("inputs[1]'s rank is less than batchDim + 1, inputs[1]'s rank is: %d, batchDim is: %d",
                   inputs[1]->GetNDim(), batchDims);
            return -1;
        }
        const std::vector<int64_t> params = inputs[0]->GetDims();
        const std::vector<int64_t> indices = inputs[1]->GetDims();
        // The gathered axis is replaced by all dims of the index tensor. With params {2, 5, 3},
        // axis 1 and indices {4, 6}, the output is {2, 4, 6, 3}.
        std::vector<int64_t> out(params.begin(), params.begin() + axis);
        out.insert(out.end(), indices.begin() + batchDims, indices.end());
        out.insert(out.end(), params.begin() + axis + 1, params.end());
        outputs[0]->SetDims(out);
        outputs[0]->SetFormat(inputs[0]->GetFormat());
        outputs[0]->SetDataType(inputs[0]->GetDataType());
        // Inputs that all hold data allow the result to be worked out during shape inference. This
        // comes after the dims, format and data type are set, since DoGather checks the output's
        // size and element width. A failure here fails the shape inference.
        if (AllHoldData(inputs)) {
            const int ret = FoldOutputs(this, inputs, outputs, ctx, name);
            if (ret != 0) {
                QXLOGE("OpGather Execute failed: %d", ret);
                return ret;
            }
        }
        return 0;
    }

    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.size() < 2 || inputs[0] == nullptr || inputs[1] == nullptr || outputs.empty() ||
            outputs[0] == nullptr) {
            return -2;
        }
        // The buffer must be obtained before DoGather, which writes straight through the output's
        // data pointer.
        const int ret = outputs[0]->MallocData(nullptr, 0);
        if (ret != 0) {
            QXLOGE("OutTensor0 MallocData error: %d, nodeName: %s", ret, name.c_str());
            return -1;
        }
        // A width of 0 marks a data type that is not moved. The type matters only for its width,
        // as slices are copied as bytes.
        const size_t width = MovedWidth(inputs[0]->GetDataType());
        if (width == 0) {
            QXLOGE("Unsupported dataType: %d", static_cast<int>(outputs[0]->GetDataType()));
            return -1;
        }
        const int code = DoGather(inputs[0], inputs[1], outputs[0], width);
        if (code != 0) {
            QXLOGE("DoGather failed, ret: %d", code);
        }
        return code;
    }

private:
    // Treats params as outer blocks of extent slices, each slice being chunk bytes long, and
    // copies the slice named by each index. An index that occurs twice has its slice copied twice.
    int DoGather(const Tensor* params, const Tensor* indicesTensor, Tensor* out, size_t width) {
        const std::vector<int64_t> dims = params->GetDims();
        // Guards the access to dims[axis] below.
        if (axis < 0 || axis >= static_cast<int>(dims.size())) {
            return -1;
        }
        std::vector<int64_t> indices;
        const int itype = indicesTensor->GetDataType();
        if (itype != DataType_DT_FLOAT && itype != DataType_DT_INT8 && itype != DataType_DT_INT32 &&
            itype != DataType_DT_UINT8) {
            QXLOGE("Gather indices of dataType %d are not served, nodeName: %s", itype, name.c_str());
            return -1;
        }
        if (!ReadAsInt64(indicesTensor, &indices)) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        const int64_t extent = dims[axis];
        // All indices are checked before the first copy, so a bad one leaves the output unwritten
        // and no read goes outside params. Negative indices are refused, not counted from the end,
        // and an extent of 0 refuses every index.
        for (int64_t v : indices) {
            if (v < 0 || v >= extent) {
                QXLOGE("indiceData: %d is not in [0, %ld]", static_cast<int>(v), static_cast<long>(extent - 1));
                return -1;
            }
        }
        // For float params {2, 5, 3} and axis 1, inner is 3, outer is 2 and chunk is 3 * 4 = 12
        // bytes. Two indices then need 2 * 2 * 12 = 48 output bytes.
        const int64_t inner = DimProduct(dims, axis + 1, dims.size());
        const int64_t outer = DimProduct(dims, 0, axis);
        const auto count = static_cast<int64_t>(indices.size());
        const size_t chunk = static_cast<size_t>(inner) * width;
        if (!HoldsBytes(params, static_cast<size_t>(DimProduct(dims)) * width) ||
            !HoldsBytes(out, static_cast<size_t>(outer * count) * chunk) || out->ElementByteWidth() != width) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        const auto* src = static_cast<const uint8_t*>(params->GetData());
        auto* dst = static_cast<uint8_t*>(out->GetData());
        for (int64_t o = 0; o < outer; ++o) {
            for (int64_t v : indices) {
                // In that example o = 1 and v = 4 read from byte (1 * 5 + 4) * 12 = 108, the last
                // slice of the 120 input bytes. The output is filled front to back, so dst only
                // moves forward by one chunk.
                std::memcpy(dst, src + (o * extent + v) * static_cast<int64_t>(chunk), chunk);
                dst += chunk;
            }
        }
        return 0;
    }

    int32_t axis = 0;
    int32_t batchDims = 0;
    // Kept only to be passed to FoldOutputs.
    const InnerContext* ctx = nullptr;
};

OpBase* GatherCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                     const InnerContext* ctx, const OpDesc&) {
    return FinishCreate(new OpGather(inputs, outputs, opDef, ctx), inputs, outputs, "OpGather InferShape Failed",
                        "OpGather Init Failed");
}

void _kCPUOpT_Gather() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Gather, GatherCreate); }

}  // namespace tessaloom::predict
