// The Application's state machine, frame pacing, start-up and shutdown.
#include "app/application.h"

#include "app/clock.h"
#include "app/frame_timer.h"
#include "app/present_frame.h"
#include "app/startup_report.h"
#include "platform/window_registry.h"
#include "present/frame_surface.h"
#include "present/surface_pools.h"

// Builds the renderer, output surface and window, then paces frames by state until the window
// goes. Init suspends the application just before it creates the window, and the listener's
// notifications then move it between active, background and suspended. The window's destruction
// sets the quitting state, which no notification leaves, and posts the quit message that ends the
// main loop. Shutdown and FailInit set that state first, so destroying the window from there posts
// nothing.
Application::~Application()
{
    // The renderer's destructor stops its workers and returns its blocks; everything else
    // went in Shutdown or in Init's failure path.
}

bool Application::Init()
{
    state = APP_STATE_STARTING;
    lastFrameTime = NowMicroseconds();
    if (!CreatePaintTargetPool()) {
        return FailInit(L"CreatePaintTargetPool", GetLastError());
    }
    if (!CreateSurfacePool()) {
        return FailInit(L"CreateSurfacePool", GetLastError());
    }
    if (StartWindowSystem() != RESULT_OK) {
        return FailInit(L"StartWindowSystem", GetLastError());
    }
    if (InitRenderer(&renderer, &listener.camera) != RESULT_OK) {
        return FailInit(L"InitRenderer", GetLastError());
    }
    if (CreateOutputSurface() != RESULT_OK) {
        return FailInit(L"CreateOutputSurface", GetLastError());
    }
    if (CreateFrameTimer(&frameTimer) != RESULT_OK) {
        return FailInit(L"CreateFrameTimer", GetLastError());
    }
    // Nothing renders until the window reports its activation, which showing it does.
    state = APP_STATE_SUSPENDED;
    if (CreateMainWindow() != RESULT_OK) {
        return FailInit(L"CreateMainWindow", GetLastError());
    }
    ShowCursor(FALSE);
    return true;
}

// The one teardown of every step of Init: each call in it does nothing for what was not
// built yet, so a failure undoes exactly the steps before it, in reverse order. The renderer
// is left to the destructor, which copes with a partial one. The last error is read by the
// caller, before the teardown's calls can change it.
bool Application::FailInit(const wchar_t* step, DWORD error)
{
    ReportStartUpFailure(step, error);
    state = APP_STATE_QUITTING;
    DestroyMainWindow();
    DestroyFrameTimer(&frameTimer);
    DeleteOutputSurface();
    ReleasePlatformResources();
    return false;
}

bool Application::Tick()
{
    if (state == APP_STATE_QUITTING) {
        return true;
    }
    uint64_t now = NowMicroseconds();
    uint64_t elapsed = now - lastFrameTime;
    int64_t wait = FrameWaitMilliseconds(state, elapsed);
    if (wait > 0) {
        WaitMilliseconds(frameTimer, static_cast<DWORD>(wait));
        return false;
    }
    lastFrameTime = now;
    if (state == APP_STATE_SUSPENDED || !outputSurface) {
        return false;
    }
    RenderFrame(&renderer, outputSurface, elapsed);
    PresentFrame(listener, window, outputSurface);
    return false;
}

uint8_t Application::Shutdown(uint8_t exitCode)
{
    state = APP_STATE_QUITTING;
    DestroyMainWindow();
    DestroyFrameTimer(&frameTimer);
    DeleteOutputSurface();
    ShowCursor(TRUE);
    ReleasePlatformResources();
    return exitCode;
}

ResultCode Application::CreateMainWindow()
{
    if (window) {
        return RESULT_WRONG_STATE;
    }
    RECT rectangle = MAIN_WINDOW_RECT;
    if (!AdjustWindowRectEx(&rectangle, WS_POPUP, FALSE, 0)) {
        return RESULT_PLATFORM_FAILURE;
    }
    const Bounds bounds = {rectangle.left, rectangle.top, rectangle.right - rectangle.left,
                           rectangle.bottom - rectangle.top};
    return CreatePlatformWindow(&window, &listener, bounds);
}

void Application::DestroyMainWindow()
{
    if (window) {
        DestroyWindow(window);
        window = nullptr;
    }
}

ResultCode Application::CreateOutputSurface()
{
    const ImageDesc desc = {OUTPUT_WIDTH, OUTPUT_HEIGHT, OUTPUT_STRIDE, nullptr, PIXEL_FORMAT_32BPP};
    return CreateFrameSurface(desc, &outputSurface);
}

void Application::DeleteOutputSurface()
{
    if (outputSurface) {
        DeleteFrameSurface(outputSurface);
        outputSurface = nullptr;
    }
}

void ReleasePlatformResources()
{
    StopWindowSystem();
    if (surfacePool) {
        DestroySurfacePool();
    }
    if (paintTargetPool) {
        DestroyPaintTargetPool();
    }
}

void Application::NotifyWindowDestroyed()
{
    window = nullptr;
    if (state != APP_STATE_QUITTING) {
        state = APP_STATE_QUITTING;
        PostQuitMessage(0);
    }
}

void Application::RequestClose()
{
    // The state is left alone so that NotifyWindowDestroyed still posts the quit message; with
    // APP_STATE_QUITTING already set, PumpUntilQuit would wait for a message nobody posted.
    DestroyMainWindow();
}

void Application::NotifyActivated()
{
    if (state != APP_STATE_QUITTING) {
        state = APP_STATE_ACTIVE;
    }
}

void Application::NotifyDeactivated()
{
    if (state != APP_STATE_QUITTING) {
        state = APP_STATE_BACKGROUND;
    }
}

void Application::NotifyMinimized()
{
    if (state != APP_STATE_QUITTING) {
        state = APP_STATE_SUSPENDED;
    }
}

// The output surface keeps its size; the listener forgets the presented frame itself.
void Application::NotifyResized(int64_t, int64_t)
{
}
