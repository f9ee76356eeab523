// SHA-256 as FIPS 180-4 describes it: 64-byte blocks, 64 rounds, big-endian words.
#include "tools/sha256.h"

// Computes SHA-256 over data that arrives in pieces of any size. Sha256Begin sets the starting
// state, Sha256Add runs each full 64-byte block through CompressBlock and keeps the rest in the
// hash's buffer, and Sha256End pads, compresses the last block and writes the digest. Sha256Hex
// makes the three calls in that order for data held in one piece.
constexpr uint32_t ROUND_CONSTANTS[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr uint32_t INITIAL_STATE[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

// count must lie in 1 to 31: a shift by 32 bits, which 0 would cause, is undefined.
static uint32_t RotateRight(uint32_t value, int32_t count)
{
    return value >> count | value << (32 - count);
}

static void CompressBlock(uint32_t state[8], const uint8_t block[64])
{
    uint32_t w[64];
    // Built byte by byte, so the result does not depend on the machine's byte order: 61 62 63 80
    // gives 0x61626380.
    for (int32_t i = 0; i < 16; ++i) {
        w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 | uint32_t(block[4 * i + 2]) << 8 |
               uint32_t(block[4 * i + 3]);
    }
    // Must run upwards, as each word uses ones up to two places before it. The sums wrap modulo
    // 2^32, as the algorithm wants.
    for (int32_t i = 16; i < 64; ++i) {
        uint32_t s0 = RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int32_t i = 0; i < 64; ++i) {
        uint32_t s1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
        uint32_t choice = (e & f) ^ (~e & g);
        uint32_t t1 = h + s1 + choice + ROUND_CONSTANTS[i] + w[i];
        uint32_t s0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
        uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        uint32_t t2 = s0 + majority;
        // The order matters: each variable is handed on before it is overwritten, and a comes last
        // because b takes its old value.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

void Sha256Begin(Sha256* hash)
{
    for (int32_t i = 0; i < 8; ++i) {
        hash->state[i] = INITIAL_STATE[i];
    }
    hash->length = 0;
    hash->blockUsed = 0;
}

void Sha256Add(Sha256* hash, const void* data, uint64_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    hash->length += size;
    uint64_t i = 0;
    // Whole blocks straight from the data while nothing is buffered.
    for (; hash->blockUsed == 0 && size - i >= 64; i += 64) {
        CompressBlock(hash->state, bytes + i);
    }
    // Once bytes are buffered, the rest of the call goes through the buffer. With 10 bytes waiting
    // and 200 added, 54 complete a block, 128 make two more and 18 stay. Between calls blockUsed
    // is 0 to 63.
    for (; i < size; ++i) {
        hash->block[hash->blockUsed++] = bytes[i];
        if (hash->blockUsed == 64) {
            CompressBlock(hash->state, hash->block);
            hash->blockUsed = 0;
        }
    }
}

void Sha256End(Sha256* hash, uint8_t digest[SHA256_DIGEST_SIZE])
{
    // A one bit, zeros up to 56 bytes into a block, then the length in bits, big-endian.
    uint64_t bitLength = hash->length * 8;
    uint8_t marker = 0x80;
    Sha256Add(hash, &marker, 1);
    uint8_t zero = 0;
    // A 3-byte message gets the marker and 52 zeros. With 60 bytes the marker makes 61, so the
    // zeros fill that block and run on to byte 56 of another.
    while (hash->blockUsed != 56) {
        Sha256Add(hash, &zero, 1);
    }
    uint8_t lengthBytes[8];
    for (int32_t i = 0; i < 8; ++i) {
        lengthBytes[i] = static_cast<uint8_t>(bitLength >> (56 - 8 * i));
    }
    Sha256Add(hash, lengthBytes, 8);
    for (int32_t i = 0; i < 8; ++i) {
        for (int32_t j = 0; j < 4; ++j) {
            digest[4 * i + j] = static_cast<uint8_t>(hash->state[i] >> (24 - 8 * j));
        }
    }
}

void Sha256Hex(const void* data, uint64_t size, char hex[SHA256_HEX_SIZE])
{
    Sha256 hash;
    Sha256Begin(&hash);
    Sha256Add(&hash, data, size);
    uint8_t digest[SHA256_DIGEST_SIZE];
    Sha256End(&hash, digest);
    const char* digits = "0123456789abcdef";
    for (uint64_t i = 0; i < SHA256_DIGEST_SIZE; ++i) {
        // High half first: the byte 0xba becomes "ba".
        hex[2 * i] = digits[digest[i] >> 4];
        hex[2 * i + 1] = digits[digest[i] & 15];
    }
    hex[64] = 0;
}
