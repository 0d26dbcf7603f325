/*
 * Answers the processor queries from function-local statics, so each result is computed once per
 * process; builds for other processors report false, which selects the portable routines.
 */
#include "kernels/cpu_dispatch.h"

namespace qx {

std::atomic<bool> gPortableOnly{false};

bool CpuHasAvx2Fma() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return has;
#else
    return false;
#endif
}

bool CpuHasAvx512() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = __builtin_cpu_supports("avx512f");
    return has;
#else
    return false;
#endif
}

}  // namespace qx
