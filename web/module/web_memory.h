// The web module's one shared memory: its page size, its first and largest size in pages and
// each thread's stack, as web/CMakeLists.txt hands them to the compiler and the linker.
#pragma once

#include <stdint.h>

constexpr uint64_t WASM_PAGE_SIZE = 65536;
constexpr uint64_t MEMORY_INITIAL_PAGES = HOLBRIX_WEB_INITIAL_PAGES;
constexpr uint64_t MEMORY_MAXIMUM_PAGES = HOLBRIX_WEB_MAXIMUM_PAGES;
constexpr uint64_t STACK_SIZE = HOLBRIX_WEB_STACK_SIZE;
static_assert(STACK_SIZE % 16 == 0, "stacks keep 16-byte alignment");
// The SIMD walk compares addresses as signed 32-bit numbers: every address must lie below
// 2^31, and so must the memory's size that holbrix_memory_bytes returns.
static_assert(MEMORY_MAXIMUM_PAGES * WASM_PAGE_SIZE < (uint64_t(1) << 31), "the memory must end below 2^31");
