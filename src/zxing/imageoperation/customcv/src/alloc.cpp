// Aligned allocation for image blocks: 16-byte aligned so that rows can be
// processed with 128-bit vector loads.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "zxing/imageoperation/customcv/include/core.h"

namespace vyn {

namespace {
constexpr size_t kAlign = 16;
// Room for the alignment slack and the stored raw address.
constexpr size_t kExtra = kAlign + sizeof(void*);
}  // namespace

void* fastMalloc(size_t n) {
    void* raw = n <= SIZE_MAX - kExtra ? std::malloc(n + kExtra) : nullptr;
    if (raw == nullptr) {
        std::fprintf(stderr, "failed to allocate %lu bytes\n", static_cast<unsigned long>(n));
        return nullptr;
    }
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(raw) + kExtra - 1) & ~static_cast<uintptr_t>(kAlign - 1);
    reinterpret_cast<void**>(aligned)[-1] = raw;
    return reinterpret_cast<void*>(aligned);
}

void fastFree(void* p) {
    if (p == nullptr) return;
    void* raw = reinterpret_cast<void**>(p)[-1];
    const uintptr_t r = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (!(r < a && a - r <= kExtra)) throw VYNAssertException();
    std::free(raw);
}

void cvFree_(void* p) { fastFree(p); }

}  // namespace vyn
