// Where: each output element from x where the condition is 1.0, else from
// y; the condition may cover only the trailing dimensions.

#include <cstring>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/common/shape_op_util.h"

namespace tessaloom::predict {

// Keeps no shape-dependent state: Init does nothing, and Execute validates the operands itself on
// each three-input run, so a resize leaves nothing here to refresh.
class OpWhere : public OpNC4HW4Base {
public:
    OpWhere(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
            const InnerContext* ctx)
        : OpNC4HW4Base(inputs, outputs, &opDef, ctx) {
        name = OpNodeName(&opDef);
    }

    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }

    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        // Two inputs are refused because a condition and x without y would leave nothing to take
        // where the condition fails.
        if (inputs.empty() || outputs.empty() || inputs.size() == 2) {
            QXLOGE("Where takes one or three inputs and one output, node : %s", name.c_str());
            return -1;
        }
        if (outputs[0] == nullptr) {
            return -2;
        }
        if (inputs.size() == 1) {
            if (inputs[0] == nullptr) {
                return -2;
            }
            const std::vector<int64_t> d = inputs[0]->GetDims();
            outputs[0]->SetDims({static_cast<int32_t>(inputs[0]->GetShapeSize()), d.empty() ? 1 : d.back()});
            outputs[0]->SetFormat(inputs[0]->GetFormat());
            outputs[0]->SetDataType(DataType_DT_INT32);
            return 0;
        }
        if (inputs[0] == nullptr || inputs[1] == nullptr || inputs[2] == nullptr) {
            return -2;
        }
        if (CheckOperands(inputs[0], inputs[1], inputs[2]) != 0) {
            return -1;
        }
        // Shape and type come from x and not from the condition, which may have fewer dimensions.
        outputs[0]->SetDims(inputs[1]->GetDims());
        outputs[0]->SetFormat(inputs[1]->GetFormat());
        outputs[0]->SetDataType(inputs[1]->GetDataType());
        return 0;
    }

    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.empty() || outputs.empty() || inputs.size() == 2 || outputs[0] == nullptr) {
            return -2;
        }
        if (inputs.size() == 1) {
            QXLOGE("Not achieve now");
            return 0;
        }
        const Tensor* cond = inputs[0];
        const Tensor* x = inputs[1];
        const Tensor* y = inputs[2];
        // The operands are checked again because their shapes or types may have changed since
        // InferShape; the loop below relies on these rules for its indexing.
        if (cond == nullptr || x == nullptr || y == nullptr || CheckOperands(cond, x, y) != 0) {
            return -2;
        }
        const int64_t n = x->GetShapeSize();
        const int64_t m = cond->GetShapeSize();
        // The 4 is the byte size of a float condition value and of the x and y elements, both
        // enforced by CheckOperands. The condition is measured by its own, possibly smaller, size
        // m.
        if (!HoldsBytes(cond, static_cast<size_t>(m) * 4) || !HoldsBytes(x, static_cast<size_t>(n) * 4) ||
            !HoldsBytes(y, static_cast<size_t>(n) * 4) || !HoldsBytes(outputs[0], static_cast<size_t>(n) * 4)) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        const auto* c = static_cast<const float*>(cond->GetData());
        // x and y are copied as 32-bit patterns, so one loop serves any 4-byte type and float
        // values, NaN included, pass through bit for bit.
        const auto* a = static_cast<const uint32_t*>(x->GetData());
        const auto* b = static_cast<const uint32_t*>(y->GetData());
        auto* out = static_cast<uint32_t*>(outputs[0]->GetData());
        for (int64_t i = 0; i < n; ++i) {
            // The modulus repeats the condition over the leading dimensions. With x of {2, 3} and
            // condition {1, 0, 1}, i = 4 uses c[1], which is 0, so b[4] is taken. The test is for
            // exactly 1.0: 0.5 or 2.0 also selects y. The m == 0 branch avoids a modulus by zero.
            out[i] = c[m == 0 ? 0 : i % m] == 1.0f ? a[i] : b[i];
        }
        return 0;
    }

private:
    // Float condition covering x's trailing dims; x, y and the output of one
    // 4-byte element type and one shape.
    int CheckOperands(const Tensor* cond, const Tensor* x, const Tensor* y) const {
        const std::vector<int64_t> cd = cond->GetDims();
        const std::vector<int64_t> xd = x->GetDims();
        // The rank test must come first, because otherwise xd.end() minus a longer size would
        // point before the start. Dims {3} match {2, 3}, but {2} does not: repeating two values
        // would not line up with rows of three.
        const bool trailing = cd.size() <= xd.size() &&
                              std::equal(cd.begin(), cd.end(), xd.end() - static_cast<std::ptrdiff_t>(cd.size()));
        // An empty condition is accepted only with an empty x, which keeps Execute from reading
        // c[0] of an empty buffer.
        if (cond->GetDataType() != DataType_DT_FLOAT || !trailing || y->GetDims() != xd || x->ElementByteWidth() != 4 ||
            y->ElementByteWidth() != 4 || (cond->GetShapeSize() == 0 && x->GetShapeSize() != 0)) {
            QXLOGE(
                "Where needs a float condition over x's trailing dims and x, y of one shape of 4-byte elements, "
                "node : %s",
                name.c_str());
            return -1;
        }
        return 0;
    }
};

OpBase* OpWhereCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                      const InnerContext* ctx, const OpDesc&) {
    return FinishCreate(new OpWhere(inputs, outputs, opDef, ctx), inputs, outputs, "OpWhere InferShape Failed",
                        "OpWhere Init Failed");
}

void _kCPUOpT_Where() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Where, OpWhereCreate); }

}  // namespace tessaloom::predict
