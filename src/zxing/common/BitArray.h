#pragma once
// One row of bits: a binarised image row or any bit string the readers scan.
//
// Layout: bit i is bit (i mod 32), counted from the least significant bit, of
// 32-bit word i / 32. A set bit is a dark pixel. Bits of the last word past
// getSize() are normally clear, but may be set in a row copied from an
// inverted matrix; every operation here looks at the first getSize() bits only.

#include <cstdint>
#include <memory>
#include <ostream>

#include "zxing/common/Array.h"
#include "zxing/common/Counted.h"

namespace zxing {

class BitArray : public Counted {
public:
    // size bits, all clear. size must be at least 1: a buffer of no words
    // cannot be made (std::bad_alloc).
    explicit BitArray(int size);
    ~BitArray() override;

    int getSize() const { return size; }
    // Number of 32-bit words of the storage.
    int getRowSize() const { return bits->size_; }

    // Unchecked single-bit access for hot loops: 0 <= i < 32 * getRowSize().
    bool get(int i) const {
        return ((static_cast<uint32_t>(bits->storage_.get()[i >> 5]) >> (i & 31)) & 1u) != 0;
    }
    void set(int i) {
        int32_t* w = bits->storage_.get() + (i >> 5);
        *w = static_cast<int32_t>(static_cast<uint32_t>(*w) | (1u << (i & 31)));
    }

    // Word i / 32 becomes newBits (32 bits at once).
    void setBulk(int i, int newBits);
    // Sets bits start .. end - 1.
    void setRange(int start, int end);
    void clear();
    // Whether bits start .. end - 1 all equal value (strict), or differ in at
    // most (end - start - 1) / 10 bits (not strict).
    bool isRange(int start, int end, bool value, bool strict);
    // Set bits of word i.
    int hammingWeight(int i);
    // The word storage itself (shared, not a copy).
    std::shared_ptr<SmartArray<int>> getBitArray() const { return bits; }
    // Reverses the order of the first getSize() bits; the array gets new
    // storage, so holders of the old words keep the old bits.
    void reverse();
    // First set (clear) bit at or after from, or getSize() when there is none.
    int getNextSet(int from);
    int getNextUnset(int from);

    static int makeArraySize(int size) { return (size + 31) >> 5; }

    // Reverses a row for the guard's lifetime, so it can be scanned right to
    // left, and restores it afterwards.
    class Reverse {
    public:
        explicit Reverse(Ref<BitArray> array);
        ~Reverse();
        Reverse(const Reverse&) = delete;
        Reverse& operator=(const Reverse&) = delete;

    private:
        Ref<BitArray> array;
    };

private:
    int size;
    std::shared_ptr<SmartArray<int>> bits;
};

// A blank before every bit whose index is a multiple of 8, then "X" for a set
// bit and "." for a clear one.
std::ostream& operator<<(std::ostream& out, const BitArray& array);

}  // namespace zxing
