// The primitives under WinZip AES, from whichever crypto library the
// platform has, against the published test vectors: PBKDF2-HMAC-SHA1 (RFC
// 6070), AES (FIPS-197, appendix C) and HMAC-SHA1 (RFC 2202).
#include "winzip_aes_crypto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace unz::crypto;

namespace {

// The pointer borrows the string's storage, so it is good only while that string lives and is
// unchanged. A temporary passed here lasts until the end of the full expression.
const uint8_t* Bytes(const std::string& s)
{
    return reinterpret_cast<const uint8_t*>(s.data());
}

// Two lowercase digits a byte, high half first: 0x4c gives "4c". The expected values are written
// the same way, so results compare as plain strings.
std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes)
        s += digits[b >> 4], s += digits[b & 15];
    return s;
}

std::vector<uint8_t> Unhex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    // Testing i + 1 keeps substr on whole pairs: an empty string gives no bytes, and an odd last
    // digit is dropped. A pair that does not start with a hex digit makes stoul throw.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// 00 01 02 ... n-1: the keys of FIPS-197's examples and one of RFC 2202's.
std::string Counting(size_t n, uint8_t first = 0)
{
    std::string s;
    // Counting(25, 1) gives 01 to 19 in hex, the fourth HMAC key below.
    for (size_t i = 0; i < n; ++i)
        s += char(first + i);
    return s;
}

} // namespace

TEST(UnzWinZipAesCrypto, Pbkdf2Sha1)
{
    using namespace std::string_literals;
    struct Row {
        std::string password, salt;
        unsigned iterations;
        std::string want;
    };
    // The s suffix on the last row keeps the NUL inside the password and the salt; a plain literal
    // would end at it, giving "pass" and "sa".
    const Row rows[] = {
        {"password", "salt", 1, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {"password", "salt", 2, "ea600e44311f192490414fa62d3027f05da0c066"},
        {"password", "salt", 4096, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
        // 25 bytes: a second block of output, cut short.
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {"pass\0word"s, "sa\0lt"s, 4096, "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.want);
        // The expected text sets how much output is asked for: 50 digits ask for 25 bytes, one
        // 20-byte SHA-1 block and 5 bytes of the next, and 32 digits ask for 16, less than one
        // block.
        std::vector<uint8_t> out(row.want.size() / 2);
        ASSERT_TRUE(Pbkdf2Sha1(row.password, Bytes(row.salt), row.salt.size(), row.iterations, out.data(), out.size()));
        EXPECT_EQ(Hex(out), row.want);
    }
}

TEST(UnzWinZipAesCrypto, AesBlocksIndependentlyAndInPlace)
{
    const std::vector<uint8_t> plain = Unhex("00112233445566778899aabbccddeeff");
    struct Row {
        size_t keySize;
        std::string want;
    };
    const Row rows[] = {
        {16, "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {32, "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keySize);
        AesBlocks aes;
        // The key string is a temporary, gone after this statement, so the Encrypt calls below
        // pass only if SetKey keeps what it needs.
        ASSERT_TRUE(aes.SetKey(Bytes(Counting(row.keySize)), row.keySize));
        // The same block twice: with no chaining both come out the same.
        std::vector<uint8_t> in = plain;
        in.insert(in.end(), plain.begin(), plain.end());
        std::vector<uint8_t> out(in.size());
        ASSERT_TRUE(aes.Encrypt(in.data(), out.data(), in.size()));
        EXPECT_EQ(Hex(out), row.want + row.want);
        // The first call wrote to a separate buffer, so the input is still plaintext here and must
        // give the same result when overwritten in place.
        ASSERT_TRUE(aes.Encrypt(in.data(), in.data(), in.size()));
        EXPECT_EQ(Hex(in), row.want + row.want);
    }
}

TEST(UnzWinZipAesCrypto, AesRefusesOtherKeySizesAndUnevenLengths)
{
    AesBlocks aes;
    // 32 bytes, so that each key size tried below stays within the string.
    const std::string key = Counting(32);
    uint8_t block[32] = {};
    EXPECT_FALSE(aes.SetKey(Bytes(key), 20));
    // This must come before the first valid SetKey; it also shows that the refused 20-byte key
    // left nothing usable behind.
    EXPECT_FALSE(aes.Encrypt(block, block, 16)); // no key yet
    ASSERT_TRUE(aes.SetKey(Bytes(key), 16));
    // 17 bytes fit the buffer, so only the length, not a multiple of 16, can be the reason for
    // refusal.
    EXPECT_FALSE(aes.Encrypt(block, block, 17));
    EXPECT_TRUE(aes.Encrypt(block, block, 32));
}

TEST(UnzWinZipAesCrypto, HmacSha1WholeAndInPieces)
{
    struct Row {
        std::string key, data, want;
    };
    const Row rows[] = {
        {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {Counting(25, 1), std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        // Keys longer than SHA-1's 64-byte block are hashed first.
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    HmacSha1 mac; // one object throughout: each SetKey starts afresh
    for (const Row& row : rows) {
        // "Hi There" goes in as 8 bytes at once, then as eight single bytes, then as 7 and 1; the
        // code must not depend on the split.
        for (size_t piece : {row.data.size(), size_t(1), size_t(7)}) {
            SCOPED_TRACE(row.want + " in pieces of " + std::to_string(piece));
            ASSERT_TRUE(mac.SetKey(Bytes(row.key), row.key.size()));
            for (size_t at = 0; at < row.data.size(); at += piece)
                ASSERT_TRUE(mac.Update(Bytes(row.data) + at, std::min(piece, row.data.size() - at)));
            std::vector<uint8_t> code(HmacSha1::kSize);
            ASSERT_TRUE(mac.Final(code.data()));
            // Comparing the text checks the length too: 40 digits match only a 20-byte code.
            EXPECT_EQ(Hex(code), row.want);
        }
    }
}
