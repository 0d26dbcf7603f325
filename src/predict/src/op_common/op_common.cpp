#include "predict/src/op_common/op_common.h"

#include <algorithm>
#include <cstring>

#include "predict/common/log.h"

namespace tessaloom::predict {

Tensor* MallocBias(const std::vector<Tensor*>& inputs, const std::vector<int64_t>& dims) {
    if (inputs.empty() || inputs[0] == nullptr) {
        return nullptr;
    }
    DataType type;
    if (inputs[0]->GetDataType() == DataType_DT_UINT8) {
        type = DataType_DT_INT32;
    } else if (inputs[0]->GetDataType() == DataType_DT_FLOAT) {
        type = DataType_DT_FLOAT;
    } else {
        QXLOGI("Not support other data types now.");
        return nullptr;
    }
    auto* bias = new Tensor(type, dims, Format_NCHW, nullptr);
    if (bias->MallocData(nullptr, 0) != 0) {
        delete bias;
        return nullptr;
    }
    const size_t size = bias->GetDataSize();
    std::memset(bias->GetData(), 0, size);
    if (inputs.size() == 3 && inputs[2] != nullptr && inputs[2]->GetData() != nullptr) {
        // Never more than the padded bias holds: a longer bias input is cut.
        std::memcpy(bias->GetData(), inputs[2]->GetData(), std::min(size, inputs[2]->GetDataSize()));
    }
    return bias;
}

}  // namespace tessaloom::predict
