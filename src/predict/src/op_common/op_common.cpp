/*
 * Prepares data that kernels need in another form: a zero-filled bias tensor of the requested
 * dims, and quantized integers turned into floats. The functions keep no state between calls. The
 * first returns a new tensor that the caller must delete; the second writes into memory that the
 * destination already holds.
 */
#include "predict/src/op_common/op_common.h"

#include <algorithm>
#include <cstring>

#include "predict/common/log.h"

namespace tessaloom::predict {

Tensor* MallocBias(const std::vector<Tensor*>& inputs, const std::vector<int64_t>& dims) {
    if (inputs.empty() || inputs[0] == nullptr) {
        return nullptr;
    }
    // The bias type follows input 0: uint8 data gets an int32 bias and float data a float one,
    // while other types give null.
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
    // Zeroing first leaves zeros after a shorter bias input: 6 floats copied into room for 8 fill
    // 24 of 32 bytes.
    std::memset(bias->GetData(), 0, size);
    if (inputs.size() == 3 && inputs[2] != nullptr && inputs[2]->GetData() != nullptr) {
        // Never more than the padded bias holds: a longer bias input is cut.
        std::memcpy(bias->GetData(), inputs[2]->GetData(), std::min(size, inputs[2]->GetDataSize()));
    }
    return bias;
}

int InverseQuantization(const Tensor* src, Tensor* dst) {
    if (src == nullptr || dst == nullptr) {
        return -2;
    }
    if (src->GetDims() != dst->GetDims()) {
        QXLOGE("srcTensor and dstTensor should have same shapeSize");
        return -1;
    }
    // A destination that is not float counts as success and is left unwritten.
    if (dst->GetDataType() != DataType_DT_FLOAT) {
        return 0;
    }
    const DataType type = src->GetDataType();
    if (type != DataType_DT_INT8 && type != DataType_DT_INT32 && type != DataType_DT_UINT8) {
        QXLOGE("Unsupported type, srcDataType %d, dstDataType %d", static_cast<int>(type),
               static_cast<int>(dst->GetDataType()));
        return -1;
    }
    const std::vector<QuantArg> params = src->GetQuantParams();
    if (params.empty() || params[0].scale == 0.0) {
        QXLOGE("Scale can not be zero");
        return -1;
    }
    if (src->GetData() == nullptr || dst->GetData() == nullptr) {
        return -2;
    }
    // The first quantization parameter applies to the whole tensor; further ones are not read.
    const double scale = params[0].scale;
    const int32_t zp = params[0].zeroPoint;
    // Layout-padded tensors hold more elements than their shape.
    const int64_t count = src->GetFormat() == Format_NC4HW4 ? src->GetElementSize() : src->GetShapeSize();
    auto* out = static_cast<float*>(dst->GetData());
    for (int64_t i = 0; i < count; ++i) {
        // Holding q in 64 bits keeps q - zp from overflowing for int32 input. With scale 0.5 and
        // zero point 10, a stored 14 becomes 2.0.
        int64_t q;
        if (type == DataType_DT_INT8) {
            q = static_cast<const int8_t*>(src->GetData())[i];
        } else if (type == DataType_DT_INT32) {
            q = static_cast<const int32_t*>(src->GetData())[i];
        } else {
            q = static_cast<const uint8_t*>(src->GetData())[i];
        }
        out[i] = static_cast<float>(scale * static_cast<double>(q - zp));
    }
    return 0;
}

}  // namespace tessaloom::predict
