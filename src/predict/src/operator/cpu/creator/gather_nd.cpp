// GatherNd: each innermost index row addresses a block of the parameters.

#include <cstring>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/common/shape_op_util.h"

namespace tessaloom::predict {

// Output element blocks are picked from input 0 by the index rows of input 1. InferShape derives
// the output dims. Execute allocates the output and leaves the copying to DoGatherNd, which reads
// the dims again and checks them itself. Bad arguments or buffers give -2, bad shapes, types or
// index values -1.
class OpGatherNd : public OpBase {
public:
    explicit OpGatherNd(const OpDef& opDef) {
        QXLOGD("buildin ops: OpGatherNd");
        name = OpNodeName(&opDef);
    }

    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }

    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.size() < 2 || inputs[0] == nullptr || inputs[1] == nullptr || outputs.empty() ||
            outputs[0] == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        const std::vector<int64_t> params = inputs[0]->GetDims();
        const std::vector<int64_t> indices = inputs[1]->GetDims();
        // Index rows of at most the parameters' rank.
        if (indices.empty() || indices.back() < 0 || indices.back() > static_cast<int64_t>(params.size())) {
            QXLOGE("GatherNd index rows must not be longer than the parameters' rank, nodeName: %s", name.c_str());
            return -1;
        }
        // With k the length of an index row, the output takes the index dims without the last one,
        // then the parameter dims from k on. Params {4,5,6} with indices {7,2} give {7,6}. A k of
        // 0 appends the whole parameter shape, a k equal to the rank appends nothing.
        std::vector<int64_t> out(indices.begin(), indices.end() - 1);
        out.insert(out.end(), params.begin() + indices.back(), params.end());
        outputs[0]->SetDims(out);
        outputs[0]->SetFormat(inputs[0]->GetFormat());
        return 0;
    }

    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.size() < 2 || inputs[0] == nullptr || inputs[1] == nullptr || outputs.empty() ||
            outputs[0] == nullptr) {
            return -2;
        }
        const int ret = outputs[0]->MallocData(nullptr, 0);
        if (ret != 0) {
            QXLOGE("OutTensor0 MallocData error: %d, nodeName: %s", ret, name.c_str());
            return -1;
        }
        const size_t width = MovedWidth(inputs[0]->GetDataType());
        if (width == 0) {
            QXLOGE("Unsupported dataType: %d", static_cast<int>(outputs[0]->GetDataType()));
            return -1;
        }
        return DoGatherNd(inputs[0], inputs[1], outputs[0], width);
    }

private:
    int DoGatherNd(const Tensor* params, const Tensor* indicesTensor, Tensor* out, size_t width) {
        const std::vector<int64_t> dims = params->GetDims();
        const std::vector<int64_t> idims = indicesTensor->GetDims();
        // This bound must hold before k is used, since k selects entries of dims below.
        if (idims.empty() || idims.back() < 0 || idims.back() > static_cast<int64_t>(dims.size())) {
            return -1;
        }
        const auto k = static_cast<size_t>(idims.back());
        const int64_t n = DimProduct(idims, 0, idims.size() - 1);
        // No index rows means no output blocks, which counts as success.
        if (n <= 0) {
            return 0;
        }
        std::vector<int64_t> indices;
        // The loop below reads n * k values without further checks, so a shorter index list has to
        // be refused here.
        if (!ReadAsInt64(indicesTensor, &indices) ||
            static_cast<int64_t>(indices.size()) < n * static_cast<int64_t>(k)) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        // For params {4,5,6} and k = 2 a block is 6 elements, or 24 bytes for a 4-byte type.
        const int64_t slice = DimProduct(dims, k, dims.size());
        const size_t chunk = static_cast<size_t>(slice) * width;
        // Both buffers are measured before the first copy. The output's element width must equal
        // the input's because chunk, computed from the input, also spaces the blocks in the
        // output.
        if (!HoldsBytes(params, static_cast<size_t>(DimProduct(dims)) * width) ||
            !HoldsBytes(out, static_cast<size_t>(n) * chunk) || out->ElementByteWidth() != width) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        const auto* src = static_cast<const uint8_t*>(params->GetData());
        auto* dst = static_cast<uint8_t*>(out->GetData());
        for (int64_t j = 0; j < n; ++j) {
            int64_t offset = 0;
            for (size_t t = 0; t < k; ++t) {
                const int64_t v = indices[static_cast<size_t>(j) * k + t];
                // Each index is checked against its own dim, since a wrong one can still land
                // inside the buffer: in {4,5} the row {0,7} gives offset 7 of 20. Negative values
                // are refused, not counted from the end. Blocks of earlier rows are already
                // written when this fails.
                if (v < 0 || v >= dims[t]) {
                    QXLOGE("GatherNd index %lld is outside dim %zu of extent %lld, nodeName: %s",
                           static_cast<long long>(v), t, static_cast<long long>(dims[t]), name.c_str());
                    return -1;
                }
                // The offset counts elements, each index weighted by the product of the dims after
                // it. In {4,5,6} the row {1,2} gives 1 * 30 + 2 * 6 = 42.
                offset += v * DimProduct(dims, t + 1, dims.size());
            }
            std::memcpy(dst + j * static_cast<int64_t>(chunk), src + offset * static_cast<int64_t>(width), chunk);
        }
        return 0;
    }
};

OpBase* GatherNdCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                       const InnerContext*, const OpDesc&) {
    return FinishCreate(new OpGatherNd(opDef), inputs, outputs, "OpGatherNd InferShape Failed",
                        "OpGatherNd Init Failed");
}

void _kCPUOpT_GatherNd() { OpRegistry::GetInstance()->RegOp(CPU, OpT_GatherNd, GatherNdCreate); }

}  // namespace tessaloom::predict
