// SHA-256 natively: OpenSSL's EVP digest, which uses the processor's SHA instructions
// where there are any.
#include "tools/sha256.h"

#include <openssl/evp.h>

#include <stdio.h>
#include <stdlib.h>

// Computes the digest through an EVP context that Sha256Begin creates, Sha256Add feeds and
// Sha256End finishes and frees. The handles travel in the Sha256 struct, so each Begin needs its
// End or they leak. Check aborts on a zero result, so later lines can rely on every earlier call.
static void Check(int succeeded, const char* call)
{
    if (!succeeded) {
        fprintf(stderr, "sha256: %s failed\n", call);
        abort();
    }
}

void Sha256Begin(Sha256* hash)
{
    EVP_MD* algorithm = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    Check(algorithm != nullptr, "EVP_MD_fetch");
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    Check(context != nullptr, "EVP_MD_CTX_new");
    Check(EVP_DigestInit_ex(context, algorithm, nullptr), "EVP_DigestInit_ex");
    hash->algorithm = algorithm;
    hash->context = context;
}

void Sha256Add(Sha256* hash, const void* data, uint64_t size)
{
    Check(EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(hash->context), data, size), "EVP_DigestUpdate");
}

void Sha256End(Sha256* hash, uint8_t digest[SHA256_DIGEST_SIZE])
{
    unsigned int digestSize = 0;
    Check(EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(hash->context), digest, &digestSize),
          "EVP_DigestFinal_ex");
    // The size is known only after the call; anything but 32 bytes stops the program.
    Check(digestSize == SHA256_DIGEST_SIZE, "EVP_DigestFinal_ex (digest size)");
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(hash->context));
    EVP_MD_free(static_cast<EVP_MD*>(hash->algorithm));
    hash->context = nullptr;
    hash->algorithm = nullptr;
}
