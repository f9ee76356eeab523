// JobSystem: one stack of jobs shared by the worker threads and the thread that submits.
#pragma once

#include "core/inline_vector.h"

// CRITICAL_SECTION as <windows.h> declares it: the record holds only a pointer to one.
struct _RTL_CRITICAL_SECTION;
typedef _RTL_CRITICAL_SECTION CRITICAL_SECTION;

struct Job {
    void* argument;
    void (*function)(void*);
};

struct Worker;

// Between batches the stack is empty, `outstanding` is 0, `allDone` is not signalled and
// every worker waits on its wake event.
struct JobSystem {
    CRITICAL_SECTION* lock; // guards `jobs` and `outstanding` while workers are awake
    InlineVector<Job> jobs; // the top is the last element
    int64_t outstanding;    // participants of the batch that have not yet found the stack empty
    void* allDone;          // HANDLE of a manual-reset event, signalled when `outstanding` reaches 0
    InlineVector<Worker*> workers;
    Allocator* workerAllocator;
};

// The stack has room for this many jobs from Start on: batches up to it never allocate.
constexpr uint64_t JOB_STACK_CAPACITY = 256;

// Initialises a record the owner has allocated: the allocator of both vectors and of the
// worker records, empty vectors, no batch. Allocates and creates nothing; Start does.
void CreateJobSystem(JobSystem* system, Allocator* allocator);

// Reserves the stack, creates the event and the lock, and starts `count` workers. On
// failure everything it created is released again; the owner then calls DestroyJobSystem.
ResultCode Start(JobSystem* system, uint64_t count);

// Runs every job of the batch on the workers and this thread, and returns when all have
// finished. Owner's thread only, never from inside a job.
void RunBatch(JobSystem* system, const Job* batch, uint64_t count);

// Takes the top job under the lock. Finding the stack empty counts the caller out of the
// batch, and the last one out signals `allDone`.
bool PopJob(JobSystem* system, Job* destination);

// Stops and frees every worker, then releases the event and the lock.
void Stop(JobSystem* system);

// Gives back the vectors' storage and the record itself.
void DestroyJobSystem(Allocator* allocator, JobSystem* system);
