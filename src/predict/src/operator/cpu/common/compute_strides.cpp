#include "predict/src/operator/cpu/common/compute_strides.h"

namespace tessaloom::predict {

std::vector<uint64_t> ComputeStrides(const std::vector<int64_t>& shape) {
    std::vector<uint64_t> strides(shape.size());
    uint64_t stride = 1;
    for (std::size_t i = shape.size(); i > 0; --i) {
        strides[i - 1] = stride;
        stride *= static_cast<uint64_t>(shape[i - 1]);
    }
    return strides;
}

}  // namespace tessaloom::predict
