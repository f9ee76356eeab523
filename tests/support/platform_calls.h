// The Win32 calls the platform stand-ins answer, by name, and the lock the stand-ins share.
#pragma once

#include <windows.h>

enum PlatformCall : int {
    CALL_HEAP_ALLOC,
    CALL_HEAP_FREE,
    CALL_CREATE_EVENT,
    CALL_CREATE_THREAD,
    CALL_CLOSE_HANDLE,
    CALL_INITIALIZE_LOCK,
    CALL_DELETE_LOCK,
    CALL_GET_MODULE_HANDLE,
    CALL_GET_PROC_ADDRESS,
    CALL_MULTI_BYTE_TO_WIDE,
    CALL_WIDE_TO_MULTI_BYTE,
    CALL_REGISTER_CLASS,
    CALL_UNREGISTER_CLASS,
    CALL_ADJUST_WINDOW_RECT,
    CALL_CREATE_WINDOW,
    CALL_DESTROY_WINDOW,
    CALL_GET_WINDOW_RECT,
    CALL_GET_CLIENT_RECT,
    CALL_GET_DC,
    CALL_GET_WINDOW_DC,
    CALL_RELEASE_DC,
    CALL_BEGIN_PAINT,
    CALL_END_PAINT,
    CALL_CREATE_COMPATIBLE_DC,
    CALL_DELETE_DC,
    CALL_CREATE_DIB_SECTION,
    CALL_DELETE_OBJECT,
    CALL_SHOW_CURSOR,
    CALL_GDI_FLUSH,
    CALL_POST_QUIT,
    CALL_PEEK_MESSAGE,
    CALL_GET_MESSAGE,
    CALL_DISPATCH_MESSAGE,
    PLATFORM_CALL_COUNT,
};

inline const char* const PLATFORM_CALL_NAMES[PLATFORM_CALL_COUNT] = {
    "HeapAlloc", "HeapFree", "CreateEventW", "CreateThread", "CloseHandle",
    "InitializeCriticalSectionAndSpinCount", "DeleteCriticalSection", "GetModuleHandleW", "GetProcAddress",
    "MultiByteToWideChar", "WideCharToMultiByte", "RegisterClassExW", "UnregisterClassW", "AdjustWindowRectEx",
    "CreateWindowExW", "DestroyWindow", "GetWindowRect", "GetClientRect", "GetDC", "GetWindowDC", "ReleaseDC",
    "BeginPaint", "EndPaint", "CreateCompatibleDC", "DeleteDC", "CreateDIBSection", "DeleteObject", "ShowCursor",
    "GdiFlush", "PostQuitMessage", "PeekMessageW", "GetMessageW", "DispatchMessageW",
};

// Held briefly by every stand-in that touches shared records: worker threads free blocks,
// convert text and close handles while the main thread runs.
inline SRWLOCK standInGuard = SRWLOCK_INIT;

class StandInGuard {
public:
    StandInGuard() { AcquireSRWLockExclusive(&standInGuard); }
    ~StandInGuard() { ReleaseSRWLockExclusive(&standInGuard); }
    StandInGuard(const StandInGuard&) = delete;
    StandInGuard& operator=(const StandInGuard&) = delete;
};

// What each redirected slot held before the stand-ins went in.
inline void* realPlatformCalls[PLATFORM_CALL_COUNT] = {};

template <typename Function>
Function RealCall(PlatformCall call)
{
    return reinterpret_cast<Function>(realPlatformCalls[call]);
}
