// The ledger of what the program holds from the platform, and of the order it acquired and released it in.
#pragma once

#include "tests/support/platform_calls.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <initializer_list>
#include <string>
#include <vector>

enum Resource : int {
    RESOURCE_HEAP_BLOCK,
    RESOURCE_EVENT,
    RESOURCE_TIMER,
    RESOURCE_THREAD,
    RESOURCE_LOCK,
    RESOURCE_CLASS,
    RESOURCE_WINDOW,
    RESOURCE_DEVICE_CONTEXT,
    RESOURCE_BITMAP,
    RESOURCE_KIND_COUNT,
};

inline const char* const RESOURCE_NAMES[RESOURCE_KIND_COUNT] = {
    "heap blocks", "events", "timers", "threads", "locks", "window classes", "windows", "device contexts", "bitmaps",
};

// The platform handles, which the program gives back in reverse order.
constexpr std::initializer_list<Resource> PLATFORM_HANDLES = {
    RESOURCE_EVENT, RESOURCE_TIMER, RESOURCE_THREAD, RESOURCE_LOCK, RESOURCE_WINDOW, RESOURCE_DEVICE_CONTEXT, RESOURCE_BITMAP,
};

// Over a whole run only device contexts keep to one order among themselves: the job system
// stops its workers in the order it made them and closes allDone before it deletes the lock,
// so the order of the other handles is checked operation by operation.
constexpr std::initializer_list<Resource> DEVICE_CONTEXTS = {RESOURCE_DEVICE_CONTEXT};

// Something acquired and not yet released: a block, handle, lock, window, context or bitmap
// by its address, a class by its name.
struct Holding {
    Resource kind;
    const void* handle;
    std::wstring name;
    PlatformCall releasedBy; // the one call that undoes the acquisition
    uint64_t bytes;          // a heap block's size as asked for
};

// One acquisition or release attempt, in the order they happened.
struct LedgerStep {
    bool acquisition;
    Resource kind;
    const void* handle;
    std::wstring name;
    PlatformCall call;
    bool undone; // a release of something held, by its undoing call, that succeeded
};

struct PlatformLedger {
    std::vector<Holding> held; // in the order acquired
    std::vector<LedgerStep> steps;
    uint64_t acquired[RESOURCE_KIND_COUNT] = {};
    uint64_t released[RESOURCE_KIND_COUNT] = {};
    uint64_t heapBytesAcquired = 0, heapBytesReleased = 0;
    // Releases that undid nothing: of something never acquired here or already released, by
    // a call that does not undo its acquisition, or that failed (what it held stays held).
    uint64_t strayReleases = 0;
    std::vector<HWND> windows; // every window made, live or not

    // What the calls were asked, on every thread.
    std::vector<SIZE_T> heapRequests;
    SIZE_T refusedHeapRequest = 0; // the size asked for by a HeapAlloc planned to fail
    std::vector<SIZE_T> stackSizes;
    std::vector<DWORD> creationFlags;
    std::vector<DWORD> spinCounts;
    std::vector<DWORD> freeingThreads; // the thread of each HeapFree that gave back a held block
    std::vector<HANDLE> threadCopies;  // a duplicate of every thread made, to wait on
    int threadDescriptionLookups = 0;  // GetProcAddress for SetThreadDescription
    void* lastCreationParameter = nullptr; // of the last CreateWindowExW
    std::vector<std::wstring> debugLines;  // every OutputDebugStringW
    std::vector<DWORD> timerFlags, timerAccess; // of every CreateWaitableTimerExW
};

namespace platform_ledger {

inline PlatformLedger* ledger = nullptr; // that of the stand-ins in place

inline bool Same(const Holding& held, Resource kind, const void* handle, const std::wstring& name)
{
    return held.kind == kind && held.handle == handle && held.name == name;
}

} // namespace platform_ledger

inline void NoteAcquired(Resource kind, const void* handle, PlatformCall call, PlatformCall releasedBy,
                         uint64_t bytes = 0, const std::wstring& name = std::wstring())
{
    PlatformLedger* ledger = platform_ledger::ledger;
    StandInGuard guard;
    ledger->held.push_back({kind, handle, name, releasedBy, bytes});
    ledger->steps.push_back({true, kind, handle, name, call, false});
    ++ledger->acquired[kind];
    if (kind == RESOURCE_HEAP_BLOCK) {
        ledger->heapBytesAcquired += bytes;
    }
}

// Notes a release attempt; `succeeded` is what the real call answered. A failed release, or
// one by the wrong call, leaves the holding in place: it counts as a leak.
inline void NoteReleased(Resource kind, const void* handle, PlatformCall call, bool succeeded,
                         const std::wstring& name = std::wstring())
{
    PlatformLedger* ledger = platform_ledger::ledger;
    StandInGuard guard;
    bool undone = false;
    for (size_t i = ledger->held.size(); i-- > 0;) {
        Holding& held = ledger->held[i];
        if (platform_ledger::Same(held, kind, handle, name)) {
            if (succeeded && held.releasedBy == call) {
                ++ledger->released[kind];
                if (kind == RESOURCE_HEAP_BLOCK) {
                    ledger->heapBytesReleased += held.bytes;
                    ledger->freeingThreads.push_back(GetCurrentThreadId());
                }
                ledger->held.erase(ledger->held.begin() + static_cast<ptrdiff_t>(i));
                undone = true;
            }
            break;
        }
    }
    ledger->strayReleases += undone ? 0 : 1;
    ledger->steps.push_back({false, kind, handle, name, call, undone});
}

// Whether `handle` (of any kind but a class) is held; the stand-ins use it to tell their
// own handles from the system's.
inline bool IsHeld(Resource kind, const void* handle)
{
    PlatformLedger* ledger = platform_ledger::ledger;
    StandInGuard guard;
    for (const Holding& held : ledger->held) {
        if (held.kind == kind && held.handle == handle) {
            return true;
        }
    }
    return false;
}

inline uint64_t HeldCount(const PlatformLedger& ledger, Resource kind)
{
    uint64_t count = 0;
    for (const Holding& held : ledger.held) {
        count += held.kind == kind ? 1 : 0;
    }
    return count;
}

inline uint64_t HeldBytes(const PlatformLedger& ledger)
{
    uint64_t bytes = 0;
    for (const Holding& held : ledger.held) {
        bytes += held.bytes;
    }
    return bytes;
}

// Windows made while the stand-ins were in place that still exist. A window can also end
// without a DestroyWindow of the program's (the system destroys owned windows with their
// owner), so the ledger asks the system.
inline uint64_t LiveWindows(const PlatformLedger& ledger)
{
    uint64_t live = 0;
    for (HWND window : ledger.windows) {
        live += IsWindow(window) ? 1 : 0;
    }
    return live;
}

// Success when nothing is held (no block, event, thread, lock, class, device context or
// bitmap), no window made is alive, and every release undid an acquisition.
inline testing::AssertionResult NothingHeld(const PlatformLedger& ledger)
{
    bool clean = true;
    testing::Message what;
    for (int kind = 0; kind < RESOURCE_KIND_COUNT; ++kind) {
        uint64_t count = kind == RESOURCE_WINDOW ? LiveWindows(ledger) : HeldCount(ledger, static_cast<Resource>(kind));
        if (count) {
            what << count << " " << RESOURCE_NAMES[kind] << " left; ";
            clean = false;
        }
    }
    if (ledger.heapBytesReleased != ledger.heapBytesAcquired) {
        what << ledger.heapBytesAcquired << " heap bytes acquired, " << ledger.heapBytesReleased << " released; ";
        clean = false;
    }
    if (ledger.strayReleases) {
        what << ledger.strayReleases << " releases that undid nothing (failed, by the wrong call, twice or of "
             << "something never acquired); ";
        clean = false;
    }
    return clean ? testing::AssertionSuccess() : testing::AssertionFailure() << what;
}

// Success when, from step `from` on, every release of a handle of `kinds` came before the
// release of each handle acquired before it: the last acquired goes back first. A handle
// still held when the steps end constrains nothing (it outlives what the steps cover).
inline testing::AssertionResult ReleasedInReverseOrder(const PlatformLedger& ledger, size_t from = 0,
                                                       std::initializer_list<Resource> kinds = PLATFORM_HANDLES)
{
    auto covered = [&](Resource kind) {
        for (Resource wanted : kinds) {
            if (wanted == kind) {
                return true;
            }
        }
        return false;
    };
    // Where each acquisition was undone; the end of the steps for one still held.
    std::vector<size_t> releaseAt(ledger.steps.size(), ledger.steps.size());
    for (size_t i = from; i < ledger.steps.size(); ++i) {
        const LedgerStep& step = ledger.steps[i];
        if (step.acquisition || !step.undone) {
            continue;
        }
        for (size_t j = i; j-- > from;) {
            const LedgerStep& taken = ledger.steps[j];
            if (taken.acquisition && taken.kind == step.kind && taken.handle == step.handle &&
                taken.name == step.name) {
                releaseAt[j] = i;
                break;
            }
        }
    }
    for (size_t first = from; first < ledger.steps.size(); ++first) {
        const LedgerStep& earlier = ledger.steps[first];
        if (!earlier.acquisition || !covered(earlier.kind)) {
            continue;
        }
        size_t earlierRelease = releaseAt[first];
        for (size_t second = first + 1; second < earlierRelease && second < ledger.steps.size(); ++second) {
            const LedgerStep& later = ledger.steps[second];
            size_t laterRelease = releaseAt[second];
            if (later.acquisition && covered(later.kind) && laterRelease < ledger.steps.size() &&
                laterRelease > earlierRelease) {
                return testing::AssertionFailure()
                       << PLATFORM_CALL_NAMES[ledger.steps[earlierRelease].call] << " (step " << earlierRelease
                       << ") gave back what " << PLATFORM_CALL_NAMES[earlier.call] << " (step " << first
                       << ") acquired, before " << PLATFORM_CALL_NAMES[ledger.steps[laterRelease].call]
                       << " (step " << laterRelease << ") gave back what " << PLATFORM_CALL_NAMES[later.call]
                       << " (step " << second << ") acquired after it";
            }
        }
    }
    return testing::AssertionSuccess();
}
