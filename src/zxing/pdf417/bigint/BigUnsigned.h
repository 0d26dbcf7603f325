#pragma once
// Non-negative integers of any size, stored as 64-bit blocks, least
// significant first. Numeric compaction of PDF417 is the reason it exists:
// groups of up to 15 base-900 codewords are numbers of up to 148 bits.

#include <cstdint>

class BigUnsigned {
public:
    using Blk = uint64_t;
    using Index = uint32_t;
    enum CmpRes { less = -1, equal = 0, greater = 1 };
    static constexpr unsigned int N = 64;  // bits per block

    BigUnsigned() = default;
    BigUnsigned(const BigUnsigned& x);
    BigUnsigned& operator=(const BigUnsigned& x);
    ~BigUnsigned();
    BigUnsigned(const Blk* b, Index blen);

    BigUnsigned(unsigned long x);
    BigUnsigned(long x);
    BigUnsigned(unsigned int x);
    BigUnsigned(int x);
    BigUnsigned(unsigned short x);
    BigUnsigned(short x);

    unsigned long toUnsignedLong() const;
    long toLong() const;
    unsigned int toUnsignedInt() const;
    int toInt() const;
    unsigned short toUnsignedShort() const;
    short toShort() const;

    Index getCapacity() const { return cap; }
    Index getLength() const { return len; }
    Blk getBlock(Index i) const { return i >= len ? 0 : blk[i]; }
    void setBlock(Index i, Blk newBlock);
    bool isZero() const { return len == 0; }
    Index bitLength() const;
    bool getBit(Index bi) const { return ((getBlock(bi / N) >> (bi % N)) & 1) != 0; }
    void setBit(Index bi, bool newBit);

    CmpRes compareTo(const BigUnsigned& x) const;
    bool operator==(const BigUnsigned& x) const;
    bool operator!=(const BigUnsigned& x) const { return !operator==(x); }
    bool operator<(const BigUnsigned& x) const { return compareTo(x) == less; }
    bool operator<=(const BigUnsigned& x) const { return compareTo(x) != greater; }
    bool operator>=(const BigUnsigned& x) const { return compareTo(x) != less; }
    bool operator>(const BigUnsigned& x) const { return compareTo(x) == greater; }

    // Each sets this object to the result; operands may be this object.
    void add(const BigUnsigned& a, const BigUnsigned& b);
    void subtract(const BigUnsigned& a, const BigUnsigned& b);
    void multiply(const BigUnsigned& a, const BigUnsigned& b);
    void bitAnd(const BigUnsigned& a, const BigUnsigned& b);
    void bitOr(const BigUnsigned& a, const BigUnsigned& b);
    void bitXor(const BigUnsigned& a, const BigUnsigned& b);
    void bitShiftLeft(const BigUnsigned& a, int b);
    void bitShiftRight(const BigUnsigned& a, int b);
    // This object becomes the remainder and q the quotient.
    void divideWithRemainder(const BigUnsigned& b, BigUnsigned& q);

    BigUnsigned operator+(const BigUnsigned& x) const;
    BigUnsigned operator-(const BigUnsigned& x) const;
    BigUnsigned operator*(const BigUnsigned& x) const;
    BigUnsigned operator/(const BigUnsigned& x) const;
    BigUnsigned operator%(const BigUnsigned& x) const;
    BigUnsigned operator&(const BigUnsigned& x) const;
    BigUnsigned operator|(const BigUnsigned& x) const;
    BigUnsigned operator^(const BigUnsigned& x) const;
    BigUnsigned operator<<(int b) const;
    BigUnsigned operator>>(int b) const;
    void operator+=(const BigUnsigned& x) { add(*this, x); }
    void operator-=(const BigUnsigned& x) { subtract(*this, x); }
    void operator*=(const BigUnsigned& x) { multiply(*this, x); }
    void operator/=(const BigUnsigned& x);
    void operator%=(const BigUnsigned& x);
    void operator&=(const BigUnsigned& x) { bitAnd(*this, x); }
    void operator|=(const BigUnsigned& x) { bitOr(*this, x); }
    void operator^=(const BigUnsigned& x) { bitXor(*this, x); }
    void operator<<=(int b) { bitShiftLeft(*this, b); }
    void operator>>=(int b) { bitShiftRight(*this, b); }
    void operator++();
    void operator++(int);
    void operator--();
    void operator--(int);

private:
    // Makes room for at least c blocks; the contents are lost when the
    // storage has to grow.
    void allocate(Index c);
    // As allocate, keeping the blocks.
    void allocateAndCopy(Index c);
    void zapLeadingZeros() {
        while (len > 0 && blk[len - 1] == 0) --len;
    }
    // a op b block by block, the shorter one read as zeros beyond its end.
    template <class Op>
    void combineBlocks(const BigUnsigned& a, const BigUnsigned& b, Op op);
    template <class X>
    void initFromPrimitive(X x);
    template <class X>
    void initFromSignedPrimitive(X x);
    template <class X>
    X convertToPrimitive() const;
    template <class X>
    X convertToSignedPrimitive() const;

    Index cap = 0;
    Index len = 0;
    Blk* blk = nullptr;

    friend class BigInteger;
};
