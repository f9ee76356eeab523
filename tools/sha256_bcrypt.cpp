// SHA-256 in the Windows build: Windows' own BCrypt (bcrypt.dll). Only test programs
// link it; the demo hashes nothing.
#include "tools/sha256.h"

#include <windows.h>

#include <bcrypt.h>
#include <stdio.h>
#include <stdlib.h>

static void Check(NTSTATUS status, const char* call)
{
    if (!BCRYPT_SUCCESS(status)) {
        fprintf(stderr, "sha256: %s failed, status 0x%08lx\n", call, static_cast<unsigned long>(status));
        abort();
    }
}

void Sha256Begin(Sha256* hash)
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    Check(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0),
          "BCryptOpenAlgorithmProvider");
    // No object buffer of our own: BCrypt allocates the hash object itself.
    BCRYPT_HASH_HANDLE context = nullptr;
    Check(BCryptCreateHash(algorithm, &context, nullptr, 0, nullptr, 0, 0), "BCryptCreateHash");
    hash->algorithm = algorithm;
    hash->context = context;
}

void Sha256Add(Sha256* hash, const void* data, uint64_t size)
{
    // BCrypt takes 32-bit sizes: feed larger blocks in pieces.
    constexpr uint64_t PIECE = 1u << 30;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (uint64_t at = 0; at < size; at += PIECE) {
        uint64_t piece = size - at < PIECE ? size - at : PIECE;
        Check(BCryptHashData(hash->context, const_cast<PUCHAR>(bytes + at), static_cast<ULONG>(piece), 0),
              "BCryptHashData");
    }
}

void Sha256End(Sha256* hash, uint8_t digest[SHA256_DIGEST_SIZE])
{
    Check(BCryptFinishHash(hash->context, digest, SHA256_DIGEST_SIZE, 0), "BCryptFinishHash");
    Check(BCryptDestroyHash(hash->context), "BCryptDestroyHash");
    Check(BCryptCloseAlgorithmProvider(hash->algorithm, 0), "BCryptCloseAlgorithmProvider");
    hash->context = nullptr;
    hash->algorithm = nullptr;
}
