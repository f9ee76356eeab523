// AppControl: how the main window's listener reports window events to the application.
#pragma once

#include <stdint.h>

class AppControl {
public:
    virtual ~AppControl() = default;
    virtual void NotifyWindowDestroyed() = 0;
    virtual void RequestClose() = 0;
    virtual void NotifyActivated() = 0;
    virtual void NotifyDeactivated() = 0;
    virtual void NotifyMinimized() = 0;
    virtual void NotifyResized(int64_t width, int64_t height) = 0;
};
