// ScatterND: a zero tensor of a given shape with update rows placed at the
// coordinates of an index matrix.

#include <cstring>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/common/shape_op_util.h"

namespace tessaloom::predict {

// InferShape reads the output shape from a tensor, Init derives the row size and strides, and
// Execute clears the output and copies each update row to its place. The values of the shape
// tensor must therefore be present before inference, while the coordinates are read only when the
// operator runs.
class OpScatterND : public OpNC4HW4Base {
public:
    OpScatterND(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                const InnerContext* ctx)
        : OpNC4HW4Base(inputs, outputs, &opDef, ctx) {
        QXLOGD("buildin ops: OpScatterND");
        name = OpNodeName(&opDef);
    }

    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.size() != static_cast<size_t>(inputNum)) {
            QXLOGE("OpScatterND should has %d inputs, actual : %zu", inputNum, inputs.size());
            return -1;
        }
        Tensor* shape = inputs[shapePos];
        Tensor* indices = inputs[indicesPos];
        Tensor* updates = inputs[updatesPos];
        if (shape == nullptr || indices == nullptr || updates == nullptr || outputs.empty() || outputs[0] == nullptr) {
            return -2;
        }
        const int type = shape->GetDataType();
        if (type != DataType_DT_FLOAT && type != DataType_DT_INT8 && type != DataType_DT_INT32 &&
            type != DataType_DT_UINT32) {
            QXLOGE("ScatterND shape tensor has unsupported dataType: %d", type);
            return -1;
        }
        // The extents stay in outShape because CheckShape compares against them here and again on
        // each run.
        if (!ReadAsInt64(shape, &outShape)) {
            QXLOGE("ScatterND shape tensor holds no data, node : %s", name.c_str());
            return -1;
        }
        // Must come before CheckShape and SetDims, which take the extents as they are. An extent
        // of 0 is allowed and gives an empty output.
        for (int64_t d : outShape) {
            if (d < 0) {
                QXLOGE("ScatterND shape must not hold negative extents, node : %s", name.c_str());
                return -1;
            }
        }
        if (CheckShape(indices, updates) != 0) {
            QXLOGE("OpScatterND check shape failed.");
            return -1;
        }
        outputs[0]->SetFormat(updates->GetFormat());
        outputs[0]->SetDims(outShape);
        outputs[0]->SetDataType(updates->GetDataType());
        return 0;
    }

    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        const Tensor* updates = inputs[updatesPos];
        if (updates == nullptr || outputs.empty() || outputs[0] == nullptr) {
            return -2;
        }
        // The first dim of updates counts the rows and the rest form one row. With output {4, 5,
        // 6}, indices {3, 2} and updates {3, 6}, unit is 6 and the first two strides are 30 and 6.
        const std::vector<int64_t> ud = updates->GetDims();
        unit = DimProduct(ud, 1, ud.size());
        outStrides.clear();
        const std::vector<int64_t> od = outputs[0]->GetDims();
        for (size_t i = 0; i < od.size(); ++i) {
            outStrides.push_back(DimProduct(od, i + 1, od.size()));
        }
        return 0;
    }

    // New input shapes give new block sizes.
    int ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        return Init(inputs, outputs);
    }

    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.size() != static_cast<size_t>(inputNum) || outputs.empty()) {
            return -2;
        }
        const Tensor* updates = inputs[updatesPos];
        if (updates == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        // The elements are only moved, never computed with, so the type matters just for its byte
        // width.
        const int type = updates->GetDataType();
        const size_t width = MovedWidth(type);
        if (width == 0) {
            QXLOGE("Unsupported dataType: %d", type);
            return -1;
        }
        return ScatterNDRun(inputs, outputs, width);
    }

private:
    // Uses outShape, so InferShape must have filled it first. Each coordinate row fixes the first
    // k output dims, and the update row must cover the dims that are left.
    int CheckShape(const Tensor* indices, const Tensor* updates) {
        const std::vector<int64_t> id = indices->GetDims();
        // An index matrix: one row of k coordinates per update row.
        if (id.size() != 2 || id[1] < 0) {
            QXLOGE("ScatterND indices must be a matrix of coordinate rows, node : %s", name.c_str());
            return -1;
        }
        const auto k = static_cast<size_t>(id[1]);
        // Also keeps outShape.begin() + k below within the vector.
        if (outShape.size() < k) {
            QXLOGE("The last dimension of indices can be at most the rank of shape.");
            return -1;
        }
        // For indices {3, 2} and output shape {4, 5, 6} this builds {3} followed by {6}, so
        // updates must be {3, 6}.
        std::vector<int64_t> expected(id.begin(), id.end() - 1);
        expected.insert(expected.end(), outShape.begin() + k, outShape.end());
        if (updates->GetDims() != expected) {
            QXLOGE("The shape of updates tensor is not expected.");
            return -1;
        }
        return 0;
    }

    int ScatterNDRun(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, size_t width) {
        const Tensor* indices = inputs[indicesPos];
        const Tensor* updates = inputs[updatesPos];
        Tensor* out = outputs[0];
        if (indices == nullptr || out == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        const std::vector<int64_t> od = out->GetDims();
        const std::vector<int64_t> id = indices->GetDims();
        // Tensors may have been reshaped since InferShape, so the shapes are checked again before
        // any offset is computed. The output's element width must equal that of the updates,
        // because the same width scales both offsets.
        if (od != outShape || id.size() != 2 || CheckShape(indices, updates) != 0 || out->ElementByteWidth() != width) {
            return -1;
        }
        const int64_t total = DimProduct(od);
        const int64_t rows = id[0];
        const auto k = static_cast<size_t>(id[1]);
        std::vector<int64_t> coords;
        // This condition also fills coords, through ReadAsInt64. It stands before the memset, so a
        // failure here leaves the output untouched.
        if (!HoldsBytes(out, static_cast<size_t>(total) * width) ||
            !HoldsBytes(updates, static_cast<size_t>(rows * unit) * width) || !ReadAsInt64(indices, &coords) ||
            static_cast<int64_t>(coords.size()) < rows * static_cast<int64_t>(k)) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        // Cells that no coordinate row names keep this zero.
        std::memset(out->GetData(), 0, static_cast<size_t>(total) * width);
        const auto* src = static_cast<const uint8_t*>(updates->GetData());
        auto* dst = static_cast<uint8_t*>(out->GetData());
        const auto w = static_cast<int64_t>(width);
        for (int64_t j = 0; j < rows; ++j) {
            int64_t offset = 0;
            for (size_t t = 0; t < k; ++t) {
                const int64_t v = coords[static_cast<size_t>(j) * k + t];
                // Each coordinate is checked against its own dim, since the sum alone could hide
                // an error: in output {4, 5, 6}, the pair (0, 7) gives offset 42, which is the row
                // of (1, 2). A failure here leaves the output with the rows placed so far.
                if (v < 0 || v >= od[t]) {
                    QXLOGE("ScatterND coordinate %lld is outside dim %zu of extent %lld, node : %s",
                           static_cast<long long>(v), t, static_cast<long long>(od[t]), name.c_str());
                    return -1;
                }
                // In output {4, 5, 6}, the pair (2, 3) gives 2 * 30 + 3 * 6 = 78, and the row
                // fills elements 78 to 83.
                offset += v * outStrides[t];
            }
            // Rows overwrite and do not add up, so when two rows name the same place the later one
            // wins.
            std::memcpy(dst + offset * w, src + j * unit * w, static_cast<size_t>(unit * w));
        }
        return 0;
    }

    // The inputs come as indices, updates and then the output shape, and all three are required.
    int32_t inputNum = 3;
    int32_t indicesPos = 0;
    int32_t updatesPos = 1;
    int32_t shapePos = 2;
    // Elements in one update row. Init sets it together with outStrides, and both count elements
    // rather than bytes.
    int64_t unit = 1;
    std::vector<int64_t> outStrides;
    std::vector<int64_t> outShape;
};

OpBase* ScatterNDCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                        const InnerContext* ctx, const OpDesc&) {
    return FinishCreate(new OpScatterND(inputs, outputs, opDef, ctx), inputs, outputs,
                        "OpScatterND InferShape Failed", "OpScatterND Init Failed");
}

void _kCPUOpT_Scatter() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Scatter, ScatterNDCreate); }

}  // namespace tessaloom::predict
