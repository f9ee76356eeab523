// The program's phases as the tests infer them from calls it happens to make, and the observer told of each.
#pragma once

#include "tests/support/planned_failures.h"
#include "tests/support/platform_calls.h"

// Nothing in the program announces its phases, so the tests read them from calls that mark
// them today. Each inference is made here and nowhere else:
// - start-up is complete at the first ShowCursor(FALSE): hiding the cursor is Init's last
//   step. Counts made for start-up only (CallCounts::onlyStartUp) end there;
// - a frame is a GdiFlush: the renderer flushes GDI once per frame, before it writes into
//   the output bitmap;
// - a quit is a PostQuitMessage, seen before it is carried out;
// - a message step is the return of PeekMessageW, GetMessageW or DispatchMessageW.
enum PlatformEvent : int {
    EVENT_STARTUP_COMPLETE,
    EVENT_FRAME,
    EVENT_QUIT_POSTED,
    EVENT_MESSAGE_STEP,
};

// What the watched thread (the one that made the stand-ins) went through. Other threads'
// calls mark no phase.
struct ProgramPhases {
    DWORD watchedThread = 0;
    bool startupComplete = false;
    int frames = 0;
    int quitPosts = 0;
    int loopCalls = 0; // PeekMessageW and GetMessageW
    void (*observer)(PlatformEvent event) = nullptr;
};

namespace program_phases {

inline ProgramPhases* phases = nullptr; // those of the stand-ins in place

inline bool OnWatchedThread()
{
    return GetCurrentThreadId() == phases->watchedThread;
}

inline void Observe(PlatformEvent event)
{
    if (phases->observer) {
        phases->observer(event);
    }
}

inline int WINAPI ShowCursor(BOOL show)
{
    int count = RealCall<decltype(&::ShowCursor)>(CALL_SHOW_CURSOR)(show);
    if (!show && OnWatchedThread() && !phases->startupComplete) {
        phases->startupComplete = true;
        if (planned_failures::counts && planned_failures::counts->onlyStartUp) {
            StandInGuard guard;
            planned_failures::counts->counting = false;
        }
        Observe(EVENT_STARTUP_COMPLETE);
    }
    return count;
}

inline BOOL WINAPI GdiFlush()
{
    int64_t result = 0;
    if (FailsNow(CALL_GDI_FLUSH, &result)) {
        return static_cast<BOOL>(result);
    }
    if (OnWatchedThread()) {
        ++phases->frames;
        Observe(EVENT_FRAME);
    }
    return RealCall<decltype(&::GdiFlush)>(CALL_GDI_FLUSH)();
}

inline void WINAPI PostQuitMessage(int code)
{
    if (OnWatchedThread()) {
        ++phases->quitPosts;
        Observe(EVENT_QUIT_POSTED);
    }
    RealCall<decltype(&::PostQuitMessage)>(CALL_POST_QUIT)(code);
}

inline BOOL WINAPI PeekMessageW(LPMSG message, HWND window, UINT first, UINT last, UINT remove)
{
    int64_t result = 0;
    if (FailsNow(CALL_PEEK_MESSAGE, &result)) {
        return static_cast<BOOL>(result);
    }
    BOOL got = RealCall<decltype(&::PeekMessageW)>(CALL_PEEK_MESSAGE)(message, window, first, last, remove);
    if (OnWatchedThread()) {
        ++phases->loopCalls;
        Observe(EVENT_MESSAGE_STEP);
    }
    return got;
}

inline BOOL WINAPI GetMessageW(LPMSG message, HWND window, UINT first, UINT last)
{
    int64_t result = 0;
    if (FailsNow(CALL_GET_MESSAGE, &result)) {
        return static_cast<BOOL>(result);
    }
    BOOL got = RealCall<decltype(&::GetMessageW)>(CALL_GET_MESSAGE)(message, window, first, last);
    if (OnWatchedThread()) {
        ++phases->loopCalls;
        Observe(EVENT_MESSAGE_STEP);
    }
    return got;
}

inline LRESULT WINAPI DispatchMessageW(const MSG* message)
{
    LRESULT result = RealCall<decltype(&::DispatchMessageW)>(CALL_DISPATCH_MESSAGE)(message);
    if (OnWatchedThread()) {
        Observe(EVENT_MESSAGE_STEP);
    }
    return result;
}

} // namespace program_phases
