// Shape: the input's extents as an int32 vector, written at shape inference.

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/common/shape_op_util.h"

namespace tessaloom::predict {

// The result depends only on the input's dims, so it can be produced as soon as the shape is
// known. InferShape sets up the output and hands the operator to FoldOutputs, and Execute writes
// the extents.
class OpShape : public OpBase {
public:
    OpShape(const std::vector<Tensor*>&, const std::vector<Tensor*>&, const OpDef& opDef, const InnerContext* context)
        : fmk(opDef.framework_type()), ctx(context) {
        QXLOGD("buildin ops: OpShapeFloat32");
        name = OpNodeName(&opDef);
    }

    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }

    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.size() != 1) {
            QXLOGE("The number of input for shape must be %u, nodeName: %s", 1u, name.c_str());
            return -1;
        }
        if (outputs.size() != 1) {
            QXLOGE("The number of output for shape must be %u, nodeName: %s", 1u, name.c_str());
            return -1;
        }
        if (inputs[0] == nullptr || outputs[0] == nullptr) {
            return -2;
        }
        // The output has one dim, whose extent is the input's rank: an input of {2, 3, 4} gives an
        // output of dims {3} holding 2, 3 and 4.
        outputs[0]->SetDims({static_cast<int64_t>(inputs[0]->GetNDim())});
        outputs[0]->SetDataType(DataType_DT_INT32);
        outputs[0]->SetFormat(fmk == 0 ? Format_NHWC : Format_NCHW);
        // Dims and type are set before this call, since they decide how many bytes the output
        // needs. A nonzero result is returned, so a failed fold also fails the shape inference.
        const int ret = FoldOutputs(this, inputs, outputs, ctx, name);
        if (ret != 0) {
            QXLOGE("OpShape Execute failed: %d", ret);
        }
        return ret;
    }

    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr ||
            outputs[0]->GetData() == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        const std::vector<int64_t> dims = inputs[0]->GetDims();
        // The loop writes four bytes per dim, so the output buffer must have room for the current
        // rank.
        if (!HoldsBytes(outputs[0], dims.size() * sizeof(int32_t))) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        auto* out = static_cast<int32_t*>(outputs[0]->GetData());
        for (size_t i = 0; i < dims.size(); ++i) {
            out[i] = static_cast<int32_t>(dims[i]);
        }
        return 0;
    }

private:
    // Framework type of the node; 0 marks the output as NHWC and other values as NCHW.
    int fmk = 0;
    const InnerContext* ctx = nullptr;
};

OpBase* ShapeCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                    const InnerContext* ctx, const OpDesc&) {
    return FinishCreate(new OpShape(inputs, outputs, opDef, ctx), inputs, outputs, "OpShape InferShape Failed",
                        "OpShape Init Failed");
}

void _kCPUOpT_Shape() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Shape, ShapeCreate); }

}  // namespace tessaloom::predict
