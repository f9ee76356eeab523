// Test tool: stands in for the demo where scripts/demo must report a failed run.
//
//   built as demo_exits_255      ends at once with 255, as the demo does when its start fails
//   built as demo_shows_no_window runs without a window until it is ended (at most 120 s)
#include <windows.h>

int main()
{
#ifdef STAND_IN_SHOWS_NO_WINDOW
    Sleep(120000);
    return 0;
#else
    return 255;
#endif
}
