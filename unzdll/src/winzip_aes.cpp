#include "winzip_aes.h"

#include <algorithm>
#include <cstring>

namespace unz {

namespace {

constexpr unsigned kIterations = 1000;

} // namespace

size_t WinZipAes::SaltSize(uint8_t strength)
{
    return strength >= 1 && strength <= 3 ? size_t(4 + 4 * strength) : 0;
}

std::unique_ptr<WinZipAes> WinZipAes::Unlock(uint8_t strength, const std::string& password, const uint8_t* header)
{
    const size_t salt = SaltSize(strength);
    if (!salt)
        return nullptr;
    const size_t key = 2 * salt; // 16, 24 or 32 bytes
    // The key material: the AES key, the HMAC key, then the verifier.
    std::array<uint8_t, 2 * 32 + kVerifierSize> derived{};
    if (!crypto::Pbkdf2Sha1(password, header, salt, kIterations, derived.data(), 2 * key + kVerifierSize) ||
        std::memcmp(derived.data() + 2 * key, header + salt, kVerifierSize) != 0)
        return nullptr;
    return FromKeys(strength, derived.data());
}

std::unique_ptr<WinZipAes> WinZipAes::FromKeys(uint8_t strength, const uint8_t* keys)
{
    const size_t key = 2 * SaltSize(strength);
    std::unique_ptr<WinZipAes> aes(new WinZipAes());
    if (!key || !aes->aes_.SetKey(keys, key) || !aes->mac_.SetKey(keys + key, key))
        return nullptr;
    return aes;
}

void WinZipAes::Decrypt(uint8_t* data, size_t n)
{
    // The code is of the encrypted bytes.
    ok_ = mac_.Update(data, n) && ok_;
    given_ += n;
    while (n) {
        if (used_ == stream_.size() && !NextStream())
            ok_ = false; // the data come out wrong, and the code says so
        const size_t piece = std::min(n, stream_.size() - used_);
        const uint8_t* key = stream_.data() + used_;
        size_t i = 0;
        for (; i + 8 <= piece; i += 8) { // a word at a time
            uint64_t d, k;
            std::memcpy(&d, data + i, 8);
            std::memcpy(&k, key + i, 8);
            d ^= k;
            std::memcpy(data + i, &d, 8);
        }
        for (; i < piece; ++i)
            data[i] ^= key[i];
        data += piece, n -= piece, used_ += piece;
    }
}

bool WinZipAes::NextStream()
{
    // CTR mode with the block counter little-endian, from 1.
    for (size_t b = 0; b < stream_.size(); b += 16) {
        ++counter_;
        for (size_t i = 0; i < 8; ++i)
            stream_[b + i] = uint8_t(counter_ >> (8 * i));
        std::fill(stream_.begin() + b + 8, stream_.begin() + b + 16, uint8_t(0));
    }
    used_ = 0;
    return aes_.Encrypt(stream_.data(), stream_.data(), stream_.size());
}

bool WinZipAes::Authentic(const uint8_t* code)
{
    uint8_t full[crypto::HmacSha1::kSize];
    return ok_ && mac_.Final(full) && std::memcmp(full, code, kCodeSize) == 0;
}

} // namespace unz
