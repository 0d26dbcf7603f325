#pragma once
// Memory for tensor data and kernel temporaries. Each context gets its own
// caching DefaultAllocator unless a module named "allocator" is registered.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tessaloom::predict {

struct AllocatorContext {
    int32_t shiftFactor = 6;
    bool lockFlag = false;
};

class Allocator {
public:
    Allocator() = default;
    explicit Allocator(std::string name) : name(std::move(name)) {}
    virtual ~Allocator() = default;
    Allocator(const Allocator&) = delete;
    Allocator& operator=(const Allocator&) = delete;

    virtual void* Malloc(size_t size) = 0;
    virtual void* GetBase() { return nullptr; }
    virtual void Free(void* ptr) = 0;
    virtual void SetContext(const AllocatorContext&) {}
    virtual size_t GetTotalSize() { return 0; }
    virtual void Clear() {}

    // The registered "allocator" module's allocator, else a new DefaultAllocator.
    static std::shared_ptr<Allocator> Create();

    std::string name;
};

// Largest single request any allocation of the runtime accepts (500 MiB).
constexpr size_t kMaxMallocSize = 524288000;

class DefaultAllocator : public Allocator {
public:
    DefaultAllocator();
    ~DefaultAllocator() override;

    // Null above kMaxMallocSize. Reuses the first cached block of at least
    // the size when it is below size << shiftFactor.
    void* Malloc(size_t size) override;
    // Caches a block it handed out. Anything else is refused with a log line:
    // the pointer is not ours to release.
    void Free(void* ptr) override;
    void SetContext(const AllocatorContext& ctx) override;
    size_t GetTotalSize() override;
    // Releases every block, handed out or cached.
    void Clear() override;

    struct MemBuf {
        uint64_t size;
        void* buf;
    };

private:
    void ClearLocked();

    std::mutex mutex_;
    std::unordered_map<void*, MemBuf*> allocatedList_;
    std::multimap<size_t, MemBuf*> freeList_;
    int32_t shiftFactor_ = 6;
    bool lockFlag_ = false;
};

}  // namespace tessaloom::predict
