// SHA-256, for fingerprinting frames: the system's hashing library behind one small interface.
#pragma once

#include <stdint.h>

constexpr uint64_t SHA256_DIGEST_SIZE = 32;
constexpr uint64_t SHA256_HEX_SIZE = 65; // 64 lowercase hex digits and a terminator

// One digest in progress: the library's algorithm and hash objects, from Sha256Begin until
// Sha256End (OpenSSL's libcrypto natively, BCrypt on Windows). A failing library call
// stops the program with a message: a fingerprint that cannot be made has no fallback.
struct Sha256 {
    void* algorithm;
    void* context;
};

void Sha256Begin(Sha256* hash);
void Sha256Add(Sha256* hash, const void* data, uint64_t size);
// Writes the digest and releases the library's objects.
void Sha256End(Sha256* hash, uint8_t digest[SHA256_DIGEST_SIZE]);

// The digest of `size` bytes as lowercase hex, zero-terminated.
void Sha256Hex(const void* data, uint64_t size, char hex[SHA256_HEX_SIZE]);
