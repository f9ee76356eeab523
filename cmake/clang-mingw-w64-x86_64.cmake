# Cross toolchain: 64-bit Windows executables from clang and lld, against the same mingw-w64
# headers and import libraries as the GCC toolchain, and the C++ library of its GCC for the
# test programs. The demo itself links none of it (-nostdlib).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_PREFIX x86_64-w64-mingw32)
find_program(CLANG_C NAMES clang REQUIRED)
find_program(CLANG_CXX NAMES clang++ REQUIRED)
set(CMAKE_C_COMPILER ${CLANG_C})
set(CMAKE_CXX_COMPILER ${CLANG_CXX})
set(CMAKE_C_COMPILER_TARGET ${MINGW_PREFIX})
set(CMAKE_CXX_COMPILER_TARGET ${MINGW_PREFIX})
set(CMAKE_RC_COMPILER ${MINGW_PREFIX}-windres)
set(CMAKE_AR ${MINGW_PREFIX}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${MINGW_PREFIX}-ranlib CACHE FILEPATH "")

# clang finds the mingw-w64 headers and import libraries by itself but not Debian's GCC
# folder (named 12-posix), which holds libstdc++ and libgcc: ask that GCC where it is.
find_program(MINGW_GXX NAMES ${MINGW_PREFIX}-g++-posix ${MINGW_PREFIX}-g++ REQUIRED)
execute_process(COMMAND ${MINGW_GXX} -print-file-name=libstdc++.a OUTPUT_VARIABLE mingw_libstdcxx
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
get_filename_component(MINGW_GCC_DIR ${mingw_libstdcxx} DIRECTORY)
set(mingw_cxx_headers ${MINGW_GCC_DIR}/include/c++)
set(CMAKE_CXX_FLAGS_INIT
    "-isystem ${mingw_cxx_headers} -isystem ${mingw_cxx_headers}/${MINGW_PREFIX} -isystem ${mingw_cxx_headers}/backward")
# -pthread: libgcc_eh's thread-local storage calls into winpthreads, which clang then links
# among its default libraries (the demo, linked with -nostdlib, gets none of them).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -pthread -Wno-unused-command-line-argument -L${MINGW_GCC_DIR}")

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
