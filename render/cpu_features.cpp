// CPUID and XGETBV, through the compiler's header-only helpers: no library, no import.
#include "render/cpu_features.h"

#include <cpuid.h>
#include <stdint.h>

// The register state the operating system saves on a thread switch (XCR0).
static uint64_t EnabledRegisterState()
{
    uint32_t low;
    uint32_t high;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return uint64_t(high) << 32 | low;
}

bool CpuHasAvx2()
{
    unsigned int eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        return false;
    }
    const unsigned int osSavesState = 1u << 27; // OSXSAVE: XGETBV may be used
    const unsigned int hasAvx = 1u << 28;
    if ((ecx & osSavesState) == 0 || (ecx & hasAvx) == 0) {
        return false;
    }
    const uint64_t sseAndAvxState = 0x6; // XMM and the upper halves of YMM
    if ((EnabledRegisterState() & sseAndAvxState) != sseAndAvxState) {
        return false;
    }
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) {
        return false;
    }
    const unsigned int hasAvx2 = 1u << 5;
    return (ebx & hasAvx2) != 0;
}
