/*
 * Checks the order, threading, blocking and error rules of the dispatch queues, and the clocks
 * that time their delayed work. Serial queues run async work on another thread and sync work on
 * the caller's, the global queue runs items side by side, and the main queue runs only when
 * drained. The main queue and the process clock are shared by the tests here, so tests drain old
 * work first and undo a clock they install. Locals captured by reference are read only after a
 * wait, a sync or a join.
 */
#include "platform/Dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace platform {
namespace platform_dispatch_test {
namespace {

using namespace std::chrono_literals;

// Installs a virtual clock for one test.
class VirtualClockScope {
public:
    // The clock is installed for the whole process, so the scope has to exist before the test asks
    // for delayed work.
    VirtualClockScope() : clock_(std::make_shared<VirtualClock>()) { setProcessClock(clock_); }
    // Runs even when a failed ASSERT leaves the test early, so the virtual clock does not stay
    // installed for later tests.
    ~VirtualClockScope() { setProcessClock(nullptr); }
    VirtualClock& clock() { return *clock_; }

private:
    std::shared_ptr<VirtualClock> clock_;
};

TEST(DispatchQueue, SerialAsyncRunsInOrderOffTheCallerThread) {
    const DispatchQueuePtr q = DispatchQueue::createSerial("test.order");
    std::vector<int> seen;
    std::mutex m;
    std::atomic<bool> onCaller{false};
    const auto caller = std::this_thread::get_id();
    for (int i = 0; i < 200; ++i) {
        // The index is captured by value, since the loop changes it while earlier items are still
        // waiting.
        q->async([&, i] {
            if (std::this_thread::get_id() == caller) onCaller = true;
            std::lock_guard<std::mutex> lock(m);
            seen.push_back(i);
        });
    }
    q->waitUntilIdle();
    ASSERT_EQ(seen.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
    EXPECT_FALSE(onCaller.load());
}

TEST(DispatchQueue, SyncWaitsForEarlierWorkAndReturnsItsValue) {
    const DispatchQueuePtr q = DispatchQueue::createSerial("test.sync");
    std::vector<int> seen;
    std::promise<void> release;
    // The gate holds the first item back for about 20 ms, so the sync below is normally requested
    // while two items are still ahead of it.
    std::shared_future<void> gate = release.get_future().share();
    q->async([&, gate] {
        gate.wait();
        seen.push_back(1);
    });
    q->async([&] { seen.push_back(2); });
    std::thread opener([&] {
        std::this_thread::sleep_for(20ms);
        release.set_value();
    });
    const auto caller = std::this_thread::get_id();
    // Although it runs on the calling thread, the work still waits its turn behind items 1 and 2.
    // The vector needs no mutex because the serial queue lets one item touch it at a time.
    const int got = q->sync([&] {
        seen.push_back(3);
        EXPECT_EQ(std::this_thread::get_id(), caller);  // sync runs on the caller
        return 42;
    });
    opener.join();
    EXPECT_EQ(got, 42);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    // Work queued after a sync runs after it.
    q->async([&] { seen.push_back(4); });
    q->sync([&] { seen.push_back(5); });
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(DispatchQueue, SyncOnItsOwnQueueThrowsInsteadOfHanging) {
    const DispatchQueuePtr q = DispatchQueue::createSerial("test.self");
    std::atomic<int> thrown{0};
    // The rule is tested on two paths: here from the queue's worker, and below from a sync that
    // runs on the test's own thread. Waiting for its own queue would never end in either case.
    q->async([&] {
        try {
            q->sync([] {});
        } catch (const std::logic_error&) {
            ++thrown;
        }
    });
    // This sync also waits for the async item above, so both increments are done before thrown is
    // read.
    q->sync([&] {
        EXPECT_TRUE(q->isCurrent());
        try {
            q->sync([] {});
        } catch (const std::logic_error& e) {
            ++thrown;
            EXPECT_NE(std::string(e.what()).find("test.self"), std::string::npos);
        }
    });
    EXPECT_EQ(thrown.load(), 2);
    EXPECT_FALSE(q->isCurrent());
    // Another queue may be entered from inside.
    const DispatchQueuePtr other = DispatchQueue::createSerial("test.other");
    // q stays occupied while the inner work runs. That is allowed because the inner call waits for
    // a different queue.
    const int v = q->sync([&] { return other->sync([] { return 7; }); });
    EXPECT_EQ(v, 7);
    // The main queue from the main thread.
    ASSERT_TRUE(isMainThread());
    // Code on the main thread counts as being on the main queue even outside a drain, since only
    // that thread could do the work it would wait for.
    EXPECT_THROW(DispatchQueue::main()->sync([] {}), std::logic_error);
}

TEST(DispatchQueue, ExceptionsFromSyncWorkReachTheCallerAndFreeTheQueue) {
    const DispatchQueuePtr q = DispatchQueue::createSerial("test.throw");
    EXPECT_THROW(q->sync([]() -> int { throw std::runtime_error("x"); }), std::runtime_error);
    // This call would hang if the exception had left the queue marked as busy.
    EXPECT_EQ(q->sync([] { return 1; }), 1);
    // Async work has no caller to receive its exception, so the queue has to survive it and run
    // the next item.
    q->async([] { throw std::runtime_error("logged, not fatal"); });
    EXPECT_EQ(q->sync([] { return 2; }), 2);
}

TEST(DispatchQueue, ConcurrentCallersNeverOverlap) {
    const DispatchQueuePtr q = DispatchQueue::createSerial("test.overlap");
    std::atomic<int> inside{0};
    std::atomic<int> maxInside{0};
    std::atomic<int> runs{0};
    const auto work = [&] {
        const int now = ++inside;
        int prev = maxInside.load();
        // Raises the recorded maximum without a lock. A failed exchange reloads prev, and the loop
        // ends once the stored maximum is at least now.
        while (now > prev && !maxInside.compare_exchange_weak(prev, now)) {
        }
        // Giving up the processor while inside makes an overlap more likely to show.
        std::this_thread::yield();
        ++runs;
        --inside;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                // Each thread mixes both kinds of call; thread 0, for instance, uses async for i =
                // 0, 3, 6 and so on. All 6 x 100 items count in runs.
                if ((i + t) % 3 == 0) q->async(work);
                else q->sync(work);
            }
        });
    }
    // The threads are joined first, because until then they could still add work after the queue
    // was found idle.
    for (std::thread& th : threads) th.join();
    q->waitUntilIdle();
    EXPECT_EQ(runs.load(), 600);
    EXPECT_EQ(maxInside.load(), 1);
}

TEST(DispatchQueue, MainQueueRunsOnlyWhenDrained) {
    const DispatchQueuePtr main = DispatchQueue::main();
    // Clears anything left on the shared main queue, so the counts below cover this test's work
    // only.
    main->drain();
    std::vector<int> seen;
    main->async([&] {
        seen.push_back(1);
        main->async([&] { seen.push_back(3); });  // queued during the drain: runs in it
        EXPECT_EQ(main->drain(), 0u);             // no nested draining
    });
    main->async([&] { seen.push_back(2); });
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(main->pendingCount(), 2u);
    // Two items were waiting and one was added during the drain. The added one stands behind item
    // 2, which gives the order 1, 2, 3.
    EXPECT_EQ(main->drain(), 3u);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    // Waiting is refused because the main queue has no worker that would empty it meanwhile.
    EXPECT_THROW(main->waitUntilIdle(), std::logic_error);
    EXPECT_THROW(DispatchQueue::createSerial("x")->drain(), std::logic_error);
}

TEST(DispatchQueue, SyncToMainFromAnotherThreadRunsOnTheDrainingThread) {
    const DispatchQueuePtr main = DispatchQueue::main();
    std::atomic<bool> done{false};
    std::thread::id ranOn;
    std::thread worker([&] {
        const int v = main->sync([&] {
            ranOn = std::this_thread::get_id();
            return 5;
        });
        EXPECT_EQ(v, 5);
        EXPECT_THROW(main->sync([]() -> int { throw std::runtime_error("y"); }), std::runtime_error);
        done = true;
    });
    // The worker blocks in two sync calls, so the queue must be drained until it reports done.
    // Joining it before that would leave both threads waiting for each other.
    while (!done) {
        main->drain();
        std::this_thread::yield();
    }
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(DispatchQueue, GlobalQueueRunsWorkConcurrently) {
    const DispatchQueuePtr g = DispatchQueue::global();
    EXPECT_EQ(g->kind(), DispatchQueue::Kind::Concurrent);
    // Two items that each wait for the other can only finish side by side.
    std::promise<void> a, b;
    std::shared_future<void> fa = a.get_future().share(), fb = b.get_future().share();
    std::atomic<int> finished{0};
    // Each item opens the other's gate before it waits at its own. Run one after the other, the
    // first would block forever and waitUntilIdle would not return.
    g->async([&, fb] {
        a.set_value();
        fb.wait();
        ++finished;
    });
    g->async([&, fa] {
        b.set_value();
        fa.wait();
        ++finished;
    });
    g->waitUntilIdle();
    EXPECT_EQ(finished.load(), 2);
    EXPECT_EQ(g->sync([] { return 3; }), 3);
}

TEST(DispatchQueue, DecodeQueueIsOneSerialQueue) {
    EXPECT_EQ(decodeQueue(), decodeQueue());
    EXPECT_EQ(decodeQueue()->label(), "ZovImageProcesser");
    EXPECT_EQ(decodeQueue()->kind(), DispatchQueue::Kind::Serial);
    EXPECT_EQ(decodeQueue()->sync([] { return decodeQueue()->isCurrent(); }), true);
}

TEST(DispatchQueue, AsyncAfterFollowsTheVirtualClock) {
    VirtualClockScope scope;
    const DispatchQueuePtr main = DispatchQueue::main();
    main->drain();
    std::vector<std::string> seen;
    main->asyncAfter(500ms, [&] { seen.push_back("half"); });
    main->asyncAfter(100ms, [&] { seen.push_back("tenth"); });
    main->async([&] { seen.push_back("now"); });
    main->drain();
    // Only the item without a delay is due, because virtual time has not moved.
    EXPECT_EQ(seen, (std::vector<std::string>{"now"}));
    scope.clock().advance(100ms);
    EXPECT_EQ(main->drain(), 1u);
    EXPECT_EQ(seen.back(), "tenth");
    // Virtual time is now 499 ms, one short of the 500 ms item; the next step of 1 ms makes it
    // due.
    scope.clock().advance(399ms);
    EXPECT_EQ(main->drain(), 0u);
    scope.clock().advance(1ms);
    EXPECT_EQ(main->drain(), 1u);
    EXPECT_EQ(seen, (std::vector<std::string>{"now", "tenth", "half"}));

    // On a serial queue, the delayed work runs on its worker once due.
    const DispatchQueuePtr q = DispatchQueue::createSerial("test.after");
    std::atomic<int> ran{0};
    q->asyncAfter(2s, [&] { ++ran; });
    // Work that is not yet due does not count as pending, so this returns although the 2 s item is
    // still to come.
    q->waitUntilIdle();
    EXPECT_EQ(ran.load(), 0);
    scope.clock().advance(2s);
    q->waitUntilIdle();
    EXPECT_EQ(ran.load(), 1);
}

TEST(VirtualClock, RunsDueCallsInOrderAtTheirTime) {
    VirtualClock clock;
    const Clock::TimePoint start = clock.now();
    std::vector<std::pair<int, Clock::Duration>> seen;
    // Stores the time the clock shows during the call, which proves that it stops at each due time
    // instead of jumping straight to 40 ms.
    const auto record = [&](int id) { seen.emplace_back(id, clock.now() - start); };
    clock.callAfter(30ms, [&] { record(3); });
    clock.callAfter(10ms, [&] {
        record(1);
        clock.callAfter(5ms, [&] { record(2); });  // due at 15 ms, inside the same advance
    });
    const Clock::TimerId cancelled = clock.callAfter(20ms, [&] { record(99); });
    clock.callAfter(30ms, [&] { record(4); });  // same time as 3: asked later, runs later
    EXPECT_TRUE(clock.cancel(cancelled));
    EXPECT_FALSE(clock.cancel(cancelled));
    // Four calls run: three asked for at the start and one added on the way. The cancelled call is
    // not counted.
    EXPECT_EQ(clock.advance(40ms), 4u);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], (std::pair<int, Clock::Duration>{1, 10ms}));
    EXPECT_EQ(seen[1], (std::pair<int, Clock::Duration>{2, 15ms}));
    EXPECT_EQ(seen[2], (std::pair<int, Clock::Duration>{3, 30ms}));
    EXPECT_EQ(seen[3], (std::pair<int, Clock::Duration>{4, 30ms}));
    EXPECT_EQ(clock.now() - start, Clock::Duration(40ms));
    EXPECT_EQ(clock.pendingCount(), 0u);
    // The virtual clock starts at 1,700,000,000,000 ms, so after 40 ms its wall time is an exact,
    // repeatable number.
    EXPECT_EQ(clock.nowMilliseconds(), 1'700'000'000'040);
}

TEST(SystemClock, CallsBackAfterTheDelayAndCanCancel) {
    SystemClock clock;
    std::promise<void> fired;
    std::atomic<int> cancelledRan{0};
    const Clock::TimerId id = clock.callAfter(10s, [&] { ++cancelledRan; });
    clock.callAfter(1ms, [&] { fired.set_value(); });
    // The 10 s are only an upper limit for a slow machine; normally the wait ends after about a
    // millisecond.
    EXPECT_EQ(fired.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(clock.cancel(id));
    EXPECT_EQ(cancelledRan.load(), 0);
    const auto ms = clock.nowMilliseconds();
    EXPECT_GT(ms, 1'600'000'000'000);  // a wall time, not a monotonic one
}

}  // namespace
}  // namespace platform_dispatch_test
}  // namespace platform
