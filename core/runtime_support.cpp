// What the compiler expects from a C runtime, served by the program itself.
//
// Only the freestanding executable links this file; test programs use the real runtime.
#include "core/allocator.h"

#include <windows.h>

extern "C" {

void* memset(void* destination, int value, size_t count)
{
    return FillBytes(destination, value, count);
}

void* memcpy(void* destination, const void* source, size_t count)
{
    return CopyBytes(destination, source, count);
}

// CopyBytes runs backwards, which is right when the destination lies above the source;
// below it, copy forwards.
void* memmove(void* destination, const void* source, size_t count)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    const uint8_t* in = static_cast<const uint8_t*>(source);
    if (out <= in) {
        for (size_t i = 0; i < count; ++i) {
            out[i] = in[i];
        }
        return destination;
    }
    return CopyBytes(destination, source, count);
}

int memcmp(const void* left, const void* right, size_t count)
{
    const uint8_t* a = static_cast<const uint8_t*>(left);
    const uint8_t* b = static_cast<const uint8_t*>(right);
    for (size_t i = 0; i < count; ++i) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

// A pure virtual call can only be a bug; stop at once.
void __cxa_pure_virtual()
{
    ExitProcess(255);
}

} // extern "C"

// Referenced by the deleting destructors of classes with a virtual destructor; nothing in
// the program deletes through them.
void operator delete(void*) noexcept
{
}

void operator delete(void*, size_t) noexcept
{
}

// Stack probe for frames over 4 KiB: RAX holds the frame size. Touch every page from the
// caller's stack pointer down to the new frame so that the guard page moves page by page.
// RAX, RCX and every other register are preserved.
asm(R"(
    .text
    .globl ___chkstk_ms
___chkstk_ms:
    pushq %rcx
    pushq %rax
    cmpq $0x1000, %rax
    leaq 24(%rsp), %rcx
    jb 2f
1:
    subq $0x1000, %rcx
    orq $0, (%rcx)
    subq $0x1000, %rax
    cmpq $0x1000, %rax
    ja 1b
2:
    subq %rax, %rcx
    orq $0, (%rcx)
    popq %rax
    popq %rcx
    ret
)");
