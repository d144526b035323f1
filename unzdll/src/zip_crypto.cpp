/*
 * Decrypts with three running 32-bit keys that the password sets and each decrypted byte then
 * changes, so Header must take the 12 header bytes before Decrypt takes the data, in order.
 */
#include "zip_crypto.h"

#include <array>

namespace unz {

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        // Entry 128, for example, shifts down to 1 in seven steps, and the eighth gives
        // 0xEDB88320.
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}

constexpr std::array<uint32_t, 256> kCrc = MakeCrcTable();

inline uint32_t CrcByte(uint32_t crc, uint8_t b)
{
    return kCrc[(crc ^ b) & 0xFF] ^ (crc >> 8);
}

} // namespace

ZipCrypto::ZipCrypto(const std::string& password)
{
    for (unsigned char c : password)
        Update(c);
}

void ZipCrypto::Update(uint8_t plain)
{
    // The order matters: k1_ takes the new k0_, and k2_ the new k1_.
    k0_ = CrcByte(k0_, plain);
    k1_ = (k1_ + (k0_ & 0xFF)) * 134775813u + 1;
    k2_ = CrcByte(k2_, uint8_t(k1_ >> 24));
}

void ZipCrypto::Decrypt(const uint8_t* in, uint8_t* out, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const uint8_t plain = uint8_t(in[i] ^ Stream());
        Update(plain);
        out[i] = plain;
    }
}

bool ZipCrypto::Header(const uint8_t* header, uint8_t check)
{
    uint8_t plain[12];
    Decrypt(header, plain, 12);
    return plain[11] == check;
}

} // namespace unz
