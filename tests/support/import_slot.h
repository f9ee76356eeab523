// One import slot of the test executable pointed at a stand-in, and put back when the redirection ends.
#pragma once

#include "tests/support/platform_call_table.h"

#include <windows.h>

// The executable's import slots that tests redirect. Each holds the address of the Win32
// function the program calls; an optimised function may load its slot once, so a
// redirection is made before calling into the code under test.
#define HOLBRIX_IMPORT_SLOT(function) extern "C" void* __imp_##function;
#define HOLBRIX_STAND_IN_IMPORT_SLOT(call, function, standIns) HOLBRIX_IMPORT_SLOT(function)
HOLBRIX_STAND_IN_CALLS(HOLBRIX_STAND_IN_IMPORT_SLOT)
HOLBRIX_OTHER_IMPORT_SLOTS(HOLBRIX_IMPORT_SLOT)
#undef HOLBRIX_STAND_IN_IMPORT_SLOT
#undef HOLBRIX_IMPORT_SLOT

// clang takes an import slot for a constant within a function: it may read it once for
// several calls there, across the start or end of a redirection. A helper that a test calls
// both with and without the stand-ins in place is kept out of line with this, so that it
// reads the slot when it runs.
#define HOLBRIX_OUT_OF_LINE [[gnu::noinline]]

// Points `importSlot` at `standIn` until destroyed or restored. Redirections of one slot
// nest: the later one ends first and its Real is the earlier stand-in.
class ImportSlot {
public:
    template <typename Function>
    ImportSlot(void** importSlot, Function* standIn) : slot(importSlot), saved(*importSlot)
    {
        // GNU ld's import table is writable as loaded; lld's lies among the read-only data.
        // Once made writable it stays so: test programs are short-lived.
        DWORD previous = 0;
        VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &previous);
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
