/*
 * Serves tensor memory from blocks with a small header in front of the data, and caches freed
 * blocks instead of returning them to the heap. A block sits in one of two maps: allocatedList_ by
 * data pointer while handed out, freeList_ by size once freed. Malloc and Free move it between
 * them, and ClearLocked deletes both sets. The module registry defined here lets Allocator::Create
 * prefer a registered module's allocator to the default one.
 */
#include "predict/src/runtime/allocator.h"

#include <new>

#include "predict/common/log.h"
#include "predict/src/runtime/module_registry.h"

namespace tessaloom::predict {

ModuleRegistry::ModuleRegistry() { modules_.max_load_factor(1.0f); }

ModuleRegistry::~ModuleRegistry() = default;

// A second call with the same name replaces the earlier pointer.
void ModuleRegistry::Register(const std::string& name, ModuleBase* module) { modules_[name] = module; }

ModuleBase* ModuleRegistry::Get(const std::string& name) const {
    auto it = modules_.find(name);
    return it == modules_.end() ? nullptr : it->second;
}

ModuleRegistry* GetRegistryInstance() {
    static ModuleRegistry registry;
    return &registry;
}

std::shared_ptr<Allocator> Allocator::Create() {
    ModuleBase* module = GetRegistryInstance()->Get(MODULE_REG_NAME_ALLOCATOR);
    if (module != nullptr) {
        std::shared_ptr<Allocator> allocator = module->CreateAllocator();
        // A module may return an empty pointer; the default allocator then takes over.
        if (allocator) {
            return allocator;
        }
    }
    return std::make_shared<DefaultAllocator>();
}

namespace {

constexpr size_t kHeaderSize = 16;
// The data starts 16 bytes into the block, so it keeps the 16-byte alignment that new gives on
// common 64-bit platforms; a larger MemBuf would be overwritten by the data.
static_assert(sizeof(DefaultAllocator::MemBuf) <= kHeaderSize);

// Keeps its own copy of the flag, so the unlock matches the lock even if lockFlag_ changes in
// between.
class OptionalLock {
public:
    OptionalLock(std::mutex& mutex, bool enabled) : mutex_(mutex), enabled_(enabled) {
        if (enabled_) {
            mutex_.lock();
        }
    }
    ~OptionalLock() {
        if (enabled_) {
            mutex_.unlock();
        }
    }
    OptionalLock(const OptionalLock&) = delete;
    OptionalLock& operator=(const OptionalLock&) = delete;

private:
    std::mutex& mutex_;
    bool enabled_;
};

void ReleaseBlock(DefaultAllocator::MemBuf* block) { delete[] reinterpret_cast<char*>(block); }

}  // namespace

DefaultAllocator::DefaultAllocator() : Allocator("default") { allocatedList_.max_load_factor(1.0f); }

DefaultAllocator::~DefaultAllocator() { ClearLocked(); }

void* DefaultAllocator::Malloc(size_t size) {
    if (size > kMaxMallocSize) {
        QXLOGE("MallocData out of max_size, size: %zu", size);
        return nullptr;
    }
    OptionalLock lock(mutex_, lockFlag_);
    auto it = freeList_.lower_bound(size);
    if (it != freeList_.end()) {
        // With shift 6, a request for 100 bytes has limit 6400: a cached block of 6399 is reused,
        // one of 6400 is left for larger requests. Size 0 gives limit 0 and so takes a new block.
        const uint64_t limit = static_cast<uint64_t>(size) << (shiftFactor_ & 63);
        if (it->second->size < limit) {
            MemBuf* block = it->second;
            freeList_.erase(it);
            allocatedList_[block->buf] = block;
            return block->buf;
        }
    }
    char* raw = new char[size + kHeaderSize];
    auto* block = reinterpret_cast<MemBuf*>(raw);
    block->size = size;
    block->buf = raw + kHeaderSize;
    allocatedList_[block->buf] = block;
    return block->buf;
}

void DefaultAllocator::Free(void* ptr) {
    if (ptr == nullptr) {
        return;
    }
    OptionalLock lock(mutex_, lockFlag_);
    auto it = allocatedList_.find(ptr);
    if (it == allocatedList_.end()) {
        // Releasing memory of unknown origin would corrupt the heap; the
        // owner of such a pointer keeps it.
        QXLOGE("free a pointer that this allocator did not hand out: %p", ptr);
        return;
    }
    MemBuf* block = it->second;
    allocatedList_.erase(it);
    // Filed under the block's full size, not the last request: a 6000-byte block reused for 100
    // bytes returns as 6000.
    freeList_.emplace(static_cast<size_t>(block->size), block);
}

void DefaultAllocator::SetContext(const AllocatorContext& ctx) {
    lockFlag_ = ctx.lockFlag;
    shiftFactor_ = ctx.shiftFactor;
}

size_t DefaultAllocator::GetTotalSize() {
    OptionalLock lock(mutex_, lockFlag_);
    size_t total = 0;
    for (const auto& entry : allocatedList_) {
        total += entry.second->size;
    }
    for (const auto& entry : freeList_) {
        total += entry.second->size;
    }
    return total;
}

void DefaultAllocator::Clear() {
    OptionalLock lock(mutex_, lockFlag_);
    ClearLocked();
}

// Takes no lock itself, because Clear already holds the non-recursive mutex. Pointers still handed
// out become invalid.
void DefaultAllocator::ClearLocked() {
    for (auto& entry : allocatedList_) {
        ReleaseBlock(entry.second);
    }
    allocatedList_.clear();
    for (auto& entry : freeList_) {
        ReleaseBlock(entry.second);
    }
    freeList_.clear();
}

}  // namespace tessaloom::predict
