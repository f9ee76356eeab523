// One import slot of the test executable pointed at a stand-in, and put back when the redirection ends.
#pragma once

#include "tests/support/platform_call_table.h"

// The executable's import slots that tests redirect. Each holds the address of the Win32
// function the program calls and is writable as loaded; an optimised function may load its
// slot once, so a redirection is made before calling into the code under test.
#define HOLBRIX_IMPORT_SLOT(function) extern "C" void* __imp_##function;
#define HOLBRIX_STAND_IN_IMPORT_SLOT(call, function, standIns) HOLBRIX_IMPORT_SLOT(function)
HOLBRIX_STAND_IN_CALLS(HOLBRIX_STAND_IN_IMPORT_SLOT)
HOLBRIX_OTHER_IMPORT_SLOTS(HOLBRIX_IMPORT_SLOT)
#undef HOLBRIX_STAND_IN_IMPORT_SLOT
#undef HOLBRIX_IMPORT_SLOT

// Points `importSlot` at `standIn` until destroyed or restored. Redirections of one slot
// nest: the later one ends first and its Real is the earlier stand-in.
class ImportSlot {
public:
    template <typename Function>
    ImportSlot(void** importSlot, Function* standIn) : slot(importSlot), saved(*importSlot)
    {
        *slot = reinterpret_cast<void*>(standIn);
    }
    ~ImportSlot() { Restore(); }
    ImportSlot(const ImportSlot&) = delete;
    ImportSlot& operator=(const ImportSlot&) = delete;

    void Restore()
    {
        if (slot) {
            *slot = saved;
            slot = nullptr;
        }
    }

    // What the slot held before: the function to pass calls on to.
    template <typename Function>
    Function Real() const
    {
        return reinterpret_cast<Function>(saved);
    }

private:
    void** slot;
    void* saved;
};
