// The Win32 calls the test kit redirects, in one table: the import slots, PlatformCall and the calls' names come from it.
#pragma once

// X(call, function, standIns) for every call the platform stand-ins answer, in PlatformCall
// order: `call` names it in PlatformCall, `function` is the Win32 function (its import slot
// is __imp_function), and standIns::function is its stand-in.
#define HOLBRIX_STAND_IN_CALLS(X)                                                               \
    X(CALL_HEAP_ALLOC, HeapAlloc, platform_stand_ins)                                           \
    X(CALL_HEAP_FREE, HeapFree, platform_stand_ins)                                             \
    X(CALL_CREATE_EVENT, CreateEventW, platform_stand_ins)                                      \
    X(CALL_CREATE_TIMER, CreateWaitableTimerExW, platform_stand_ins)                            \
    X(CALL_CREATE_THREAD, CreateThread, platform_stand_ins)                                     \
    X(CALL_CLOSE_HANDLE, CloseHandle, platform_stand_ins)                                       \
    X(CALL_INITIALIZE_LOCK, InitializeCriticalSectionAndSpinCount, platform_stand_ins)          \
    X(CALL_DELETE_LOCK, DeleteCriticalSection, platform_stand_ins)                              \
    X(CALL_GET_MODULE_HANDLE, GetModuleHandleW, platform_stand_ins)                             \
    X(CALL_GET_PROC_ADDRESS, GetProcAddress, platform_stand_ins)                                \
    X(CALL_MULTI_BYTE_TO_WIDE, MultiByteToWideChar, platform_stand_ins)                         \
    X(CALL_OUTPUT_DEBUG_STRING, OutputDebugStringW, platform_stand_ins)                         \
    X(CALL_WIDE_TO_MULTI_BYTE, WideCharToMultiByte, platform_stand_ins)                         \
    X(CALL_REGISTER_CLASS, RegisterClassExW, platform_stand_ins)                                \
    X(CALL_UNREGISTER_CLASS, UnregisterClassW, platform_stand_ins)                              \
    X(CALL_ADJUST_WINDOW_RECT, AdjustWindowRectEx, platform_stand_ins)                          \
    X(CALL_CREATE_WINDOW, CreateWindowExW, platform_stand_ins)                                  \
    X(CALL_DESTROY_WINDOW, DestroyWindow, platform_stand_ins)                                   \
    X(CALL_GET_WINDOW_RECT, GetWindowRect, platform_stand_ins)                                  \
    X(CALL_GET_CLIENT_RECT, GetClientRect, platform_stand_ins)                                  \
    X(CALL_GET_DC, GetDC, platform_stand_ins)                                                   \
    X(CALL_GET_WINDOW_DC, GetWindowDC, platform_stand_ins)                                      \
    X(CALL_RELEASE_DC, ReleaseDC, platform_stand_ins)                                           \
    X(CALL_BEGIN_PAINT, BeginPaint, platform_stand_ins)                                         \
    X(CALL_END_PAINT, EndPaint, platform_stand_ins)                                             \
    X(CALL_CREATE_COMPATIBLE_DC, CreateCompatibleDC, platform_stand_ins)                        \
    X(CALL_DELETE_DC, DeleteDC, platform_stand_ins)                                             \
    X(CALL_CREATE_DIB_SECTION, CreateDIBSection, platform_stand_ins)                            \
    X(CALL_DELETE_OBJECT, DeleteObject, platform_stand_ins)                                     \
    X(CALL_SHOW_CURSOR, ShowCursor, program_phases)                                             \
    X(CALL_GDI_FLUSH, GdiFlush, program_phases)                                                 \
    X(CALL_POST_QUIT, PostQuitMessage, program_phases)                                          \
    X(CALL_PEEK_MESSAGE, PeekMessageW, program_phases)                                          \
    X(CALL_GET_MESSAGE, GetMessageW, program_phases)                                            \
    X(CALL_DISPATCH_MESSAGE, DispatchMessageW, program_phases)

// X(function) for the other slots: single tests redirect them with an ImportSlot of their own.
#define HOLBRIX_OTHER_IMPORT_SLOTS(X) \
    X(DefWindowProcW)                 \
    X(QueryPerformanceCounter)        \
    X(QueryPerformanceFrequency)      \
    X(ResetEvent)                     \
    X(SetWaitableTimer)               \
    X(Sleep)                          \
    X(WaitForSingleObject)
