// SHA-256, for fingerprinting frames: portable, no library.
#pragma once

#include <stdint.h>

constexpr uint64_t SHA256_DIGEST_SIZE = 32;
constexpr uint64_t SHA256_HEX_SIZE = 65; // 64 lowercase hex digits and a terminator

struct Sha256 {
    uint32_t state[8];
    uint64_t length; // bytes added so far
    uint8_t block[64];
    uint64_t blockUsed;
};

void Sha256Begin(Sha256* hash);
void Sha256Add(Sha256* hash, const void* data, uint64_t size);
void Sha256End(Sha256* hash, uint8_t digest[SHA256_DIGEST_SIZE]);

// The digest of `size` bytes as lowercase hex, zero-terminated.
void Sha256Hex(const void* data, uint64_t size, char hex[SHA256_HEX_SIZE]);
