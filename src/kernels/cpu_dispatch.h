#pragma once
// Run-time choice between the portable routines and the x86 vector ones.
// The portable routines are the reference: the vector ones compute the same
// values in the same order of operations.

#include <atomic>

namespace qx {

// True when the processor has AVX2 and FMA.
bool CpuHasAvx2Fma();

// True when the processor also has AVX-512F.
bool CpuHasAvx512();

// Tests switch the vector routines off to run whole operators on the
// portable code.
extern std::atomic<bool> gPortableOnly;

inline bool UseAvx2() { return !gPortableOnly.load(std::memory_order_relaxed) && CpuHasAvx2Fma(); }
inline bool UseAvx512() { return UseAvx2() && CpuHasAvx512(); }

}  // namespace qx
