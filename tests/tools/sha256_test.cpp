// SHA-256 against the published test vectors, whole and fed in pieces.
#include "tools/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Checks SHA-256 in two independent ways. The first test hashes complete messages in one call and
// compares the hex text with fixed digests. The second uses no fixed digests: it feeds the same
// bytes through begin, add and end, once whole and once in pieces, and requires equal results, so
// it proves consistency rather than correctness.
static std::string Hex(const std::string& message)
{
    char hex[SHA256_HEX_SIZE];
    Sha256Hex(message.data(), message.size(), hex);
    return hex;
}

TEST(Sha256, MatchesTheKnownVectors)
{
    struct Case { std::string message; const char* digest; };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hex(c.message), c.digest) << c.message.size() << " bytes";
    }
}

TEST(Sha256, GivesTheSameDigestHoweverTheBytesArrive)
{
    // Lengths around the 55/56/64-byte padding boundaries, in pieces of every size.
    std::vector<uint8_t> data(200);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    // Padding adds one byte and an 8-byte length: 55 + 1 + 8 fills one 64-byte block, while 56
    // spills into a second. 119 and 120 repeat this one block later.
    for (uint64_t length : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 200}) {
        uint8_t whole[SHA256_DIGEST_SIZE];
        Sha256 hash;
        Sha256Begin(&hash);
        Sha256Add(&hash, data.data(), length);
        Sha256End(&hash, whole);
        for (uint64_t piece = 1; piece <= 70; piece += 3) {
            Sha256 pieces;
            Sha256Begin(&pieces);
            for (uint64_t at = 0; at < length; at += piece) {
                // The last piece is cut to what remains: length 65 in pieces of 64 adds 64, then
                // 1. Length 0 adds nothing.
                Sha256Add(&pieces, data.data() + at, at + piece <= length ? piece : length - at);
            }
            uint8_t digest[SHA256_DIGEST_SIZE];
            Sha256End(&pieces, digest);
            for (uint64_t i = 0; i < SHA256_DIGEST_SIZE; ++i) {
                ASSERT_EQ(digest[i], whole[i]) << "length " << length << " piece " << piece;
            }
        }
    }
}
