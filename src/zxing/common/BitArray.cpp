/*
 * Works on whole 32-bit words where it can: ranges become one mask per word, and searches skip
 * words that cannot hold a match. The words are stored signed but converted to unsigned before
 * shifting, so right shifts bring in zeros. Reversal builds fresh storage and swaps it in, and the
 * Reverse guard relies on two reversals giving back the original order. Ranges take an exclusive
 * end, which is made inclusive internally.
 */
#include "zxing/common/BitArray.h"

#include <bit>
#include <cstring>

#include "zxing/common/Exception.h"

namespace zxing {

namespace {

inline uint32_t word(const SmartArray<int>& a, int i) { return static_cast<uint32_t>(a.storage_.get()[i]); }

// Bits lo..hi (inclusive, 0..31) set.
inline uint32_t rangeMask(int lo, int hi) {
    // The full word is a separate case because shifting a 32-bit value by 32 is undefined. For lo
    // = 3 and hi = 5 the result is 0x3F without 0x07, which is 0x38.
    uint32_t upper = hi == 31 ? 0xFFFFFFFFu : ((1u << (hi + 1)) - 1u);
    return upper & ~((1u << lo) - 1u);
}

// Swaps neighbouring bits, then pairs, nibbles, bytes and halves, so bit k ends at bit 31 - k.
inline uint32_t reverseWord(uint32_t x) {
    x = ((x >> 1) & 0x55555555u) | ((x & 0x55555555u) << 1);
    x = ((x >> 2) & 0x33333333u) | ((x & 0x33333333u) << 2);
    x = ((x >> 4) & 0x0F0F0F0Fu) | ((x & 0x0F0F0F0Fu) << 4);
    x = ((x >> 8) & 0x00FF00FFu) | ((x & 0x00FF00FFu) << 8);
    return (x >> 16) | (x << 16);
}

}  // namespace

BitArray::BitArray(int size) : size(size), bits(std::make_shared<SmartArray<int>>(makeArraySize(size))) {}

BitArray::~BitArray() = default;

// The index counts bits, not words: i = 40 replaces bits 32 to 63. Old contents of that word are
// lost.
void BitArray::setBulk(int i, int newBits) {
    if (i < 0 || i >= size) throw IllegalArgumentException("Bit index outside the array");
    bits->storage_.get()[i >> 5] = newBits;
}

void BitArray::setRange(int start, int end) {
    if (start < 0 || end < start || end > size) throw IllegalArgumentException();
    // An empty range has no inclusive end, so it must leave before the decrement.
    if (end == start) return;
    --end;  // inclusive from here on
    int firstInt = start >> 5;
    int lastInt = end >> 5;
    int32_t* w = bits->storage_.get();
    // Only the first and last words need partial masks. For start 30 and end 35, word 0 gets bits
    // 30 and 31 and word 1 gets bits 0 to 2.
    for (int i = firstInt; i <= lastInt; ++i) {
        int lo = i > firstInt ? 0 : (start & 31);
        int hi = i < lastInt ? 31 : (end & 31);
        w[i] = static_cast<int32_t>(static_cast<uint32_t>(w[i]) | rangeMask(lo, hi));
    }
}

void BitArray::clear() {
    std::memset(bits->storage_.get(), 0, sizeof(int32_t) * static_cast<std::size_t>(bits->size_));
}

bool BitArray::isRange(int start, int end, bool value, bool strict) {
    if (start < 0 || end < start || end > size) throw IllegalArgumentException();
    if (end == start) return true;
    // Taken while end is still exclusive. A range of 21 bits tolerates 2 differing bits, and one
    // of 10 bits tolerates none.
    int tolerance = (end - start - 1) / 10;
    --end;
    int firstInt = start >> 5;
    int lastInt = end >> 5;
    int differing = 0;
    for (int i = firstInt; i <= lastInt; ++i) {
        int lo = i > firstInt ? 0 : (start & 31);
        int hi = i < lastInt ? 31 : (end & 31);
        uint32_t mask = rangeMask(lo, hi);
        uint32_t w = word(*bits, i);
        // A 1 marks each bit in the range that differs from value.
        uint32_t diff = (value ? ~w : w) & mask;
        if (diff == 0) continue;
        if (strict) return false;
        differing += std::popcount(diff);
        if (differing > tolerance) return false;
    }
    return true;
}

int BitArray::hammingWeight(int i) {
    if (i < 0 || i >= bits->size_) throw IllegalArgumentException("Word index outside the array");
    // Clears the lowest set bit until none is left.
    uint32_t v = word(*bits, i);
    int count = 0;
    while (v != 0) {
        v &= v - 1u;
        ++count;
    }
    return count;
}

void BitArray::reverse() {
    int words = bits->size_;
    auto fresh = std::make_shared<SmartArray<int>>(words);
    int32_t* out = fresh->storage_.get();
    int last = (size - 1) / 32;
    for (int i = 0; i <= last; ++i) out[last - i] = static_cast<int32_t>(reverseWord(word(*bits, i)));
    // Whole words are now in reverse order, but with a partly used last word the bits sit too
    // high. For 40 bits, old bit 39 is at bit 24 and the shift is 24. A multiple of 32 needs no
    // move, and would make the shift below an undefined 32.
    int rest = size & 31;
    if (rest != 0) {
        // Old bit size - 1 sits at bit 32 - rest of word 0: move everything
        // down so that it lands on bit 0.
        int shift = 32 - rest;
        // Going upwards matters: out[i + 1] must still be unshifted when its low bits are taken.
        // Old bits past the size fall off the bottom of word 0.
        for (int i = 0; i < last; ++i) {
            uint32_t lo = static_cast<uint32_t>(out[i]) >> shift;
            uint32_t hi = static_cast<uint32_t>(out[i + 1]) << (32 - shift);
            out[i] = static_cast<int32_t>(lo | hi);
        }
        out[last] = static_cast<int32_t>(static_cast<uint32_t>(out[last]) >> shift);
    }
    bits = std::move(fresh);
}

int BitArray::getNextSet(int from) {
    if (from < 0) throw IllegalArgumentException("Bit index outside the array");
    if (from >= size) return size;
    int i = from >> 5;
    const int32_t* w = bits->storage_.get();
    const int words = bits->size_;
    // Hides the bits below from in the first word; later words are examined whole.
    uint32_t current = static_cast<uint32_t>(w[i]) & ~((1u << (from & 31)) - 1u);
    while (current == 0) {
        if (++i >= words) return size;
        current = static_cast<uint32_t>(w[i]);
    }
    int result = (i << 5) + std::countr_zero(current);
    // Bits past the size can be set, so with size 40 a hit at 45 must be reported as 40, meaning
    // none.
    return result > size ? size : result;
}

int BitArray::getNextUnset(int from) {
    if (from < 0) throw IllegalArgumentException("Bit index outside the array");
    if (from >= size) return size;
    int i = from >> 5;
    const int32_t* w = bits->storage_.get();
    const int words = bits->size_;
    // Inverted, so that a clear bit is found as a set one.
    uint32_t current = ~static_cast<uint32_t>(w[i]) & ~((1u << (from & 31)) - 1u);
    while (current == 0) {
        if (++i >= words) return size;
        current = ~static_cast<uint32_t>(w[i]);
    }
    int result = (i << 5) + std::countr_zero(current);
    return result > size ? size : result;
}

// Each reversal replaces the storage, so raw word pointers must not be kept across the guard's
// start or end.
BitArray::Reverse::Reverse(Ref<BitArray> array) : array(array) { this->array->reverse(); }

BitArray::Reverse::~Reverse() { array->reverse(); }

std::ostream& operator<<(std::ostream& out, const BitArray& array) {
    for (int i = 0; i < array.getSize(); ++i) {
        if ((i & 7) == 0) out << ' ';
        out << (array.get(i) ? 'X' : '.');
    }
    return out;
}

}  // namespace zxing
