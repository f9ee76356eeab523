# SetStackPointer: points this instance's __stack_pointer at a stack of its own.
#
# Every instance on the shared memory starts with the linker's one __stack_pointer, the
# page thread's stack; a worker's instance moves it before anything else runs. clang 14
# has no builtin that writes the global, so this is written out.
    .globaltype __stack_pointer, i32

    .text
    .globl SetStackPointer
    .type SetStackPointer,@function
SetStackPointer:
    .functype SetStackPointer (i32) -> ()
    local.get 0
    global.set __stack_pointer
    end_function
