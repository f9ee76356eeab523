// Main's exit codes: the quit message's low byte, 255 when the queue fails or start-up fails.
#include "app/main_loop.h"

#include <gtest/gtest.h>
#include <windows.h>

extern "C" void* __imp_PeekMessageW;
extern "C" void* __imp_GetMessageW;
extern "C" void* __imp_CreateWindowExW;

namespace {

// Import slots swapped for the duration of one test.
struct ImportSwap {
    void** slot;
    void* saved;
    ImportSwap(void** importSlot, void* standIn) : slot(importSlot), saved(*importSlot)
    {
        *slot = standIn;
    }
    ~ImportSwap()
    {
        *slot = saved;
    }
};

// The demo's window among this thread's windows; other tests' windows may be on the desktop.
BOOL CALLBACK FindDemoWindow(HWND window, LPARAM found)
{
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    if (lstrcmpW(name, L"HOLBRIX_ENGINE_WINDOW") == 0) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

HWND DemoWindow()
{
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindDemoWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

void DrainThreadQueue()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
}

TEST(Main, QuitMessageCodeBecomesTheExitCodeAndLaterMessagesStayQueued)
{
    DrainThreadQueue();
    PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, 0x1234, 0);
    PostThreadMessageW(GetCurrentThreadId(), WM_APP + 7, 0, 0);
    EXPECT_EQ(Main(), 0x34);
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_APP + 7, WM_APP + 7, PM_REMOVE));
    DrainThreadQueue();
}

// The blocking pump runs once the application is quitting. To get there without the drain
// seeing the quit message first, the drain's PeekMessageW hides WM_QUIT, and the first call
// destroys the window with WM_USER.
using PeekFunction = BOOL(WINAPI*)(MSG*, HWND, UINT, UINT, UINT);
PeekFunction realPeek;
bool destroyRequested;

BOOL WINAPI PeekHidingQuit(MSG* message, HWND window, UINT first, UINT last, UINT remove)
{
    if (!destroyRequested) {
        destroyRequested = true;
        PostMessageW(DemoWindow(), WM_USER, 0, 0);
    }
    BOOL got = realPeek(message, window, first, last, remove);
    return got && message->message != WM_QUIT;
}

BOOL WINAPI GetMessageFailing(MSG*, HWND, UINT, UINT)
{
    return -1;
}

TEST(Main, FailingGetMessageEndsWith255)
{
    DrainThreadQueue();
    realPeek = reinterpret_cast<PeekFunction>(__imp_PeekMessageW);
    destroyRequested = false;
    uint8_t code;
    {
        ImportSwap peek(&__imp_PeekMessageW, reinterpret_cast<void*>(&PeekHidingQuit));
        ImportSwap get(&__imp_GetMessageW, reinterpret_cast<void*>(&GetMessageFailing));
        code = Main();
    }
    EXPECT_TRUE(destroyRequested);
    EXPECT_EQ(code, 255);
    DrainThreadQueue();
}

HWND WINAPI RefuseWindow(DWORD, LPCWSTR, LPCWSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE, LPVOID)
{
    return nullptr;
}

TEST(Main, FailedStartUpEndsWith255AndLeavesNoWindow)
{
    DrainThreadQueue();
    uint8_t code;
    {
        ImportSwap create(&__imp_CreateWindowExW, reinterpret_cast<void*>(&RefuseWindow));
        code = Main();
    }
    EXPECT_EQ(code, 255);
    EXPECT_EQ(DemoWindow(), nullptr);
    // Both classes were unregistered: a second, normal run starts and quits cleanly.
    PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, 0, 0);
    EXPECT_EQ(Main(), 0);
}

} // namespace
