/*
 * Computes CRCs with zlib and gives a WholeInflater that is never available and whose Decode
 * always fails.
 */
#include "crc32.h"
#include "whole_inflate.h"

#include <zlib.h>

#include <algorithm>

namespace unz {

// Empty but defined, as unique_ptr's destructor needs the complete type.
struct WholeInflater::State {};

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t n)
{
    while (n > 0) { // zlib takes 32-bit lengths
        // 2.5 GiB goes in steps of 1, 1 and 0.5 GiB.
        const uInt step = uInt(std::min<size_t>(n, 1u << 30));
        crc = uint32_t(crc32(crc, data, step));
        data += step;
        n -= step;
    }
    return crc;
}

WholeInflater::WholeInflater() = default;
WholeInflater::~WholeInflater() = default;

bool WholeInflater::Available() const
{
    return false;
}

bool WholeInflater::Decode(const uint8_t*, size_t, uint8_t*, size_t, size_t&)
{
    return false;
}

} // namespace unz
