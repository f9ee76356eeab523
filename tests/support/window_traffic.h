// Window traffic: thousands of valid operations on another thread's window, in a seeded order.
#pragma once

#include <windows.h>

#include <stdint.h>

enum TrafficKind : int {
    TRAFFIC_MINIMIZE,
    TRAFFIC_RESTORE,
    TRAFFIC_MAXIMIZE,
    TRAFFIC_ACTIVATE_OTHER_AND_BACK,
    TRAFFIC_MOVE_AND_RESIZE,
    TRAFFIC_SIZE_MOVE_LOOP,
    TRAFFIC_PAINT_REQUEST,
    TRAFFIC_MOUSE,
    TRAFFIC_KEY,
    TRAFFIC_KIND_COUNT,
};

inline const char* const TRAFFIC_KIND_NAMES[TRAFFIC_KIND_COUNT] = {
    "minimise", "restore", "maximise", "activate other and back", "move and resize",
    "interactive move", "paint request", "mouse", "key",
};

// Out of 100: how often each kind is picked.
inline const int TRAFFIC_WEIGHTS[TRAFFIC_KIND_COUNT] = {2, 4, 3, 6, 10, 3, 21, 28, 23};

struct TrafficFigures {
    int operations = 0;
    int byKind[TRAFFIC_KIND_COUNT] = {};
    int unanswered = 0;   // operations the target's thread had not caught up with within 50 ms
    uint32_t ending = 0;  // the generator's state after the last operation: equal for equal sequences
};

// Set to a seed a run printed, this variable replays that run's sequence of operations.
inline const char TRAFFIC_SEED_VARIABLE[] = "HOLBRIX_TRAFFIC_SEED";

struct TrafficSeed {
    uint32_t value = 0;
    bool replayed = false; // taken from TRAFFIC_SEED_VARIABLE
    bool valid = true;     // false when the variable holds anything but a number from 0 to 4294967295
};

// The seed from TRAFFIC_SEED_VARIABLE when it is set, otherwise a fresh one from the time
// and the process id, so that every run tries other operations.
inline TrafficSeed ChooseTrafficSeed()
{
    TrafficSeed seed;
    char text[16] = {};
    DWORD length = GetEnvironmentVariableA(TRAFFIC_SEED_VARIABLE, text, sizeof text);
    if (length == 0) {
        LARGE_INTEGER counter = {};
        QueryPerformanceCounter(&counter);
        uint64_t mixed = static_cast<uint64_t>(counter.QuadPart) ^ (static_cast<uint64_t>(GetCurrentProcessId()) << 20);
        seed.value = static_cast<uint32_t>(mixed ^ (mixed >> 32));
        return seed;
    }
    seed.replayed = true;
    uint64_t value = 0;
    seed.valid = length < sizeof text;
    for (DWORD i = 0; seed.valid && i < length; ++i) {
        seed.valid = text[i] >= '0' && text[i] <= '9';
        value = value * 10 + static_cast<uint64_t>(seed.valid ? text[i] - '0' : 0);
    }
    seed.valid = seed.valid && value <= UINT32_MAX;
    seed.value = seed.valid ? static_cast<uint32_t>(value) : 0;
    return seed;
}

namespace window_traffic {

struct Random {
    uint32_t state;
};

inline uint32_t Next(Random* random)
{
    uint32_t x = random->state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    random->state = x;
    return x;
}

// A value from low to high, both included.
inline int32_t Between(Random* random, int32_t low, int32_t high)
{
    return low + static_cast<int32_t>(Next(random) % static_cast<uint32_t>(high - low + 1));
}

inline LPARAM Position(int32_t x, int32_t y)
{
    return static_cast<LPARAM>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF));
}

// The calling thread's own window must keep answering while the target's thread talks to it.
inline void PumpOwnMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

inline void Pause(DWORD milliseconds)
{
    DWORD start = GetTickCount();
    for (;;) {
        PumpOwnMessages();
        DWORD spent = GetTickCount() - start;
        if (spent >= milliseconds) {
            return;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - spent, QS_ALLINPUT);
    }
}

// Only moves, sizes and shows that are carried out on the target's own thread, so that
// this thread never waits for it.
inline void MoveAndResize(HWND target, Random* random)
{
    UINT flags = SWP_ASYNCWINDOWPOS | SWP_NOZORDER | SWP_NOACTIVATE;
    switch (Between(random, 0, 2)) {
    case 0: flags |= SWP_NOSIZE; break;
    case 1: flags |= SWP_NOMOVE; break;
    default: break;
    }
    SetWindowPos(target, nullptr, Between(random, -300, 1200), Between(random, -300, 800), Between(random, 1, 2400),
                 Between(random, 1, 1400), flags);
}

inline void PaintRequest(HWND target, Random* random)
{
    switch (Between(random, 0, 2)) {
    case 0:
        InvalidateRect(target, nullptr, FALSE);
        break;
    case 1: {
        RECT part = {Between(random, 0, 1000), Between(random, 0, 500), 0, 0};
        part.right = part.left + Between(random, 1, 900);
        part.bottom = part.top + Between(random, 1, 500);
        InvalidateRect(target, &part, TRUE);
        break;
    }
    default:
        RedrawWindow(target, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE);
        break;
    }
}

// Posted client and frame mouse messages, and now and then a real move of the cursor.
inline void Mouse(HWND target, Random* random)
{
    static const UINT messages[] = {WM_MOUSEMOVE,   WM_LBUTTONDOWN, WM_LBUTTONUP,   WM_RBUTTONDOWN,
                                    WM_RBUTTONUP,   WM_MBUTTONDOWN, WM_MBUTTONUP,   WM_MOUSEWHEEL,
                                    WM_NCMOUSEMOVE, WM_MOUSEHOVER,  WM_MOUSELEAVE,  WM_NCMOUSELEAVE};
    int32_t x = Between(random, -2000, 4000);
    int32_t y = Between(random, -2000, 4000);
    int pick = Between(random, 0, static_cast<int32_t>(sizeof messages / sizeof messages[0]));
    if (pick == sizeof messages / sizeof messages[0]) {
        SetCursorPos(Between(random, 0, 1919), Between(random, 0, 1079));
        return;
    }
    UINT message = messages[pick];
    WPARAM wParam = 0;
    if (message == WM_MOUSEWHEEL) {
        wParam = static_cast<WPARAM>(static_cast<uint16_t>(Between(random, -480, 480))) << 16;
    } else if (message == WM_NCMOUSEMOVE) {
        wParam = HTCAPTION;
    }
    PostMessageW(target, message, wParam, Position(x, y));
}

// Key presses and releases of every key but Escape, and typed characters of any code unit.
// No system keys: Alt+F4 would close the window and F10 would open a menu loop.
inline void Key(HWND target, Random* random)
{
    int32_t key = Between(random, 1, 254);
    if (key == VK_ESCAPE) {
        key = VK_SPACE;
    }
    switch (Between(random, 0, 2)) {
    case 0: PostMessageW(target, WM_KEYDOWN, static_cast<WPARAM>(key), 1); break;
    case 1: PostMessageW(target, WM_KEYUP, static_cast<WPARAM>(key), 0xC0000001); break;
    default: PostMessageW(target, WM_CHAR, static_cast<WPARAM>(Between(random, 0, 0xFFFF)), 1); break;
    }
}

inline TrafficKind PickKind(Random* random)
{
    int32_t roll = Between(random, 0, 99);
    for (int kind = 0; kind < TRAFFIC_KIND_COUNT; ++kind) {
        roll -= TRAFFIC_WEIGHTS[kind];
        if (roll < 0) {
            return static_cast<TrafficKind>(kind);
        }
    }
    return TRAFFIC_KEY;
}

} // namespace window_traffic

// Sends `count` operations to `target`, a window of another thread, picked from `seed`.
// `other` is a shown window of the calling thread, activated now and then before the target
// is activated again. After each operation it gives the target's thread up to 50 ms to
// take its queue, then a few milliseconds more to draw: a flood of operations would keep
// the target draining its queue and never let it draw a frame. Stops early when the
// target is gone.
inline TrafficFigures DriveWindowTraffic(HWND target, HWND other, int count, uint32_t seed)
{
    using namespace window_traffic;
    Random random = {seed ? seed : 1};
    TrafficFigures figures;
    for (int i = 0; i < count && IsWindow(target); ++i) {
        TrafficKind kind = PickKind(&random);
        switch (kind) {
        case TRAFFIC_MINIMIZE:
            ShowWindowAsync(target, SW_MINIMIZE);
            break;
        case TRAFFIC_RESTORE:
            ShowWindowAsync(target, SW_RESTORE);
            break;
        case TRAFFIC_MAXIMIZE:
            ShowWindowAsync(target, SW_MAXIMIZE);
            break;
        case TRAFFIC_ACTIVATE_OTHER_AND_BACK:
            // Now and then long enough for the target to draw in the background.
            SetForegroundWindow(other);
            Pause(static_cast<DWORD>(Between(&random, 0, 7) == 0 ? Between(&random, 300, 600) : Between(&random, 1, 5)));
            SetForegroundWindow(target);
            break;
        case TRAFFIC_MOVE_AND_RESIZE:
            MoveAndResize(target, &random);
            break;
        case TRAFFIC_SIZE_MOVE_LOOP:
            PostMessageW(target, WM_ENTERSIZEMOVE, 0, 0);
            MoveAndResize(target, &random);
            PaintRequest(target, &random);
            PostMessageW(target, WM_EXITSIZEMOVE, 0, 0);
            break;
        case TRAFFIC_PAINT_REQUEST:
            PaintRequest(target, &random);
            break;
        case TRAFFIC_MOUSE:
            Mouse(target, &random);
            break;
        default:
            Key(target, &random);
            break;
        }
        ++figures.operations;
        ++figures.byKind[kind];
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutW(target, WM_NULL, 0, 0, SMTO_NORMAL, 50, &answer)) {
            ++figures.unanswered;
        }
        Pause(static_cast<DWORD>(Between(&random, 0, 4)));
    }
    figures.ending = random.state;
    return figures;
}
