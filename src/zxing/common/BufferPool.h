#pragma once
// Large pixel buffers recycled from one decode request to the next.
//
// A 1080p request needs several megabytes of word and grey buffers. Fresh
// blocks of that size come straight from the kernel and fault in page by
// page on every request, which costs more system time than the decoding
// itself takes in user time. Blocks returned here are kept (a few, bounded
// in count and bytes, the least recently returned dropped first) and handed
// out again, already mapped.
//
// Thread-safe: one mutex guards the kept blocks. Storage handed out returns
// itself when its last shared owner lets go, from any thread, also after
// the decode that took it is over.

#include <cstddef>
#include <memory>
#include <limits>
#include <new>
#include <type_traits>

#include "zxing/common/Array.h"

namespace zxing::common {

class BufferPool {
public:
    // Requests below this size are served by plain allocation.
    static constexpr std::size_t kMinBytes = 256 * 1024;
    // At most this many blocks and bytes are kept between requests.
    static constexpr std::size_t kMaxKeptBlocks = 6;
    static constexpr std::size_t kMaxKeptBytes = 48u * 1024 * 1024;

    // Storage for `bytes` bytes, aligned for any pixel type; its contents are
    // unspecified (the caller writes every byte it reads). Throws
    // std::bad_alloc like operator new.
    static std::shared_ptr<void> take(std::size_t bytes);

    // Kept blocks and their bytes, for tests and benchmarks.
    static std::size_t keptBlocks();
    static std::size_t keptBytes();
    // Frees every kept block.
    static void release();
};

// A SmartArray of n elements whose storage may come from the pool. Unlike
// makeSharedArray its elements are not zeroed: only for buffers the caller
// fills completely before anything reads them.
template <typename T>
SharedArray<T> makeRecycledSharedArray(int n) {
    static_assert(std::is_trivially_copyable_v<T>, "recycled buffers hold plain pixel values");
    if (n <= 0) throw std::bad_alloc();
    if (static_cast<std::size_t>(n) > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
    auto array = std::make_shared<SmartArray<T>>();
    array->storage_ = std::static_pointer_cast<T>(BufferPool::take(static_cast<std::size_t>(n) * sizeof(T)));
    array->size_ = n;
    return array;
}

}  // namespace zxing::common
