/*
 * Hands out scratch blocks rounded up to whole pages and caches returned ones for reuse. A block
 * moves between two containers: allocList_ while a caller holds it, freeList_ once
 * FreeWorkSpaceMem takes it back. An allocation looks in freeList_ first and calls posix_memalign
 * only when no cached block is large enough.
 */
#include "predict/src/runtime/workspace_pool.h"

#include <cstdint>
#include <cstdlib>

#include "predict/common/log.h"

namespace tessaloom::predict {

namespace {
constexpr size_t kPageSize = 4096;
constexpr size_t kAlignment = 64;
}  // namespace

WorkspacePool* WorkspacePool::GetInstance() {
    static WorkspacePool pool;
    return &pool;
}

WorkspacePool::~WorkspacePool() {
    // Blocks still held by callers are freed too, so their pointers die with the pool.
    for (auto& block : allocList_) {
        std::free(block.second);
    }
    for (const auto& block : freeList_) {
        std::free(block.second);
    }
}

void* WorkspacePool::AllocWorkSpaceMem(size_t nbytes) {
    // The rounding below adds kPageSize - 1, which would wrap near SIZE_MAX and produce a far too
    // small block.
    if (nbytes > SIZE_MAX - kPageSize) {
        QXLOGE("posix_memalign failed, error code:%d", 12);
        return nullptr;
    }
    // 5000 bytes become (5000 + 4095) / 4096 = 2 pages, so 8192 bytes. A request for zero bytes
    // still gets one page.
    size_t size = (nbytes + kPageSize - 1) / kPageSize * kPageSize;
    if (size == 0) {
        size = kPageSize;
    }
    Block block{0, nullptr};
    if (freeList_.size() == 1) {
        Block only = *freeList_.begin();
        freeList_.erase(freeList_.begin());
        if (only.first >= size) {
            block = only;
        } else {
            std::free(only.second);
        }
    } else if (freeList_.size() > 1) {
        auto largest = freeList_.begin();
        if (largest->first >= size) {
            // Best fit: the last entry (walking from the largest) that still
            // holds the request.
            auto best = largest;
            for (auto it = freeList_.begin(); it != freeList_.end(); ++it) {
                // Cached sizes are whole pages, so comparing with nbytes picks the same blocks as
                // comparing with size.
                if (it->first >= nbytes) {
                    best = it;
                } else {
                    break;
                }
            }
            block = *best;
            freeList_.erase(best);
        } else {
            // Even the largest block is too small, so it is freed before a bigger one is
            // allocated; a miss shrinks the cache by one block.
            std::free(largest->second);
            freeList_.erase(largest);
        }
    }
    if (block.second == nullptr) {
        void* ptr = nullptr;
        int err = posix_memalign(&ptr, kAlignment, size);
        if (err != 0) {
            QXLOGE("posix_memalign failed, error code:%d", err);
            return nullptr;
        }
        block = Block{size, ptr};
    }
    allocList_.push_back(block);
    return block.second;
}

void WorkspacePool::FreeWorkSpaceMem(const void* ptr) {
    if (ptr == nullptr) {
        return;
    }
    if (allocList_.empty()) {
        QXLOGE("no mem have been alloc");
        return;
    }
    Block found;
    // Blocks returned in reverse order of allocation are found here without a search.
    if (allocList_.back().second == ptr) {
        found = allocList_.back();
        allocList_.pop_back();
    } else {
        auto it = allocList_.begin();
        for (; it != allocList_.end(); ++it) {
            if (it->second == ptr) {
                break;
            }
        }
        // Also reached when a block is returned twice: the first return already took it off
        // allocList_.
        if (it == allocList_.end()) {
            QXLOGE("no value ptr have been alloc");
            return;
        }
        found = *it;
        allocList_.erase(it);
    }
    freeList_.insert(found);
}

}  // namespace tessaloom::predict
