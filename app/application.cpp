// The Application's state machine, frame pacing, start-up and shutdown.
#include "app/application.h"

#include "app/clock.h"

Application::~Application()
{
}

bool Application::Init()
{
    state = APP_STATE_STARTING;
    lastFrameTime = NowMicroseconds();
    state = APP_STATE_SUSPENDED;
    return true;
}

uint64_t ElapsedMilliseconds(uint64_t elapsedMicroseconds)
{
    return (elapsedMicroseconds / 1000000) * 1000 + ((elapsedMicroseconds % 1000000) * 1000) / 1000000;
}

bool Application::Tick()
{
    if (state == APP_STATE_QUITTING) {
        return true;
    }
    uint64_t now = NowMicroseconds();
    uint64_t elapsed = now - lastFrameTime;
    int64_t elapsedMs = static_cast<int64_t>(ElapsedMilliseconds(elapsed));
    int64_t interval = FRAME_INTERVAL_MS[state];
    if (interval > elapsedMs) {
        Sleep(static_cast<DWORD>(interval - elapsedMs));
        return false;
    }
    lastFrameTime = now;
    if (state == APP_STATE_SUSPENDED) {
        return false;
    }
    if (!outputSurface) {
        return false;
    }
    return false;
}

uint8_t Application::Shutdown(uint8_t exitCode)
{
    state = APP_STATE_QUITTING;
    DestroyMainWindow();
    return exitCode;
}

void Application::DestroyMainWindow()
{
    if (window) {
        DestroyWindow(window);
        window = nullptr;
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

void Application::NotifyResized(int64_t, int64_t)
{
}
