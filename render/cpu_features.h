// What the processor offers beyond generic x86-64, asked of the processor itself.
#pragma once

// True when the processor has AVX2 and the operating system saves the AVX registers on
// a thread switch. Slow (CPUID traps to the hypervisor on a virtual machine): the renderer
// asks it once, through FastestRowRenderer.
bool CpuHasAvx2();
