// The program's own module handle, recorded by Main before anything else runs.
#pragma once

#include <windows.h>

// Window classes are registered and unregistered, and windows created, under it.
extern HINSTANCE moduleInstance;
