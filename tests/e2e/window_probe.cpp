// Test tool: finds the demo's window from another process and drives it with window messages.
//
//   window_probe find [timeout-ms]      prints "window <class> <title> <x> <y> <width> <height>"
//   window_probe gone [timeout-ms]      waits until no demo window is left
//   window_probe post close|user|escape posts WM_CLOSE, WM_USER or an Escape key press
//   window_probe show minimize|restore|maximize
//   window_probe traffic COUNT SEED     sends COUNT window operations, then WM_USER; prints
//                                       "traffic <operations> operations (<per kind>), <late> not
//                                       taken within 50 ms, sequence #<generator's last state>"
// Exit code 0 on success, 1 when the window is not found (in time) or a call fails.
#include "platform/window_registry.h"
#include "tests/support/window_traffic.h"

#include <windows.h>

#include <stdio.h>
#include <wchar.h>

static HWND FindDemoWindow()
{
    return FindWindowW(ENGINE_WINDOW_CLASS, nullptr);
}

static HWND WaitForWindow(DWORD timeoutMs, bool present)
{
    DWORD start = GetTickCount();
    for (;;) {
        HWND window = FindDemoWindow();
        if ((window != nullptr) == present) {
            return window;
        }
        if (GetTickCount() - start > timeoutMs) {
            return present ? nullptr : window;
        }
        Sleep(20);
    }
}

// Drives the demo's window from this process, with a window of its own to activate in
// between, and ends with WM_USER.
static int Traffic(HWND window, int count, uint32_t seed)
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"ProbeOtherWindow";
    RegisterClassExW(&windowClass);
    HWND other = CreateWindowExW(0, windowClass.lpszClassName, L"probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 200,
                                 320, 240, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (!other) {
        wprintf(L"no window of its own\n");
        return 1;
    }
    TrafficFigures figures = DriveWindowTraffic(window, other, count, seed);
    PostMessageW(window, WM_USER, 0, 0);
    wprintf(L"traffic %d operations (", figures.operations);
    for (int kind = 0; kind < TRAFFIC_KIND_COUNT; ++kind) {
        wprintf(L"%ls%hs %d", kind ? L", " : L"", TRAFFIC_KIND_NAMES[kind], figures.byKind[kind]);
    }
    wprintf(L"), %d not taken within 50 ms, sequence #%08x\n", figures.unanswered, figures.ending);
    DestroyWindow(other);
    return figures.operations == count ? 0 : 1;
}

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        fwprintf(stderr, L"usage: window_probe find|gone|post|show|traffic ...\n");
        return 2;
    }
    const wchar_t* command = argv[1];
    DWORD timeoutMs = argc > 2 ? static_cast<DWORD>(_wtoi(argv[2])) : 10000;

    if (wcscmp(command, L"find") == 0) {
        HWND window = WaitForWindow(timeoutMs, true);
        if (!window) {
            wprintf(L"no window\n");
            return 1;
        }
        wchar_t className[64] = {};
        wchar_t title[64] = {};
        GetClassNameW(window, className, 64);
        GetWindowTextW(window, title, 64);
        RECT rect = {};
        GetWindowRect(window, &rect);
        wprintf(L"window %ls %ls %ld %ld %ld %ld\n", className, title, rect.left, rect.top, rect.right - rect.left,
                rect.bottom - rect.top);
        return 0;
    }
    if (wcscmp(command, L"gone") == 0) {
        return WaitForWindow(timeoutMs, false) ? 1 : 0;
    }

    HWND window = FindDemoWindow();
    if (!window || argc < 3) {
        wprintf(L"no window\n");
        return 1;
    }
    const wchar_t* what = argv[2];
    if (wcscmp(command, L"post") == 0) {
        BOOL posted;
        if (wcscmp(what, L"close") == 0) {
            posted = PostMessageW(window, WM_CLOSE, 0, 0);
        } else if (wcscmp(what, L"user") == 0) {
            posted = PostMessageW(window, WM_USER, 0, 0);
        } else if (wcscmp(what, L"escape") == 0) {
            posted = PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 1);
        } else {
            return 2;
        }
        if (!posted) {
            wprintf(L"PostMessageW failed with %lu\n", GetLastError());
            return 1;
        }
        return 0;
    }
    if (wcscmp(command, L"traffic") == 0) {
        // Seeds use all 32 bits, beyond _wtoi's range.
        wchar_t* end = nullptr;
        unsigned long seed = argc > 3 ? wcstoul(argv[3], &end, 10) : 0;
        if (argc < 4 || end == argv[3] || *end != L'\0') {
            wprintf(L"no seed\n");
            return 2;
        }
        return Traffic(window, _wtoi(what), static_cast<uint32_t>(seed));
    }
    if (wcscmp(command, L"show") == 0) {
        int how = wcscmp(what, L"minimize") == 0   ? SW_MINIMIZE
                  : wcscmp(what, L"restore") == 0  ? SW_RESTORE
                  : wcscmp(what, L"maximize") == 0 ? SW_MAXIMIZE
                                                   : -1;
        if (how < 0) {
            return 2;
        }
        if (!ShowWindowAsync(window, how)) {
            wprintf(L"ShowWindowAsync failed with %lu\n", GetLastError());
            return 1;
        }
        return 0;
    }
    return 2;
}
