// Stand-ins for the program's Win32 calls: each is counted, can be planned to fail, and keeps the ledger.
#pragma once

#include "tests/support/import_slot.h"
#include "tests/support/planned_failures.h"
#include "tests/support/platform_calls.h"
#include "tests/support/platform_ledger.h"
#include "tests/support/program_phases.h"

#include <windows.h>

#include <stdint.h>

#include <deque>
#include <string>

namespace platform_stand_ins {

inline PlatformLedger& Ledger()
{
    return *platform_ledger::ledger;
}

// Win32 lets a class be named by a string or by an atom held in the low 16 bits of the pointer. An
// atom must not be read as text, so 0xC01A becomes "#49178". A null name takes the same path and
// becomes "#0".
inline std::wstring ClassName(LPCWSTR name)
{
    if (reinterpret_cast<uintptr_t>(name) <= 0xFFFF) {
        return L"#" + std::to_wstring(reinterpret_cast<uintptr_t>(name));
    }
    return name;
}

// Notes what a successful acquisition returned, and passes it on.
template <typename Handle>
Handle Noted(Handle handle, Resource kind, PlatformCall call, PlatformCall releasedBy)
{
    // Null is the one failure value tested, so this suits only calls that report failure that way;
    // INVALID_HANDLE_VALUE would be noted as a resource.
    if (handle) {
        NoteAcquired(kind, handle, call, releasedBy);
    }
    return handle;
}

inline LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T size)
{
    {
        // The inner scope ends the guard before FailsNow and the real call, so it covers just the
        // ledger's own push_back, which may itself allocate.
        StandInGuard guard;
        // Stored before the plan is asked, so refused sizes are in this list too.
        Ledger().heapRequests.push_back(size);
    }
    if (FailsNow(CALL_HEAP_ALLOC)) {
        StandInGuard guard;
        // Each refusal overwrites the last, so this holds the most recent refused size.
        Ledger().refusedHeapRequest = size;
        return nullptr;
    }
    void* block = RealCall<decltype(&::HeapAlloc)>(CALL_HEAP_ALLOC)(heap, flags, size);
    if (block) {
        NoteAcquired(RESOURCE_HEAP_BLOCK, block, CALL_HEAP_ALLOC, CALL_HEAP_FREE, size);
    }
    return block;
}

inline BOOL WINAPI HeapFree(HANDLE heap, DWORD flags, LPVOID block)
{
    // Returned in place of the real answer when a failure is planned. It starts at 0, which is
    // FALSE, in case FailsNow leaves it untouched.
    int64_t result = 0;
    // A planned failure skips the real call, so the block really stays allocated.
    BOOL done = FailsNow(CALL_HEAP_FREE, &result) ? static_cast<BOOL>(result)
                                                  : RealCall<decltype(&::HeapFree)>(CALL_HEAP_FREE)(heap, flags, block);
    // Freeing null gives nothing back, so it is not reported; a failed free is reported, with
    // false as its outcome.
    if (block) {
        NoteReleased(RESOURCE_HEAP_BLOCK, block, CALL_HEAP_FREE, done != FALSE);
    }
    return done;
}

inline HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL signalled, LPCWSTR name)
{
    if (FailsNow(CALL_CREATE_EVENT)) {
        return nullptr;
    }
    HANDLE event = RealCall<decltype(&::CreateEventW)>(CALL_CREATE_EVENT)(attributes, manualReset, signalled, name);
    return Noted(event, RESOURCE_EVENT, CALL_CREATE_EVENT, CALL_CLOSE_HANDLE);
}

// A refused high-resolution flag is a plan's error like any other: ERROR_INVALID_PARAMETER.
inline HANDLE WINAPI CreateWaitableTimerExW(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags, DWORD access)
{
    {
        // Both lists grow together, so equal indexes describe the same call. They are filled
        // before the plan is asked: a caller that is refused and retries with other flags leaves
        // both attempts, in order.
        StandInGuard guard;
        Ledger().timerFlags.push_back(flags);
        Ledger().timerAccess.push_back(access);
    }
    if (FailsNow(CALL_CREATE_TIMER)) {
        return nullptr;
    }
    HANDLE timer = RealCall<decltype(&::CreateWaitableTimerExW)>(CALL_CREATE_TIMER)(attributes, name, flags, access);
    return Noted(timer, RESOURCE_TIMER, CALL_CREATE_TIMER, CALL_CLOSE_HANDLE);
}

inline HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE routine,
                                  LPVOID argument, DWORD flags, LPDWORD threadId)
{
    {
        // Noted ahead of the plan, so a refused thread still shows the stack size and flags it was
        // asked for.
        StandInGuard guard;
        Ledger().stackSizes.push_back(stackSize);
        Ledger().creationFlags.push_back(flags);
    }
    if (FailsNow(CALL_CREATE_THREAD)) {
        return nullptr;
    }
    HANDLE thread = RealCall<decltype(&::CreateThread)>(CALL_CREATE_THREAD)(attributes, stackSize, routine, argument,
                                                                           flags, threadId);
    if (thread) {
        // A second handle to the same thread stays valid after the program closes its own.
        // AllThreadsExited waits on it, and the destructor of PlatformStandIns closes it.
        HANDLE copy = nullptr;
        DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
        {
            StandInGuard guard;
            Ledger().threadCopies.push_back(copy);
        }
        NoteAcquired(RESOURCE_THREAD, thread, CALL_CREATE_THREAD, CALL_CLOSE_HANDLE);
    }
    return thread;
}

inline BOOL WINAPI CloseHandle(HANDLE handle)
{
    // Events, timers and threads are all closed by this one call, so the kind has to come from the
    // ledger, and before the release is noted. A handle held as neither thread nor timer is
    // reported as an event, even if the ledger has never seen it.
    Resource kind = IsHeld(RESOURCE_THREAD, handle) ? RESOURCE_THREAD
                    : IsHeld(RESOURCE_TIMER, handle) ? RESOURCE_TIMER
                                                      : RESOURCE_EVENT;
    int64_t result = 0;
    BOOL done = FailsNow(CALL_CLOSE_HANDLE, &result) ? static_cast<BOOL>(result)
                                                     : RealCall<decltype(&::CloseHandle)>(CALL_CLOSE_HANDLE)(handle);
    NoteReleased(kind, handle, CALL_CLOSE_HANDLE, done != FALSE);
    return done;
}

// A lock has no handle, so the address of the CRITICAL_SECTION identifies it in the ledger;
// DeleteCriticalSection must be given the same address for the two to match.
inline BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lock, DWORD spinCount)
{
    {
        StandInGuard guard;
        Ledger().spinCounts.push_back(spinCount);
    }
    int64_t result = 0;
    if (FailsNow(CALL_INITIALIZE_LOCK, &result)) {
        return static_cast<BOOL>(result);
    }
    BOOL done = RealCall<decltype(&::InitializeCriticalSectionAndSpinCount)>(CALL_INITIALIZE_LOCK)(lock, spinCount);
    if (done) {
        NoteAcquired(RESOURCE_LOCK, lock, CALL_INITIALIZE_LOCK, CALL_DELETE_LOCK);
    }
    return done;
}

// The real function returns nothing, so there is no failure to plan and the release is noted as
// done.
inline void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lock)
{
    RealCall<decltype(&::DeleteCriticalSection)>(CALL_DELETE_LOCK)(lock);
    NoteReleased(RESOURCE_LOCK, lock, CALL_DELETE_LOCK, true);
}

// The result is not noted as a resource, because GetModuleHandleW does not raise the module's
// reference count and nothing has to be given back.
inline HMODULE WINAPI GetModuleHandleW(LPCWSTR name)
{
    if (FailsNow(CALL_GET_MODULE_HANDLE)) {
        return nullptr;
    }
    return RealCall<decltype(&::GetModuleHandleW)>(CALL_GET_MODULE_HANDLE)(name);
}

inline FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name)
{
    // An export may be asked for by ordinal, passed in the low 16 bits of the pointer. Ordinal 5
    // arrives as the pointer value 5, and comparing it as a string would read invalid memory.
    bool byName = reinterpret_cast<uintptr_t>(name) > 0xFFFF;
    if (byName && lstrcmpA(name, "SetThreadDescription") == 0) {
        StandInGuard guard;
        ++Ledger().threadDescriptionLookups;
    }
    if (FailsNow(CALL_GET_PROC_ADDRESS)) {
        return nullptr;
    }
    return RealCall<decltype(&::GetProcAddress)>(CALL_GET_PROC_ADDRESS)(module, name);
}

// A length query with outLength 0 and the conversion that follows are two separate calls to the
// plan, so either can be made to fail alone.
inline int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH text, int length, LPWSTR out, int outLength)
{
    int64_t result = 0;
    if (FailsNow(CALL_MULTI_BYTE_TO_WIDE, &result)) {
        return static_cast<int>(result);
    }
    return RealCall<decltype(&::MultiByteToWideChar)>(CALL_MULTI_BYTE_TO_WIDE)(codePage, flags, text, length, out,
                                                                                outLength);
}

inline int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH text, int length, LPSTR out, int outLength,
                                      LPCCH fallback, LPBOOL usedFallback)
{
    int64_t result = 0;
    if (FailsNow(CALL_WIDE_TO_MULTI_BYTE, &result)) {
        return static_cast<int>(result);
    }
    return RealCall<decltype(&::WideCharToMultiByte)>(CALL_WIDE_TO_MULTI_BYTE)(codePage, flags, text, length, out,
                                                                                outLength, fallback, usedFallback);
}

// Kept in the ledger and passed on.
inline void WINAPI OutputDebugStringW(LPCWSTR text)
{
    {
        StandInGuard guard;
        // Null is replaced because a std::wstring cannot be built from a null pointer; the real
        // call below still receives what the caller passed.
        Ledger().debugLines.push_back(text ? text : L"");
    }
    RealCall<decltype(&::OutputDebugStringW)>(CALL_OUTPUT_DEBUG_STRING)(text);
}

inline ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* windowClass)
{
    if (FailsNow(CALL_REGISTER_CLASS)) {
        return 0;
    }
    ATOM atom = RealCall<decltype(&::RegisterClassExW)>(CALL_REGISTER_CLASS)(windowClass);
    if (atom) {
        // The handle is null here and in UnregisterClassW, so the name is what tells one class
        // from another. Registering by string and unregistering by atom would give two different
        // names.
        NoteAcquired(RESOURCE_CLASS, nullptr, CALL_REGISTER_CLASS, CALL_UNREGISTER_CLASS, 0,
                     ClassName(windowClass->lpszClassName));
    }
    return atom;
}

inline BOOL WINAPI UnregisterClassW(LPCWSTR name, HINSTANCE instance)
{
    int64_t result = 0;
    BOOL done = FailsNow(CALL_UNREGISTER_CLASS, &result)
                    ? static_cast<BOOL>(result)
                    : RealCall<decltype(&::UnregisterClassW)>(CALL_UNREGISTER_CLASS)(name, instance);
    NoteReleased(RESOURCE_CLASS, nullptr, CALL_UNREGISTER_CLASS, done != FALSE, ClassName(name));
    return done;
}

inline BOOL WINAPI AdjustWindowRectEx(LPRECT rectangle, DWORD style, BOOL menu, DWORD extendedStyle)
{
    int64_t result = 0;
    if (FailsNow(CALL_ADJUST_WINDOW_RECT, &result)) {
        return static_cast<BOOL>(result);
    }
    return RealCall<decltype(&::AdjustWindowRectEx)>(CALL_ADJUST_WINDOW_RECT)(rectangle, style, menu, extendedStyle);
}

inline HWND WINAPI CreateWindowExW(DWORD extendedStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y,
                                   int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter)
{
    if (FailsNow(CALL_CREATE_WINDOW)) {
        return nullptr;
    }
    {
        // Set before the real call because CreateWindowExW runs the window procedure, with
        // WM_NCCREATE and WM_CREATE, before it returns. A refused call leaves the earlier value in
        // place.
        StandInGuard guard;
        Ledger().lastCreationParameter = parameter;
    }
    HWND window = RealCall<decltype(&::CreateWindowExW)>(CALL_CREATE_WINDOW)(
        extendedStyle, className, title, style, x, y, width, height, parent, menu, instance, parameter);
    if (window) {
        {
            StandInGuard guard;
            Ledger().windows.push_back(window);
        }
        // Reached after the creation messages have been handled, so whatever the window procedure
        // acquires meanwhile is noted ahead of the window itself.
        NoteAcquired(RESOURCE_WINDOW, window, CALL_CREATE_WINDOW, CALL_DESTROY_WINDOW);
    }
    return window;
}

inline BOOL WINAPI DestroyWindow(HWND window)
{
    int64_t result = 0;
    // The real call sends WM_DESTROY before it returns, so releases made by the window procedure
    // are noted before the window's own.
    BOOL done = FailsNow(CALL_DESTROY_WINDOW, &result)
                    ? static_cast<BOOL>(result)
                    : RealCall<decltype(&::DestroyWindow)>(CALL_DESTROY_WINDOW)(window);
    NoteReleased(RESOURCE_WINDOW, window, CALL_DESTROY_WINDOW, done != FALSE);
    return done;
}

inline BOOL WINAPI GetWindowRect(HWND window, LPRECT rectangle)
{
    int64_t result = 0;
    // On a planned failure the rectangle is not written, so the caller keeps whatever it held
    // before.
    if (FailsNow(CALL_GET_WINDOW_RECT, &result)) {
        return static_cast<BOOL>(result);
    }
    return RealCall<decltype(&::GetWindowRect)>(CALL_GET_WINDOW_RECT)(window, rectangle);
}

inline BOOL WINAPI GetClientRect(HWND window, LPRECT rectangle)
{
    int64_t result = 0;
    if (FailsNow(CALL_GET_CLIENT_RECT, &result)) {
        return static_cast<BOOL>(result);
    }
    return RealCall<decltype(&::GetClientRect)>(CALL_GET_CLIENT_RECT)(window, rectangle);
}

// Device contexts share one resource kind but not one release: GetDC and GetWindowDC pair with
// ReleaseDC, BeginPaint with EndPaint, and CreateCompatibleDC with DeleteDC. Naming the expected
// partner keeps these apart in the ledger.
inline HDC WINAPI GetDC(HWND window)
{
    if (FailsNow(CALL_GET_DC)) {
        return nullptr;
    }
    HDC context = RealCall<decltype(&::GetDC)>(CALL_GET_DC)(window);
    return Noted(context, RESOURCE_DEVICE_CONTEXT, CALL_GET_DC, CALL_RELEASE_DC);
}

inline HDC WINAPI GetWindowDC(HWND window)
{
    if (FailsNow(CALL_GET_WINDOW_DC)) {
        return nullptr;
    }
    HDC context = RealCall<decltype(&::GetWindowDC)>(CALL_GET_WINDOW_DC)(window);
    return Noted(context, RESOURCE_DEVICE_CONTEXT, CALL_GET_WINDOW_DC, CALL_RELEASE_DC);
}

inline int WINAPI ReleaseDC(HWND window, HDC context)
{
    int64_t result = 0;
    int done = FailsNow(CALL_RELEASE_DC, &result) ? static_cast<int>(result)
                                                  : RealCall<decltype(&::ReleaseDC)>(CALL_RELEASE_DC)(window, context);
    NoteReleased(RESOURCE_DEVICE_CONTEXT, context, CALL_RELEASE_DC, done != 0);
    return done;
}

inline HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT paint)
{
    if (FailsNow(CALL_BEGIN_PAINT)) {
        return nullptr;
    }
    HDC context = RealCall<decltype(&::BeginPaint)>(CALL_BEGIN_PAINT)(window, paint);
    return Noted(context, RESOURCE_DEVICE_CONTEXT, CALL_BEGIN_PAINT, CALL_END_PAINT);
}

inline BOOL WINAPI EndPaint(HWND window, const PAINTSTRUCT* paint)
{
    int64_t result = 0;
    BOOL done = FailsNow(CALL_END_PAINT, &result) ? static_cast<BOOL>(result)
                                                  : RealCall<decltype(&::EndPaint)>(CALL_END_PAINT)(window, paint);
    // The context is found through the PAINTSTRUCT, so this must be the one BeginPaint filled in.
    NoteReleased(RESOURCE_DEVICE_CONTEXT, paint->hdc, CALL_END_PAINT, done != FALSE);
    return done;
}

inline HDC WINAPI CreateCompatibleDC(HDC context)
{
    if (FailsNow(CALL_CREATE_COMPATIBLE_DC)) {
        return nullptr;
    }
    HDC memory = RealCall<decltype(&::CreateCompatibleDC)>(CALL_CREATE_COMPATIBLE_DC)(context);
    return Noted(memory, RESOURCE_DEVICE_CONTEXT, CALL_CREATE_COMPATIBLE_DC, CALL_DELETE_DC);
}

inline BOOL WINAPI DeleteDC(HDC context)
{
    int64_t result = 0;
    BOOL done = FailsNow(CALL_DELETE_DC, &result) ? static_cast<BOOL>(result)
                                                  : RealCall<decltype(&::DeleteDC)>(CALL_DELETE_DC)(context);
    NoteReleased(RESOURCE_DEVICE_CONTEXT, context, CALL_DELETE_DC, done != FALSE);
    return done;
}

inline HBITMAP WINAPI CreateDIBSection(HDC context, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                       DWORD offset)
{
    // A refusal returns before `bits` is written, so the caller's pointer keeps its old value.
    if (FailsNow(CALL_CREATE_DIB_SECTION)) {
        return nullptr;
    }
    HBITMAP bitmap = RealCall<decltype(&::CreateDIBSection)>(CALL_CREATE_DIB_SECTION)(
        context, info, usage, bits, section, offset);
    return Noted(bitmap, RESOURCE_BITMAP, CALL_CREATE_DIB_SECTION, CALL_DELETE_OBJECT);
}

// Only bitmaps are in the ledger; brushes, regions and the like pass through unnoted.
inline BOOL WINAPI DeleteObject(HGDIOBJ object)
{
    // Decided before the delete, since GDI cannot tell the type of an object that is gone. Either
    // test is enough: the first catches a live bitmap the ledger does not hold, the second a held
    // one GDI no longer recognises.
    bool bitmap = GetObjectType(object) == OBJ_BITMAP || IsHeld(RESOURCE_BITMAP, object);
    int64_t result = 0;
    BOOL done = FailsNow(CALL_DELETE_OBJECT, &result) ? static_cast<BOOL>(result)
                                                      : RealCall<decltype(&::DeleteObject)>(CALL_DELETE_OBJECT)(object);
    if (bitmap) {
        NoteReleased(RESOURCE_BITMAP, object, CALL_DELETE_OBJECT, done != FALSE);
    }
    return done;
}

// One row of the patch table. `slot` is the import table entry the program calls through, and
// `call` is also the index under which the real address is saved.
struct Redirection {
    PlatformCall call;
    void** slot;
    void* standIn;
};

#define HOLBRIX_REDIRECTION(call, function, standIns) {call, &__imp_##function, reinterpret_cast<void*>(&standIns::function)},
// The call list must supply a row for each PlatformCall: a missing one would leave a zeroed row at
// the end, whose null slot the constructor would dereference.
inline const Redirection REDIRECTIONS[PLATFORM_CALL_COUNT] = {HOLBRIX_STAND_IN_CALLS(HOLBRIX_REDIRECTION)};
#undef HOLBRIX_REDIRECTION

} // namespace platform_stand_ins

// Puts every stand-in in place for its lifetime, counting the calls of the thread that makes
// it. Plan failures in `calls.plans` before the code under test runs; call Restore before
// the test itself calls the platform to look at what was left.
class PlatformStandIns {
public:
    PlatformLedger ledger;
    CallCounts calls;
    ProgramPhases phases;

    PlatformStandIns()
    {
        calls.countedThread = GetCurrentThreadId();
        phases.watchedThread = GetCurrentThreadId();
        platform_ledger::ledger = &ledger;
        planned_failures::counts = &calls;
        program_phases::phases = &phases;
        for (const platform_stand_ins::Redirection& redirection : platform_stand_ins::REDIRECTIONS) {
            realPlatformCalls[redirection.call] = *redirection.slot;
            slots.emplace_back(redirection.slot, redirection.standIn);
        }
    }

    // Takes the slots off newest first. The deque is empty afterwards, so the destructor's second
    // call does nothing.
    void Restore()
    {
        while (!slots.empty()) {
            slots.pop_back();
        }
    }

    // True when every thread made through the stand-ins has exited.
    bool AllThreadsExited() const
    {
        // A timeout of 0 asks without waiting: a thread handle is signalled once its thread has
        // ended. With no threads made the answer is true. A copy that could not be duplicated is
        // null, fails the wait and makes it false.
        for (HANDLE copy : ledger.threadCopies) {
            if (WaitForSingleObject(copy, 0) != WAIT_OBJECT_0) {
                return false;
            }
        }
        return true;
    }

    ~PlatformStandIns()
    {
        Restore();
        for (HANDLE copy : ledger.threadCopies) {
            ::CloseHandle(copy);
        }
        platform_ledger::ledger = nullptr;
        planned_failures::counts = nullptr;
        program_phases::phases = nullptr;
    }

    // A copy would close the same thread handles a second time, and the shared pointers would
    // still lead to the first object's members.
    PlatformStandIns(const PlatformStandIns&) = delete;
    PlatformStandIns& operator=(const PlatformStandIns&) = delete;

private:
    // A deque adds at the end without moving the elements already there, so an ImportSlot stays at
    // its address while the others are put in place.
    std::deque<ImportSlot> slots;
};
