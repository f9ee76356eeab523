// A test AppControl that records every report the listener makes, in order.
#pragma once

#include "app/app_control.h"

#include <ostream>
#include <stdint.h>
#include <vector>

// The values count up from 0 and index the names array in operator<<, so a new call needs its name
// at the same position there.
enum ControlCall {
    CALL_WINDOW_DESTROYED,
    CALL_REQUEST_CLOSE,
    CALL_ACTIVATED,
    CALL_DEACTIVATED,
    CALL_MINIMIZED,
    CALL_RESIZED,
};

struct ControlReport {
    ControlCall call;
    int64_t width; // NotifyResized only
    int64_t height;

    // Compares call, width and height, so an expected report of a call without a size must hold 0
    // for both.
    bool operator==(const ControlReport&) const = default;
};

class RecordingControl final : public AppControl {
public:
    std::vector<ControlReport> reports;

    void NotifyWindowDestroyed() override { reports.push_back({CALL_WINDOW_DESTROYED, 0, 0}); }
    void RequestClose() override { reports.push_back({CALL_REQUEST_CLOSE, 0, 0}); }
    void NotifyActivated() override { reports.push_back({CALL_ACTIVATED, 0, 0}); }
    void NotifyDeactivated() override { reports.push_back({CALL_DEACTIVATED, 0, 0}); }
    void NotifyMinimized() override { reports.push_back({CALL_MINIMIZED, 0, 0}); }
    // Keeps the size as given, so two resizes in a row stay two reports.
    void NotifyResized(int64_t width, int64_t height) override { reports.push_back({CALL_RESIZED, width, height}); }

    // The reports since the last call, and forgets them.
    std::vector<ControlReport> Take()
    {
        std::vector<ControlReport> taken;
        // Swapping with an empty vector leaves reports empty, so a second Take straight after
        // returns nothing.
        taken.swap(reports);
        return taken;
    }
};

inline std::ostream& operator<<(std::ostream& out, const ControlReport& report)
{
    static const char* const names[] = {"WindowDestroyed", "RequestClose", "Activated", "Deactivated", "Minimized", "Resized"};
    out << names[report.call];
    // {CALL_RESIZED, 640, 480} prints as Resized(640, 480), {CALL_MINIMIZED, 0, 0} as plain
    // Minimized.
    if (report.call == CALL_RESIZED) {
        out << "(" << report.width << ", " << report.height << ")";
    }
    return out;
}
