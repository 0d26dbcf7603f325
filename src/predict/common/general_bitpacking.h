#pragma once
// Unpacks constant weights stored with fewer than eight bits per value into
// one byte per value.

#include <cstdint>
#include <memory>
#include <queue>
#include <vector>

namespace tessaloom::predict {

class Tensor;
struct TensorDef;

class BitPack {
public:
    explicit BitPack(const uint8_t& bitNum = 8) : bitNum_(bitNum) {}

    // Appends the byte's eight bits, least significant first.
    static void UnPackFromUnit8ToOrigin(uint8_t& n, std::queue<bool>& unpackBitData);
    // Appends the byte's bits, then takes out every complete value of bitNum
    // bits (the first bit taken is the most significant).
    static void UnPack(uint8_t bitNum, uint8_t& packedData, std::vector<uint8_t>& originData,
                       std::queue<bool>& unpackBitData);
    // Fills a constant tensor from its table, unpacking bit-packed values.
    // -1 when the data cannot be allocated or holds too few values.
    static int UnPackTensor(std::unique_ptr<Tensor>& tensor, const TensorDef* def, std::vector<int64_t> dims);

private:
    uint8_t bitNum_;
};

}  // namespace tessaloom::predict
