#pragma once
// Process-wide scratch memory in whole 4096-byte pages, 64-byte aligned,
// kept for reuse. Reached through the C entry points of runtime_api.h,
// which serialise every access.

#include <cstddef>
#include <set>
#include <utility>
#include <vector>

namespace tessaloom::predict {

class WorkspacePool {
public:
    static WorkspacePool* GetInstance();

    WorkspacePool() = default;
    ~WorkspacePool();
    WorkspacePool(const WorkspacePool&) = delete;
    WorkspacePool& operator=(const WorkspacePool&) = delete;

    void* AllocWorkSpaceMem(size_t nbytes);
    void FreeWorkSpaceMem(const void* ptr);

    // For tests: the blocks handed out and the cached ones.
    size_t AllocatedCount() const { return allocList_.size(); }
    size_t FreeCount() const { return freeList_.size(); }

private:
    using Block = std::pair<size_t, void*>;
    struct Descending {
        bool operator()(const Block& a, const Block& b) const {
            if (a.first != b.first) {
                return a.first > b.first;
            }
            return a.second > b.second;
        }
    };

    std::vector<Block> allocList_;
    std::set<Block, Descending> freeList_;
};

}  // namespace tessaloom::predict
