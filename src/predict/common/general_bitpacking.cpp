/*
 * Expands constant tensor data packed at fewer than 8 bits per value into one byte per value.
 * UnPackTensor allocates the tensor and copies widths of 8 or more straight across; for narrower
 * ones it feeds each byte to UnPack. A bit queue shared across those calls carries leftover bits
 * forward, so values may straddle bytes.
 */
#include "predict/common/general_bitpacking.h"

#include <algorithm>
#include <cstring>

#include "predict/common/log.h"
#include "predict/schema/model_generated.h"
#include "predict/src/tensor.h"

namespace tessaloom::predict {

// Queues the lowest bit first and leaves n at zero.
void BitPack::UnPackFromUnit8ToOrigin(uint8_t& n, std::queue<bool>& unpackBitData) {
    for (int i = 0; i < 8; ++i) {
        unpackBitData.push((n & 1) != 0);
        n = static_cast<uint8_t>(n >> 1);
    }
}

void BitPack::UnPack(uint8_t bitNum, uint8_t& packedData, std::vector<uint8_t>& originData,
                     std::queue<bool>& unpackBitData) {
    UnPackFromUnit8ToOrigin(packedData, unpackBitData);
    // A zero width would satisfy the loop condition forever, even with the queue empty.
    if (bitNum == 0) {
        return;
    }
    while (unpackBitData.size() >= bitNum) {
        uint32_t value = 0;
        for (uint8_t i = 0; i < bitNum; ++i) {
            // The first bit out becomes the highest: at width 3, byte 0x03 queues 1,1,0,0,0,0,0,0,
            // giving 6, then 0, with two bits left over.
            value = (value << 1) | (unpackBitData.front() ? 1u : 0u);
            unpackBitData.pop();
        }
        originData.push_back(static_cast<uint8_t>(value));
    }
}

int BitPack::UnPackTensor(std::unique_ptr<Tensor>& tensor, const TensorDef* def, std::vector<int64_t> dims) {
    if (tensor == nullptr || def == nullptr || def->ref_count() != kConstRefCount || def->data() == nullptr ||
        def->data()->size() == 0) {
        return 0;
    }
    if (dims.empty()) {
        tensor->SetDims({1});
    }
    if (tensor->MallocData(nullptr, 0) != 0) {
        QXLOGE("malloc data fail,datasize %zu", tensor->GetDataSize());
        return -1;
    }
    std::vector<QuantArg> quant = tensor->GetQuantParams();
    if (quant.empty()) {
        return 0;
    }
    const auto bitNum = static_cast<uint8_t>(quant[0].numBits & 0xFF);
    const auto* data = def->data();
    const size_t size = tensor->GetDataSize();
    if (bitNum >= 8) {
        std::memcpy(tensor->GetData(), data->data(), std::min<size_t>(size, data->size()));
        return 0;
    }
    if (bitNum == 0) {
        // No values can be formed from zero bits.
        QXLOGE("invalid quantization bit count %d", 0);
        return -1;
    }
    std::queue<bool> bits;
    std::vector<uint8_t> values;
    values.reserve(static_cast<size_t>(data->size()) * 8 / bitNum);
    // Iterates by copy because UnPack consumes its byte.
    for (uint8_t byte : *data) {
        UnPack(bitNum, byte, values, bits);
    }
    // Surplus values are normal padding: three 3-bit values fill two bytes, which unpack to five.
    if (values.size() < size) {
        QXLOGE("unpacked %zu values for a tensor of %zu bytes", values.size(), size);
        return -1;
    }
    std::memcpy(tensor->GetData(), values.data(), size);
    return 0;
}

}  // namespace tessaloom::predict
