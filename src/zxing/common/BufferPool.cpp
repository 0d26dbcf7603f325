/*
 * Hands out aligned memory as shared pointers and recycles large blocks instead of freeing them.
 * Small requests go directly to the heap. A large one takes the best fitting kept block or
 * allocates a rounded one, and its deleter gives the block back when the last owner lets go. One
 * mutex guards the list of kept blocks and its byte total, while allocating and freeing blocks
 * happen outside the lock. Limits on count and bytes push out the oldest blocks first.
 */
#include "zxing/common/BufferPool.h"

#include <algorithm>
#include <cstdint>
#include <array>
#include <mutex>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// Kept blocks are poisoned under AddressSanitizer, so a buffer used after
// its last owner let go is still reported.
#if defined(__SANITIZE_ADDRESS__)
#define ZOV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZOV_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(ZOV_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#define ZOV_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define ZOV_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define ZOV_POISON(p, n) ((void)(p), (void)(n))
#define ZOV_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace zxing::common {

namespace {

// Every operator new and delete of a block must pass this same value, because aligned memory has
// to be released by the matching form.
constexpr std::align_val_t kAlignment{64};
// Block sizes are rounded up so that sizes close to each other share blocks.
constexpr std::size_t kGranule = 64 * 1024;


// The capacity is the rounded size really allocated, which can exceed what was requested.
struct Block {
    void* memory;
    std::size_t capacity;
};

class Pool {
public:
    // Reserved once so that push_back in give(), which is noexcept, never has to allocate.
    Pool() { kept_.reserve(BufferPool::kMaxKeptBlocks); }

    // A reused block still holds its previous bytes, so callers must not expect cleared memory.
    std::shared_ptr<void> take(std::size_t bytes) {
        if (bytes < BufferPool::kMinBytes) {
            return std::shared_ptr<void>(::operator new(std::max<std::size_t>(bytes, 1), kAlignment),
                                         [](void* p) { ::operator delete(p, kAlignment); });
        }
        Block block{nullptr, 0};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The smallest kept block that holds the request without wasting
            // more than half of itself.
            auto best = kept_.end();
            for (auto it = kept_.begin(); it != kept_.end(); ++it) {
                // For a request of n bytes, capacities from n to 2n + 1 pass. Among equal
                // capacities the one returned earliest is taken.
                if (it->capacity < bytes || it->capacity / 2 > bytes) continue;
                if (best == kept_.end() || it->capacity < best->capacity) best = it;
            }
            if (best != kept_.end()) {
                block = *best;
                // Must come before the erase, which invalidates the iterator.
                keptBytes_ -= best->capacity;
                kept_.erase(best);
            }
        }
        if (block.memory == nullptr) {
            // Rounds up to whole granules: 65537 bytes become 131072.
            const std::size_t capacity = (bytes + kGranule - 1) / kGranule * kGranule;
            block = Block{::operator new(capacity, kAlignment), capacity};
            adviseHugePages(block.memory, capacity);
        } else {
            ZOV_UNPOISON(block.memory, block.capacity);
        }
        // The deleter only captures the block; returning it never throws.
        return std::shared_ptr<void>(block.memory, [this, capacity = block.capacity](void* p) { give(p, capacity); });
    }

    void give(void* memory, std::size_t capacity) noexcept {
        // Nothing here allocates: returning a block cannot fail.
        std::array<Block, BufferPool::kMaxKeptBlocks + 1> dropped{};
        // The array cannot overflow: one call drops either the incoming block alone or at most all
        // the kept ones.
        std::size_t droppedCount = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // A block above the whole byte budget could never fit, and the loop below would empty
            // the pool for nothing.
            if (capacity > BufferPool::kMaxKeptBytes) {
                dropped[droppedCount++] = Block{memory, capacity};
            } else {
                // The least recently returned blocks make room.
                while (!kept_.empty() && (kept_.size() >= BufferPool::kMaxKeptBlocks ||
                                          keptBytes_ + capacity > BufferPool::kMaxKeptBytes)) {
                    dropped[droppedCount++] = kept_.front();
                    keptBytes_ -= kept_.front().capacity;
                    kept_.erase(kept_.begin());
                }
                kept_.push_back(Block{memory, capacity});  // within the reserved room
                keptBytes_ += capacity;
                // Done under the lock, since another thread could otherwise take and unpoison the
                // block first and then have it poisoned while in use.
                ZOV_POISON(memory, capacity);
            }
        }
        for (std::size_t i = 0; i < droppedCount; ++i) {
            // The allocator may touch the memory it gets back, so the poison has to go first.
            ZOV_UNPOISON(dropped[i].memory, dropped[i].capacity);
            ::operator delete(dropped[i].memory, kAlignment);
        }
    }

    std::size_t keptBlocks() {
        std::lock_guard<std::mutex> lock(mutex_);
        return kept_.size();
    }

    std::size_t keptBytes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return keptBytes_;
    }

    void release() {
        std::vector<Block> dropped;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The copy may allocate and throw; as it comes before the clear, the pool would then
            // be unchanged. Buffers still in use are not listed here and return through give()
            // later.
            dropped.assign(kept_.begin(), kept_.end());
            kept_.clear();  // keeps the reserved room
            keptBytes_ = 0;
        }
        for (const Block& b : dropped) {
            ZOV_UNPOISON(b.memory, b.capacity);
            ::operator delete(b.memory, kAlignment);
        }
    }

private:
    std::mutex mutex_;
    std::vector<Block> kept_;  // oldest first
    // Always the sum of the capacities in kept_; both change under the same lock.
    std::size_t keptBytes_ = 0;
};

// Never destroyed: buffers may be returned by static destructors at exit.
Pool& pool() {
    static Pool* const instance = new Pool();
    return *instance;
}

}  // namespace

std::shared_ptr<void> BufferPool::take(std::size_t bytes) { return pool().take(bytes); }

std::size_t BufferPool::keptBlocks() { return pool().keptBlocks(); }

std::size_t BufferPool::keptBytes() { return pool().keptBytes(); }

void BufferPool::release() { pool().release(); }

}  // namespace zxing::common

namespace zxing {

void adviseHugePages(void* memory, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    // From 4 MiB on, at least one aligned 2 MiB page fits, wherever the memory starts.
    if (memory == nullptr || bytes < 2 * kHuge) return;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(memory);
    // The start is rounded up and the end down, so the advice stays within the block. For 6 MiB
    // starting at 1 MiB, the advised part runs from 2 to 6 MiB.
    const std::uintptr_t begin = (start + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t end = (start + bytes) & ~(kHuge - 1);
    // The result is ignored because this is only a hint; the memory works the same if the kernel
    // declines.
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)memory;
    (void)bytes;
#endif
}

}  // namespace zxing

