/*
 * Tests two caches of freed memory: an allocator that reuses a block when it fits and is not far
 * too large, and a workspace pool that works in pages of 4096 bytes. Many checks compare
 * addresses: the same pointer coming back shows that a cached block was reused, while totals and
 * free counts show when a block was created or released. Local allocators and pools start empty,
 * so the order of calls inside a test decides the outcome.
 */
#include <gtest/gtest.h>

#include <memory>

#include "predict/src/runtime/allocator.h"
#include "predict/src/runtime/runtime_api.h"
#include "predict/src/runtime/workspace_pool.h"

namespace tessaloom::predict {
namespace core_allocator_test {
namespace {

TEST(AllocatorTest, RefusesRequestsAbove500MiB) {
    DefaultAllocator allocator;
    EXPECT_EQ(allocator.Malloc(kMaxMallocSize + 1), nullptr);
    EXPECT_EQ(allocator.GetTotalSize(), 0u);
    // The limit itself is allowed and one byte more is refused. Free keeps the block for reuse, so
    // Clear is called to give the memory back before the total is checked.
    void* exact = allocator.Malloc(kMaxMallocSize);
    EXPECT_NE(exact, nullptr);
    allocator.Free(exact);
    allocator.Clear();
    EXPECT_EQ(allocator.GetTotalSize(), 0u);
}

TEST(AllocatorTest, ReusesCachedBlocksBelowSixtyFourTimesTheRequest) {
    DefaultAllocator allocator;
    void* a = allocator.Malloc(100);
    allocator.Free(a);
    EXPECT_EQ(allocator.Malloc(100), a);

    void* big = allocator.Malloc(6400);
    allocator.Free(big);
    void* fresh = allocator.Malloc(100);  // 6400 is not below 64 * 100
    EXPECT_NE(fresh, big);
    // 64 * 101 = 6464 is above 6400, so one more byte in the request makes the big block
    // acceptable. The total counts the three blocks created, and the two reuses add nothing to it.
    EXPECT_EQ(allocator.Malloc(101), big);
    EXPECT_EQ(allocator.GetTotalSize(), 100u + 6400u + 100u);
}

TEST(AllocatorTest, TakesTheSmallestFittingCachedBlock) {
    DefaultAllocator allocator;
    void* b6400 = allocator.Malloc(6400);
    void* b200 = allocator.Malloc(200);
    allocator.Free(b6400);
    allocator.Free(b200);
    // Both blocks pass the size rule, since 6400 is below 64 * 150 = 9600, so the smaller one
    // wins. In the second half the 100-byte block is too small for 120.
    EXPECT_EQ(allocator.Malloc(150), b200);

    DefaultAllocator second;
    void* b150 = second.Malloc(150);
    void* b100 = second.Malloc(100);
    second.Free(b150);
    second.Free(b100);
    EXPECT_EQ(second.Malloc(120), b150);
}

TEST(AllocatorTest, ZeroByteRequestsNeverReuse) {
    DefaultAllocator allocator;
    void* a = allocator.Malloc(0);
    allocator.Free(a);
    // The reuse rule asks for a block size below 64 times the request, and 64 * 0 = 0 admits no
    // block. The first block stays cached, so the new address must differ.
    void* b = allocator.Malloc(0);
    EXPECT_NE(b, nullptr);
    EXPECT_NE(a, b);
}

TEST(AllocatorTest, RefusesPointersItDidNotHandOut) {
    DefaultAllocator allocator;
    char* foreign = new char[32];
    allocator.Free(foreign);  // logged and left to its owner
    allocator.Free(nullptr);
    EXPECT_EQ(allocator.GetTotalSize(), 0u);
    delete[] foreign;
    char local[8];
    allocator.Free(local);  // would crash a heap release
}

TEST(AllocatorTest, CreateGivesAFreshDefaultAllocator) {
    auto a = Allocator::Create();
    auto b = Allocator::Create();
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->name, "default");
}

TEST(WorkspaceTest, RoundsToPages) {
    WorkspacePool pool;
    struct Case {
        size_t request, block;
    };
    // A request of zero still takes one page, and 4097 spills into a second one.
    for (const Case c : {Case{0, 4096}, Case{1, 4096}, Case{4096, 4096}, Case{4097, 8192}}) {
        void* p = pool.AllocWorkSpaceMem(c.request);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
        pool.FreeWorkSpaceMem(p);
        // The single cached block is reused by a request of its size.
        EXPECT_EQ(pool.AllocWorkSpaceMem(c.block), p) << c.request;
        pool.FreeWorkSpaceMem(p);
        WorkspacePool fresh;
        void* q = fresh.AllocWorkSpaceMem(c.request);
        fresh.FreeWorkSpaceMem(q);
        // One page more than the block cannot reuse it.
        void* r = fresh.AllocWorkSpaceMem(c.block + 1);
        // The cached block is too small for the larger request, so the pool releases it and makes
        // a new one, leaving none cached.
        EXPECT_EQ(fresh.FreeCount(), 0u);
        fresh.FreeWorkSpaceMem(r);
    }
}

TEST(WorkspaceTest, BestFitAmongSeveralBlocks) {
    WorkspacePool pool;
    void* big = pool.AllocWorkSpaceMem(16384);
    void* m1 = pool.AllocWorkSpaceMem(8192);
    void* m2 = pool.AllocWorkSpaceMem(8192);
    pool.FreeWorkSpaceMem(big);
    pool.FreeWorkSpaceMem(m1);
    pool.FreeWorkSpaceMem(m2);
    void* lower = m1 < m2 ? m1 : m2;
    // 5000 rounds up to 8192, which two cached blocks match exactly; the tie goes to the lower
    // address.
    void* got = pool.AllocWorkSpaceMem(5000);
    EXPECT_EQ(got, lower);
    pool.FreeWorkSpaceMem(got);
    // Larger than every cached block: the largest is released, a new one made.
    void* five = pool.AllocWorkSpaceMem(5 * 4096 - 480);
    EXPECT_EQ(pool.FreeCount(), 2u);
    pool.FreeWorkSpaceMem(five);
}

TEST(WorkspaceTest, IgnoresUnknownAndNullPointers) {
    WorkspacePool pool;
    pool.FreeWorkSpaceMem(nullptr);
    int local = 0;
    pool.FreeWorkSpaceMem(&local);  // nothing handed out yet
    void* p = pool.AllocWorkSpaceMem(10);
    pool.FreeWorkSpaceMem(&local);  // not ours
    EXPECT_EQ(pool.AllocatedCount(), 1u);
    pool.FreeWorkSpaceMem(p);
    EXPECT_EQ(pool.FreeCount(), 1u);
}

TEST(WorkspaceTest, CEntryPoints) {
    void* p = LiteBackendAllocWorkspace(1, 0, 100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(LiteBackendFreeWorkspace(1, 0, p), 0);
    // 100 and 4000 both round up to one page, so the freed block serves the second request.
    EXPECT_EQ(LiteBackendAllocWorkspace(1, 0, 4000), p);
    EXPECT_EQ(LiteBackendFreeWorkspace(1, 0, p), 0);
}

}  // namespace
}  // namespace core_allocator_test
}  // namespace tessaloom::predict
