/*
 * Runs numbered tasks on the calling thread plus long-lived workers, each with its own queue and
 * activate flag. LaunchWork first fits the pool to the process-wide limit; AddTask then runs the
 * tasks inline if one thread is running, or DistributeTask queues one shared TaskPair to the
 * workers, runs id 0 itself and waits until each used queue's taskSize is zero. That wait is what
 * allows the pair and its environment to live on the launcher's stack. Failures collect in
 * errorInfo_, which CheckResult turns into the launch's result. Idle workers sleep on workerCond_
 * until their flag is set.
 */
#include "predict/src/runtime/thread_pool.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>

#include "predict/common/log.h"

namespace tessaloom::predict {

namespace {

constexpr unsigned int kMaxThreadNums = 8;
constexpr int kMaxIdlePolls = 300000;

// Shared by all four pools. At the initial 1 no worker is started, and launches run inline on the
// caller.
std::atomic<unsigned int> gLocalMaxThreadNums{1};

// Ids outside the range of cpu_set_t are skipped. The pthread call returns its error code
// directly, so any nonzero value is a failure.
bool SetCPUBind(std::thread::native_handle_type thread, const std::vector<int>& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus) {
        if (cpu >= 0 && cpu < CPU_SETSIZE) {
            CPU_SET(cpu, &set);
        }
    }
    if (pthread_setaffinity_np(thread, sizeof set, &set) != 0) {
        QXLOGE("not bind thread to apple's cpu.");
        return false;
    }
    return true;
}

}  // namespace

unsigned int GetMaxThreadNums() { return gLocalMaxThreadNums.load(); }

int GetProcessorCount() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 on failure, which also ends up as one processor.
    return n < 2 ? 1 : static_cast<int>(std::min<long>(n, 1 << 16));
}

// ---- binding ---------------------------------------------------------------

void LiteThreadBind::InitSortedCpuId() {
    const int n = GetProcessorCount();
    if (n < 4) {
        primaryCoreNum = 0;
        secondaryCoreNum = n;
    } else {
        primaryCoreNum = 2;
        secondaryCoreNum = 2;
    }
    sortedCpuIdList.clear();
    for (int id = n - 1; id >= 0; --id) {
        sortedCpuIdList.push_back(id);
    }
    // With 8 processors the list 7..0 is cut to 7, 6, 5, 4; with 4 it stays 3, 2, 1, 0, and with 3
    // it is 2, 1, 0.
    if (sortedCpuIdList.size() >= 5) {
        sortedCpuIdList.resize(static_cast<size_t>(primaryCoreNum + secondaryCoreNum));
    }
}

bool LiteThreadBind::Bind(bool ifBind, int threadNums, bool master) {
    if (sortedCpuIdList.empty()) {
        return false;
    }
    // With master set, the calling thread alone is bound, and the worker handles are not used.
    if (master) {
        if (!BindMasterThread(ifBind, bindModel)) {
            QXLOGE("bind msater thread failed");
            return false;
        }
        return true;
    }
    // With more running threads than listed ids, no affinity is changed and the call still counts
    // as a success.
    if (sortedCpuIdList.size() < static_cast<size_t>(threadNums)) {
        QXLOGE("thread num %d is larger than cores %d in the system", threadNums,
               static_cast<int>(sortedCpuIdList.size()));
        return true;
    }
    if (BindThreads(ifBind)) {
        QXLOGD("action %d thread successful", static_cast<int>(ifBind));
        return true;
    }
    QXLOGE("action %d thread failed", static_cast<int>(ifBind));
    return false;
}

namespace {

// Unbinding gives a thread every processor back.
std::vector<int> AllProcessors() {
    std::vector<int> cpus;
    for (int id = 0; id < GetProcessorCount(); ++id) {
        cpus.push_back(id);
    }
    return cpus;
}

}  // namespace

bool LiteThreadBind::BindMasterThread(bool ifBind, int mode) {
    std::vector<int> cpus;
    if (!ifBind) {
        cpus = AllProcessors();
    } else {
        // Mode -1 picks the lowest listed id, other modes the highest: 4 or 7 for the list 7, 6,
        // 5, 4.
        cpus.push_back(mode == -1 ? sortedCpuIdList.back() : sortedCpuIdList.front());
    }
    if (!SetCPUBind(pthread_self(), cpus)) {
        QXLOGE("do master bind failed. mode: %d", mode);
        return false;
    }
    return true;
}

bool LiteThreadBind::BindThreads(bool ifBind) {
    if (sortedCpuIdList.empty() || threadIdList.empty()) {
        return true;
    }
    std::vector<int> cpus;
    if (!ifBind) {
        cpus = AllProcessors();
    } else if (bindModel == 0) {
        cpus = sortedCpuIdList;
    } else {
        const size_t n = sortedCpuIdList.size();
        // Takes the id next to the master's choice. For 7, 6, 5, 4, mode -1 gives index 2
        // (processor 5) and the other nonzero modes index 1 (processor 6). A list of one gives
        // index 0, so the subtraction cannot wrap.
        size_t index = bindModel == -1 ? (n >= 2 ? n - 2 : 0) : std::min<size_t>(1, n - 1);
        cpus.push_back(sortedCpuIdList[index]);
    }
    for (auto handle : threadIdList) {
        if (!SetCPUBind(handle, cpus)) {
            QXLOGE("do SetCPUBind failed");
            return false;
        }
    }
    return true;
}

// ---- pool ------------------------------------------------------------------

ThreadPool* ThreadPool::GetInstance(int index) {
    // Built together on the first call and destroyed at process exit, where the destructor joins
    // their workers.
    static ThreadPool pools[4];
    if (index < 0 || index > 3) {
        return nullptr;
    }
    return &pools[index];
}

ThreadPool::~ThreadPool() {
    const int workers = static_cast<int>(threadList_.size());
    curThreadRunNums_.store(workers + 1);
    {
        // Under the mutex, so that a worker about to sleep cannot miss it.
        std::lock_guard<std::mutex> lock(workerMutex_);
        exitRun_.store(true);
        QXLOGD("num=%d, curThreadRunNums=%d", 1, workers + 1);
        for (auto* flag : activateList_) {
            flag->store(false);
        }
        curThreadRunNums_.store(1);
        workerCond_.notify_all();
    }
    for (auto& thread : threadList_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    // The workers read these flags through raw pointers, so they are deleted only after the joins.
    for (auto* flag : activateList_) {
        delete flag;
    }
}

int ThreadPool::ThreadCount() const { return 1 + static_cast<int>(threadList_.size()); }

void ThreadPool::ConfigThreadPool(int cpuBindMode, int numThreads) {
    std::lock_guard<std::mutex> lock(poolMutex_);
    cpuBindMode_ = cpuBindMode;
    configThreadNums_ = numThreads;
}

void ThreadPool::ConfigMaxThreadNum(unsigned int num) { gLocalMaxThreadNums.store(num); }

// Brings the pool to the process-wide limit before each launch or bind. Threads are added but not
// ended: a lower limit just parks the surplus workers.
bool ThreadPool::SetThreadPool() {
    std::lock_guard<std::mutex> lock(poolMutex_);
    if (configThreadNums_ <= 0) {
        QXLOGW("numThreads %d, must be greater than 0", configThreadNums_);
        configThreadNums_ = curThreadRunNums_.load();
    }
    unsigned int limit = gLocalMaxThreadNums.load();
    if (limit == 0) {
        limit = 1;
    } else if (limit > kMaxThreadNums) {
        limit = kMaxThreadNums;
    }
    // Stored back clamped, so GetMaxThreadNums then reports 1 for a requested 0 and 8 for a
    // requested 20.
    gLocalMaxThreadNums.store(limit);
    if (static_cast<unsigned int>(configThreadNums_) > kMaxThreadNums) {
        configThreadNums_ = kMaxThreadNums;
    }
    const int max = static_cast<int>(limit);
    AddNewThread(max > curThreadNums_ ? max - curThreadNums_ : 0);
    if (curThreadRunNums_.load() > max) {
        SubRunThread(max);
    } else {
        AddRunThread(max);
    }
    QXLOGD("configThreadNums=%d, curThreadNums=%d, curThreadRunNums =%d, localMaxThreadNums=%d",
           configThreadNums_, curThreadNums_, curThreadRunNums_.load(), max);
    return true;
}

void ThreadPool::AddNewThread(int count) {
    for (int i = 0; i < count; ++i) {
        // curThreadNums_ counts the calling thread, so from 1 with count 3 the new workers get
        // indices 0, 1, 2 and run task ids 1, 2, 3.
        const int index = curThreadNums_ - 1 + i;
        auto* flag = new std::atomic<bool>(true);
        auto queue = std::make_shared<LiteQueue>();
        activateList_.push_back(flag);
        queueList_.push_back(queue);
        // Flag and queue are passed to the thread itself, because the vectors may reallocate as
        // they grow while it runs.
        threadList_.emplace_back(&ThreadPool::WorkerLoop, this, index, flag, queue);
    }
    curThreadNums_ += count;
    // An atomic add, since a worker going to sleep may lower the count at the same moment.
    curThreadRunNums_.fetch_add(count);
    QXLOGD("add %d thread", count);
}

void ThreadPool::AddRunThread(int num) {
    const int running = curThreadRunNums_.load();
    QXLOGD("num=%d, curThreadRunNums=%d", num, running);
    if (running >= num || static_cast<int>(activateList_.size()) < num - 1) {
        return;
    }
    std::lock_guard<std::mutex> lock(workerMutex_);
    // A total of num threads includes the caller, so num - 1 flags are set. Flags already set are
    // unaffected, which is why the count is stored and not added to.
    for (int k = 0; k < num - 1; ++k) {
        activateList_[static_cast<size_t>(k)]->store(true);
    }
    curThreadRunNums_.store(num);
    workerCond_.notify_all();
}

void ThreadPool::SubRunThread(int num) {
    std::lock_guard<std::mutex> lock(workerMutex_);
    const int running = curThreadRunNums_.load();
    QXLOGD("num=%d, curThreadRunNums=%d", num, running);
    // Going from 4 running threads to 2 clears flags 1 and 2 and leaves worker 0 active. Nobody is
    // notified: a polling worker finds its cleared flag on its next pass and waits.
    for (int k = num - 1; k <= running - 2 && k < static_cast<int>(activateList_.size()); ++k) {
        activateList_[static_cast<size_t>(k)]->store(false);
    }
    curThreadRunNums_.store(num);
}

void ThreadPool::WakeWorker(int index) {
    std::lock_guard<std::mutex> lock(workerMutex_);
    std::atomic<bool>* flag = activateList_[static_cast<size_t>(index)];
    // Tested again under the mutex, so that one wake raises the count once and the notification
    // cannot fall between a worker's predicate check and its sleep.
    if (!flag->load()) {
        flag->store(true);
        curThreadRunNums_.fetch_add(1);
        workerCond_.notify_all();
    }
}

// Polls the queue while active, yielding between polls, and sleeps after kMaxIdlePolls empty ones
// in a row. The task id is the index plus one because the launching thread takes id 0.
void ThreadPool::WorkerLoop(int index, std::atomic<bool>* activate, std::shared_ptr<LiteQueue> queue) {
    const int taskId = index + 1;
    int idlePolls = 0;
    while (!exitRun_.load()) {
        if (activate->load()) {
            if (queue->taskSize.load() == 0 || queue->head.load() == queue->tail.load()) {
                if (++idlePolls < kMaxIdlePolls) {
                    sched_yield();
                    continue;
                }
                idlePolls = 0;
                std::unique_lock<std::mutex> lock(workerMutex_);
                // A launch that filled the queue after the check above sees
                // the cleared flag and wakes this worker again.
                activate->store(false);
                // DistributeTask raises taskSize before it reads the flag, while this side clears
                // the flag before it reads taskSize. At least one of them therefore sees the
                // other, and no queued task waits on a sleeping worker.
                if (queue->taskSize.load() != 0) {
                    activate->store(true);
                    continue;
                }
                // Matched by the increment in WakeWorker, or by the new total stored in
                // AddRunThread.
                curThreadRunNums_.fetch_sub(1);
                workerCond_.wait(lock, [&] { return exitRun_.load() || activate->load(); });
                continue;
            }
            const int32_t head = queue->head.load();
            TaskPair* task = queue->tasks[head].load();
            // Frees the slot before the task runs; completion is signalled separately through
            // taskSize.
            queue->head.store((head + 1) % 2);
            const int ret = task->first(taskId, task->second.env, task->second.cdata);
            if (ret != 0) {
                RecordFailure(taskId, ret);
            }
            // Must come after the task and its RecordFailure: at zero the launcher may return,
            // which destroys the pair and the environment, and it reads the failures right after
            // its wait.
            queue->taskSize.fetch_sub(1);
            idlePolls = 0;
            sched_yield();
        } else {
            std::unique_lock<std::mutex> lock(workerMutex_);
            workerCond_.wait(lock, [&] { return exitRun_.load() || activate->load(); });
        }
    }
}

void ThreadPool::RecordFailure(int taskId, int code) {
    std::lock_guard<std::mutex> lock(errorMutex_);
    errorInfo_.push_back(TaskFailure{taskId, true, code});
}

// Logs each recorded failure and leaves the list in place; the next AddTask clears it.
bool ThreadPool::CheckResult() {
    std::lock_guard<std::mutex> lock(errorMutex_);
    bool ok = true;
    for (const auto& failure : errorInfo_) {
        if (failure.failed) {
            QXLOGE("task %d failed, error code is %d", failure.taskId, failure.code);
            ok = false;
        }
    }
    return ok;
}

bool ThreadPool::LaunchWork(WorkFun worker, void* cdata, int numTask) {
    // Done on every launch, so a changed limit takes effect at the next one. The pool mutex is
    // released again before tasks run.
    SetThreadPool();
    return AddTask(std::move(worker), cdata, numTask);
}

bool ThreadPool::AddTask(WorkFun&& worker, void* cdata, int numTask) {
    // One count for the whole launch: parking workers change the live one.
    const int runNums = std::max(1, std::min(curThreadRunNums_.load(), static_cast<int>(queueList_.size()) + 1));
    if (numTask < 1) {
        numTask = runNums;
    }
    TVMParallelGroupEnv env{nullptr, numTask};
    {
        std::lock_guard<std::mutex> lock(errorMutex_);
        errorInfo_.clear();
    }
    if (runNums > 1) {
        // The pair points at env on this stack frame, which is valid because DistributeTask
        // returns only after the workers have finished.
        TaskPair task(std::move(worker), Param{cdata, &env});
        return DistributeTask(&task, numTask, runNums);
    }
    // A failing task does not stop the later ones; its code is recorded and the loop goes on.
    for (int id = 0; id < numTask; ++id) {
        const int ret = worker(id, &env, cdata);
        if (ret != 0) {
            RecordFailure(id, ret);
        }
    }
    return CheckResult();
}

bool ThreadPool::DistributeTask(TaskPair* task, int numTask, int runNums) {
    QXLOGD("numTask = %d, curThreadRunNums = %d", numTask, runNums);
    // With more tasks than threads, each id strides through its share: for 10 tasks on 4 threads,
    // id 0 runs 0, 4, 8, id 1 runs 1, 5, 9, id 2 runs 2, 6 and id 3 runs 3, 7. The wrapper records
    // failures under the real task number and returns 0, so they are not recorded again under the
    // thread's id.
    if (runNums < numTask) {
        WorkFun inner = std::move(task->first);
        task->first = [this, inner, numTask, runNums](int id, TVMParallelGroupEnv* env, void* cdata) {
            for (int t = id; t < numTask; t += runNums) {
                const int ret = inner(t, env, cdata);
                if (ret != 0) {
                    RecordFailure(t, ret);
                }
            }
            return 0;
        };
    }
    // The caller takes one share, so 10 tasks on 4 threads use 3 workers, and 2 tasks on 4 threads
    // use 1.
    const int workers = std::min(std::min(numTask, runNums) - 1, static_cast<int>(queueList_.size()));
    for (int k = 0; k < workers; ++k) {
        LiteQueue& queue = *queueList_[static_cast<size_t>(k)];
        // One of the two slots stays empty to tell full from empty, so a queue holds a single
        // waiting task. The launcher yields until the worker has taken it.
        while ((queue.tail.load() + 1) % 2 == queue.head.load()) {
            sched_yield();
        }
        const int32_t tail = queue.tail.load();
        queue.tasks[tail].store(task);
        // The slot is written before tail moves, and tail moves before taskSize rises, so a worker
        // that sees work also finds a valid pointer.
        queue.tail.store((tail + 1) % 2);
        queue.taskSize.fetch_add(1);
        if (!activateList_[static_cast<size_t>(k)]->load()) {
            WakeWorker(k);
        }
    }
    const int ret = task->first(0, task->second.env, task->second.cdata);
    if (ret != 0) {
        RecordFailure(0, ret);
    }
    for (int k = 0; k < workers; ++k) {
        while (queueList_[static_cast<size_t>(k)]->taskSize.load() != 0) {
            sched_yield();
        }
    }
    QXLOGD("finish %d task successful", numTask);
    return CheckResult();
}

bool ThreadPool::BindAllThreads(bool ifBind, int mode, bool master) {
    // Starts any workers still due under the limit first, so that their handles exist when the
    // list is built.
    SetThreadPool();
    return SetThreadCpuBind(ifBind, mode, master);
}

bool ThreadPool::SetThreadCpuBind(bool ifBind, int mode, bool master) {
    std::lock_guard<std::mutex> lock(poolMutex_);
    const int running = curThreadRunNums_.load();
    if (running < 1) {
        QXLOGE("no threads need to be bind, totalThreadNum : %d", running);
        return false;
    }
    if (!threadBind_) {
        threadBind_ = std::make_unique<LiteThreadBind>();
    }
    threadBind_->InitSortedCpuId();
    // Rebuilt on each call, because workers may have been added since the last one; poolMutex_
    // keeps SetThreadPool from growing threadList_ meanwhile.
    threadBind_->threadIdList.clear();
    for (auto& thread : threadList_) {
        threadBind_->threadIdList.push_back(thread.native_handle());
    }
    threadBind_->bindModel = mode;
    if (!threadBind_->Bind(ifBind, running, master)) {
        QXLOGE("bind failed");
        return false;
    }
    return true;
}

}  // namespace tessaloom::predict
