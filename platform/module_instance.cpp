// Storage of the process-wide module handle.
#include "platform/module_instance.h"

HINSTANCE moduleInstance;
