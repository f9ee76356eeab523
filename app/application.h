// The Application: states, frame pacing, start-up and shutdown of the whole program.
#pragma once

#include "app/app_control.h"
#include "app/main_window_listener.h"
#include "core/result_code.h"
#include "render/frame_pacing.h"
#include "render/renderer.h"

#include <stdint.h>
#include <windows.h>

struct FrameSurface;

// The output surface: the renderer's output image, 32 bits a pixel.
constexpr uint64_t OUTPUT_WIDTH = OUTPUT_LAYOUT.width;
constexpr uint64_t OUTPUT_HEIGHT = OUTPUT_LAYOUT.height;
constexpr uint64_t OUTPUT_STRIDE = OUTPUT_LAYOUT.stride;

// The client area wanted for the window: the output surface, at the screen's top-left corner.
constexpr RECT MAIN_WINDOW_RECT = {0, 0, static_cast<LONG>(OUTPUT_WIDTH), static_cast<LONG>(OUTPUT_HEIGHT)};

// Lives on Main's stack for the whole run. Main calls Init once, Tick once per pass of the
// main loop, Shutdown once at the end; the listener calls the AppControl operations, on the
// main thread and often from inside the window calls made here.
class Application final : public AppControl {
public:
    virtual ~Application();
    // Builds everything in start-up order; false, with everything but the renderer undone,
    // when a step fails, after a debug-output line that names the step.
    virtual bool Init();
    // Waits out the state's frame interval, or renders and presents one frame. True only in
    // APP_STATE_QUITTING: Main then pumps messages blocking until the quit message.
    virtual bool Tick();
    // Releases what Init built (the renderer excepted) and shows the cursor again; returns
    // `exitCode` unchanged.
    virtual uint8_t Shutdown(uint8_t exitCode);

    void NotifyWindowDestroyed() override;
    void RequestClose() override;
    void NotifyActivated() override;
    void NotifyDeactivated() override;
    void NotifyMinimized() override;
    void NotifyResized(int64_t width, int64_t height) override;

    ResultCode CreateMainWindow();
    void DestroyMainWindow();
    ResultCode CreateOutputSurface();
    void DeleteOutputSurface();

    Renderer renderer;
    AppState state = APP_STATE_STARTING;
    // Holds the camera the renderer reads; destroyed before the renderer, whose teardown
    // does not read it.
    MainWindowListener listener{this};
    HWND window = nullptr;
    uint64_t lastFrameTime = 0;
    FrameSurface* outputSurface = nullptr;
    // What Tick waits on between frames; null where the system has no high-resolution
    // timer, and Tick then sleeps.
    HANDLE frameTimer = nullptr;

private:
    bool FailInit(const wchar_t* step, DWORD error);
};

// Process-wide teardown of Init's failure path and of Shutdown: the window system, then
// the surface pool, then the paint-target pool, each only if it exists.
void ReleasePlatformResources();
