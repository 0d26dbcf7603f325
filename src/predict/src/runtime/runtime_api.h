#pragma once
// The runtime's exported C interface: parallel launch of task functions on
// one of four process-wide thread pools, pool configuration, thread binding
// and page-rounded workspace memory.

#include <cstddef>
#include <cstdint>

extern "C" {

// The published record of the task interface.
typedef struct {
    void* sync_handle;
    int32_t num_task;
} TVMParallelGroupEnv;

// Computes the share of task taskId; 0 on success, any other value is the
// task's error code.
typedef int (*FTVMParallelLambda)(int taskId, TVMParallelGroupEnv* penv, void* cdata);

// Runs task ids 0..numTask-1 on pool poolIndex (0..3) and returns when all
// are done: 0 when every task succeeded, -1 otherwise. The calling thread
// runs task 0. numTask < 1 runs one task per running thread.
int LiteBackendParallelLaunch(int poolIndex, FTVMParallelLambda flambda, void* cdata, int numTask);

// The process-wide thread limit of the pools (clamped to 1..8 at launch).
void SetMaxWokerNum(int poolIndex, int num);
void ConfigThreadPool(int poolIndex, int cpuBindMode, int threadNum);
void DoAllThreadBind(int poolIndex, bool ifBind, int mode);
void LiteAPISetLastError(const char* msg);

void* LiteBackendAllocWorkspace(int deviceType, int deviceId, uint64_t nbytes);
int LiteBackendFreeWorkspace(int deviceType, int deviceId, void* ptr);

}
