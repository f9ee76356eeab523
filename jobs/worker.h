// Worker threads: each sleeps on its own wake event and takes jobs when woken.
#pragma once

#include "core/result_code.h"

#include <windows.h>

struct JobSystem;

// `running` is written by the owner and read by the worker after it wakes: the SetEvent
// that wakes it orders the two.
struct Worker {
    HANDLE thread;
    HANDLE wakeEvent; // manual reset: a wake-up stays until the worker has seen it
    JobSystem* jobSystem;
    bool running;
};

// Handed to a new thread together with a copy of its name, in one block that the thread
// frees itself.
struct ThreadStartBlock {
    uint8_t (*function)(void*);
    void* argument;
    char* name; // UTF-8, NUL-terminated, right after this record in the same block
    uint64_t nameLength;
};

// Creates the wake event and the thread, which runs WorkerLoop. On failure the worker has
// no event and no thread and `running` is false; the result is RESULT_EXHAUSTED when the
// system is out of handles or memory for the start block, else RESULT_PLATFORM_FAILURE.
ResultCode CreateWorker(Worker* worker);

// Tells the thread to exit, waits until it has, and closes both handles.
void StopWorker(Worker* worker);

// The thread routine: names the thread when the system can, frees the start block, then
// runs the block's function and exits with its result.
DWORD WINAPI ThreadStart(void* startBlock);

// The body of a worker thread; returns 0 when told to stop.
uint8_t WorkerLoop(void* worker);
