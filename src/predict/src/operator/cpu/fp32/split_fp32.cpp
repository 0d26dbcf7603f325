// The float Split kernel: row-major blocks of every output, cut from the
// input along the split axis.

#include <cstring>

#include "predict/src/operator/cpu/creator/split.h"

namespace tessaloom::predict {

// PostExecute runs even when the copy fails, so a successful PreExecute gets its counterpart. If
// both fail, the caller receives the copy's error.
int SplitFp32::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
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

// Each output takes the next e slices from every outer row. For dims [2, 5, 3] split on axis 1
// into 2 and 3, outer is 2 and inner 3; the second output has offset 2, and for k = 1 it copies 9
// floats from position 21 to position 9.
int SplitFp32::tfSplit(const Tensor* input, std::vector<Tensor*> outputs) {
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
        // Checked just before each copy, so a failure leaves the earlier outputs already filled.
        // The extents may add up to less than the input's; the remaining slices are then not
        // copied.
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

}  // namespace tessaloom::predict
