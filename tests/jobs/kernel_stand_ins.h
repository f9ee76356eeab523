// Stand-ins for the kernel32 calls of the job system: they count, fail on request, and track what is still open.
#pragma once

#include <windows.h>

#include <algorithm>
#include <vector>

// The executable's import slots, swapped while a KernelStandIns lives.
extern "C" void* __imp_CreateEventW;
// Calls compiled against dllimport declarations fetch their target from these slots, so writing a
// slot reroutes them without changing the caller. Other DLLs have slots of their own and are not
// affected.
extern "C" void* __imp_CreateThread;
extern "C" void* __imp_CloseHandle;
extern "C" void* __imp_HeapAlloc;
extern "C" void* __imp_HeapFree;
extern "C" void* __imp_InitializeCriticalSectionAndSpinCount;
extern "C" void* __imp_DeleteCriticalSection;
extern "C" void* __imp_GetModuleHandleW;
extern "C" void* __imp_GetProcAddress;

// Calls of one kind are counted from 0; the one whose index is `failAt` fails with
// `error` as the last error.
struct FaultPlan {
    // Counting starts at 0, so -1 matches no call; 2 would fail the third call only.
    int failAt = -1;
    DWORD error = 0;
};

// The counters and histories only grow, while openHandles, heapBlocks and liveLocks shrink again
// on release, so an empty one means nothing of that kind is still held.
struct KernelRecord {
    FaultPlan events, threads, heap, locks;
    bool hideModule = false;             // GetModuleHandleW gives null
    bool hideThreadDescription = false;  // GetProcAddress finds no SetThreadDescription
    // Planned failures are counted too. lookupCalls counts only lookups of SetThreadDescription,
    // hidden or not.
    int eventCalls = 0, threadCalls = 0, heapCalls = 0, lockCalls = 0, lookupCalls = 0;

    std::vector<HANDLE> openHandles;           // events and threads made here, not yet closed
    std::vector<void*> heapBlocks;             // allocated here, not yet freed
    std::vector<CRITICAL_SECTION*> liveLocks;  // initialised here, not yet deleted
    // These are separate handles, so they stay usable after the code under test closes its own.
    std::vector<HANDLE> threadCopies;          // a duplicate of every thread made, to wait on
    // One entry per thread request, including those made to fail, so index i is the i-th call;
    // threadCopies has entries only for requests that went through.
    std::vector<SIZE_T> stackSizes;
    std::vector<DWORD> creationFlags;
    std::vector<DWORD> spinCounts;
    std::vector<SIZE_T> heapSizes;
    std::vector<DWORD> freeingThreads;         // thread id of each HeapFree of a tracked block
};

namespace stand_ins {

// An SRW lock cannot be taken twice by one thread, so it is held just for record updates, never
// across a real call. Vector growth under it must not come back through the swapped heap slots.
inline SRWLOCK guard = SRWLOCK_INIT; // HeapFree runs on worker threads too
inline KernelRecord* record = nullptr;
inline void* realCreateEventW;
inline void* realCreateThread;
inline void* realCloseHandle;
inline void* realHeapAlloc;
inline void* realHeapFree;
inline void* realInitializeLock;
inline void* realDeleteLock;
inline void* realGetModuleHandleW;
inline void* realGetProcAddress;

// Callers pass the type as decltype(&::Name), which takes signature and calling convention from
// the SDK declaration.
template <typename Function>
Function Real(void* address)
{
    return reinterpret_cast<Function>(address);
}

// Removes one matching entry and ignores an unknown value, such as a handle opened before the
// swap. The caller holds the guard.
template <typename T>
void Forget(std::vector<T>& live, T value)
{
    auto found = std::find(live.begin(), live.end(), value);
    if (found != live.end()) {
        live.erase(found);
    }
}

// The count rises whether or not the call fails. With failAt 1, the first call sees 0 and passes,
// the second sees 1 and fails, the third sees 2 and passes. The caller holds the guard, as the
// counter is a plain int.
inline bool Fails(FaultPlan& plan, int& calls)
{
    if (calls++ != plan.failAt) {
        return false;
    }
    SetLastError(plan.error);
    return true;
}

// The plan is consulted before the real call, so a planned failure opens nothing and adds nothing
// to openHandles.
inline HANDLE WINAPI NewEvent(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL signalled, LPCWSTR name)
{
    AcquireSRWLockExclusive(&guard);
    bool fails = Fails(record->events, record->eventCalls);
    ReleaseSRWLockExclusive(&guard);
    if (fails) {
        return nullptr;
    }
    HANDLE event = Real<decltype(&::CreateEventW)>(realCreateEventW)(attributes, manualReset, signalled, name);
    AcquireSRWLockExclusive(&guard);
    record->openHandles.push_back(event);
    ReleaseSRWLockExclusive(&guard);
    return event;
}

inline HANDLE WINAPI MakeThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE routine,
                                LPVOID argument, DWORD flags, LPDWORD threadId)
{
    AcquireSRWLockExclusive(&guard);
    // Logged ahead of the plan check so that a failed request still shows what was asked for.
    record->stackSizes.push_back(stackSize);
    record->creationFlags.push_back(flags);
    bool fails = Fails(record->threads, record->threadCalls);
    ReleaseSRWLockExclusive(&guard);
    if (fails) {
        return nullptr;
    }
    HANDLE thread = Real<decltype(&::CreateThread)>(realCreateThread)(attributes, stackSize, routine, argument, flags,
                                                                     threadId);
    HANDLE copy = nullptr;
    // The copy keeps the thread object alive after Close, so its exit can still be waited on.
    // DuplicateHandle is not swapped, which keeps the copy out of openHandles.
    DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
    AcquireSRWLockExclusive(&guard);
    record->openHandles.push_back(thread);
    record->threadCopies.push_back(copy);
    ReleaseSRWLockExclusive(&guard);
    return thread;
}

inline BOOL WINAPI Close(HANDLE handle)
{
    AcquireSRWLockExclusive(&guard);
    // Forgotten before the real close: once that returns, Windows may give the same value to a new
    // handle on another thread, and a late removal would strike out the new entry.
    Forget(record->openHandles, handle);
    ReleaseSRWLockExclusive(&guard);
    return Real<decltype(&::CloseHandle)>(realCloseHandle)(handle);
}

inline LPVOID WINAPI Allocate(HANDLE heap, DWORD flags, SIZE_T size)
{
    AcquireSRWLockExclusive(&guard);
    // The size is logged even when the plan then refuses the block.
    record->heapSizes.push_back(size);
    bool fails = Fails(record->heap, record->heapCalls);
    ReleaseSRWLockExclusive(&guard);
    if (fails) {
        return nullptr;
    }
    void* block = Real<decltype(&::HeapAlloc)>(realHeapAlloc)(heap, flags, size);
    AcquireSRWLockExclusive(&guard);
    record->heapBlocks.push_back(block);
    ReleaseSRWLockExclusive(&guard);
    return block;
}

inline BOOL WINAPI Free(HANDLE heap, DWORD flags, LPVOID block)
{
    AcquireSRWLockExclusive(&guard);
    // Blocks allocated before the swap are freed as usual but leave no thread id. Like handles, a
    // block leaves the list before the real free, because its address can be reused at once.
    if (std::find(record->heapBlocks.begin(), record->heapBlocks.end(), block) != record->heapBlocks.end()) {
        record->freeingThreads.push_back(GetCurrentThreadId());
        Forget(record->heapBlocks, block);
    }
    ReleaseSRWLockExclusive(&guard);
    return Real<decltype(&::HeapFree)>(realHeapFree)(heap, flags, block);
}

// A planned failure returns FALSE without touching the lock, and the lock is not listed as live.
inline BOOL WINAPI InitializeLock(LPCRITICAL_SECTION lock, DWORD spinCount)
{
    AcquireSRWLockExclusive(&guard);
    record->spinCounts.push_back(spinCount);
    bool fails = Fails(record->locks, record->lockCalls);
    ReleaseSRWLockExclusive(&guard);
    if (fails) {
        return FALSE;
    }
    BOOL done = Real<decltype(&::InitializeCriticalSectionAndSpinCount)>(realInitializeLock)(lock, spinCount);
    AcquireSRWLockExclusive(&guard);
    record->liveLocks.push_back(lock);
    ReleaseSRWLockExclusive(&guard);
    return done;
}

inline void WINAPI DeleteLock(LPCRITICAL_SECTION lock)
{
    AcquireSRWLockExclusive(&guard);
    Forget(record->liveLocks, lock);
    ReleaseSRWLockExclusive(&guard);
    Real<decltype(&::DeleteCriticalSection)>(realDeleteLock)(lock);
}

// The flag is read without the guard, so set it before other threads can get here. While set, it
// hides every module, whatever the name.
inline HMODULE WINAPI ModuleHandle(LPCWSTR name)
{
    if (record->hideModule) {
        return nullptr;
    }
    return Real<decltype(&::GetModuleHandleW)>(realGetModuleHandleW)(name);
}

inline FARPROC WINAPI Lookup(HMODULE module, LPCSTR name)
{
    // GetProcAddress also takes an ordinal in place of a name, passed as a pointer value up to
    // 0xFFFF. Ordinal 5 arrives as address 5, and comparing it as a string would read invalid
    // memory.
    bool byName = reinterpret_cast<uintptr_t>(name) > 0xFFFF;
    if (byName && lstrcmpA(name, "SetThreadDescription") == 0) {
        AcquireSRWLockExclusive(&guard);
        ++record->lookupCalls;
        ReleaseSRWLockExclusive(&guard);
        if (record->hideThreadDescription) {
            return nullptr;
        }
    }
    return Real<decltype(&::GetProcAddress)>(realGetProcAddress)(module, name);
}

} // namespace stand_ins

// Swaps the stand-ins in for its lifetime. Set `record`'s fault plans before the code
// under test runs; call Restore before asserting on the record.
class KernelStandIns {
public:
    KernelRecord record;

    KernelStandIns()
    {
        using namespace stand_ins;
        stand_ins::record = &record;
        realCreateEventW = __imp_CreateEventW;
        realCreateThread = __imp_CreateThread;
        realCloseHandle = __imp_CloseHandle;
        realHeapAlloc = __imp_HeapAlloc;
        realHeapFree = __imp_HeapFree;
        realInitializeLock = __imp_InitializeCriticalSectionAndSpinCount;
        realDeleteLock = __imp_DeleteCriticalSection;
        realGetModuleHandleW = __imp_GetModuleHandleW;
        realGetProcAddress = __imp_GetProcAddress;
        __imp_CreateEventW = reinterpret_cast<void*>(&NewEvent);
        __imp_CreateThread = reinterpret_cast<void*>(&MakeThread);
        __imp_CloseHandle = reinterpret_cast<void*>(&Close);
        __imp_HeapAlloc = reinterpret_cast<void*>(&Allocate);
        __imp_HeapFree = reinterpret_cast<void*>(&Free);
        __imp_InitializeCriticalSectionAndSpinCount = reinterpret_cast<void*>(&InitializeLock);
        __imp_DeleteCriticalSection = reinterpret_cast<void*>(&DeleteLock);
        __imp_GetModuleHandleW = reinterpret_cast<void*>(&ModuleHandle);
        __imp_GetProcAddress = reinterpret_cast<void*>(&Lookup);
        installed = true;
    }

    // Safe to repeat, as the destructor calls it again. The record and its pointer stay in place,
    // so the results can be read afterwards.
    void Restore()
    {
        using namespace stand_ins;
        if (!installed) {
            return;
        }
        __imp_CreateEventW = realCreateEventW;
        __imp_CreateThread = realCreateThread;
        __imp_CloseHandle = realCloseHandle;
        __imp_HeapAlloc = realHeapAlloc;
        __imp_HeapFree = realHeapFree;
        __imp_InitializeCriticalSectionAndSpinCount = realInitializeLock;
        __imp_DeleteCriticalSection = realDeleteLock;
        __imp_GetModuleHandleW = realGetModuleHandleW;
        __imp_GetProcAddress = realGetProcAddress;
        installed = false;
    }

    // True when every thread made through the stand-ins has exited.
    bool AllThreadsExited() const
    {
        // A timeout of 0 polls without blocking, so a thread that is still running gives false at
        // once. With no threads made the result is true.
        for (HANDLE copy : record.threadCopies) {
            if (WaitForSingleObject(copy, 0) != WAIT_OBJECT_0) {
                return false;
            }
        }
        return true;
    }

    ~KernelStandIns()
    {
        Restore();
        for (HANDLE copy : record.threadCopies) {
            CloseHandle(copy);
        }
        stand_ins::record = nullptr;
    }

private:
    bool installed = false;
};
