// Frame presentation: one unscaled copy of the output surface into the window's client area.
#include "app/present_frame.h"

#include "app/main_window_listener.h"
#include "present/frame_surface.h"
#include "present/surface_pools.h"

void PresentFrame(MainWindowListener& listener, HWND window, FrameSurface* surface)
{
    // Recorded first, so later paint messages repaint it even if this copy fails.
    listener.currentSurface = surface;
    RECT client;
    if (!GetClientRect(window, &client)) {
        return;
    }
    PaintTarget* target = AcquirePaintTarget();
    if (!target) {
        return;
    }
    target->deviceContext = GetDC(window);
    if (!target->deviceContext) {
        ReleasePaintTarget(target);
        return;
    }
    target->memoryContext = CreateCompatibleDC(target->deviceContext);
    if (!target->memoryContext) {
        ReleaseDC(window, target->deviceContext);
        ReleasePaintTarget(target);
        return;
    }
    target->window = window;
    target->area = {0, 0, client.right, client.bottom};

    const Bounds destination = {0, 0, static_cast<int32_t>(surface->image.width),
        static_cast<int32_t>(surface->image.height)};
    DrawSurface(*target, destination, Point{0, 0}, surface);

    DeleteDC(target->memoryContext);
    ReleaseDC(window, target->deviceContext);
    ReleasePaintTarget(target);
}
