// The CRC-32 of zip entries (the polynomial of APPNOTE 4.4.7), continued
// from `crc` over `n` bytes.  Defined beside the one-call deflate decoder
// of the build (whole_inflate_libdeflate.cpp, whole_inflate_zlib.cpp),
// whose library computes it fastest.
#pragma once

#include <cstddef>
#include <cstdint>

namespace unz {

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t n);

} // namespace unz
