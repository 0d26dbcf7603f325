// ExpandDims: inserts an extent of 1; the bytes stay as they lie.

#include <cstring>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/common/op_func_comm.h"
#include "predict/src/operator/cpu/common/shape_op_util.h"

namespace tessaloom::predict {

// InferShape settles the position of the new extent and the output format, and Execute then either
// copies the bytes or unpacks a blocked input. Both ask UnpacksBlocked, so the format announced
// and the bytes written agree.
class OpExpandDim : public OpBase {
public:
    OpExpandDim(const std::vector<Tensor*>&, const std::vector<Tensor*>&, const OpDef& opDef) {
        QXLOGD("buildin ops: OpExpandDim");
        const ExpandDims* attr = opDef.attr_as_ExpandDims();
        if (attr != nullptr) {
            // Without the attribute dim stays 0, which puts the new extent in front.
            dim = attr->dim();
            name = OpNodeName(&opDef);
        }
    }

    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }

    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.size() != 1) {
            QXLOGE("The number of input for expandDim must be %u, nodeName: %s", 1u, name.c_str());
            return -1;
        }
        if (outputs.size() != 1) {
            QXLOGE("The number of output for expandDim must be %u, nodeName: %s", 1u, name.c_str());
            return -1;
        }
        if (inputs[0] == nullptr || outputs[0] == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        std::vector<int64_t> dims = inputs[0]->GetDims();
        if (dim < 0) {
            // Counts from the end of the output shape, which has one more dimension than the
            // input, hence the + 1. For rank 3, -1 becomes 3 and appends the extent. The result is
            // kept in dim.
            dim += static_cast<int>(dims.size()) + 1;
        }
        // The unsigned cast catches both ends in one test: for rank 3, -5 becomes -1 above and
        // then 4294967295, which is refused. Equality with the rank is allowed, as it means
        // inserting at the end.
        if (static_cast<uint32_t>(dim) > dims.size()) {
            QXLOGE("attribute dim out of range, node : %s", name.c_str());
            return -1;
        }
        // With dim 1, {2, 3, 4} becomes {2, 1, 3, 4}.
        dims.insert(dims.begin() + dim, 1);
        outputs[0]->SetDims(dims);
        outputs[0]->SetFormat(UnpacksBlocked(inputs[0], outputs[0]) ? Format_NCHW : inputs[0]->GetFormat());
        outputs[0]->SetDataType(inputs[0]->GetDataType());
        return 0;
    }

    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        // Null data is refused before any size is looked at, so an empty tensor without a buffer
        // also ends here with -2.
        if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr ||
            inputs[0]->GetData() == nullptr || outputs[0]->GetData() == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        if (UnpacksBlocked(inputs[0], outputs[0])) {
            // The size asked for is element count times element width, not GetDataSize as in the
            // plain copy below, because the output is written in NCHW order.
            return HoldsBytes(outputs[0],
                              static_cast<size_t>(inputs[0]->GetShapeSize()) * inputs[0]->ElementByteWidth()) &&
                           Nc4hw4ToNchw(inputs[0], outputs[0]) == 0
                       ? 0
                       : -1;
        }
        const size_t bytes = inputs[0]->GetDataSize();
        if (!HoldsBytes(outputs[0], bytes)) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        // Input and output may share one buffer; the bytes are then already in place, and memcpy
        // must not be given overlapping ranges.
        if (bytes > 0 && outputs[0]->GetData() != inputs[0]->GetData()) {
            std::memcpy(outputs[0]->GetData(), inputs[0]->GetData(), bytes);
        }
        return 0;
    }

private:
    int dim = 0;
};

OpBase* ExpandDimsCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                         const InnerContext*, const OpDesc&) {
    return FinishCreate(new OpExpandDim(inputs, outputs, opDef), inputs, outputs, "OpExpandDim InferShape Failed",
                        "OpExpandDim Init Failed");
}

void _kCPUOpT_ExpandDims() { OpRegistry::GetInstance()->RegOp(CPU, OpT_ExpandDims, ExpandDimsCreate); }

}  // namespace tessaloom::predict
