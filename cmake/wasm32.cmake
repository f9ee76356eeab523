# Cross toolchain: freestanding 32-bit WebAssembly from Debian's clang 14 and wasm-ld (lld-14).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)

find_program(WASM_CXX NAMES clang++-14 clang++ REQUIRED)
find_program(WASM_CC NAMES clang-14 clang REQUIRED)
find_program(WASM_AR NAMES llvm-ar-14 llvm-ar REQUIRED)
find_program(WASM_RANLIB NAMES llvm-ranlib-14 llvm-ranlib REQUIRED)
set(CMAKE_CXX_COMPILER ${WASM_CXX})
set(CMAKE_C_COMPILER ${WASM_CC})
set(CMAKE_CXX_COMPILER_TARGET wasm32)
set(CMAKE_C_COMPILER_TARGET wasm32)
set(CMAKE_ASM_COMPILER ${WASM_CC})
set(CMAKE_ASM_COMPILER_TARGET wasm32)
# GNU ar writes no symbol index that wasm-ld can read.
set(CMAKE_AR ${WASM_AR} CACHE FILEPATH "" FORCE)
set(CMAKE_RANLIB ${WASM_RANLIB} CACHE FILEPATH "" FORCE)
# No C library to link a test program against: CMake checks the compiler on a library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
