/*
 * Does arithmetic on arrays of 64-bit blocks, of which the first len are in use and cap are
 * allocated. A finished value has a nonzero top block, and zero has no blocks at all; comparison,
 * bitLength and isZero depend on this, so operations trim the top before they end. The arithmetic
 * methods write into this object, and where an operand is this object they work on a temporary or
 * a copy first. The value-returning operators wrap those methods with a fresh result. Carries and
 * borrows are found by watching unsigned values wrap around.
 */
#include "zxing/pdf417/bigint/BigUnsigned.h"

#include <functional>
#include <stdexcept>

namespace {

// Being noreturn, it can end a function that returns a value, as in convertToPrimitive.
[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

}  // namespace

BigUnsigned::BigUnsigned(const BigUnsigned& x) {
    if (x.len > 0) {
        allocate(x.len);
        for (Index i = 0; i < x.len; ++i) blk[i] = x.blk[i];
    }
    len = x.len;
}

BigUnsigned& BigUnsigned::operator=(const BigUnsigned& x) {
    if (this == &x) return *this;
    allocate(x.len);
    len = x.len;
    for (Index i = 0; i < len; ++i) blk[i] = x.blk[i];
    return *this;
}

BigUnsigned::~BigUnsigned() { delete[] blk; }

// b holds the least significant block first. Zero blocks at its high end are allowed and trimmed
// here.
BigUnsigned::BigUnsigned(const Blk* b, Index blen) {
    allocate(blen);
    len = blen;
    for (Index i = 0; i < len; ++i) blk[i] = b[i];
    zapLeadingZeros();
}

// Leaves len alone, so the caller sets it. The pointer and cap are cleared before new, so that if
// new throws the destructor does not delete the old array again.
void BigUnsigned::allocate(Index c) {
    if (c > cap) {
        delete[] blk;
        blk = nullptr;
        cap = 0;
        blk = new Blk[c];
        cap = c;
    }
}

// Only the first len blocks are copied, so callers must raise len after this call, not before. The
// blocks beyond len are uninitialized.
void BigUnsigned::allocateAndCopy(Index c) {
    if (c > cap) {
        Blk* old = blk;
        blk = new Blk[c];
        for (Index i = 0; i < len; ++i) blk[i] = old[i];
        delete[] old;
        cap = c;
    }
}

template <class X>
void BigUnsigned::initFromPrimitive(X x) {
    // Zero is stored as no blocks; a single zero block would break isZero and compareTo.
    if (x == 0) {
        len = 0;
    } else {
        allocate(1);
        len = 1;
        blk[0] = static_cast<Blk>(x);
    }
}

template <class X>
void BigUnsigned::initFromSignedPrimitive(X x) {
    // Tested before the cast to Blk, which would turn -1 into 2^64 - 1.
    if (x < 0) fail("BigUnsigned constructor: Cannot construct a BigUnsigned from a negative number");
    initFromPrimitive(x);
}

BigUnsigned::BigUnsigned(unsigned long x) { initFromPrimitive(x); }
BigUnsigned::BigUnsigned(unsigned int x) { initFromPrimitive(x); }
BigUnsigned::BigUnsigned(unsigned short x) { initFromPrimitive(x); }
BigUnsigned::BigUnsigned(long x) { initFromSignedPrimitive(x); }
BigUnsigned::BigUnsigned(int x) { initFromSignedPrimitive(x); }
BigUnsigned::BigUnsigned(short x) { initFromSignedPrimitive(x); }

template <class X>
X BigUnsigned::convertToPrimitive() const {
    if (len == 0) return 0;
    if (len == 1) {
        const X x = static_cast<X>(blk[0]);
        // Casting back shows whether bits were lost: 70000 as a 16-bit unsigned short becomes
        // 4464, which differs from the block, so the call fails.
        if (static_cast<Blk>(x) == blk[0]) return x;
    }
    fail("BigUnsigned::to<Primitive>: Value is too big to fit in the requested type");
}

template <class X>
X BigUnsigned::convertToSignedPrimitive() const {
    const X x = convertToPrimitive<X>();
    // The round trip alone is not enough for signed types. A block of 64 one bits casts to -1 and
    // back to the same block, so the sign has to be tested as well.
    if (x >= 0) return x;
    fail("BigUnsigned::to(Primitive): Value is too big to fit in the requested type");
}

unsigned long BigUnsigned::toUnsignedLong() const { return convertToPrimitive<unsigned long>(); }
unsigned int BigUnsigned::toUnsignedInt() const { return convertToPrimitive<unsigned int>(); }
unsigned short BigUnsigned::toUnsignedShort() const { return convertToPrimitive<unsigned short>(); }
long BigUnsigned::toLong() const { return convertToSignedPrimitive<long>(); }
int BigUnsigned::toInt() const { return convertToSignedPrimitive<int>(); }
short BigUnsigned::toShort() const { return convertToSignedPrimitive<short>(); }

void BigUnsigned::setBlock(Index i, Blk newBlock) {
    if (newBlock == 0) {
        // A zero beyond the end changes nothing, since getBlock already reads zero there. Inside
        // the number it may clear the top block, hence the trim.
        if (i < len) {
            blk[i] = 0;
            zapLeadingZeros();
        }
    } else {
        if (i >= len) {
            allocateAndCopy(i + 1);
            // Blocks between the old end and i hold no defined value yet. Setting block 3 of a
            // one-block number clears blocks 1 and 2.
            for (Index j = len; j < i; ++j) blk[j] = 0;
            len = i + 1;
        }
        blk[i] = newBlock;
    }
}

BigUnsigned::Index BigUnsigned::bitLength() const {
    if (isZero()) return 0;
    Index bits = 0;
    for (Blk top = blk[len - 1]; top != 0; top >>= 1) ++bits;
    // The blocks below the top count in full: 2^64 has two blocks with a top of 1, giving 64 + 1 =
    // 65.
    return (len - 1) * N + bits;
}

void BigUnsigned::setBit(Index bi, bool newBit) {
    const Index blockI = bi / N;
    // The 1 must be a Blk, as an int is too narrow for shifts up to 63.
    const Blk mask = Blk(1) << (bi % N);
    Blk block = getBlock(blockI);
    block = newBit ? (block | mask) : (block & ~mask);
    // setBlock grows the number for a new high bit and trims it when the top bit is cleared.
    setBlock(blockI, block);
}

BigUnsigned::CmpRes BigUnsigned::compareTo(const BigUnsigned& x) const {
    // More blocks means a larger number only because top blocks are nonzero. With equal lengths
    // the highest differing block decides.
    if (len < x.len) return less;
    if (len > x.len) return greater;
    for (Index i = len; i > 0; --i) {
        if (blk[i - 1] == x.blk[i - 1]) continue;
        return blk[i - 1] > x.blk[i - 1] ? greater : less;
    }
    return equal;
}

bool BigUnsigned::operator==(const BigUnsigned& x) const {
    if (len != x.len) return false;
    for (Index i = 0; i < len; ++i)
        if (blk[i] != x.blk[i]) return false;
    return true;
}

void BigUnsigned::add(const BigUnsigned& a, const BigUnsigned& b) {
    // allocate may free the operand's blocks and len is overwritten early, so the sum is built
    // elsewhere.
    if (this == &a || this == &b) {
        BigUnsigned tmp;
        tmp.add(a, b);
        *this = tmp;
        return;
    }
    if (a.len == 0) {
        *this = b;
        return;
    }
    if (b.len == 0) {
        *this = a;
        return;
    }
    const BigUnsigned& longer = a.len >= b.len ? a : b;
    const BigUnsigned& shorter = a.len >= b.len ? b : a;
    // One block more than the longer operand, for a carry out of the top.
    len = longer.len + 1;
    allocate(len);
    bool carry = false;
    Index i = 0;
    for (; i < shorter.len; ++i) {
        Blk sum = longer.blk[i] + shorter.blk[i];
        // An unsigned sum smaller than one of its operands has wrapped. If it did, it is at most
        // 2^64 - 2, so adding the incoming carry cannot wrap it a second time.
        bool carryOut = sum < longer.blk[i];
        if (carry) {
            ++sum;
            carryOut = carryOut || sum == 0;
        }
        blk[i] = sum;
        carry = carryOut;
    }
    // The carry goes on only through blocks of all ones; once it stops, the rest is copied
    // unchanged.
    for (; i < longer.len && carry; ++i) {
        const Blk sum = longer.blk[i] + 1;
        carry = sum == 0;
        blk[i] = sum;
    }
    for (; i < longer.len; ++i) blk[i] = longer.blk[i];
    // Here i equals longer.len, the spare top block. It takes the last carry or is given up.
    if (carry)
        blk[i] = 1;
    else
        --len;
}

void BigUnsigned::subtract(const BigUnsigned& a, const BigUnsigned& b) {
    if (this == &a || this == &b) {
        BigUnsigned tmp;
        tmp.subtract(a, b);
        *this = tmp;
        return;
    }
    if (b.len == 0) {
        *this = a;
        return;
    }
    // A shorter a is certainly smaller than b. With enough blocks, a negative result shows only as
    // a borrow left over at the end.
    if (a.len < b.len) fail("BigUnsigned::subtract: Negative result in unsigned calculation");
    len = a.len;
    allocate(len);
    bool borrow = false;
    Index i = 0;
    for (; i < b.len; ++i) {
        Blk diff = a.blk[i] - b.blk[i];
        // A difference larger than a's block has wrapped. An incoming borrow also wraps a
        // difference of exactly 0, which must be tested before the decrement.
        bool borrowOut = diff > a.blk[i];
        if (borrow) {
            borrowOut = borrowOut || diff == 0;
            --diff;
        }
        blk[i] = diff;
        borrow = borrowOut;
    }
    for (; i < a.len && borrow; ++i) {
        // A zero block turns into all ones and passes the borrow on. For 2^64 - 1 the low block
        // wraps, the top goes from 1 to 0 and is trimmed.
        borrow = a.blk[i] == 0;
        blk[i] = a.blk[i] - 1;
    }
    if (borrow) {
        // The blocks are half written, so the object is set to zero before the exception leaves.
        len = 0;
        fail("BigUnsigned::subtract: Negative result in unsigned calculation");
    }
    for (; i < a.len; ++i) blk[i] = a.blk[i];
    zapLeadingZeros();
}

namespace {

// Block x of num shifted left by y bits (0 <= y < 64), taking the high bits
// of block x - 1 into its low end.
inline BigUnsigned::Blk shiftedBlock(const BigUnsigned& num, BigUnsigned::Index x, unsigned int y) {
    // For y = 0 the right shift would be by 64, which is undefined for a 64-bit value. A number of
    // n blocks gives n + 1 shifted blocks, so x may equal the length.
    const BigUnsigned::Blk part1 = (x == 0 || y == 0) ? 0 : (num.getBlock(x - 1) >> (BigUnsigned::N - y));
    const BigUnsigned::Blk part2 = (x == num.getLength()) ? 0 : (num.getBlock(x) << y);
    return part1 | part2;
}

}  // namespace

void BigUnsigned::multiply(const BigUnsigned& a, const BigUnsigned& b) {
    if (this == &a || this == &b) {
        BigUnsigned tmp;
        tmp.multiply(a, b);
        *this = tmp;
        return;
    }
    if (a.len == 0 || b.len == 0) {
        len = 0;
        return;
    }
    // A product never needs more blocks than both operands together. They are cleared first
    // because the loops below add into them.
    len = a.len + b.len;
    allocate(len);
    for (Index i = 0; i < len; ++i) blk[i] = 0;
    for (Index i = 0; i < a.len; ++i) {
        for (unsigned int j = 0; j < N; ++j) {
            // For each one bit of a, b shifted to that position is added in. 3 * 5 adds 5 for bit
            // 0 and 10 for bit 1.
            if ((a.blk[i] & (Blk(1) << j)) == 0) continue;
            bool carry = false;
            Index k = i;
            // Runs one past b's last block to pick up the bits shifted out of it.
            for (Index bi = 0; bi <= b.len; ++bi, ++k) {
                const Blk temp = blk[k] + shiftedBlock(b, bi, j);
                bool carryOut = temp < blk[k];
                Blk sum = temp;
                if (carry) {
                    ++sum;
                    carryOut = carryOut || sum == 0;
                }
                blk[k] = sum;
                carry = carryOut;
            }
            for (; carry && k < len; ++k) {
                ++blk[k];
                carry = blk[k] == 0;
            }
        }
    }
    // The product has at least a.len + b.len - 1 blocks, so at most one top block is zero.
    if (blk[len - 1] == 0) --len;
}

void BigUnsigned::divideWithRemainder(const BigUnsigned& b, BigUnsigned& q) {
    if (this == &q)
        fail("BigUnsigned::divideWithRemainder: Cannot write quotient and remainder into the same variable");
    // Both this object and q are overwritten during the division, so b is copied if it is either
    // of them.
    if (this == &b || &q == &b) {
        BigUnsigned tmpB(b);
        divideWithRemainder(tmpB, q);
        return;
    }
    // A divisor with more blocks gives quotient 0 and leaves this object as the remainder. A zero
    // divisor takes the same path without an error, so callers that want one must test first, as
    // the operators do.
    if (b.len == 0 || len < b.len) {
        q.len = 0;
        return;
    }
    const Index origLen = len;
    // The shifted divisor spans b.len + 1 blocks, so at the highest position it reaches one block
    // above the dividend. That block must exist and be zero.
    allocateAndCopy(origLen + 1);
    len = origLen + 1;
    blk[origLen] = 0;
    Blk* subtractBuf = new Blk[len];
    q.len = origLen - b.len + 1;
    q.allocate(q.len);
    for (Index i = 0; i < q.len; ++i) q.blk[i] = 0;
    for (Index i = q.len; i > 0;) {
        --i;
        // Long division in binary: from the highest position down, b shifted by i blocks and k
        // bits is subtracted on trial. For 7 / 3, a shift of 1 fits (7 - 6 = 1) and a shift of 0
        // does not, so the quotient is 2 and the remainder 1.
        for (unsigned int k = N; k > 0;) {
            --k;
            bool borrow = false;
            Index j = 0, kk = i;
            for (; j <= b.len; ++j, ++kk) {
                const Blk temp = blk[kk] - shiftedBlock(b, j, k);
                bool borrowOut = temp > blk[kk];
                Blk diff = temp;
                if (borrow) {
                    borrowOut = borrowOut || diff == 0;
                    --diff;
                }
                // The trial goes into a buffer, so a failed one leaves the running remainder
                // untouched.
                subtractBuf[kk] = diff;
                borrow = borrowOut;
            }
            for (; kk < origLen && borrow; ++kk) {
                borrow = blk[kk] == 0;
                subtractBuf[kk] = blk[kk] - 1;
            }
            // No borrow means the shifted divisor fits: the quotient bit is set and the blocks
            // that were computed, from i up to kk, replace the old ones.
            if (!borrow) {
                q.blk[i] |= (Blk(1) << k);
                while (kk > i) {
                    --kk;
                    blk[kk] = subtractBuf[kk];
                }
            }
        }
    }
    delete[] subtractBuf;
    if (q.blk[q.len - 1] == 0) --q.len;
    zapLeadingZeros();
}

void BigUnsigned::bitAnd(const BigUnsigned& a, const BigUnsigned& b) {
    if (this == &a || this == &b) {
        BigUnsigned tmp;
        tmp.bitAnd(a, b);
        *this = tmp;
        return;
    }
    // Blocks past the shorter operand would be ANDed with zero, so they are dropped.
    len = a.len >= b.len ? b.len : a.len;
    allocate(len);
    for (Index i = 0; i < len; ++i) blk[i] = a.blk[i] & b.blk[i];
    zapLeadingZeros();
}

template <class Op>
void BigUnsigned::combineBlocks(const BigUnsigned& a, const BigUnsigned& b, Op op) {
    if (this == &a || this == &b) {
        BigUnsigned tmp;
        tmp.combineBlocks(a, b, op);
        *this = tmp;
        return;
    }
    const BigUnsigned& longer = a.len >= b.len ? a : b;
    const BigUnsigned& shorter = a.len >= b.len ? b : a;
    len = longer.len;
    allocate(len);
    Index i = 0;
    // The operands may be swapped here, so op must be commutative, and op with zero must return
    // the other value for the copy below to be right.
    for (; i < shorter.len; ++i) blk[i] = op(longer.blk[i], shorter.blk[i]);
    for (; i < longer.len; ++i) blk[i] = longer.blk[i];
}

void BigUnsigned::bitOr(const BigUnsigned& a, const BigUnsigned& b) { combineBlocks(a, b, std::bit_or<Blk>()); }

void BigUnsigned::bitXor(const BigUnsigned& a, const BigUnsigned& b) {
    combineBlocks(a, b, std::bit_xor<Blk>());
    // Equal high blocks cancel in XOR, so several may need trimming. OR cannot clear a top block
    // and needs no trim.
    zapLeadingZeros();
}

void BigUnsigned::bitShiftLeft(const BigUnsigned& a, int b) {
    if (this == &a) {
        BigUnsigned tmp;
        tmp.bitShiftLeft(a, b);
        *this = tmp;
        return;
    }
    // A negative amount shifts the other way. The smallest int has no positive counterpart, so it
    // must not reach the negation.
    if (b < 0) {
        if (b << 1 == 0) fail("BigUnsigned::bitShiftLeft: Pathological shift amount not implemented");
        bitShiftRight(a, -b);
        return;
    }
    if (a.len == 0) {
        len = 0;
        return;
    }
    // The amount is split into whole blocks and leftover bits: 70 gives 1 block and 6 bits.
    const Index shiftBlocks = static_cast<Index>(b) / N;
    const unsigned int shiftBits = static_cast<unsigned int>(b) % N;
    // The extra block takes bits shifted out of the top and is dropped again if it stays zero.
    len = a.len + shiftBlocks + 1;
    allocate(len);
    Index i = 0;
    for (; i < shiftBlocks; ++i) blk[i] = 0;
    for (Index j = 0; j <= a.len; ++j, ++i) blk[i] = shiftedBlock(a, j, shiftBits);
    if (blk[len - 1] == 0) --len;
}

void BigUnsigned::bitShiftRight(const BigUnsigned& a, int b) {
    if (this == &a) {
        BigUnsigned tmp;
        tmp.bitShiftRight(a, b);
        *this = tmp;
        return;
    }
    if (b < 0) {
        if (b << 1 == 0) fail("BigUnsigned::bitShiftRight: Pathological shift amount not implemented");
        bitShiftLeft(a, -b);
        return;
    }
    // Rounds the block count up and makes up for it with a left shift of 0 to 63 bits, which
    // shiftedBlock can do. A right shift by 70 becomes 2 blocks right and 58 bits left.
    const Index rightShiftBlocks = (static_cast<Index>(b) + N - 1) / N;
    const unsigned int leftShiftBits = N * rightShiftBlocks - static_cast<unsigned int>(b);
    // Even the bits that spill above the top block are shifted out, so the result is zero.
    if (rightShiftBlocks >= a.len + 1) {
        len = 0;
        return;
    }
    len = a.len + 1 - rightShiftBlocks;
    allocate(len);
    for (Index i = 0, j = rightShiftBlocks; j <= a.len; ++i, ++j) blk[i] = shiftedBlock(a, j, leftShiftBits);
    if (blk[len - 1] == 0) --len;
}

BigUnsigned BigUnsigned::operator+(const BigUnsigned& x) const {
    BigUnsigned ans;
    ans.add(*this, x);
    return ans;
}
BigUnsigned BigUnsigned::operator-(const BigUnsigned& x) const {
    BigUnsigned ans;
    ans.subtract(*this, x);
    return ans;
}
BigUnsigned BigUnsigned::operator*(const BigUnsigned& x) const {
    BigUnsigned ans;
    ans.multiply(*this, x);
    return ans;
}
BigUnsigned BigUnsigned::operator/(const BigUnsigned& x) const {
    if (x.isZero()) fail("BigUnsigned::operator /: division by zero");
    BigUnsigned q, r(*this);
    // r starts as the dividend and ends as the remainder, which is not needed here.
    r.divideWithRemainder(x, q);
    return q;
}
BigUnsigned BigUnsigned::operator%(const BigUnsigned& x) const {
    if (x.isZero()) fail("BigUnsigned::operator %: division by zero");
    BigUnsigned q, r(*this);
    r.divideWithRemainder(x, q);
    return r;
}
BigUnsigned BigUnsigned::operator&(const BigUnsigned& x) const {
    BigUnsigned ans;
    ans.bitAnd(*this, x);
    return ans;
}
BigUnsigned BigUnsigned::operator|(const BigUnsigned& x) const {
    BigUnsigned ans;
    ans.bitOr(*this, x);
    return ans;
}
BigUnsigned BigUnsigned::operator^(const BigUnsigned& x) const {
    BigUnsigned ans;
    ans.bitXor(*this, x);
    return ans;
}
BigUnsigned BigUnsigned::operator<<(int b) const {
    BigUnsigned ans;
    ans.bitShiftLeft(*this, b);
    return ans;
}
BigUnsigned BigUnsigned::operator>>(int b) const {
    BigUnsigned ans;
    ans.bitShiftRight(*this, b);
    return ans;
}
void BigUnsigned::operator/=(const BigUnsigned& x) {
    if (x.isZero()) fail("BigUnsigned::operator /=: division by zero");
    // The quotient needs its own object, because divideWithRemainder refuses to write it into the
    // dividend.
    BigUnsigned q;
    divideWithRemainder(x, q);
    *this = q;
}
void BigUnsigned::operator%=(const BigUnsigned& x) {
    if (x.isZero()) fail("BigUnsigned::operator %=: division by zero");
    BigUnsigned q;
    divideWithRemainder(x, q);
}

void BigUnsigned::operator++() {
    Index i = 0;
    bool carry = true;
    for (; i < len && carry; ++i) {
        ++blk[i];
        carry = blk[i] == 0;
    }
    // A carry is left when all blocks were ones, and also for zero, where the loop does not run;
    // both gain a new top block of 1.
    if (carry) {
        allocateAndCopy(len + 1);
        len++;
        blk[i] = 1;
    }
}
void BigUnsigned::operator++(int) { operator++(); }

void BigUnsigned::operator--() {
    if (len == 0) fail("BigUnsigned::operator --(): Cannot decrement an unsigned zero");
    Index i = 0;
    bool borrow = true;
    // Needs no bound on i: a nonzero number has a nonzero block, and the borrow stops there.
    for (; borrow; ++i) {
        borrow = blk[i] == 0;
        --blk[i];
    }
    // The top block can reach zero only by going from 1 to 0, which leaves any blocks below it all
    // ones, so one step is enough.
    if (blk[len - 1] == 0) --len;
}
void BigUnsigned::operator--(int) { operator--(); }
