// The primitives WinZip AES is built on, from the platform's crypto
// library (never written here): PBKDF2-HMAC-SHA1, AES on whole blocks and
// HMAC-SHA1.  One file per platform implements them:
// winzip_aes_openssl.cpp (libcrypto), winzip_aes_win32.cpp (CNG).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace unz::crypto {

// PBKDF2 with HMAC-SHA1: `outSize` bytes of key material into `out`.
// False when the library failed.
bool Pbkdf2Sha1(const std::string& password, const uint8_t* salt, size_t saltSize, unsigned iterations, uint8_t* out,
                size_t outSize);

// AES encryption of independent 16-byte blocks under one key.
class AesBlocks {
public:
    AesBlocks();
    ~AesBlocks();
    AesBlocks(const AesBlocks&) = delete;
    AesBlocks& operator=(const AesBlocks&) = delete;
    // A 16-, 24- or 32-byte key.
    bool SetKey(const uint8_t* key, size_t size);
    // `n` is a multiple of 16; `in` and `out` may be the same.
    bool Encrypt(const uint8_t* in, uint8_t* out, size_t n);

private:
    struct State;
    std::unique_ptr<State> state_;
};

class HmacSha1 {
public:
    static constexpr size_t kSize = 20;
    HmacSha1();
    ~HmacSha1();
    HmacSha1(const HmacSha1&) = delete;
    HmacSha1& operator=(const HmacSha1&) = delete;
    bool SetKey(const uint8_t* key, size_t size);
    bool Update(const uint8_t* data, size_t n);
    // The kSize-byte code of everything given since SetKey.
    bool Final(uint8_t* code);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace unz::crypto
