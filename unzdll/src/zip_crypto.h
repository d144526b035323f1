// Traditional PKWARE encryption (the "ZipCrypto" of APPNOTE 6.1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace unz {

class ZipCrypto {
public:
    explicit ZipCrypto(const std::string& password);
    // Decrypts the 12-byte header; true when its last byte is `check` (the
    // high byte of the CRC, or of the DOS time for entries with a data
    // descriptor).  A wrong password passes with a chance of 1 in 256; the
    // CRC catches it then.
    bool Header(const uint8_t* header, uint8_t check);
    // `in` and `out` may be the same buffer.
    void Decrypt(const uint8_t* in, uint8_t* out, size_t n);

private:
    void Update(uint8_t plain);
    uint8_t Stream() const
    {
        // In 32-bit unsigned arithmetic: the product of two 16-bit values
        // does not fit a signed int.
        const uint32_t t = (k2_ | 2) & 0xFFFFu;
        return uint8_t((t * (t ^ 1)) >> 8);
    }
    uint32_t k0_ = 0x12345678, k1_ = 0x23456789, k2_ = 0x34567890;
};

} // namespace unz
