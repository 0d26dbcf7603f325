/*
 * Exposes the thread pools and the workspace pool as plain C functions. The thread calls look up a
 * pool by index, log when there is none, and pass their arguments on; errors come back as -1 or
 * null, or just as a log line where the function returns nothing. The workspace calls share one
 * pool and ignore the device arguments.
 */
#include "predict/src/runtime/runtime_api.h"

#include <mutex>

#include "predict/common/log.h"
#include "predict/src/runtime/thread_pool.h"
#include "predict/src/runtime/workspace_pool.h"

using tessaloom::predict::ThreadPool;
using tessaloom::predict::WorkspacePool;

namespace {
// Held across both allocation and release, so calls from several threads reach the workspace pool
// one at a time.
std::mutex gWorkspaceMutex;
}  // namespace

extern "C" int LiteBackendParallelLaunch(int poolIndex, FTVMParallelLambda flambda, void* cdata, int numTask) {
    ThreadPool* pool = ThreadPool::GetInstance(poolIndex);
    if (pool == nullptr) {
        QXLOGE("Get thread pool instance failed");
        return -1;
    }
    // A null function pointer would turn into an empty std::function, which throws when called
    // instead of returning a code.
    if (flambda == nullptr) {
        QXLOGE("launch thread pool work failed");
        return -1;
    }
    if (!pool->LaunchWork(flambda, cdata, numTask)) {
        QXLOGE("launch thread pool work failed");
        return -1;
    }
    return 0;
}

extern "C" void SetMaxWokerNum(int poolIndex, int num) {
    ThreadPool* pool = ThreadPool::GetInstance(poolIndex);
    if (pool == nullptr) {
        QXLOGE("Get thread pool instance failed");
        return;
    }
    // Checked before the cast: -1 would become a huge unsigned value and be clamped to 8 threads
    // at launch.
    if (num < 0) {
        LiteAPISetLastError("The number of work thread is less than 0");
        return;
    }
    pool->ConfigMaxThreadNum(static_cast<unsigned int>(num));
}

extern "C" void ConfigThreadPool(int poolIndex, int cpuBindMode, int threadNum) {
    ThreadPool* pool = ThreadPool::GetInstance(poolIndex);
    if (pool == nullptr) {
        QXLOGE("Get thread pool instance failed");
        return;
    }
    pool->ConfigThreadPool(cpuBindMode, threadNum);
}

extern "C" void DoAllThreadBind(int poolIndex, bool ifBind, int mode) {
    ThreadPool* pool = ThreadPool::GetInstance(poolIndex);
    if (pool == nullptr) {
        QXLOGE("Get thread pool instance failed");
        return;
    }
    if (!pool->BindAllThreads(ifBind, mode, true)) {
        QXLOGE("do thread cpu bind failed");
    }
}

extern "C" void LiteAPISetLastError(const char* msg) {
    // Passing null to %s is undefined, hence the empty string.
    QXLOGE("The lite api set last error is %s.", msg != nullptr ? msg : "");
}

extern "C" void* LiteBackendAllocWorkspace(int, int, uint64_t nbytes) {
    std::lock_guard<std::mutex> lock(gWorkspaceMutex);
    WorkspacePool* pool = WorkspacePool::GetInstance();
    if (pool == nullptr) {
        QXLOGE("Get thread pool instance failed");
        return nullptr;
    }
    return pool->AllocWorkSpaceMem(static_cast<size_t>(nbytes));
}

extern "C" int LiteBackendFreeWorkspace(int, int, void* ptr) {
    std::lock_guard<std::mutex> lock(gWorkspaceMutex);
    WorkspacePool* pool = WorkspacePool::GetInstance();
    if (pool == nullptr) {
        return -1;
    }
    pool->FreeWorkSpaceMem(ptr);
    return 0;
}
