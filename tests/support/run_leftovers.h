// What a run of the program can leave on the calling thread: engine windows, the cursor's count, queued messages.
#pragma once

#include "platform/window_registry.h"
#include "tests/support/import_slot.h"

#include <windows.h>

// The thread's windows of either engine class (tests running beside this one show theirs on
// the same desktop), and the first of the main class.
struct EngineWindows {
    int count = 0;
    HWND main = nullptr;
};

inline EngineWindows FindEngineWindows(DWORD threadId)
{
    EngineWindows found;
    EnumThreadWindows(
        threadId,
        [](HWND window, LPARAM argument) -> BOOL {
            EngineWindows& windows = *reinterpret_cast<EngineWindows*>(argument);
            wchar_t name[32] = {};
            GetClassNameW(window, name, 32);
            bool main = lstrcmpW(name, ENGINE_WINDOW_CLASS) == 0;
            if (main || lstrcmpW(name, ENGINE_SHADOW_CLASS) == 0) {
                ++windows.count;
            }
            if (main && !windows.main) {
                windows.main = window;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

inline int CountEngineWindows(DWORD threadId)
{
    return FindEngineWindows(threadId).count;
}

// The cursor's display count, left as it was: ShowCursor answers with the new count.
HOLBRIX_OUT_OF_LINE inline int CursorDisplayCount()
{
    int raised = ShowCursor(TRUE);
    ShowCursor(FALSE);
    return raised - 1;
}

// Removes every message queued for the thread; returns how many were quit messages.
HOLBRIX_OUT_OF_LINE inline int DrainThreadQueue()
{
    MSG message;
    int quits = 0;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        quits += message.message == WM_QUIT ? 1 : 0;
    }
    return quits;
}
