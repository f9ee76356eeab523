// The executable's entry point: no runtime start-up code runs before it.
#include "app/main_loop.h"

#include <windows.h>

extern "C" [[noreturn]] void ProgramEntry()
{
    ExitProcess(Main());
}
