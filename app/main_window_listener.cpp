// The main window's listener: activation, minimising and size rules, repainting, Escape.
#include "app/main_window_listener.h"

#include "present/frame_surface.h"

void MainWindowListener::OnClose(HWND)
{
    control->RequestClose();
}

void MainWindowListener::OnDestroy(HWND)
{
    control->NotifyWindowDestroyed();
}

void MainWindowListener::OnResized(HWND, const Size& clientSize)
{
    if (minimized) {
        // Restored: report the activation that was held back while minimised.
        minimized = false;
        if (active) {
            control->NotifyActivated();
        } else {
            control->NotifyDeactivated();
        }
    }
    // During an interactive resize OnExitSizeMove reports the final size.
    if (!inSizeMove) {
        currentSurface = nullptr;
        control->NotifyResized(clientSize.width, clientSize.height);
    }
}

void MainWindowListener::OnEnterSizeMove(HWND)
{
    inSizeMove = true;
}

void MainWindowListener::OnExitSizeMove(HWND window)
{
    currentSurface = nullptr;
    inSizeMove = false;
    RECT client;
    if (GetClientRect(window, &client)) {
        control->NotifyResized(client.right, client.bottom);
    }
}

void MainWindowListener::OnActivated(HWND, HWND)
{
    active = true;
    if (!minimized) {
        control->NotifyActivated();
    }
}

void MainWindowListener::OnDeactivated(HWND, HWND)
{
    active = false;
    if (!minimized) {
        control->NotifyDeactivated();
    }
}

void MainWindowListener::OnMinimized(HWND)
{
    minimized = true;
    control->NotifyMinimized();
}

// Leaves `minimized` as it is: after a maximise straight from the minimised state,
// activation stays held back until the next restore.
void MainWindowListener::OnMaximized(HWND, const Size& clientSize)
{
    currentSurface = nullptr;
    control->NotifyResized(clientSize.width, clientSize.height);
}

void MainWindowListener::OnPaint(HWND, PaintTarget& target)
{
    if (currentSurface && !inSizeMove) {
        const Bounds destination = {0, 0, static_cast<int32_t>(currentSurface->image.width),
            static_cast<int32_t>(currentSurface->image.height)};
        DrawSurface(target, destination, Point{0, 0}, currentSurface);
        return;
    }
    HGDIOBJ brush = GetStockObject(DC_BRUSH);
    HGDIOBJ previous = SelectObject(target.deviceContext, brush);
    SetDCBrushColor(target.deviceContext, EMPTY_FRAME_COLOR);
    FillRect(target.deviceContext, &target.area, static_cast<HBRUSH>(brush));
    SelectObject(target.deviceContext, previous);
}

// Automatic repeats arrive here too, and each one asks again.
void MainWindowListener::OnKeyDown(HWND, KeyCode key)
{
    if (key == KEY_ESCAPE) {
        control->RequestClose();
    }
}
