// Transpose: reorders the axes of float and uint8 tensors.

#include <cstring>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/common/shape_op_util.h"

namespace tessaloom::predict {

// InferShape checks the permutation and reorders the extents; Execute brings the data to NCHW,
// moves the elements, and then lets PostExecute finish the layout work.
class OpTranspose : public OpNC4HW4Base {
public:
    OpTranspose(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                const InnerContext* ctx)
        : OpNC4HW4Base(inputs, outputs, &opDef, ctx) {
        QXLOGD("buildin ops: OpTranspose");
        name = OpNodeName(&opDef);
        const Transpose* attr = opDef.attr_as_Transpose();
        if (attr != nullptr) {
            // Kept only so that InferShape can refuse it; the element copy has no conjugating
            // path.
            conjugate = attr->conjugate();
            if (attr->perm() != nullptr) {
                perm.assign(attr->perm()->begin(), attr->perm()->end());
            }
        }
    }

    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }

    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.size() != 1) {
            QXLOGE("OpTranspose should has %d inputs, actual : %zu", 1, inputs.size());
            return -1;
        }
        if (outputs.size() != 1) {
            QXLOGE("OpTranspose should has %d outputs, actual : %zu", 1, outputs.size());
            return -1;
        }
        // A missing perm list is empty and fails here as well, so no default order is assumed.
        if (perm.size() < 2) {
            QXLOGE("Only support perm bigger than one dim");
            return -1;
        }
        if (conjugate) {
            QXLOGE("Not support conjugate now");
            return -1;
        }
        if (inputs[0] == nullptr || outputs[0] == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        const std::vector<int64_t> in = inputs[0]->GetDims();
        // Every output axis must name its own input axis.
        if (!IsPermutation(perm, in.size())) {
            QXLOGE("OpTranspose perm does not fit the input's %zu dims, node : %s", in.size(), name.c_str());
            return -1;
        }
        std::vector<int64_t> out(in.size(), 0);
        // Entry i of perm names the input axis that becomes output axis i. Dims [2,3,4] with perm
        // [2,0,1] give [4,2,3]. The permutation check above keeps perm[i] inside the input's rank.
        for (size_t i = 0; i < perm.size(); ++i) {
            out[i] = in[perm[i]];
        }
        outputs[0]->SetDims(out);
        outputs[0]->SetDataType(inputs[0]->GetDataType());
        if (outputs[0]->GetFormat() == Format_NC4HW4) {
            outputs[0]->SetFormat(Format_NCHW);
        } else {
            outputs[0]->SetFormat(inputs[0]->GetFormat());
        }
        return 0;
    }

    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        // The type is checked before the layout step, so that a refusal
        // leaves every tensor with its own data.
        const int type = inputs[0]->GetDataType();
        if (type != DataType_DT_FLOAT && type != DataType_DT_UINT8) {
            QXLOGE("unsupported dataType: %d", type);
            return -1;
        }
        int ret = PreExecute(inputs, outputs, Format_NCHW);
        if (ret != 0) {
            return ret;
        }
        // The dims are read after the layout step, so they describe the data that is about to be
        // permuted.
        const std::vector<int64_t> dims = inputs[0]->GetDims();
        // The type check above leaves just two cases: 4 bytes for float and 1 for uint8.
        const size_t width = type == DataType_DT_FLOAT ? 4 : 1;
        const size_t bytes = static_cast<size_t>(DimProduct(dims)) * width;
        // A negative size is raised to 0 before the cast, since it would otherwise turn into a
        // huge unsigned number.
        const size_t room = static_cast<size_t>(std::max<int64_t>(0, outputs[0]->GetShapeSize())) * width;
        // The output must match the input's byte count exactly, not merely be large enough. The
        // permutation is tested again because the input's rank may differ from the one seen at
        // inference.
        if (inputs[0]->GetData() == nullptr || outputs[0]->GetData() == nullptr || room != bytes ||
            !IsPermutation(perm, dims.size())) {
            QXLOGE("null pointer dereferencing.");
            ret = -2;
        } else {
            PermuteElements(inputs[0]->GetData(), outputs[0]->GetData(), dims, perm, width);
        }
        // Runs after a refusal as well, because PreExecute has already succeeded by then. The
        // earlier error takes precedence over one from this step.
        const int post = PostExecute(inputs, outputs, Format_NCHW);
        return ret != 0 ? ret : post;
    }

private:
    bool conjugate = false;
    // Held as 64-bit values and never changed after construction, so repeated inference starts
    // from the same order.
    std::vector<int64_t> perm;
};

// The tensors also go to the constructor here, because the base class takes them along with the
// definition and the context.
OpBase* TransposeCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                        const InnerContext* ctx, const OpDesc&) {
    return FinishCreate(new OpTranspose(inputs, outputs, opDef, ctx), inputs, outputs,
                        "OpTranspose InferShape Failed", "OpTranspose Init Failed");
}

void _kCPUOpT_Transpose() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Transpose, TransposeCreate); }

}  // namespace tessaloom::predict
