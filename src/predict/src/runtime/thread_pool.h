#pragma once
// Four process-wide pools of spinning worker threads. The launching thread
// runs task 0 itself; workers start on demand, poll a two-slot queue between
// launches and sleep after a long idle spell.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "predict/src/runtime/runtime_api.h"

namespace tessaloom::predict {

using WorkFun = std::function<int(int, TVMParallelGroupEnv*, void*)>;

struct Param {
    void* cdata = nullptr;
    TVMParallelGroupEnv* env = nullptr;
};

using TaskPair = std::pair<WorkFun, Param>;

struct LiteQueue {
    std::atomic<int32_t> taskSize{0};
    std::atomic<int32_t> head{0};
    std::atomic<int32_t> tail{0};
    std::atomic<TaskPair*> tasks[2] = {nullptr, nullptr};
};

struct TaskFailure {
    int32_t taskId;
    bool failed;
    int32_t code;
};

// Binding of pool threads to processors. The processor list comes from the
// system: all ids in descending order, cut to four when there are five or more.
class LiteThreadBind {
public:
    void InitSortedCpuId();
    bool Bind(bool ifBind, int threadNums, bool master);
    bool BindMasterThread(bool ifBind, int mode);
    bool BindThreads(bool ifBind);

    int bindModel = -1;
    std::vector<std::thread::native_handle_type> threadIdList;
    int primaryCoreNum = 0;
    int secondaryCoreNum = 0;
    std::vector<int> sortedCpuIdList;
};

// The processor count of this machine (at least 1).
int GetProcessorCount();

class ThreadPool {
public:
    // Pools 0..3; null for any other index.
    static ThreadPool* GetInstance(int index);

    ThreadPool() = default;
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    bool LaunchWork(WorkFun worker, void* cdata, int numTask);
    bool SetThreadPool();
    bool BindAllThreads(bool ifBind, int mode, bool master = true);
    bool SetThreadCpuBind(bool ifBind, int mode, bool master);
    void ConfigThreadPool(int cpuBindMode, int numThreads);
    void ConfigMaxThreadNum(unsigned int num);

    // Threads of the pool counting the calling thread, and the running ones.
    int ThreadCount() const;
    int RunningThreadCount() const { return curThreadRunNums_.load(); }
    int ConfiguredThreadCount() const { return configThreadNums_; }
    int ConfiguredBindMode() const { return cpuBindMode_; }

private:
    void AddNewThread(int count);
    void AddRunThread(int num);
    void SubRunThread(int num);
    bool AddTask(WorkFun&& worker, void* cdata, int numTask);
    bool DistributeTask(TaskPair* task, int numTask, int runNums);
    void WorkerLoop(int index, std::atomic<bool>* activate, std::shared_ptr<LiteQueue> queue);
    void WakeWorker(int index);
    void RecordFailure(int taskId, int code);
    bool CheckResult();

    std::mutex poolMutex_;
    std::mutex workerMutex_;
    std::condition_variable workerCond_;
    std::atomic<bool> exitRun_{false};
    std::vector<std::atomic<bool>*> activateList_;
    int curThreadNums_ = 1;
    std::atomic<int> curThreadRunNums_{1};
    int configThreadNums_ = 1;
    int cpuBindMode_ = -1;
    std::vector<std::thread> threadList_;
    std::vector<std::shared_ptr<LiteQueue>> queueList_;
    std::unique_ptr<LiteThreadBind> threadBind_;
    std::mutex errorMutex_;
    std::vector<TaskFailure> errorInfo_;
};

// The process-wide limit on the threads of each pool, calling thread included.
unsigned int GetMaxThreadNums();

}  // namespace tessaloom::predict
