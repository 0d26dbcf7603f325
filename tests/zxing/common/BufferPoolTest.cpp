// The pool of large buffers recycled between decode requests: blocks come
// back already mapped, the kept blocks stay within their bounds, and taking
// and returning from several threads at once is safe.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "zxing/common/BufferPool.h"

namespace common_buffer_pool_test {

using zxing::common::BufferPool;
using zxing::common::makeRecycledSharedArray;

namespace {

class BufferPoolTest : public ::testing::Test {
protected:
    void SetUp() override { BufferPool::release(); }
    void TearDown() override { BufferPool::release(); }
};

constexpr std::size_t kMiB = 1024 * 1024;

TEST_F(BufferPoolTest, AReturnedBlockServesTheNextRequestOfItsSize) {
    void* first = nullptr;
    {
        auto words = makeRecycledSharedArray<int>(1920 * 1080);
        ASSERT_EQ(1920 * 1080, words->size());
        first = words->data();
        // Writable end to end.
        std::memset(first, 0x5A, static_cast<std::size_t>(words->size()) * sizeof(int));
        EXPECT_EQ(0u, BufferPool::keptBlocks());
    }
    EXPECT_EQ(1u, BufferPool::keptBlocks());
    EXPECT_GE(BufferPool::keptBytes(), 1920u * 1080u * sizeof(int));
    // A slightly smaller request fits the same block.
    auto again = makeRecycledSharedArray<char>(1920 * 1080 * 4 - 100);
    EXPECT_EQ(first, static_cast<void*>(again->data()));
    EXPECT_EQ(0u, BufferPool::keptBlocks());
}

TEST_F(BufferPoolTest, ABlockMuchLargerThanTheRequestIsNotWasted) {
    {
        auto big = makeRecycledSharedArray<char>(static_cast<int>(8 * kMiB));
    }
    ASSERT_EQ(1u, BufferPool::keptBlocks());
    // Two megabytes would waste three quarters of the kept block.
    auto small = makeRecycledSharedArray<char>(static_cast<int>(2 * kMiB));
    EXPECT_EQ(1u, BufferPool::keptBlocks());
}

TEST_F(BufferPoolTest, SmallBuffersAreNotKept) {
    {
        auto small = makeRecycledSharedArray<char>(static_cast<int>(BufferPool::kMinBytes - 1));
        auto row = makeRecycledSharedArray<int>(1920);
        EXPECT_EQ(1920, row->size());
    }
    EXPECT_EQ(0u, BufferPool::keptBlocks());
}

TEST_F(BufferPoolTest, KeptBlocksStayWithinTheirBounds) {
    // More blocks than may be kept, and one larger than every block may be
    // together.
    {
        std::vector<zxing::SharedArray<char>> held;
        for (std::size_t i = 0; i < BufferPool::kMaxKeptBlocks + 3; ++i)
            held.push_back(makeRecycledSharedArray<char>(static_cast<int>(kMiB + i * 64 * 1024)));
    }
    EXPECT_EQ(BufferPool::kMaxKeptBlocks, BufferPool::keptBlocks());
    {
        auto huge = makeRecycledSharedArray<char>(static_cast<int>(BufferPool::kMaxKeptBytes + kMiB));
    }
    EXPECT_LE(BufferPool::keptBytes(), BufferPool::kMaxKeptBytes);
    // Large blocks push the oldest ones out.
    {
        std::vector<zxing::SharedArray<int>> held;
        for (int i = 0; i < 4; ++i) held.push_back(makeRecycledSharedArray<int>(static_cast<int>(4 * kMiB)));
    }
    EXPECT_LE(BufferPool::keptBytes(), BufferPool::kMaxKeptBytes);
    EXPECT_LE(BufferPool::keptBlocks(), BufferPool::kMaxKeptBlocks);
    BufferPool::release();
    EXPECT_EQ(0u, BufferPool::keptBlocks());
    EXPECT_EQ(0u, BufferPool::keptBytes());
}

TEST_F(BufferPoolTest, RefusesWhatAnArrayCannotHold) {
    EXPECT_THROW(makeRecycledSharedArray<int>(0), std::bad_alloc);
    EXPECT_THROW(makeRecycledSharedArray<char>(-5), std::bad_alloc);
}

#if defined(__SANITIZE_ADDRESS__)
#define ZOV_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZOV_TEST_ASAN 1
#endif
#endif

// A kept block is poisoned: touching a buffer after its last owner let go
// is still reported by AddressSanitizer, as with plain allocation.
TEST_F(BufferPoolTest, AKeptBlockCannotBeTouchedUnnoticed) {
#if defined(ZOV_TEST_ASAN)
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            char* stale = nullptr;
            {
                auto buffer = makeRecycledSharedArray<char>(static_cast<int>(kMiB));
                stale = buffer->data();
            }
            volatile char c = stale[100];
            (void)c;
        },
        "use-after-poison");
#else
    GTEST_SKIP() << "only checked under AddressSanitizer";
#endif
}

TEST_F(BufferPoolTest, BuffersOutliveTheirTakerAndCrossThreads) {
    // Each thread fills its buffers with its own value and checks them while
    // others take and return blocks; buffers are also handed to another
    // thread and let go there.
    constexpr int kThreads = 6;
    constexpr int kRounds = 40;
    std::atomic<int> bad{0};
    std::vector<zxing::SharedArray<char>> handedOver(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &bad, &handedOver] {
            for (int round = 0; round < kRounds; ++round) {
                const int n = static_cast<int>(kMiB / 2 + static_cast<std::size_t>((t * 7 + round) % 5) * 300'000);
                auto buffer = makeRecycledSharedArray<char>(n);
                std::memset(buffer->data(), t + 1, static_cast<std::size_t>(n));
                std::this_thread::yield();
                for (int i = 0; i < n; i += 4099)
                    if (buffer->data()[i] != static_cast<char>(t + 1)) ++bad;
                if (round == kRounds / 2) handedOver[static_cast<std::size_t>(t)] = buffer;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(0, bad.load());
    std::thread releaser([&handedOver] { handedOver.clear(); });
    releaser.join();
    EXPECT_LE(BufferPool::keptBlocks(), BufferPool::kMaxKeptBlocks);
    EXPECT_LE(BufferPool::keptBytes(), BufferPool::kMaxKeptBytes);
}

}  // namespace

}  // namespace common_buffer_pool_test
