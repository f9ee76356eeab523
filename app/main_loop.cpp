// Main and the main loop: paced ticks alternating with the message queue.
#include "app/main_loop.h"

#include "app/application.h"
#include "app/clock.h"
#include "platform/module_instance.h"

// Blocking pump, used once the application is quitting: delivers what is left up to the
// quit message. Returns false when the loop must stop.
static bool PumpUntilQuit(MSG* message, uint8_t* exitCode)
{
    for (;;) {
        BOOL got = GetMessageW(message, nullptr, 0, 0);
        if (got == 0) {
            break;
        }
        if (got == -1) {
            return false;
        }
        TranslateMessage(message);
        DispatchMessageW(message);
    }
    if (message->message == WM_QUIT) {
        *exitCode = static_cast<uint8_t>(message->wParam);
        return false;
    }
    return true;
}

// Non-blocking drain between ticks. A quit message stops the loop at once, untranslated
// and undispatched; messages behind it stay queued.
static bool DrainQueue(MSG* message, uint8_t* exitCode)
{
    while (PeekMessageW(message, nullptr, 0, 0, PM_REMOVE)) {
        if (message->message == WM_QUIT) {
            *exitCode = static_cast<uint8_t>(message->wParam);
            return false;
        }
        TranslateMessage(message);
        DispatchMessageW(message);
    }
    return true;
}

uint8_t Main()
{
    StartClock();
    moduleInstance = GetModuleHandleA(nullptr);
    Application application;
    MSG message{};
    uint8_t exitCode = 255;
    if (application.Init()) {
        bool running = true;
        while (running) {
            if (application.Tick()) {
                running = PumpUntilQuit(&message, &exitCode);
            } else {
                running = DrainQueue(&message, &exitCode);
            }
        }
        exitCode = application.Shutdown(exitCode);
    }
    return exitCode;
}
