// Stand-ins for the program's Win32 calls: they count, fail one call on request, and keep a ledger of what is open.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

// The calls that can fail while the program starts, each kind counted on its own.
enum FallibleCall : int {
    CALL_HEAP_ALLOC,
    CALL_REGISTER_CLASS,
    CALL_CREATE_WINDOW,
    CALL_CREATE_EVENT,
    CALL_CREATE_THREAD,
    CALL_INITIALIZE_LOCK,
    CALL_GET_DC,
    CALL_CREATE_DIB_SECTION,
    CALL_ADJUST_WINDOW_RECT,
    CALL_MULTI_BYTE_TO_WIDE,
    FALLIBLE_CALL_COUNT,
};

inline const char* const FALLIBLE_CALL_NAMES[FALLIBLE_CALL_COUNT] = {
    "HeapAlloc", "RegisterClassExW", "CreateWindowExW", "CreateEventW", "CreateThread",
    "InitializeCriticalSectionAndSpinCount", "GetDC", "CreateDIBSection", "AdjustWindowRectEx",
    "MultiByteToWideChar",
};

// Moments of the watched thread that an observer may look at.
enum PlatformEvent : int {
    EVENT_STARTUP_COMPLETE, // the first ShowCursor(FALSE): Init's last step
    EVENT_FRAME,            // GdiFlush, which the renderer calls once per frame
    EVENT_QUIT_POSTED,      // PostQuitMessage, before it is carried out
    EVENT_MESSAGE_STEP,     // PeekMessageW, GetMessageW or DispatchMessageW has returned
};

// Everything the stand-ins saw. Counting and failing concern only the watched thread (the
// one that runs Main) and stop when start-up completes; the other threads' calls are let
// through uncounted. What is opened and closed is tracked on every thread.
struct PlatformLedger {
    DWORD watchedThread = 0;
    bool counting = true;
    int calls[FALLIBLE_CALL_COUNT] = {};
    int failCall = -1; // a FallibleCall, or -1 for none
    int failIndex = -1;
    bool failed = false; // the planned failure has happened
    SIZE_T failedHeapRequest = 0; // the size asked for by a HeapAlloc made to fail
    bool startupComplete = false;

    // Heap blocks by address, with the size asked for.
    std::map<void*, SIZE_T> heapBlocks;
    uint64_t heapAllocations = 0, heapAllocatedBytes = 0;
    uint64_t heapFrees = 0, heapFreedBytes = 0;
    uint64_t foreignFrees = 0; // blocks given back that were never handed out here

    std::set<HANDLE> handles; // events and threads not yet closed
    std::vector<HANDLE> threadCopies; // a duplicate of every thread made, to wait on
    std::set<CRITICAL_SECTION*> locks;
    std::set<std::wstring> windowClasses;
    std::set<HDC> deviceContexts; // GetDC, GetWindowDC, BeginPaint and CreateCompatibleDC
    std::set<HGDIOBJ> bitmaps;
    std::vector<HWND> windows;
    void* lastCreationParameter = nullptr; // of the last CreateWindowExW

    // The watched thread only.
    int frames = 0;
    int quitPosts = 0;
    int loopCalls = 0; // PeekMessageW and GetMessageW
    void (*observer)(PlatformEvent event) = nullptr;
};

namespace platform_stand_ins {

inline SRWLOCK guard = SRWLOCK_INIT; // worker threads free blocks and convert text too
inline PlatformLedger* ledger = nullptr;

enum SlotIndex : int {
    SLOT_HEAP_ALLOC,
    SLOT_HEAP_FREE,
    SLOT_REGISTER_CLASS,
    SLOT_UNREGISTER_CLASS,
    SLOT_CREATE_WINDOW,
    SLOT_CREATE_EVENT,
    SLOT_CREATE_THREAD,
    SLOT_CLOSE_HANDLE,
    SLOT_INITIALIZE_LOCK,
    SLOT_DELETE_LOCK,
    SLOT_GET_DC,
    SLOT_GET_WINDOW_DC,
    SLOT_RELEASE_DC,
    SLOT_BEGIN_PAINT,
    SLOT_END_PAINT,
    SLOT_CREATE_COMPATIBLE_DC,
    SLOT_DELETE_DC,
    SLOT_CREATE_DIB_SECTION,
    SLOT_DELETE_OBJECT,
    SLOT_ADJUST_WINDOW_RECT,
    SLOT_MULTI_BYTE_TO_WIDE,
    SLOT_SHOW_CURSOR,
    SLOT_GDI_FLUSH,
    SLOT_POST_QUIT,
    SLOT_PEEK_MESSAGE,
    SLOT_GET_MESSAGE,
    SLOT_DISPATCH_MESSAGE,
    SLOT_COUNT,
};

struct Slot {
    void** address; // the executable's import slot
    void* standIn;
    void* real;     // what the slot held before
};

inline Slot slots[SLOT_COUNT];

template <typename Function>
Function Real(SlotIndex index)
{
    return reinterpret_cast<Function>(slots[index].real);
}

inline bool OnWatchedThread()
{
    return GetCurrentThreadId() == ledger->watchedThread;
}

// Counts a call of the watched thread during start-up; true when it is the planned failure.
inline bool FailsNow(FallibleCall call, DWORD error)
{
    if (!OnWatchedThread() || !ledger->counting) {
        return false;
    }
    int index = ledger->calls[call]++;
    if (call != ledger->failCall || index != ledger->failIndex) {
        return false;
    }
    ledger->failed = true;
    SetLastError(error);
    return true;
}

inline void Observe(PlatformEvent event)
{
    if (ledger->observer) {
        ledger->observer(event);
    }
}

template <typename T>
void Track(std::set<T>& live, T value)
{
    AcquireSRWLockExclusive(&guard);
    live.insert(value);
    ReleaseSRWLockExclusive(&guard);
}

template <typename T>
void Untrack(std::set<T>& live, T value)
{
    AcquireSRWLockExclusive(&guard);
    live.erase(value);
    ReleaseSRWLockExclusive(&guard);
}

inline LPVOID WINAPI StandInHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size)
{
    if (FailsNow(CALL_HEAP_ALLOC, ERROR_NOT_ENOUGH_MEMORY)) {
        ledger->failedHeapRequest = size;
        return nullptr;
    }
    void* block = Real<decltype(&::HeapAlloc)>(SLOT_HEAP_ALLOC)(heap, flags, size);
    if (block) {
        AcquireSRWLockExclusive(&guard);
        ledger->heapBlocks[block] = size;
        ++ledger->heapAllocations;
        ledger->heapAllocatedBytes += size;
        ReleaseSRWLockExclusive(&guard);
    }
    return block;
}

inline BOOL WINAPI StandInHeapFree(HANDLE heap, DWORD flags, LPVOID block)
{
    AcquireSRWLockExclusive(&guard);
    auto found = ledger->heapBlocks.find(block);
    if (found != ledger->heapBlocks.end()) {
        ++ledger->heapFrees;
        ledger->heapFreedBytes += found->second;
        ledger->heapBlocks.erase(found);
    } else if (block) {
        ++ledger->foreignFrees;
    }
    ReleaseSRWLockExclusive(&guard);
    return Real<decltype(&::HeapFree)>(SLOT_HEAP_FREE)(heap, flags, block);
}

inline std::wstring ClassName(LPCWSTR name)
{
    if (reinterpret_cast<uintptr_t>(name) <= 0xFFFF) {
        return L"#" + std::to_wstring(reinterpret_cast<uintptr_t>(name));
    }
    return name;
}

inline ATOM WINAPI StandInRegisterClass(const WNDCLASSEXW* windowClass)
{
    if (FailsNow(CALL_REGISTER_CLASS, ERROR_NOT_ENOUGH_MEMORY)) {
        return 0;
    }
    ATOM atom = Real<decltype(&::RegisterClassExW)>(SLOT_REGISTER_CLASS)(windowClass);
    if (atom) {
        Track(ledger->windowClasses, ClassName(windowClass->lpszClassName));
    }
    return atom;
}

inline BOOL WINAPI StandInUnregisterClass(LPCWSTR name, HINSTANCE instance)
{
    BOOL done = Real<decltype(&::UnregisterClassW)>(SLOT_UNREGISTER_CLASS)(name, instance);
    if (done) {
        Untrack(ledger->windowClasses, ClassName(name));
    }
    return done;
}

inline HWND WINAPI StandInCreateWindow(DWORD extendedStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x,
                                       int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                                       LPVOID parameter)
{
    if (FailsNow(CALL_CREATE_WINDOW, ERROR_NOT_ENOUGH_MEMORY)) {
        return nullptr;
    }
    ledger->lastCreationParameter = parameter;
    HWND window = Real<decltype(&::CreateWindowExW)>(SLOT_CREATE_WINDOW)(
        extendedStyle, className, title, style, x, y, width, height, parent, menu, instance, parameter);
    if (window) {
        AcquireSRWLockExclusive(&guard);
        ledger->windows.push_back(window);
        ReleaseSRWLockExclusive(&guard);
    }
    return window;
}

inline HANDLE WINAPI StandInCreateEvent(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL signalled,
                                        LPCWSTR name)
{
    if (FailsNow(CALL_CREATE_EVENT, ERROR_TOO_MANY_OPEN_FILES)) {
        return nullptr;
    }
    HANDLE event = Real<decltype(&::CreateEventW)>(SLOT_CREATE_EVENT)(attributes, manualReset, signalled, name);
    if (event) {
        Track(ledger->handles, event);
    }
    return event;
}

inline HANDLE WINAPI StandInCreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                                         LPTHREAD_START_ROUTINE routine, LPVOID argument, DWORD flags,
                                         LPDWORD threadId)
{
    if (FailsNow(CALL_CREATE_THREAD, ERROR_NOT_ENOUGH_MEMORY)) {
        return nullptr;
    }
    HANDLE thread = Real<decltype(&::CreateThread)>(SLOT_CREATE_THREAD)(attributes, stackSize, routine, argument,
                                                                       flags, threadId);
    if (thread) {
        HANDLE copy = nullptr;
        DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
        AcquireSRWLockExclusive(&guard);
        ledger->handles.insert(thread);
        ledger->threadCopies.push_back(copy);
        ReleaseSRWLockExclusive(&guard);
    }
    return thread;
}

inline BOOL WINAPI StandInCloseHandle(HANDLE handle)
{
    Untrack(ledger->handles, handle);
    return Real<decltype(&::CloseHandle)>(SLOT_CLOSE_HANDLE)(handle);
}

inline BOOL WINAPI StandInInitializeLock(LPCRITICAL_SECTION lock, DWORD spinCount)
{
    if (FailsNow(CALL_INITIALIZE_LOCK, ERROR_NOT_ENOUGH_MEMORY)) {
        return FALSE;
    }
    BOOL done = Real<decltype(&::InitializeCriticalSectionAndSpinCount)>(SLOT_INITIALIZE_LOCK)(lock, spinCount);
    if (done) {
        Track(ledger->locks, lock);
    }
    return done;
}

inline void WINAPI StandInDeleteLock(LPCRITICAL_SECTION lock)
{
    Untrack(ledger->locks, lock);
    Real<decltype(&::DeleteCriticalSection)>(SLOT_DELETE_LOCK)(lock);
}

inline HDC WINAPI StandInGetDC(HWND window)
{
    if (FailsNow(CALL_GET_DC, ERROR_INVALID_HANDLE)) {
        return nullptr;
    }
    HDC context = Real<decltype(&::GetDC)>(SLOT_GET_DC)(window);
    if (context) {
        Track(ledger->deviceContexts, context);
    }
    return context;
}

inline HDC WINAPI StandInGetWindowDC(HWND window)
{
    HDC context = Real<decltype(&::GetWindowDC)>(SLOT_GET_WINDOW_DC)(window);
    if (context) {
        Track(ledger->deviceContexts, context);
    }
    return context;
}

inline int WINAPI StandInReleaseDC(HWND window, HDC context)
{
    Untrack(ledger->deviceContexts, context);
    return Real<decltype(&::ReleaseDC)>(SLOT_RELEASE_DC)(window, context);
}

inline HDC WINAPI StandInBeginPaint(HWND window, LPPAINTSTRUCT paint)
{
    HDC context = Real<decltype(&::BeginPaint)>(SLOT_BEGIN_PAINT)(window, paint);
    if (context) {
        Track(ledger->deviceContexts, context);
    }
    return context;
}

inline BOOL WINAPI StandInEndPaint(HWND window, const PAINTSTRUCT* paint)
{
    Untrack(ledger->deviceContexts, paint->hdc);
    return Real<decltype(&::EndPaint)>(SLOT_END_PAINT)(window, paint);
}

inline HDC WINAPI StandInCreateCompatibleDC(HDC context)
{
    HDC memory = Real<decltype(&::CreateCompatibleDC)>(SLOT_CREATE_COMPATIBLE_DC)(context);
    if (memory) {
        Track(ledger->deviceContexts, memory);
    }
    return memory;
}

inline BOOL WINAPI StandInDeleteDC(HDC context)
{
    Untrack(ledger->deviceContexts, context);
    return Real<decltype(&::DeleteDC)>(SLOT_DELETE_DC)(context);
}

inline HBITMAP WINAPI StandInCreateDIBSection(HDC context, const BITMAPINFO* info, UINT usage, void** bits,
                                              HANDLE section, DWORD offset)
{
    if (FailsNow(CALL_CREATE_DIB_SECTION, ERROR_NOT_ENOUGH_MEMORY)) {
        return nullptr;
    }
    HBITMAP bitmap = Real<decltype(&::CreateDIBSection)>(SLOT_CREATE_DIB_SECTION)(context, info, usage, bits,
                                                                                   section, offset);
    if (bitmap) {
        Track(ledger->bitmaps, static_cast<HGDIOBJ>(bitmap));
    }
    return bitmap;
}

inline BOOL WINAPI StandInDeleteObject(HGDIOBJ object)
{
    Untrack(ledger->bitmaps, object);
    return Real<decltype(&::DeleteObject)>(SLOT_DELETE_OBJECT)(object);
}

inline BOOL WINAPI StandInAdjustWindowRect(LPRECT rectangle, DWORD style, BOOL menu, DWORD extendedStyle)
{
    if (FailsNow(CALL_ADJUST_WINDOW_RECT, ERROR_INVALID_PARAMETER)) {
        return FALSE;
    }
    return Real<decltype(&::AdjustWindowRectEx)>(SLOT_ADJUST_WINDOW_RECT)(rectangle, style, menu, extendedStyle);
}

inline int WINAPI StandInMultiByteToWideChar(UINT codePage, DWORD flags, LPCCH text, int length, LPWSTR out,
                                             int outLength)
{
    if (FailsNow(CALL_MULTI_BYTE_TO_WIDE, ERROR_INVALID_PARAMETER)) {
        return 0;
    }
    return Real<decltype(&::MultiByteToWideChar)>(SLOT_MULTI_BYTE_TO_WIDE)(codePage, flags, text, length, out,
                                                                            outLength);
}

// Init hides the cursor as its very last step: the first hiding marks the end of start-up.
inline int WINAPI StandInShowCursor(BOOL show)
{
    int count = Real<decltype(&::ShowCursor)>(SLOT_SHOW_CURSOR)(show);
    if (!show && OnWatchedThread() && !ledger->startupComplete) {
        ledger->startupComplete = true;
        ledger->counting = false;
        Observe(EVENT_STARTUP_COMPLETE);
    }
    return count;
}

inline BOOL WINAPI StandInGdiFlush()
{
    if (OnWatchedThread()) {
        ++ledger->frames;
        Observe(EVENT_FRAME);
    }
    return Real<decltype(&::GdiFlush)>(SLOT_GDI_FLUSH)();
}

inline void WINAPI StandInPostQuitMessage(int code)
{
    if (OnWatchedThread()) {
        ++ledger->quitPosts;
        Observe(EVENT_QUIT_POSTED);
    }
    Real<decltype(&::PostQuitMessage)>(SLOT_POST_QUIT)(code);
}

inline BOOL WINAPI StandInPeekMessage(LPMSG message, HWND window, UINT first, UINT last, UINT remove)
{
    BOOL got = Real<decltype(&::PeekMessageW)>(SLOT_PEEK_MESSAGE)(message, window, first, last, remove);
    if (OnWatchedThread()) {
        ++ledger->loopCalls;
        Observe(EVENT_MESSAGE_STEP);
    }
    return got;
}

inline BOOL WINAPI StandInGetMessage(LPMSG message, HWND window, UINT first, UINT last)
{
    BOOL got = Real<decltype(&::GetMessageW)>(SLOT_GET_MESSAGE)(message, window, first, last);
    if (OnWatchedThread()) {
        ++ledger->loopCalls;
        Observe(EVENT_MESSAGE_STEP);
    }
    return got;
}

inline LRESULT WINAPI StandInDispatchMessage(const MSG* message)
{
    LRESULT result = Real<decltype(&::DispatchMessageW)>(SLOT_DISPATCH_MESSAGE)(message);
    if (OnWatchedThread()) {
        Observe(EVENT_MESSAGE_STEP);
    }
    return result;
}

} // namespace platform_stand_ins

extern "C" void* __imp_HeapAlloc;
extern "C" void* __imp_HeapFree;
extern "C" void* __imp_RegisterClassExW;
extern "C" void* __imp_UnregisterClassW;
extern "C" void* __imp_CreateWindowExW;
extern "C" void* __imp_CreateEventW;
extern "C" void* __imp_CreateThread;
extern "C" void* __imp_CloseHandle;
extern "C" void* __imp_InitializeCriticalSectionAndSpinCount;
extern "C" void* __imp_DeleteCriticalSection;
extern "C" void* __imp_GetDC;
extern "C" void* __imp_GetWindowDC;
extern "C" void* __imp_ReleaseDC;
extern "C" void* __imp_BeginPaint;
extern "C" void* __imp_EndPaint;
extern "C" void* __imp_CreateCompatibleDC;
extern "C" void* __imp_DeleteDC;
extern "C" void* __imp_CreateDIBSection;
extern "C" void* __imp_DeleteObject;
extern "C" void* __imp_AdjustWindowRectEx;
extern "C" void* __imp_MultiByteToWideChar;
extern "C" void* __imp_ShowCursor;
extern "C" void* __imp_GdiFlush;
extern "C" void* __imp_PostQuitMessage;
extern "C" void* __imp_PeekMessageW;
extern "C" void* __imp_GetMessageW;
extern "C" void* __imp_DispatchMessageW;

// Swaps every stand-in in for its lifetime, watching the thread that constructs it. Set the
// ledger's failure plan and observer before the code under test runs; call Restore before
// calling the platform from the test itself.
class PlatformStandIns {
public:
    PlatformLedger ledger;

    PlatformStandIns()
    {
        using namespace platform_stand_ins;
        ledger.watchedThread = GetCurrentThreadId();
        platform_stand_ins::ledger = &ledger;
        slots[SLOT_HEAP_ALLOC] = {&__imp_HeapAlloc, reinterpret_cast<void*>(&StandInHeapAlloc), nullptr};
        slots[SLOT_HEAP_FREE] = {&__imp_HeapFree, reinterpret_cast<void*>(&StandInHeapFree), nullptr};
        slots[SLOT_REGISTER_CLASS] = {&__imp_RegisterClassExW, reinterpret_cast<void*>(&StandInRegisterClass),
                                      nullptr};
        slots[SLOT_UNREGISTER_CLASS] = {&__imp_UnregisterClassW, reinterpret_cast<void*>(&StandInUnregisterClass),
                                        nullptr};
        slots[SLOT_CREATE_WINDOW] = {&__imp_CreateWindowExW, reinterpret_cast<void*>(&StandInCreateWindow), nullptr};
        slots[SLOT_CREATE_EVENT] = {&__imp_CreateEventW, reinterpret_cast<void*>(&StandInCreateEvent), nullptr};
        slots[SLOT_CREATE_THREAD] = {&__imp_CreateThread, reinterpret_cast<void*>(&StandInCreateThread), nullptr};
        slots[SLOT_CLOSE_HANDLE] = {&__imp_CloseHandle, reinterpret_cast<void*>(&StandInCloseHandle), nullptr};
        slots[SLOT_INITIALIZE_LOCK] = {&__imp_InitializeCriticalSectionAndSpinCount,
                                       reinterpret_cast<void*>(&StandInInitializeLock), nullptr};
        slots[SLOT_DELETE_LOCK] = {&__imp_DeleteCriticalSection, reinterpret_cast<void*>(&StandInDeleteLock),
                                   nullptr};
        slots[SLOT_GET_DC] = {&__imp_GetDC, reinterpret_cast<void*>(&StandInGetDC), nullptr};
        slots[SLOT_GET_WINDOW_DC] = {&__imp_GetWindowDC, reinterpret_cast<void*>(&StandInGetWindowDC), nullptr};
        slots[SLOT_RELEASE_DC] = {&__imp_ReleaseDC, reinterpret_cast<void*>(&StandInReleaseDC), nullptr};
        slots[SLOT_BEGIN_PAINT] = {&__imp_BeginPaint, reinterpret_cast<void*>(&StandInBeginPaint), nullptr};
        slots[SLOT_END_PAINT] = {&__imp_EndPaint, reinterpret_cast<void*>(&StandInEndPaint), nullptr};
        slots[SLOT_CREATE_COMPATIBLE_DC] = {&__imp_CreateCompatibleDC,
                                            reinterpret_cast<void*>(&StandInCreateCompatibleDC), nullptr};
        slots[SLOT_DELETE_DC] = {&__imp_DeleteDC, reinterpret_cast<void*>(&StandInDeleteDC), nullptr};
        slots[SLOT_CREATE_DIB_SECTION] = {&__imp_CreateDIBSection, reinterpret_cast<void*>(&StandInCreateDIBSection),
                                          nullptr};
        slots[SLOT_DELETE_OBJECT] = {&__imp_DeleteObject, reinterpret_cast<void*>(&StandInDeleteObject), nullptr};
        slots[SLOT_ADJUST_WINDOW_RECT] = {&__imp_AdjustWindowRectEx,
                                          reinterpret_cast<void*>(&StandInAdjustWindowRect), nullptr};
        slots[SLOT_MULTI_BYTE_TO_WIDE] = {&__imp_MultiByteToWideChar,
                                          reinterpret_cast<void*>(&StandInMultiByteToWideChar), nullptr};
        slots[SLOT_SHOW_CURSOR] = {&__imp_ShowCursor, reinterpret_cast<void*>(&StandInShowCursor), nullptr};
        slots[SLOT_GDI_FLUSH] = {&__imp_GdiFlush, reinterpret_cast<void*>(&StandInGdiFlush), nullptr};
        slots[SLOT_POST_QUIT] = {&__imp_PostQuitMessage, reinterpret_cast<void*>(&StandInPostQuitMessage), nullptr};
        slots[SLOT_PEEK_MESSAGE] = {&__imp_PeekMessageW, reinterpret_cast<void*>(&StandInPeekMessage), nullptr};
        slots[SLOT_GET_MESSAGE] = {&__imp_GetMessageW, reinterpret_cast<void*>(&StandInGetMessage), nullptr};
        slots[SLOT_DISPATCH_MESSAGE] = {&__imp_DispatchMessageW, reinterpret_cast<void*>(&StandInDispatchMessage),
                                        nullptr};
        for (Slot& slot : slots) {
            slot.real = *slot.address;
            *slot.address = slot.standIn;
        }
        installed = true;
    }

    void Restore()
    {
        if (!installed) {
            return;
        }
        for (platform_stand_ins::Slot& slot : platform_stand_ins::slots) {
            *slot.address = slot.real;
        }
        installed = false;
    }

    // True when every thread made through the stand-ins has exited.
    bool AllThreadsExited() const
    {
        for (HANDLE copy : ledger.threadCopies) {
            if (WaitForSingleObject(copy, 0) != WAIT_OBJECT_0) {
                return false;
            }
        }
        return true;
    }

    // Heap blocks, handles, locks, classes, device contexts and bitmaps still open.
    uint64_t OpenResources() const
    {
        return ledger.heapBlocks.size() + ledger.handles.size() + ledger.locks.size() + ledger.windowClasses.size() +
               ledger.deviceContexts.size() + ledger.bitmaps.size();
    }

    ~PlatformStandIns()
    {
        Restore();
        for (HANDLE copy : ledger.threadCopies) {
            CloseHandle(copy);
        }
        platform_stand_ins::ledger = nullptr;
    }

    PlatformStandIns(const PlatformStandIns&) = delete;
    PlatformStandIns& operator=(const PlatformStandIns&) = delete;

private:
    bool installed = false;
};

// The windows of either engine class among the thread's windows (other tests' windows share
// the desktop).
inline int CountEngineWindows(DWORD threadId)
{
    int count = 0;
    EnumThreadWindows(
        threadId,
        [](HWND window, LPARAM found) -> BOOL {
            wchar_t name[32] = {};
            GetClassNameW(window, name, 32);
            if (lstrcmpW(name, L"HOLBRIX_ENGINE_WINDOW") == 0 || lstrcmpW(name, L"HOLBRIX_ENGINE_SHADOW") == 0) {
                ++*reinterpret_cast<int*>(found);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

// The cursor's display count, left as it was: ShowCursor answers with the new count.
inline int CursorDisplayCount()
{
    int raised = ShowCursor(TRUE);
    ShowCursor(FALSE);
    return raised - 1;
}
