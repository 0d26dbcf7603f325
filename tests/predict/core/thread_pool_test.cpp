/*
 * Launches a recording task on numbered thread pools and checks which thread ran each task id, how
 * often, and what the launch returned. The launch passes a Record through cdata to RecordTask, and
 * the test reads it back once the launch has returned. Pools are looked up by number and shared
 * between tests, so a test sets the limit of its pool before launching on it. The last test checks
 * the processor list and thread binding, then launches again to show that the pool still works.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "predict/src/runtime/runtime_api.h"
#include "predict/src/runtime/thread_pool.h"

namespace tessaloom::predict {
namespace core_thread_pool_test {
namespace {

// Pools used here: 3 stays at one thread, 1 and 2 grow. Sessions use pool 0.
constexpr int kSinglePool = 3;
constexpr int kPool = 1;
constexpr int kWidePool = 2;

// Log of a launch, shared by its threads. threadOf and runs are indexed by task id, order by
// arrival. Different tasks write different slots of the plain arrays, so only the counters have to
// be atomic. Ids must stay below 64; the largest launch here has 16 tasks.
struct Record {
    std::array<std::thread::id, 64> threadOf{};
    std::array<int, 64> order{};
    std::atomic<int> next{0};
    std::atomic<int> runs[64] = {};
    int numTaskSeen = 0;
    // No task id equals -1, so a Record left at its defaults makes every task return 0.
    int failId = -1;
    int failCode = 0;
};

int RecordTask(int taskId, TVMParallelGroupEnv* env, void* cdata) {
    auto* r = static_cast<Record*>(cdata);
    r->threadOf[static_cast<size_t>(taskId)] = std::this_thread::get_id();
    // fetch_add returns the old count, so the first task to arrive fills order[0] and no two tasks
    // claim the same slot.
    r->order[static_cast<size_t>(r->next.fetch_add(1))] = taskId;
    r->runs[taskId].fetch_add(1);
    // Only task 0 writes this plain int, which keeps the tasks from racing on it.
    if (taskId == 0) {
        r->numTaskSeen = env->num_task;
    }
    return taskId == r->failId ? r->failCode : 0;
}

TEST(ThreadPoolTest, LimitOneRunsEveryTaskInOrderOnTheCaller) {
    SetMaxWokerNum(kSinglePool, 1);
    Record r;
    ASSERT_EQ(LiteBackendParallelLaunch(kSinglePool, RecordTask, &r, 4), 0);
    EXPECT_EQ(r.next.load(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r.order[static_cast<size_t>(i)], i);
        EXPECT_EQ(r.threadOf[static_cast<size_t>(i)], std::this_thread::get_id());
    }
    EXPECT_EQ(ThreadPool::GetInstance(kSinglePool)->ThreadCount(), 1);
}

TEST(ThreadPoolTest, MoreTasksThanThreadsStrideOverTheThreads) {
    SetMaxWokerNum(kPool, 4);
    Record r;
    ASSERT_EQ(LiteBackendParallelLaunch(kPool, RecordTask, &r, 10), 0);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(r.runs[i].load(), 1) << i;
    }
    // The caller runs 0, 4, 8; worker k runs k + 1, k + 5, ...
    const auto self = std::this_thread::get_id();
    EXPECT_EQ(r.threadOf[0], self);
    EXPECT_EQ(r.threadOf[4], self);
    EXPECT_EQ(r.threadOf[8], self);
    std::set<std::thread::id> workers;
    for (int first = 1; first <= 3; ++first) {
        const auto id = r.threadOf[static_cast<size_t>(first)];
        EXPECT_NE(id, self);
        // For first = 1 this visits ids 1, 5 and 9, for 2 it visits 2 and 6, and for 3 it visits 3
        // and 7.
        for (int t = first; t < 10; t += 4) {
            EXPECT_EQ(r.threadOf[static_cast<size_t>(t)], id) << t;
        }
        workers.insert(id);
    }
    // The set drops repeats, so three entries mean three different workers. ThreadCount below is 4
    // because it includes the caller.
    EXPECT_EQ(workers.size(), 3u);
    EXPECT_EQ(ThreadPool::GetInstance(kPool)->ThreadCount(), 4);
}

TEST(ThreadPoolTest, FewerTasksThanThreadsLeaveWorkersIdle) {
    SetMaxWokerNum(kPool, 4);
    Record r;
    ASSERT_EQ(LiteBackendParallelLaunch(kPool, RecordTask, &r, 2), 0);
    EXPECT_EQ(r.next.load(), 2);
    EXPECT_EQ(r.threadOf[0], std::this_thread::get_id());
    EXPECT_NE(r.threadOf[1], std::this_thread::get_id());
}

TEST(ThreadPoolTest, ZeroTasksMeansOnePerRunningThread) {
    SetMaxWokerNum(kPool, 4);
    Record r;
    ASSERT_EQ(LiteBackendParallelLaunch(kPool, RecordTask, &r, 0), 0);
    EXPECT_EQ(r.next.load(), 4);
    EXPECT_EQ(r.numTaskSeen, 4);
}

TEST(ThreadPoolTest, AFailedTaskFailsTheLaunchAfterAllTasksRan) {
    // Limit 1 runs the tasks on the caller, limit 3 spreads them over threads. Either way the 7
    // returned by task 1 reaches the caller as -1, and all three ids still run.
    for (int limit : {1, 3}) {
        SetMaxWokerNum(kPool, limit);
        Record r;
        r.failId = 1;
        r.failCode = 7;
        EXPECT_EQ(LiteBackendParallelLaunch(kPool, RecordTask, &r, 3), -1) << limit;
        EXPECT_EQ(r.next.load(), 3);
        // The next launch starts with a clean record.
        Record ok;
        EXPECT_EQ(LiteBackendParallelLaunch(kPool, RecordTask, &ok, 3), 0);
    }
}

TEST(ThreadPoolTest, RefusesUnknownPoolsAndNullTasks) {
    Record r;
    EXPECT_EQ(LiteBackendParallelLaunch(4, RecordTask, &r, 1), -1);
    EXPECT_EQ(LiteBackendParallelLaunch(-1, RecordTask, &r, 1), -1);
    EXPECT_EQ(LiteBackendParallelLaunch(kPool, nullptr, &r, 1), -1);
    EXPECT_EQ(ThreadPool::GetInstance(4), nullptr);
    EXPECT_EQ(r.next.load(), 0);
    // These calls give no result to compare; the test only needs them to return when the pool
    // number is unknown.
    SetMaxWokerNum(7, 2);
    ConfigThreadPool(-1, 0, 2);
    DoAllThreadBind(9, true, 1);
}

TEST(ThreadPoolTest, LimitIsClampedToOneToEight) {
    // 20 is cut to 8, and the 0 set further down is raised to 1.
    SetMaxWokerNum(kWidePool, 20);
    Record r;
    ASSERT_EQ(LiteBackendParallelLaunch(kWidePool, RecordTask, &r, 16), 0);
    EXPECT_EQ(GetMaxThreadNums(), 8u);
    EXPECT_EQ(ThreadPool::GetInstance(kWidePool)->ThreadCount(), 8);
    // A lower limit stops workers without removing them.
    SetMaxWokerNum(kWidePool, 0);
    Record single;
    ASSERT_EQ(LiteBackendParallelLaunch(kWidePool, RecordTask, &single, 3), 0);
    EXPECT_EQ(GetMaxThreadNums(), 1u);
    EXPECT_EQ(ThreadPool::GetInstance(kWidePool)->RunningThreadCount(), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(single.threadOf[static_cast<size_t>(i)], std::this_thread::get_id());
    }
    // A negative count is refused and keeps the limit.
    SetMaxWokerNum(kWidePool, -3);
    EXPECT_EQ(GetMaxThreadNums(), 1u);
}

TEST(ThreadPoolTest, IdleWorkersParkAndComeBack) {
    SetMaxWokerNum(kPool, 3);
    Record warm;
    ASSERT_EQ(LiteBackendParallelLaunch(kPool, RecordTask, &warm, 3), 0);
    ThreadPool* pool = ThreadPool::GetInstance(kPool);
    // Workers park after some idle time, so the test polls for it; the deadline only bounds the
    // wait if they never do.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (pool->RunningThreadCount() > 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(pool->RunningThreadCount(), 1);
    // Launches right after parking wake the workers; every id runs once.
    for (int round = 0; round < 50; ++round) {
        Record r;
        ASSERT_EQ(LiteBackendParallelLaunch(kPool, RecordTask, &r, 7), 0);
        for (int i = 0; i < 7; ++i) {
            ASSERT_EQ(r.runs[i].load(), 1) << "round " << round << " id " << i;
        }
    }
    // The last launch has just used all three threads, so they must count as running again.
    EXPECT_EQ(pool->RunningThreadCount(), 3);
}

TEST(ThreadPoolTest, ManyLaunchesWithChangingLimits) {
    // The limit repeats every 4 rounds and the task count every 9, so 36 rounds cover each pairing
    // and 300 rounds go through them more than eight times.
    for (int round = 0; round < 300; ++round) {
        const int limit = 1 + round % 4;
        SetMaxWokerNum(kPool, limit);
        const int numTask = round % 9;
        Record r;
        ASSERT_EQ(LiteBackendParallelLaunch(kPool, RecordTask, &r, numTask), 0);
        // In round 9 the limit is 2 and the task count 0, so two tasks are expected, one for each
        // thread.
        const int expected = numTask < 1 ? limit : numTask;
        ASSERT_EQ(r.next.load(), expected) << round;
        for (int i = 0; i < expected; ++i) {
            ASSERT_EQ(r.runs[i].load(), 1) << round;
        }
    }
    SetMaxWokerNum(kPool, 1);
}

TEST(ThreadBindTest, ProcessorListComesFromTheSystem) {
    LiteThreadBind bind;
    bind.InitSortedCpuId();
    const int n = GetProcessorCount();
    ASSERT_GE(n, 1);
    // The list holds at most four processors, highest number first: with 8 processors it is 7, 6,
    // 5, 4, and with 2 it is 1, 0.
    if (n < 5) {
        ASSERT_EQ(bind.sortedCpuIdList.size(), static_cast<size_t>(n));
    } else {
        EXPECT_EQ(bind.sortedCpuIdList, (std::vector<int>{n - 1, n - 2, n - 3, n - 4}));
    }
    EXPECT_EQ(bind.sortedCpuIdList.front(), n - 1);
    // Binding and unbinding the calling thread either works or is reported;
    // it never stops the pool.
    SetMaxWokerNum(kPool, 2);
    Record r;
    ASSERT_EQ(LiteBackendParallelLaunch(kPool, RecordTask, &r, 2), 0);
    DoAllThreadBind(kPool, true, 1);
    DoAllThreadBind(kPool, false, 1);
    ASSERT_EQ(LiteBackendParallelLaunch(kPool, RecordTask, &r, 0), 0);
    SetMaxWokerNum(kPool, 1);
}

}  // namespace
}  // namespace core_thread_pool_test
}  // namespace tessaloom::predict
