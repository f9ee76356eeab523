// The job stack and its batch protocol: push, wake every worker, help, wait for the last one.
#include "jobs/job_system.h"

#include "core/heap_allocator.h"
#include "jobs/worker.h"

#include <windows.h>

// Spins before sleeping on a contended lock: jobs are taken in a few instructions.
constexpr DWORD LOCK_SPIN_COUNT = 256;

void CreateJobSystem(JobSystem* system, Allocator* allocator)
{
    system->lock = nullptr;
    InitVector(system->jobs, allocator);
    system->outstanding = 0;
    system->allDone = nullptr;
    InitVector(system->workers, allocator);
    system->workerAllocator = allocator;
}

ResultCode Start(JobSystem* system, uint64_t count)
{
    if (Reserve(system->workers, count) != RESULT_OK) {
        return RESULT_OUT_OF_MEMORY;
    }
    if (Reserve(system->jobs, JOB_STACK_CAPACITY) != RESULT_OK) {
        return RESULT_OUT_OF_MEMORY;
    }

    system->allDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!system->allDone) {
        return GetLastError() == ERROR_TOO_MANY_OPEN_FILES ? RESULT_EXHAUSTED : RESULT_PLATFORM_FAILURE;
    }

    void* lockBlock = DefaultAllocator.Allocate(sizeof(CRITICAL_SECTION), 8, nullptr);
    if (!lockBlock) {
        CloseHandle(system->allDone);
        system->allDone = nullptr;
        return RESULT_EXHAUSTED;
    }
    FillBytes(lockBlock, 0, sizeof(CRITICAL_SECTION));
    CRITICAL_SECTION* lock = static_cast<CRITICAL_SECTION*>(lockBlock);
    if (!InitializeCriticalSectionAndSpinCount(lock, LOCK_SPIN_COUNT)) {
        DefaultAllocator.Free(lockBlock, sizeof(CRITICAL_SECTION));
        CloseHandle(system->allDone);
        system->allDone = nullptr;
        return RESULT_PLATFORM_FAILURE;
    }
    system->lock = lock;

    // A worker that cannot be made undoes the whole start: Stop releases what exists so far.
    for (uint64_t i = 0; i < count; ++i) {
        Worker* worker = static_cast<Worker*>(system->workerAllocator->Allocate(sizeof(Worker), 8, nullptr));
        if (!worker) {
            Stop(system);
            return RESULT_OUT_OF_MEMORY;
        }
        worker->thread = nullptr;
        worker->wakeEvent = nullptr;
        worker->jobSystem = system;
        worker->running = false;
        ResultCode result = CreateWorker(worker);
        if (result != RESULT_OK) {
            system->workerAllocator->Free(worker, sizeof(Worker));
            Stop(system);
            return result;
        }
        PushBack(system->workers, worker); // room was reserved above
    }
    return RESULT_OK;
}

void RunBatch(JobSystem* system, const Job* batch, uint64_t count)
{
    // Every worker has counted itself out of the last batch and waits on its event, so
    // nobody else touches the stack or the count until the SetEvent calls publish them.
    for (uint64_t i = 0; i < count; ++i) {
        PushBack(system->jobs, batch[i]); // a job the stack cannot grow for is skipped
    }
    system->outstanding = static_cast<int64_t>(ElementCount(system->workers)) + 1;
    for (uint64_t i = 0; i < ElementCount(system->workers); ++i) {
        SetEvent(system->workers.begin[i]->wakeEvent);
    }

    Job job;
    while (PopJob(system, &job)) {
        job.function(job.argument);
    }
    WaitForSingleObject(system->allDone, INFINITE);
    ResetEvent(system->allDone);
}

bool PopJob(JobSystem* system, Job* destination)
{
    EnterCriticalSection(system->lock);
    bool taken = ElementCount(system->jobs) > 0;
    if (taken) {
        *destination = system->jobs.end[-1];
        PopBack(system->jobs);
    } else {
        // Each participant gets here once per batch, after its last job has finished.
        --system->outstanding;
        if (system->outstanding == 0) {
            SetEvent(system->allDone);
        }
    }
    LeaveCriticalSection(system->lock);
    return taken;
}

void Stop(JobSystem* system)
{
    for (uint64_t i = 0; i < ElementCount(system->workers); ++i) {
        Worker* worker = system->workers.begin[i];
        StopWorker(worker);
        system->workerAllocator->Free(worker, sizeof(Worker));
    }
    Clear(system->workers);
    CloseHandle(system->allDone);
    system->allDone = nullptr;
    DeleteCriticalSection(system->lock);
    DefaultAllocator.Free(system->lock, sizeof(CRITICAL_SECTION));
    system->lock = nullptr;
}

void DestroyJobSystem(Allocator* allocator, JobSystem* system)
{
    Release(system->workers);
    Release(system->jobs);
    allocator->Free(system, sizeof(JobSystem));
}
