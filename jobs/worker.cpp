// Worker threads: creation with a named start block, the thread routine, the loop and stopping.
#include "jobs/worker.h"

#include "core/arena.h"
#include "core/heap_allocator.h"
#include "core/text_conversion.h"
#include "jobs/job_system.h"

static const char WORKER_NAME[] = "worker";

// Looked up at run time: older systems have no SetThreadDescription.
typedef HRESULT(WINAPI* SetThreadDescriptionFunction)(HANDLE thread, const wchar_t* description);

static ResultCode HandleFailure()
{
    return GetLastError() == ERROR_TOO_MANY_OPEN_FILES ? RESULT_EXHAUSTED : RESULT_PLATFORM_FAILURE;
}

ResultCode CreateWorker(Worker* worker)
{
    worker->wakeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!worker->wakeEvent) {
        return HandleFailure();
    }
    worker->running = true;

    uint64_t nameLength = sizeof WORKER_NAME - 1;
    AllocationPart parts[2] = {{sizeof(ThreadStartBlock), 8, nullptr}, {nameLength + 1, 1, nullptr}};
    ResultCode result = RESULT_EXHAUSTED;
    ThreadStartBlock* start = static_cast<ThreadStartBlock*>(AllocateParts(&DefaultAllocator, parts, 2));
    if (start) {
        char* name = static_cast<char*>(parts[1].address);
        CopyBytes(name, WORKER_NAME, nameLength + 1);
        start->function = WorkerLoop;
        start->argument = worker;
        start->name = name;
        start->nameLength = nameLength;

        DWORD threadId;
        worker->thread = CreateThread(nullptr, 4096, ThreadStart, start, 0, &threadId);
        if (worker->thread) {
            return RESULT_OK;
        }
        // Read before the Free, which may set the last error itself.
        result = HandleFailure();
        DefaultAllocator.Free(start, AllocationPartsSize(parts, 2));
    }
    worker->running = false;
    CloseHandle(worker->wakeEvent);
    worker->wakeEvent = nullptr;
    return result;
}

void StopWorker(Worker* worker)
{
    worker->running = false;
    SetEvent(worker->wakeEvent);
    if (WaitForSingleObject(worker->thread, INFINITE) == WAIT_OBJECT_0) {
        CloseHandle(worker->thread);
    }
    CloseHandle(worker->wakeEvent);
}

// Gives the current thread its description; the name's UTF-16 form lives on an arena over
// a stack buffer, so a short name never reaches the heap.
static void NameCurrentThread(SetThreadDescriptionFunction setDescription, const char* name)
{
    uint8_t buffer[1024];
    ArenaAllocator arena;
    SetUpArena(arena, &DefaultAllocator, 1024, buffer, sizeof buffer);
    WideString description;
    CreateString(description, &arena);
    if (Utf8ToWide(name, description) == RESULT_OK) {
        setDescription(GetCurrentThread(), reinterpret_cast<const wchar_t*>(description.begin));
    }
    Release(description);
    Release(arena);
}

DWORD WINAPI ThreadStart(void* startBlock)
{
    ThreadStartBlock* start = static_cast<ThreadStartBlock*>(startBlock);
    uint8_t (*function)(void*) = start->function;
    void* argument = start->argument;
    char* name = start->name;

    HMODULE kernel32 = GetModuleHandleW(L"Kernel32.dll");
    FARPROC address = kernel32 ? GetProcAddress(kernel32, "SetThreadDescription") : nullptr;
    if (address) {
        // Through void*: the looked-up address has the generic FARPROC type.
        NameCurrentThread(reinterpret_cast<SetThreadDescriptionFunction>(reinterpret_cast<void*>(address)), name);
    }

    uint64_t blockSize = static_cast<uint64_t>(name - reinterpret_cast<char*>(start)) + start->nameLength + 1;
    DefaultAllocator.Free(start, blockSize);
    return function(argument);
}

uint8_t WorkerLoop(void* argument)
{
    Worker* worker = static_cast<Worker*>(argument);
    for (;;) {
        WaitForSingleObject(worker->wakeEvent, INFINITE);
        if (!worker->running) {
            return 0;
        }
        // Reset only after waking: the next batch's SetEvent cannot come before this
        // worker has counted itself out of the current one, which happens below.
        ResetEvent(worker->wakeEvent);
        Job job;
        while (PopJob(worker->jobSystem, &job)) {
            job.function(job.argument);
        }
    }
}
