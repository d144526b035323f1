// WinZip AES encryption of one zip entry (AE-1 and AE-2).  The entry's
// stored bytes are a salt, a 2-byte password verifier, the data in AES-CTR
// and a 10-byte authentication code: HMAC-SHA1 of the encrypted data.
#pragma once

#include "winzip_aes_crypto.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace unz {

class WinZipAes {
public:
    static constexpr size_t kVerifierSize = 2;
    static constexpr size_t kCodeSize = 10;

    // Salt bytes for key strength 1, 2 or 3 (128-, 192-, 256-bit keys); 0
    // for any other.
    static size_t SaltSize(uint8_t strength);
    // The keys `password` gives with the salt at `header`, when they pass
    // the verifier right after it; null otherwise (or when the crypto
    // library failed).  A wrong password passes 1 time in 65536: the
    // authentication code catches it then.
    static std::unique_ptr<WinZipAes> Unlock(uint8_t strength, const std::string& password, const uint8_t* header);
    // The decryption under key material PBKDF2 gave: the AES key, then the
    // HMAC key, each as long as the strength's key.  Null when the crypto
    // library failed.
    static std::unique_ptr<WinZipAes> FromKeys(uint8_t strength, const uint8_t* keys);

    // Decrypts in place, in pieces of any size; the code covers every byte
    // given.
    void Decrypt(uint8_t* data, size_t n);
    uint64_t Given() const { return given_; }
    // Whether `code` (kCodeSize bytes) authenticates the bytes given.  Once.
    bool Authentic(const uint8_t* code);

private:
    WinZipAes() = default;
    bool NextStream();

    crypto::AesBlocks aes_;
    crypto::HmacSha1 mac_;
    std::array<uint8_t, 4096> stream_{}; // key stream, from used_ on
    size_t used_ = 4096;
    uint64_t counter_ = 0;
    uint64_t given_ = 0;
    bool ok_ = true; // every call into the crypto library succeeded
};

} // namespace unz
