// Stack: joins N tensors of one shape along a new axis.

#include <cstring>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/compute_strides.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/common/shape_op_util.h"

namespace tessaloom::predict {

namespace {

// A constant scalar counts as shape [1].
std::vector<int64_t> StackShape(const Tensor* t) {
    // The result depends on whether data is attached when this is called: an empty dims list
    // becomes [1] with data and stays empty without it. InferShape and Execute both go through
    // this helper, so they compare shapes by one rule.
    std::vector<int64_t> d = t->GetDims();
    if (d.empty() && t->GetData() != nullptr) {
        d = {1};
    }
    return d;
}

}  // namespace

// InferShape settles the axis and the output shape, and Execute then copies the inputs as
// interleaved runs of bytes. Execute uses the axis as InferShape left it, without checking its
// range again, so inference must succeed before a run.
class OpStack : public OpBase {
public:
    OpStack(const std::vector<Tensor*>&, const std::vector<Tensor*>&, const OpDef& opDef, const InnerContext* context)
        : ctx(context) {
        QXLOGD("buildin ops: OpStackFloat32");
        name = OpNodeName(&opDef);
        const Stack* attr = opDef.attr_as_Stack();
        if (attr != nullptr) {
            axis = attr->axis();
            n = attr->n();
        }
    }

    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }

    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        // The attribute's count must agree with the inputs really wired up. Without an attribute n
        // stays 0, so a node that has inputs is refused here.
        if (n != static_cast<int32_t>(inputs.size())) {
            QXLOGE("In StackShapeInfer input numbers should be equal to attr N.");
            return -1;
        }
        if (outputs.size() != 1) {
            QXLOGE("The number of output for stack must be %u, node : %s", 1u, name.c_str());
            return -1;
        }
        if (inputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        const std::vector<int64_t> shape = StackShape(inputs[0]);
        if (axis < 0) {
            axis += static_cast<int32_t>(shape.size());
        }
        // An axis equal to the rank is valid, because the new axis may come after the last one:
        // shape [2,3] with axis 2 and four inputs gives [2,3,4].
        if (axis < 0 || axis > static_cast<int32_t>(shape.size())) {
            QXLOGE("In StackShapeInfer axis is not valid, axis: %d, inputShape.size(): %zu", axis, shape.size());
            return -1;
        }
        // The first input is the reference for type, format and shape. It is compared with itself
        // too, which is harmless, and null entries are caught before they are read.
        for (const Tensor* t : inputs) {
            if (t == nullptr) {
                QXLOGE("null pointer dereferencing.");
                return -2;
            }
            if (t->GetDataType() != inputs[0]->GetDataType()) {
                QXLOGE("All input should have same DataType, node : %s", name.c_str());
                return -1;
            }
            if (t->GetFormat() != inputs[0]->GetFormat()) {
                QXLOGE("All input should have same Format, node : %s", name.c_str());
                return -1;
            }
            if (StackShape(t) != shape) {
                QXLOGE("All input should have same shape, node : %s", name.c_str());
                return -1;
            }
        }
        std::vector<int64_t> out = shape;
        if (n != 1) {
            // Inserting at the axis pushes the later extents back: shape [2,3] with axis 1 and n
            // of 4 becomes [2,4,3].
            out.insert(out.begin() + axis, n);
        }
        outputs[0]->SetDims(out);
        outputs[0]->SetFormat(inputs[0]->GetFormat());
        outputs[0]->SetDataType(inputs[0]->GetDataType());
        // Inputs that already hold data let the result be worked out during inference. This comes
        // last because the output's dims, format and type, and the settled axis, must be in place
        // first.
        if (AllHoldData(inputs)) {
            const int ret = FoldOutputs(this, inputs, outputs, ctx, name);
            if (ret != 0) {
                QXLOGE("OpStack Execute failed: %d", ret);
                return ret;
            }
        }
        return 0;
    }

    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (outputs.empty() || outputs[0] == nullptr) {
            QXLOGE("outTensor null pointer dereferencing.");
            return -2;
        }
        if (inputs.empty() || !AllHoldData(inputs)) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        const std::vector<int64_t> shape = StackShape(inputs[0]);
        // Strides are rebuilt on each run from the shape the inputs have now; Init prepares
        // nothing.
        strides = ComputeStrides(shape);
        const int type = outputs[0]->GetDataType();
        // The width is taken from the output's type, and 0 marks a type that cannot be moved. The
        // inputs are held to the same width below, since the copy works on bytes and converts
        // nothing.
        const size_t width = MovedWidth(type, true);
        if (width == 0) {
            QXLOGE("Unsupported dataType: %d", type);
            return -1;
        }
        const int64_t count = DimProduct(shape);
        // Each input is checked before the first byte is written, so a refusal leaves the output
        // untouched. The copy reads count * width bytes from each input and would run past a
        // shorter buffer.
        for (const Tensor* t : inputs) {
            if (StackShape(t) != shape || t->ElementByteWidth() != width ||
                !HoldsBytes(t, static_cast<size_t>(count) * width)) {
                QXLOGE("All input should have same shape, node : %s", name.c_str());
                return -1;
            }
        }
        // The output has to take every input in full: three float inputs of 6 elements need 6 * 3
        // * 4 = 72 bytes.
        if (!HoldsBytes(outputs[0], static_cast<size_t>(count) * inputs.size() * width)) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        const int ret = DoStack(inputs, static_cast<uint8_t*>(outputs[0]->GetData()), count, width);
        if (ret != 0) {
            QXLOGE("DoStack failed %d", ret);
        }
        return ret;
    }

private:
    int DoStack(const std::vector<Tensor*>& inputs, uint8_t* out, int64_t count, size_t width) {
        if (out == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        // A block is the run of elements that lies together behind the new axis. With row-major
        // strides, shape [2,3] and axis 1 give a block of 3, while axis 0 takes the whole tensor
        // as one block.
        const int64_t block = axis == 0 ? count : static_cast<int64_t>(strides[axis - 1]);
        // An empty tensor has nothing to copy and counts as success. Leaving here also keeps the
        // division below from dividing by zero.
        if (block <= 0 || count < block) {
            return 0;
        }
        const int64_t outer = count / block;
        const size_t bytes = static_cast<size_t>(block) * width;
        // Block o of each input is written before block o + 1 of any. For two inputs of shape
        // [2,3] and axis 1, the output is row 0 of the first, row 0 of the second, then row 1 of
        // each.
        for (int64_t o = 0; o < outer; ++o) {
            for (const Tensor* t : inputs) {
                std::memcpy(out, static_cast<const uint8_t*>(t->GetData()) + o * static_cast<int64_t>(bytes), bytes);
                out += bytes;
            }
        }
        return 0;
    }

    // Set from the attribute and rewritten by InferShape when negative, so it holds state between
    // calls.
    int32_t axis = 0;
    int32_t n = 0;
    std::vector<uint64_t> strides;
    const InnerContext* ctx = nullptr;
};

// The new operator goes straight to FinishCreate and that result is returned as it is, so no
// pointer is kept here to release.
OpBase* StackCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                    const InnerContext* ctx, const OpDesc&) {
    return FinishCreate(new OpStack(inputs, outputs, opDef, ctx), inputs, outputs, "OpStack InferShape Failed",
                        "OpStack Init Failed");
}

void _kCPUOpT_Stack() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Stack, StackCreate); }

}  // namespace tessaloom::predict
