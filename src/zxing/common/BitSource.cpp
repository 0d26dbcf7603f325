/*
 * Keeps a byte position and a bit position, and reads in three steps: the rest of a started byte,
 * whole bytes, then the top of the next byte. A rejected request leaves the position unchanged.
 */
#include "zxing/common/BitSource.h"

#include <cstdint>
#include <string>

#include "zxing/common/Exception.h"

namespace zxing {

// With 2 bytes, byte offset 1 and bit offset 3, 5 bits remain.
int BitSource::available() const { return 8 * (bytes.size() - byteOffset) - bitOffset; }

int BitSource::readBits(int numBits) {
    if (numBits < 0 || numBits > 32 || numBits > available())
        throw IllegalArgumentException(std::to_string(numBits).c_str());
    if (numBits == 0) return 0;

    uint32_t result = 0;
    if (bitOffset > 0) {
        int bitsLeft = 8 - bitOffset;
        int toRead = numBits < bitsLeft ? numBits : bitsLeft;
        int bitsToNotRead = bitsLeft - toRead;
        // At bit offset 3, reading 2 bits leaves 3 below them, giving mask 0x18.
        uint32_t mask = (0xFFu >> (8 - toRead)) << bitsToNotRead;
        result = (static_cast<uint8_t>(bytes[byteOffset]) & mask) >> bitsToNotRead;
        numBits -= toRead;
        bitOffset += toRead;
        if (bitOffset == 8) {
            bitOffset = 0;
            ++byteOffset;
        }
    }
    while (numBits >= 8) {
        result = (result << 8) | static_cast<uint8_t>(bytes[byteOffset]);
        ++byteOffset;
        numBits -= 8;
    }
    if (numBits > 0) {
        // The bit offset is 0 here, so the wanted bits are the top ones.
        int bitsToNotRead = 8 - numBits;
        uint32_t mask = (0xFFu >> bitsToNotRead) << bitsToNotRead;
        result = (result << numBits) | ((static_cast<uint8_t>(bytes[byteOffset]) & mask) >> bitsToNotRead);
        bitOffset += numBits;
    }
    return static_cast<int>(result);
}

}  // namespace zxing
