// The digest of a block of bytes as lowercase hex, whichever library computes it.
#include "tools/sha256.h"

void Sha256Hex(const void* data, uint64_t size, char hex[SHA256_HEX_SIZE])
{
    Sha256 hash;
    Sha256Begin(&hash);
    Sha256Add(&hash, data, size);
    uint8_t digest[SHA256_DIGEST_SIZE];
    Sha256End(&hash, digest);
    const char* digits = "0123456789abcdef";
    for (uint64_t i = 0; i < SHA256_DIGEST_SIZE; ++i) {
        hex[2 * i] = digits[digest[i] >> 4];
        hex[2 * i + 1] = digits[digest[i] & 15];
    }
    hex[64] = 0;
}
