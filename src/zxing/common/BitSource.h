#pragma once
// Reads bits most significant first from a byte array, for the bit-stream
// decoders.

#include "zxing/common/Array.h"
#include "zxing/common/Counted.h"

namespace zxing {

class BitSource : public Counted {
public:
    explicit BitSource(ArrayRef<char> bytes) : bytes(bytes) {}

    // Index of the next byte to read, and bits already consumed of it (0..7).
    int getByteOffset() const { return byteOffset; }
    int getBitOffset() const { return bitOffset; }

    // The next numBits (0..32) bits as an unsigned value, first bit most
    // significant; 32 bits come back as the int of the same bit pattern.
    int readBits(int numBits);
    // Bits left to read.
    int available() const;

private:
    ArrayRef<char> bytes;
    int byteOffset = 0;
    int bitOffset = 0;
};

}  // namespace zxing
