// The frame jobs' one way to the words their threads share: atomic loads, stores and sums, and the wait and wake between frames.
//
// In the module the words lie in its shared memory and the wait and wake are the memory's
// atomic wait and notify; natively they are C++20's atomic wait and notify on the same words.
// Every call is sequentially consistent.
//
// The frame jobs' own test builds them with HOLBRIX_FRAME_JOBS_PROBE defined: every access to
// a shared word then first calls ProbeSharedWord, and the wait and wake are the test's, so that
// the test can hold any thread at any word and bound every wait. Without it (the module, and
// the native library) the probe is an empty inline function: nothing is added to any access.
#pragma once

#include <stdint.h>

#if !defined(__wasm__) && !defined(HOLBRIX_FRAME_JOBS_PROBE)
#include <atomic>
#endif

#if defined(HOLBRIX_FRAME_JOBS_PROBE)
// The test's: called on the accessing thread before each access to `word`.
void ProbeSharedWord(const uint32_t* word);
// The test's wait and wake: as the memory's, with a bound on the wait.
void WaitOnSharedWord(uint32_t* word, uint32_t value);
void WakeSharedWord(uint32_t* word);
#else
inline void ProbeSharedWord(const uint32_t*) {}
#endif

inline uint32_t LoadWord(const uint32_t* word)
{
    ProbeSharedWord(word);
    return __atomic_load_n(word, __ATOMIC_SEQ_CST);
}

inline void StoreWord(uint32_t* word, uint32_t value)
{
    ProbeSharedWord(word);
    __atomic_store_n(word, value, __ATOMIC_SEQ_CST);
}

// Adds `value` (wrapping); gives the word as it was.
inline uint32_t AddToWord(uint32_t* word, uint32_t value)
{
    ProbeSharedWord(word);
    return __atomic_fetch_add(word, value, __ATOMIC_SEQ_CST);
}

inline void SetWordBits(uint32_t* word, uint32_t bits)
{
    ProbeSharedWord(word);
    __atomic_fetch_or(word, bits, __ATOMIC_SEQ_CST);
}

// Wakes every thread asleep in WaitOnWord on `word`.
inline void WakeWord(uint32_t* word)
{
#if defined(HOLBRIX_FRAME_JOBS_PROBE)
    WakeSharedWord(word);
#elif defined(__wasm__)
    __builtin_wasm_memory_atomic_notify(reinterpret_cast<int*>(word), 0xFFFFFFFFu);
#else
    std::atomic_ref<uint32_t>(*word).notify_all();
#endif
}

// Sleeps while `word` holds `value`, until a WakeWord on it; returns at once when it holds
// another value. May also return without either: the caller looks at the word again.
inline void WaitOnWord(uint32_t* word, uint32_t value)
{
#if defined(HOLBRIX_FRAME_JOBS_PROBE)
    WaitOnSharedWord(word, value);
#elif defined(__wasm__)
    __builtin_wasm_memory_atomic_wait32(reinterpret_cast<int*>(word), static_cast<int>(value), -1);
#else
    std::atomic_ref<uint32_t>(*word).wait(value, std::memory_order_seq_cst);
#endif
}
